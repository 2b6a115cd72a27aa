// Paragraph settings and whole-record operations of a text item: justification, line spacing
// and leading, columns and their rule style, the kit display flags, areas, the exclusion
// region, and applying a complete text settings record.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "text_defaults_record.h"
#include "text_redraw_janitor.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_kit_locks.h"
#include "vq_units.h"

#include <windows.h>
#undef GetClassInfo
#undef GetTextFace
#undef DrawText

#include <algorithm>
#include <cstring>

namespace {
// Bounds leading both ways: SetLeading ignores a larger value, and GetLeading reports 0 for a
// result outside 0 to 1584.
constexpr uint16_t kMaxLeadingPoints = 1584;
constexpr uint32_t kLeadingFlag = 0x20000000; // object flags, held clear while leading changes
constexpr uint32_t kShowInvisibles = 0x80;
constexpr uint32_t kFlag40 = 0x40;
// The kit keeps the column gap in an int16_t, so ApplyColumns clamps to this before narrowing.
constexpr int16_t kMaxKitGap = 0x7FFF;

VqRect FromKit(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}
} // namespace

// ---- Paragraphs ----

void VqKitText::SetJustification(uint16_t value, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    KitPar par{};
    KitPar mask{};
    // Callers count justifications from 1 and the kit from 0, so a 1 here is stored as 0;
    // GetJustification adds the 1 back.
    par.justification = static_cast<int16_t>(value - 1);
    // Only fields with a non-zero mask are changed; the zeroed rest of the mask leaves the other
    // paragraph settings as they are.
    mask.justification = -1;
    TextRedrawJanitor janitor(*this, 1);
    // The null range makes the kit work on the current selection, which is why ApplyTextInfo can
    // select everything first and then call the plain setters.
    pgSetParInfo(user.KitObject(), nullptr, &par, &mask, janitor.DrawMode());
    ReportStyle();
}

void VqKitText::GetJustification(uint16_t* value, int32_t* same) {
    RtfUser user(*this, 0);
    if (!user.KitObject())
        return;
    KitPar par{};
    KitPar mask{};
    pgGetParInfo(user.KitObject(), nullptr, &par, &mask, 0);
    if (value)
        *value = static_cast<uint16_t>(par.justification + 1);
    // The kit fills the mask only for fields that agree over the whole selection, so a zero mask
    // means mixed paragraphs.
    if (same)
        *same = mask.justification != 0 ? 1 : 0;
}

