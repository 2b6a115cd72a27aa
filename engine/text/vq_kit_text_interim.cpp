// The plainest forms of the text's area, column, growth, paragraph and drawing operations, so a
// text works end to end; the area, drawing, style and paragraph units replace them one by one.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "text_defaults_record.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_text_commands.h"

#include <windows.h>
#undef GetClassInfo

#include <algorithm>
#include <cstring>

namespace {
// The two rectangle types order their sides differently, so the sides are passed crosswise:
// VqRect(10, 20, 110, 70) becomes KitRect{20, 10, 70, 110}.
KitRect ToKit(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}
VqRect FromKit(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}
} // namespace

int32_t VqKitText::GetColumns() {
    int32_t count = 1;
    int32_t gap = 0;
    GetColumns(count, gap);
    return count;
}

// Answers from the kit's record while there is a kit object, otherwise from the item's own fields,
// which ApplyColumns fills in both cases. The count is never below 1.
void VqKitText::GetColumns(int32_t& count, int32_t& gap) {
    RtfUser user(*this, 0);
    if (user.Get() && user->kitObject) {
        count = std::max<int32_t>(user->columnCount, 1);
        gap = user->columnGap;
        return;
    }
    count = std::max(columnCount, 1);
    gap = columnGap;
}

void VqKitText::SetColumns(int32_t count, int32_t gap, int undoable) {
    if (!undoable) {
        ApplyColumns(count, gap);
        return;
    }
    VqDocument* document = GetDocument(1);
    // Clamped before the cast to 16 bits: cast first, a count of 65537 would wrap to 1 and pass as
    // valid.
    document->ExecuteCommand(GetTextCommands().NewColumnStyleChange(
        this, static_cast<int16_t>(std::clamp(count, 1, kMaxColumns)),
        static_cast<int16_t>(std::clamp(gap, 0, kSizeLimit)), VqTextCommands::kUndoColumns));
}

void VqKitText::ApplyColumns(int32_t count, int32_t gap) {
    count = std::clamp(count, 1, kMaxColumns);
    // Only an exact 0 takes the gap of 4; a negative gap is clamped to 0 below.
    if (gap == 0)
        gap = 4;
    gap = std::clamp(gap, 0, kSizeLimit);
    // Stored before the kit object is looked up, so a text without one still keeps its columns.
    columnCount = count;
    columnGap = gap;
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject)
        return;
    user->columnCount = static_cast<int16_t>(count);
    user->columnGap = static_cast<int16_t>(gap);
    // ApplyColumnShapes returns at once for a single column, so this call is what gives the kit
    // the undivided page rectangle again.
    ApplyVisibleArea();
    ApplyColumnShapes();
}

void VqKitText::ApplyVisibleArea() {
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject)
        return;
    // The whole page rectangle becomes visible; an earlier, smaller visible rectangle is given up.
    user->visibleRect = user->pageRect;
    pgSetAreaBounds(user->kitObject, &user->pageRect, &user->visibleRect);
    // The kit was just handed one plain rectangle, so several columns have to be cut out of it
    // again.
    if (user->columnCount > 1)
        ApplyColumnShapes();
}