void VqKitText::SetLineSpacing(int32_t multiple, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    KitPar par{};
    KitPar mask{};
    // Spacing and a fixed line height exclude each other: one call sets the one, clears the other.
    par.spacing = multiple;
    par.lineHeight = 0;
    mask.spacing = -1;
    mask.lineHeight = -1;
    {
        // The inner scope ends the janitor before the invalidation and resizing below, which then
        // run with drawing back in its usual state.
        TextRedrawJanitor janitor(*this, redraw);
        pgSetParInfo(user.KitObject(), nullptr, &par, &mask, janitor.DrawMode());
    }
    InvalidateRange(0, -1);
    SyncAreaBounds(0);
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

void VqKitText::GetLineSpacing(int32_t* multiple, int32_t* same) {
    RtfUser user(*this, 1);
    KitPar par{};
    KitPar mask{};
    pgGetParInfo(user.KitObject(), nullptr, &par, &mask, 0);
    // A stored spacing of 0 is reported as 0x10000. This includes text with a fixed leading,
    // because SetLeading sets the spacing to 0.
    if (multiple)
        *multiple = par.spacing == 0 ? 0x10000 : par.spacing;
    if (same)
        *same = mask.spacing != 0 ? 1 : 0;
}

void VqKitText::SetLeading(uint16_t points, int32_t redraw, int32_t undoable) {
    // An oversized value is dropped before anything is touched, so no undo step is recorded for
    // it.
    if (points > kMaxLeadingPoints)
        return;
    RtfUser user(*this, 1);
    if (undoable && GetDocument(0))
        RunStyleCommand();
    // Declared after the undo command and released at the end of the method, so the flag also
    // stays clear during AutoGrow and ReportStyle.
    KitFlagJanitor leading(*this, kLeadingFlag, 0, KitFlagJanitor::kObjectFlags);
    KitPar par{};
    KitPar mask{};
    // The kit wants the line height in vertical pixels; GetLeading runs the same conversions
    // backwards.
    par.lineHeight = UnitsToPixelsY(PointsToUnits(points));
    par.spacing = 0;
    mask.lineHeight = -1;
    mask.spacing = -1;
    InvalidateRange(0, -1);
    {
        TextRedrawJanitor janitor(*this, redraw);
        pgSetParInfo(user.KitObject(), nullptr, &par, &mask, janitor.DrawMode());
    }
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

void VqKitText::GetLeading(uint16_t* points, int32_t* same) {
    RtfUser user(*this, 1);
    KitPar par{};
    KitPar mask{};
    pgGetParInfo(user.KitObject(), nullptr, &par, &mask, 0);
    const int32_t value = UnitsToPoints(PixelsToUnitsY(par.lineHeight));
    // Zero stands for no usable leading, and ApplyTextInfo reads a leading of 0 as a request to
    // use the line spacing instead.
    if (points)
        *points = value < 0 || value > kMaxLeadingPoints ? 0 : static_cast<uint16_t>(value);
    if (same)
        *same = mask.lineHeight != 0 ? 1 : 0;
}

// ---- Columns ----

int32_t VqKitText::GetColumns() {
    int32_t count = 1;
    int32_t gap = 0;
    GetColumns(count, gap);
    return count;
}

void VqKitText::GetColumns(int32_t& count, int32_t& gap) {
    RtfUser user(*this, 0);
    // The kit object's values win when there is one; otherwise the item's own copies answer, which
    // ApplyColumns keeps up to date even without a kit object.
    if (user.KitObject()) {
        count = std::max<int32_t>(user->columnCount, 1);
        gap = user->columnGap;
        return;
    }
    count = std::max(columnCount, 1);
    gap = columnGap;
}

void VqKitText::SetColumns(int32_t count, int32_t gap, int undoable) {
    count = std::max(count, 1);
    RtfUser user(*this, 1);
    // Only a text in a foDocument can have its columns changed; elsewhere the call does nothing.
    if (!dynamic_cast<foDocument*>(GetDocument(1)))
        return;
    if (undoable)
        RunColumnCommand(count, gap);
    else
        ApplyColumns(count, gap);
}

void VqKitText::ApplyColumns(int32_t count, int32_t gap) {
    // Counts beyond what an archive keeps would not survive saving.
    count = std::clamp(count, 1, kMaxColumns);
    // This replacement comes before the clamp, so a gap of 0 becomes 4 while a gap of -5 ends as
    // 0.
    if (gap == 0)
        gap = 4;
    // Without the upper limit a gap such as 40000 would turn negative in the int16_t cast below;
    // it becomes 32767 instead.
    gap = std::clamp<int32_t>(gap, 0, kMaxKitGap);
    // Stored before the kit object is looked up, so that a text without one still remembers its
    // columns.
    columnCount = count;
    columnGap = gap;
    RtfUser user(*this, 0);
    if (!user.KitObject())
        return;
    user->columnCount = static_cast<int16_t>(count);
    user->columnGap = static_cast<int16_t>(gap);
    // The page shape becomes one rectangle again, or the columns; the text is laid out anew.
    ApplyVisibleArea();
    if (count == 1) {
        pgInvalSelect(user.KitObject(), 0, pgTextSize(user.KitObject()));
        pgResetDocBounds(user.KitObject());
    }
    AutoGrow(1, 0, 0);
}

void VqKitText::SetColumnStyle(const ColumnStyleRecord& style) {
    // Only the fields named in the mask are copied, so a caller can change one colour and leave
    // the rest of the style alone.
    const uint32_t m = style.mask;
    if (m & ColumnStyleRecord::kRuleKind)
        columnStyle.ruleKind = style.ruleKind;
    if (m & ColumnStyleRecord::kPenStyle)
        columnStyle.penStyle = style.penStyle;
    if (m & ColumnStyleRecord::kRuleWidth)
        columnStyle.ruleWidth = style.ruleWidth;
    if (m & ColumnStyleRecord::kLineCount)
        columnStyle.lineCount = style.lineCount;
    if (m & ColumnStyleRecord::kColor1)
        columnStyle.color1 = style.color1;
    if (m & ColumnStyleRecord::kColor2)
        columnStyle.color2 = style.color2;
    if (m & ColumnStyleRecord::kColor3)
        columnStyle.color3 = style.color3;
    if (m & ColumnStyleRecord::kColor4)
        columnStyle.color4 = style.color4;
    // The style is kept for a single column too, but nothing needs repainting until there are at
    // least two.
    if (GetColumns() > 1)
        Invalidate(1, nullptr);
}

void VqKitText::GetColumnStyle(ColumnStyleRecord& out) {
    out = columnStyle;
    // Changes only the caller's copy; the stored style keeps its 0.
    if (out.ruleKind == 0)
        out.ruleKind = ColumnStyleRecord::kNoRule;
    // A text has one column style, so every field is flagged as the same and as filled.
    out.same = -1;
    out.filled = -1;
}

void VqKitText::GetDefaultColumnStyle(ColumnStyleRecord& out) {
    TextDefaultsRecord info;
    GetDefaultTextInfo(info);
    out = info.columnStyle;
}

void VqKitText::GetDefaultTextInfo(TextDefaultsRecord& out) {
    VqWindow* window = GetPaintWindow(0);
    HWND handle = window ? window->GetHandle() : nullptr;
    // The engine services take precedence; without them the built-in container or document
    // defaults are used, with no window.
    if (VqEngineServices* services = FindEngineServices())
        services->GetTextDefaults(handle, IsContainerText(), out);
    else if (IsContainerText())
        GetContainerTextDefaults(nullptr, out);
    else
        GetDocumentTextDefaults(nullptr, out);
}

// ---- Kit flags and areas ----

void VqKitText::SetTextKitFlag40(int32_t on) {
    // Frames set it on every text they hold, attached or not.
    KitRef object = GetKitObject();
    if (!object)
        return;
    // The current attributes are read first so that the other bits survive the write.
    const uint32_t attributes = pgGetAttributes(object);
    pgSetAttributes(object, on ? attributes | kFlag40 : attributes & ~kFlag40);
    AutoGrow(1, 1, 1);
}

void VqKitText::SetInvisiblesVisibility(int32_t show) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    // In the browse state invisible characters are never shown.
    if (foDocument* document = GetFoDocument(); document && document->IsEditStateSet())
        show = 0;
    const uint32_t attributes = pgGetAttributes(object);
    pgSetAttributes(object, show ? attributes | kShowInvisibles : attributes & ~kShowInvisibles);
}

void VqKitText::GetExclusionRegion(VqRegion* region, int32_t scaled) {
    if (!region)
        throw VqNullObject();
    // Emptied before the kit object is checked, so a text without one yields an empty region and
    // not the caller's old contents.
    region->SetEmpty();
    KitRef object = GetKitObject();
    if (!object)
        return;
    const int32_t count = pgNumExclusions(object) & 0xFFFF;
    KitScaling scaling{};
    if (scaled)
        pgGetScaling(object, &scaling);
    // The kit numbers exclusions from 1, so the last index equals the count. An entry that cannot
    // be read is skipped.
    for (int32_t i = 1; i <= count; ++i) {
        KitRect r{};
        if (!pgGetExclusion(object, i, static_cast<int16_t>(scaled), static_cast<int16_t>(scaled),
                            &r))
            continue;
        VqRect rect;
        // Scaled rectangles go through the kit's own scaling, unscaled ones are converted to
        // document coordinates.
        if (scaled) {
            pgScaleRect(&scaling, &r);
            rect = FromKit(r);
        } else {
            rect = RectToDocument(FromKit(r));
        }
        region->Unite(VqRegion(rect));
    }
}

// ---- Whole records ----

void VqKitText::ApplyTextInfo(const TextDefaultsRecord& info) {
    ApplyTextInfo(info, 0);
}

void VqKitText::ApplyTextInfo(const TextDefaultsRecord& info, int32_t selectionOnly) {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    // A caret covers no characters, so a selection-only call has nothing to format.
    if (selectionOnly && start == end)
        return;
    if (!selectionOnly)
        SelectAll(0);
    // One byte longer than the record's field and zero-filled, so a name that fills the whole
    // field is still terminated.
    char face[TextDefaultsRecord::kFaceSize + 1] = {};
    std::memcpy(face, info.faceName, TextDefaultsRecord::kFaceSize);
    SetTextStyles(info.styleWord, 0xFFFFFFFFu, 0, 0, 0);
    SetTextFace(face, 0, 0);
    SetTypeSize(static_cast<int16_t>(info.typeSize), 0, 0);
    SetJustification(info.justification, 0);
    // Only one of the two may run, since each setter clears the other's value: a leading of 12
    // gives a fixed line height and the record's line spacing is ignored.
    if (info.leading == 0)
        SetLineSpacing(info.lineSpacing, 0, 0);
    else
        SetLeading(info.leading, 0, 0);
    SetStyleValue(info.styleValueA, 0, 0, 0);
    SetStyleValue(info.styleValueB, 1, 0, 0);
    // Columns and their style belong to the whole text, so they change even when only the
    // selection is being formatted.
    SetColumns(info.columnCount, info.columnGap, 0);
    SetTextColor(info.textColor, 0, 0);
    if (selectionOnly)
        SetTextBGColor(info.backColor, 0, 0);
    SetColumnStyle(info.columnStyle);
    // Puts back the user's selection, which SelectAll replaced above.
    if (!selectionOnly)
        pgSetSelection(object, start, end, 0, 0);
}

void VqKitText::ApplyTextInfoToAll(const TextDefaultsRecord& info) {
    ApplyTextInfo(info, 0);
}