// Cuts the page rectangle into columns of equal width. A page 500 wide with 3 columns and a gap of
// 10 gives (500 - 20) / 3 = 160, with columns starting at 0, 170 and 340 from the page's left.
void VqKitText::ApplyColumnShapes() {
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject || user->columnCount <= 1)
        return;
    const KitRef object = user->kitObject;
    const int32_t count = user->columnCount;
    const KitRect page = user->pageRect;
    // Computed in 64 bits, so extreme page edges or a large gap cannot overflow before the
    // division.
    const int64_t pageWidth = static_cast<int64_t>(page.right) - page.left;
    const int64_t gap = std::max<int32_t>(user->columnGap, 0);
    // Gaps wider than the page would make the width negative: 100 wide, 5 columns and a gap of 30
    // give -4, raised to 1.
    const int32_t width =
        static_cast<int32_t>(std::max<int64_t>((pageWidth - (count - 1) * gap) / count, 1));
    PgRecUser head(object, 0);
    if (!head.Get())
        return;
    KitRect column{page.top, page.left, page.bottom, page.left + width};
    // The first column replaces the old shape and the others are added to it, so this must come
    // before the loop.
    pgSetShapeRect(head->pageArea, &column);
    for (int32_t i = 1; i < count; ++i) {
        pgOffsetRect(&column, width + static_cast<int32_t>(gap), 0);
        pgAddRectToShape(head->pageArea, &column);
    }
    // The column width decides where lines break, so the whole text is invalidated, not just a
    // part.
    pgInvalSelect(object, 0, pgTextSize(object));
    pgResetDocBounds(object);
}

// A negative end stands for the end of the text.
void VqKitText::InvalidateRange(int32_t start, int32_t end) {
    if (KitRef object = GetKitObject())
        pgInvalSelect(object, start, end < 0 ? pgTextSize(object) : end);
}

void VqKitText::SetAutoGrow(int32_t on) {
    // Reduced to 0 or 1 so that the comparison with the stored value holds for any non-zero
    // argument.
    on = on ? 1 : 0;
    if (on == autoGrow)
        return;
    autoGrow = on;
    if (KitRef object = GetKitObject()) {
        const uint32_t info = pgGetDocInfo(object);
        // The kit's bit is the inverse of the setting: cleared when growing is on, set when it is
        // off. The other bits stay as read.
        pgSetDocInfo(object, on ? info & ~0x04u : info | 0x04u);
    }
}

// Fits the box to its text. With a box of 100, a text height of 120 grows it to 120; a height of
// 80 leaves it alone; a height of 70 shrinks it to 70, but only when shrink is set.
void VqKitText::AutoGrow(int32_t shrink, int32_t, int32_t onlyWhenChanged) {
    KitRef object = GetKitObject();
    if (!object || !IsAttached() || !autoGrow || growDirection == 0 || growBusy)
        return;
    foDocument* document = GetFoDocument();
    if (!document || document->HasFlag(foDocument::kLayoutSuspended))
        return;
    const int32_t saved = growBusy;
    // Resizing the box may lead back here; the flag makes such a nested call return at the guard
    // above.
    growBusy = 1;
    try {
        const int32_t height = pgTotalTextHeight(object, 1);
        if (!(onlyWhenChanged && height == lastTextHeight)) {
            lastTextHeight = height;
            VqRect bounds;
            GetBounds(bounds);
            const int32_t box = bounds.Height();
            // The main text keeps its bounds; only its height is recorded.
            if (IsMainText()) {
                lastTextHeight = pgTotalTextHeight(object, 0);
            } else if (height >= box || (shrink && height < 0.75 * box)) {
                // Direction 2 holds the top edge and moves the bottom; any other non-zero
                // direction holds the bottom and moves the top.
                if (growDirection == 2)
                    bounds.bottom = bounds.top + std::max(height, 1);
                else
                    bounds.top = bounds.bottom - std::max(height, 1);
                SetBounds(bounds, 0, 0);
                SyncAreaBounds();
            }
        }
    } catch (...) {
        // Left set, the flag would turn every later call away.
        growBusy = saved;
        throw;
    }
    growBusy = saved;
}

void VqKitText::SyncAreaBounds() {
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject)
        return;
    // Must precede ApplyVisibleArea, which takes the page rectangle from the record.
    user->pageRect = ToKit(AreaRectInWindow());
    ApplyVisibleArea();
}

// The engine services decide when they exist; without them the built-in defaults for container or
// document text are used, with no window handle.
void VqKitText::GetDefaultTextInfo(TextDefaultsRecord& out) {
    VqWindow* window = GetPaintWindow(0);
    HWND handle = window ? window->GetHandle() : nullptr;
    if (VqEngineServices* services = FindEngineServices())
        services->GetTextDefaults(handle, IsContainerText(), out);
    else if (IsContainerText())
        GetContainerTextDefaults(nullptr, out);
    else
        GetDocumentTextDefaults(nullptr, out);
}

void VqKitText::GetDefaultColumnStyle(ColumnStyleRecord& out) {
    TextDefaultsRecord info;
    GetDefaultTextInfo(info);
    out = info.columnStyle;
}

void VqKitText::ApplyTextInfo(const TextDefaultsRecord&) {}

void VqKitText::ApplyTextInfoToAll(const TextDefaultsRecord&) {}

void VqKitText::SetPageColor(uint32_t color, int32_t) {
    if (KitRef object = GetKitObject()) {
        color_value value;
        pgOSToPgColor(color, &value);
        pgSetPageColor(object, &value);
    }
}

void VqKitText::SetInvisiblesVisibility(int32_t visible) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    // While the document's edit state is set, a request to show is carried out as a request to
    // hide.
    if (foDocument* document = GetFoDocument(); document && document->IsEditStateSet())
        visible = 0;
    const uint32_t attributes = pgGetAttributes(object);
    pgSetAttributes(object, visible ? attributes | 0x80u : attributes & ~0x80u);
}

void VqKitText::SetTextKitFlag40(int32_t on) {
    if (KitRef object = GetKitObject()) {
        const uint32_t attributes = pgGetAttributes(object);
        pgSetAttributes(object, on ? attributes | 0x40u : attributes & ~0x40u);
    }
}

void VqKitText::SetScalingFactor(int32_t, int32_t) {}

// The range is both input and result; without a kit object it comes back unchanged.
void VqKitText::GetParagraphRange(int32_t& start, int32_t& end) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    select_pair range{start, end};
    pgParBoundaryProc(object, &range);
    start = range.begin;
    end = range.end;
}

VqRect VqKitText::GetTextRect(int32_t start, int32_t end) {
    KitRef object = GetKitObject();
    if (!object)
        return VqRect();
    select_pair range{start, end};
    KitRect rect{};
    pgTextRect(object, &range, 0, 0, &rect);
    return FromKit(rect);
}

// Moves the area so that the visible rectangle's top left lands on the point. From left 10, top 20
// to the point (15, 12), both rectangles shift by 5 and -8, keeping their sizes.
void VqKitText::MoveAreaTo(const VqPoint& point) {
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject)
        return;
    const int32_t dh = point.x - user->visibleRect.left;
    const int32_t dv = point.y - user->visibleRect.top;
    if (dh == 0 && dv == 0)
        return;
    pgOffsetRect(&user->pageRect, dh, dv);
    pgOffsetRect(&user->visibleRect, dh, dv);
    pgSetAreaBounds(user->kitObject, &user->pageRect, &user->visibleRect);
    // Makes the visible rectangle equal to the moved page rectangle and rebuilds the columns at
    // the new place.
    ApplyVisibleArea();
}

// The kit's states are 1 for shown and 2 for hidden; HiliteJanitor tests for that same 1 to learn
// whether to show the highlight again.
void VqKitText::ShowHighlight(int32_t show) {
    if (KitRef object = GetKitObject())
        pgSetHiliteStates(object, static_cast<int16_t>(show ? 1 : 2), 0, 1);
}

void VqKitText::SetInactive(int32_t) {}

VqPoint VqKitText::GetWindowOffset(VqWindow* window) {
    if (!window)
        return VqPoint();
    return window->RawBounds().TopLeft();
}

// While printing, or without a document, no background is drawn.
void VqKitText::DrawPageBackground(KitDrawRecord& record) {
    foDocument* document = GetFoDocument();
    if (!document || document->IsPrinting())
        return;
    document->DrawBackground(record);
}
