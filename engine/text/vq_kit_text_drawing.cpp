// Drawing of a text item: the kit draws the characters into a device on the window's DC, clipped
// to what is visible of the item; the engine adds the rules between columns and the caret,
// highlight, invalidation and scroll switches.
#include "vq_kit_text.h"

#include "column_rule_layout.h"
#include "fo_document.h"
#include "vq_color_attributes.h"
#include "vq_container_style.h"
#include "vq_frame_container.h"
#include "vq_gdi_guards.h"
#include "vq_item_iterators.h"
#include "vq_kit_locks.h"
#include "vq_kit_text_guards.h"
#include "vq_numbers.h"
#include "vq_selection.h"

#include <windows.h>
#undef DrawText
#undef GetClassInfo
#undef GetTextFace

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t kDrawingFlag = 0x20000000; // object flags and attributes, while drawing
// Goes into the attributes alone, unlike kDrawingFlag, and stays set while DrawFirstPass draws for
// a printing document.
constexpr uint32_t kPrintingAttribute = 0x200000;
constexpr int16_t kBackColorId = 12;

// The kit orders a rectangle top, left, bottom, right, while VqRect takes left, top, right,
// bottom. FromKit and ToKitPoint swap in the same way, so a point with x 3 and y 7 becomes {7, 3}.
KitRect ToKit(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}
VqRect FromKit(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}
KitPoint ToKitPoint(const VqPoint& p) {
    return KitPoint{p.y, p.x};
}
// Rule boxes are computed in 64 bits. An edge beyond the 32-bit range is held at the limit instead
// of wrapping round to the other side.
VqRect FromBox(const RuleBox& b) {
    return VqRect(SaturateToInt32(b.left), SaturateToInt32(b.top), SaturateToInt32(b.right),
                  SaturateToInt32(b.bottom));
}

// The object must not be zero; the callers test it first. The record is opened with 1 for reading,
// whereas SetInactive, which writes, opens it with 0.
KitGlobals* GlobalsOf(KitRef object) {
    VqKitText::PgRecUser head(object, 1);
    return head->globals;
}

// The area of the DC that drawing can reach: its clip box (the whole surface without a clip).
RuleBox ClipBoxOf(HDC dc) {
    RECT r{};
    // The box is in the DC's logical coordinates, the same that FillRect and LineTo take, so it
    // can be intersected with rule boxes directly.
    if (GetClipBox(dc, &r) == ERROR)
        return RuleBox();
    return RuleBox{r.left, r.top, r.right, r.bottom};
}
} // namespace

// ---- Item operations ----

void VqKitText::DrawReversed(VqWindow& window, VqItemUpdateInfo* record) {
    if (KitRef object = GetKitObject())
        pgUpdateText(object, nullptr, 0, pgTextSize(object), 0, nullptr, 0, 0);
    VqItem::DrawReversed(window, record);
}

// A null rect stands for the item's visible bounds. Without a window that has a handle the item's
// own area is skipped, but the children are still told.
void VqKitText::Invalidate(int erase, const VqRect* rect) {
    VqWindow* window = GetPaintWindow(0);
    if (window && window->HasHandle()) {
        VqRect area;
        if (rect)
            area = *rect;
        else
            GetVisibleBounds(area);
        const VqRect inWindow = RectToWindow(area, *window);
        window->InvalidateRect(&inWindow, erase);
    }
    ChildIterator it(this);
    // The children get no rectangle, so each invalidates its own visible bounds even when the
    // caller named a smaller area.
    for (VqItem* child = it.First(); child; child = it.Next())
        child->Invalidate(erase, nullptr);
}

int VqKitText::IsVisible(VqWindow& window) {
    if (IsMainText())
        return 1;
    return VqItem::IsVisible(window);
}

// The base class answers when there is no kit object or the text record is shared. Otherwise the
// region is the kit's scaled visible area less the exclusions, converted from window coordinates
// if there is a paint window.
void VqKitText::GetRegion(VqRegion& region) {
    KitRef object = GetKitObject();
    if (!object || sharedTextRecord) {
        VqItem::GetRegion(region);
        return;
    }
    KitRect page{};
    KitRect visible{};
    pgAreaBounds(object, &page, &visible);
    KitScaling scaling{};
    pgGetScaling(object, &scaling);
    pgScaleRect(&scaling, &visible);
    VqRegion exclusions;
    GetExclusionRegion(&exclusions, 1);
    VqRegion area = VqRegion(FromKit(visible)) - exclusions;
    VqWindow* window = GetPaintWindow(0);
    region = window ? RegionFromWindow(area, *window) : RegionFromDocument(area);
}

// Chooses the way to paint: printing comes first and ignores whether the box is empty, then empty
// boxes drop out, then the main text and other boxes part. No visible shape means nothing is
// drawn.
void VqKitText::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    KitRef shape = GetVisibleShape(window);
    if (!shape)
        return;
    ShapeJanitor disposeShape(shape);
    const VqPoint offset = GetWindowOffset(&window);
    foDocument* document = GetFoDocument();
    const bool main = IsMainText() != 0;
    if (document && document->IsPrinting()) {
        // Both janitors live until the return below, so the highlight stays hidden and the
        // attribute set for the whole of the printed drawing.
        HiliteJanitor hide(*this);
        KitFlagJanitor printing(*this, kPrintingAttribute, 1, KitFlagJanitor::kAttributes);
        if (main)
            DrawMainText(window, shape, offset, record);
        else
            DrawOnPrintedPage(window, shape, offset);
        return;
    }
    // An empty box without a rule shows nothing unless it is the only item selected.
    const bool ruled = columnStyle.ruleKind > ColumnStyleRecord::kNoRule;
    // A box with a rule kind goes on even when it has no characters. One without a document cannot
    // be selected, so it is left out when empty.
    if (!ruled && IsEmpty()) {
        VqDocument* owner = GetDocument(0);
        if (!owner || !owner->GetSelection().IsOnlySelected(this))
            return;
    }
    if (main)
        DrawMainText(window, shape, offset, record);
    else
        DrawText(window, shape, offset, record);
}

// Text and column rules are painted in DrawFirstPass, so this pass adds nothing.
void VqKitText::DrawThirdPass(VqWindow&, VqItemUpdateInfo*) {}

// ---- Visible area ----

void VqKitText::GetVisibleRegion(VqWindow& window, VqRegion& region) {
    VqRect rect;
    // The main text takes the whole window as its area; any other text takes its own bounds,
    // converted to the window.
    if (IsMainText() && window.HasHandle()) {
        rect = window.RawBounds();
    } else {
        VqRect bounds;
        GetBounds(bounds);
        rect = RectToWindow(bounds, window);
    }
    foDocument* document = GetFoDocument();
    VqRegion clip;
    // When the document prints, the window's clip region is not even asked for. Printing and a
    // window without a clip region share the same fallback, the rectangle cut to the window's
    // bounds.
    if ((document && document->IsPrinting()) || !window.GetClipRegion(clip)) {
        const VqRect& windowBounds = window.RawBounds();
        // Empty window bounds are not used for cutting, since they would leave nothing to draw.
        if (!windowBounds.IsEmpty())
            rect.Intersect(windowBounds);
        region = VqRegion(rect);
        return;
    }
    region = clip & VqRegion(rect);
}

// The caller owns the returned shape and must dispose of it, as DrawFirstPass does with its
// ShapeJanitor; 0 means there is nothing to draw with.
KitRef VqKitText::GetVisibleShape(VqWindow& window) {
    KitRef object = GetKitObject();
    if (!object)
        return 0;
    VqRegion region;
    GetVisibleRegion(window, region);
    // The region is reduced to its enclosing box. For an L-shaped clip the shape therefore also
    // covers the missing corner.
    const KitRect box = ToKit(region.GetBox());
    PgRecUser head(object, 1);
    if (!head->globals || !head->globals->mem)
        return 0;
    return pgRectToShape(head->globals->mem, &box);
}

// The shift from the item's own paint window to the window being drawn. It is zero when either
// window is absent or both have the same handle.
VqPoint VqKitText::GetWindowOffset(VqWindow* window) {
    VqWindow* own = GetPaintWindow(0);
    if (!own || !window || own->GetHandle() == window->GetHandle())
        return VqPoint();
    const VqPoint ownOrigin = own->GetOrigin();
    const VqPoint otherOrigin = window->GetOrigin();
    const VqPoint ownTopLeft = own->RawBounds().TopLeft();
    const VqPoint otherTopLeft = window->RawBounds().TopLeft();
    // With own origin x 100, other origin x 0, own left 0 and other left 10, the x shift is 100 -
    // 0 - 0 + 10 = 110.
    return VqPoint(ownOrigin.x - otherOrigin.x - ownTopLeft.x + otherTopLeft.x,
                   ownOrigin.y - otherOrigin.y - ownTopLeft.y + otherTopLeft.y);
}

// ---- Painting ----

int32_t VqKitText::DrawMainText(VqWindow& window, KitRef shape, const VqPoint& offset,
                                VqItemUpdateInfo* record) {
    KitRef object = GetKitObject();
    if (!object)
        return 0;
    // Both flags hold until the function returns, so they cover the column rules and the update
    // record as well as the kit's drawing.
    KitFlagJanitor objectFlag(*this, kDrawingFlag, 1, KitFlagJanitor::kObjectFlags);
    KitFlagJanitor attributeFlag(*this, kDrawingFlag, 1, KitFlagJanitor::kAttributes);
    {
        // The inner block ends the kit's device before DrawColumnRules uses GDI on the same window
        // DC.
        pgGrafDevice device(GlobalsOf(object), reinterpret_cast<intptr_t>(window.GetHandle()),
                            reinterpret_cast<intptr_t>(window.GetDC()));
        const KitPoint kitOffset = ToKitPoint(offset);
        pgDisplay(object, device.Get(), shape, 0, &kitOffset, record ? 9 : 3);
    }
    DrawColumnRules(window, record);
    if (record) {
        VqRect bounds;
        GetBounds(bounds);
        VqRegion exclusions;
        GetExclusionRegion(&exclusions, 1);
        // Excluded areas are taken out of what is reported as painted, so they remain in the
        // update record for whatever else covers them.
        const VqRegion painted = VqRegion(RectToWindow(bounds, window)) - exclusions;
        record->ExcludePaintedRegions(window, &painted, nullptr);
    }
    return 1;
}

int32_t VqKitText::DrawOnPrintedPage(VqWindow& window, KitRef shape, const VqPoint& offset) {
    foDocument* document = GetFoDocument();
    // The main text is a precondition here: without it, or without its kit object, the box is not
    // printed, although the drawing itself uses this item's object.
    VqKitText* main = document ? document->GetMainText() : nullptr;
    if (!main || !main->GetKitObject())
        return 0;
    KitRef object = GetKitObject();
    RtfUser user(*this, 0);
    if (!object || !user.Get())
        return 0;
    // The mode comes from the text's own record, where the screen paths pass 3 or 9.
    const int16_t mode = user->displayDrawMode;
    {
        pgGrafDevice device(GlobalsOf(object), reinterpret_cast<intptr_t>(window.GetHandle()),
                            reinterpret_cast<intptr_t>(window.GetDC()));
        const KitPoint kitOffset = ToKitPoint(offset);
        pgDisplay(object, device.Get(), shape, 0, &kitOffset, mode);
    }
    DrawColumnRules(window, nullptr);
    return 1;
}

int32_t VqKitText::DrawText(VqWindow& window, KitRef shape, const VqPoint& offset,
                            VqItemUpdateInfo* record) {
    KitRef object = GetKitObject();
    if (!object)
        return 0;
    KitFlagJanitor objectFlag(*this, kDrawingFlag, 1, KitFlagJanitor::kObjectFlags);
    KitFlagJanitor attributeFlag(*this, kDrawingFlag, 1, KitFlagJanitor::kAttributes);
    KitRect box{};
    pgShapeBounds(shape, &box);
    const VqRect rect = FromKit(box);
    const KitPoint kitOffset = ToKitPoint(offset);
    // Each call makes its own device and drops it on return, so the rules drawn after it go to the
    // DC with no kit device open.
    auto display = [&](int16_t mode) {
        pgGrafDevice device(GlobalsOf(object), reinterpret_cast<intptr_t>(window.GetHandle()),
                            reinterpret_cast<intptr_t>(window.GetDC()));
        pgDisplay(object, device.Get(), shape, 0, &kitOffset, mode);
    };
    if (record) {
        // Only what is still to paint is drawn; the rectangle counts as painted either way.
        if (!(record->first & VqRegion(rect)).IsEmpty()) {
            display(9);
            DrawColumnRules(window, record);
        }
        record->ExcludePaintedRects(window, &rect, nullptr);
        return 1;
    }
    // Without a record the drawing is confined by a clip instead: the shape's box, cut by the clip
    // the window already has. It stays in force for the text and the rules until the return.
    VqRegion clip(rect);
    VqRegion current;
    if (window.GetClipRegion(current))
        clip = clip & current;
    VqWindow::TemporaryClip temporary(window, clip);
    display(3);
    DrawColumnRules(window, nullptr);
    return 1;
}

// ---- Column rules ----

RuleBox VqKitText::GetColumnRuleRect(const RuleBox& gap) {
    // The thickness depends on the screen's resolution. DrawColumnRule computes it from the same
    // inputs, so the box and the pieces planned within it agree.
    const int32_t t =
        RuleThickness(columnStyle.ruleWidth, ScreenResolutionX(), ScreenResolutionY());
    return ColumnRuleBox(columnStyle, GetColumns(), t, gap.left, gap.Width(), gap.top, gap.bottom);
}

void VqKitText::DrawColumnRules(VqWindow& window, VqItemUpdateInfo* record) {
    int32_t width = 0;
    int32_t gap = 0;
    const int32_t count = GetColumnLayout(width, gap);
    if (count <= 1 || !HasColumnRule(columnStyle, count))
        return;
    VqRect bounds;
    GetBounds(bounds);
    const VqRect area = RectToWindow(bounds, window);
    const RuleBox clip = ClipBoxOf(window.GetDC());
    // With area.left 10, width 100, gap 20 and three columns, the gaps are 110 to 130 and 230 to
    // 250. The sum is kept in 64 bits so that large widths do not overflow.
    int64_t left = static_cast<int64_t>(area.left) + width;
    // There is one gap fewer than columns. They run from left to right, so the first one starting
    // at or past the clip's right edge ends the loop.
    for (int32_t i = 0; i < count - 1 && left < clip.right; ++i) {
        DrawColumnRule(window, record, RuleBox{left, area.top, left + gap, area.bottom});
        left += static_cast<int64_t>(width) + gap;
    }
}

void VqKitText::DrawColumnRule(VqWindow& window, VqItemUpdateInfo* record, const RuleBox& gap) {
    const RuleBox rule = GetColumnRuleRect(gap);
    if (rule.IsEmpty())
        return;
    HDC dc = window.GetDC();
    // Cutting the clip to the gap keeps the rule from painting over the columns on either side.
    const RuleBox clip = ClipBoxOf(dc).Intersect(gap);
    if (clip.IsEmpty())
        return;
    const int32_t t =
        RuleThickness(columnStyle.ruleWidth, ScreenResolutionX(), ScreenResolutionY());
    std::vector<RulePiece> pieces;
    std::vector<RuleBox> painted;
    // Fills two lists: pieces holds the boxes to paint with their colours, and painted holds the
    // boxes reported to the update record at the end.
    PlanColumnRule(columnStyle, t, rule, clip, pieces, painted);

    if (columnStyle.ruleKind == ColumnStyleRecord::kLines) {
        // Lines in the rule's pen style over the document's background colour.
        foDocument* document = GetFoDocument();
        const uint32_t background = document ? document->GetBackgroundColor(0) : 0xFFFFFF;
        // Stored styles 1 to 5 map to GDI's 0 to 4, so 1 is PS_SOLID and 2 is PS_DASH. Any other
        // value falls back to solid.
        const int penStyle = columnStyle.penStyle >= 1 && columnStyle.penStyle <= 5
                                 ? columnStyle.penStyle - 1
                                 : PS_SOLID;
        // The pen stays one unit wide because GDI draws CreatePen's dashed styles only at that
        // width; a thicker rule is built from lines side by side.
        HPEN pen = CreatePen(penStyle, 1, columnStyle.color1);
        if (!pen)
            throw VqException();
        VqGdiSelector selectPen(dc, pen, 1);
        // In opaque mode GDI fills the breaks of a dashed line with this colour. A document
        // without a colour counts as white, and the old colour is put back after the lines.
        const COLORREF oldBack = SetBkColor(dc, background == NO_COLOR ? 0xFFFFFF : background);
        for (const RulePiece& piece : pieces) {
            // LineTo leaves out its end point, so the bottom edge is exclusive like the right one.
            // A box from x 4 to 7 and y 0 to 10 gets lines at 4, 5 and 6 over rows 0 to 9.
            for (int64_t x = piece.box.left; x < piece.box.right; ++x) {
                MoveToEx(dc, static_cast<int>(x), static_cast<int>(piece.box.top), nullptr);
                LineTo(dc, static_cast<int>(x), static_cast<int>(piece.box.bottom));
            }
        }
        SetBkColor(dc, oldBack);
    } else {
        for (const RulePiece& piece : pieces) {
            HBRUSH brush = CreateSolidBrush(RuleColor(columnStyle, piece.color));
            if (!brush)
                throw VqException();
            VqGdiObjectJanitor deleteBrush(brush);
            const VqRect r = FromBox(piece.box);
            const RECT fill{r.left, r.top, r.right, r.bottom};
            FillRect(dc, &fill, brush);
        }
        // The end lines lie on top of the filled pieces, so they must be drawn after them.
        if (columnStyle.ruleKind == 7)
            DrawRuleEnds(window, rule);
    }
    if (record && !painted.empty()) {
        VqRegion covered;
        for (const RuleBox& box : painted)
            covered.Unite(VqRegion(FromBox(box)));
        record->ExcludePaintedRegions(window, &covered, nullptr);
    }
}

// For a rule with left 10, top 0, right 16 and bottom 50, the top line covers x 11 to 15 in row 0
// and the bottom line x 10 to 14 in row 49.
void VqKitText::DrawRuleEnds(VqWindow& window, const RuleBox& rule) {
    if (columnStyle.ruleKind == ColumnStyleRecord::kLines || columnStyle.color1 == NO_COLOR)
        return;
    HDC dc = window.GetDC();
    const RuleBox clip = ClipBoxOf(dc).Intersect(rule);
    // Along the top from left + 1 to the right edge; along the bottom row from the left edge to
    // right - 1 (each line's far end excluded).
    const RuleBox ends[] = {{rule.left + 1, rule.top, rule.right, rule.top + 1},
                            {rule.left, rule.bottom - 1, rule.right - 1, rule.bottom}};
    HBRUSH brush = CreateSolidBrush(columnStyle.color1);
    if (!brush)
        throw VqException();
    VqGdiObjectJanitor deleteBrush(brush);
    for (const RuleBox& end : ends) {
        const RuleBox cut = end.Intersect(clip);
        if (cut.IsEmpty())
            continue;
        const VqRect r = FromBox(cut);
        const RECT fill{r.left, r.top, r.right, r.bottom};
        FillRect(dc, &fill, brush);
    }
}

// ---- Page background ----

void VqKitText::DrawPageBackground(KitDrawRecord& record) {
    foDocument* document = GetFoDocument();
    if (!document || document->IsPrinting())
        return;
    VqKitText* main = document->GetMainText();
    if (!main)
        return;
    // The main text passes the record on unchanged; the scroll offset and the frame colour below
    // concern the other boxes.
    if (main == this) {
        document->DrawBackground(record);
        return;
    }
    KitPoint scroll{};
    if (KitRef mainObject = main->GetKitObject())
        pgScrollPosition(mainObject, &scroll);
    // The background is shifted against the main text's scroll position: scrolled down by 300, the
    // offset is (0, -300). Without a main kit object the scroll stays zero.
    record.offset = VqPoint(-scroll.h, -scroll.v);
    if (auto* frame = dynamic_cast<VqFrameContainer*>(GetParent(0))) {
        auto* color = dynamic_cast<VqColorAttribute*>(frame->FindAttribute(kBackColorId));
        const uint32_t back = color ? color->GetColorRef() : NO_COLOR;
        // A frame with a colour of its own replaces the document's background. A missing attribute
        // and NO_COLOR both fall through to the document.
        if (back != NO_COLOR) {
            HBRUSH brush = CreateSolidBrush(back);
            if (!brush)
                throw VqException();
            VqGdiObjectJanitor deleteBrush(brush);
            const VqRect r = record.rect + record.point;
            const RECT fill{r.left, r.top, r.right, r.bottom};
            if (record.window)
                FillRect(record.window->GetDC(), &fill, brush);
            return;
        }
    }
    if (record.point.x == 0 && record.point.y == 0) {
        try {
            document->DrawBackground(record);
        } catch (const VqException&) {
            // A page drawn at its origin keeps going without its background.
        }
        return;
    }
    // Away from the origin a failure is not swallowed but reaches the caller.
    document->DrawBackground(record);
}

// ---- Caret, highlight and invalidation ----

void VqKitText::ShowCaret(int32_t show) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    if (!show) {
        pgSetCursorState(object, 5);
        return;
    }
    // Showing takes three state calls in this order, while hiding needs a single one.
    pgSetCursorState(object, 6);
    pgSetCursorState(object, 3);
    pgSetCursorState(object, 7);
}

int16_t VqKitText::GetCaretState() {
    KitRef object = GetKitObject();
    return object ? pgGetCursorState(object) : 0;
}

void VqKitText::ShowHighlight(int32_t on) {
    RtfUser user(*this, 0);
    if (!user.Get() || !user->kitObject)
        return;
    const KitRef object = user->kitObject;
    const int16_t state = on ? 1 : 2;
    // The kit redraws the main text itself, and any text when the highlight goes off. Switching it
    // on in another box passes mode 0 and leaves the repaint to Invalidate.
    const bool kitRedraw = IsMainText() || !on;
    if (pgGetHiliteStates(object) == state)
        return;
    {
        // The drawing flag is cleared just for this call, even if a draw in progress had set it,
        // and the block restores it before Invalidate runs.
        KitFlagJanitor notDrawing(*this, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
        pgSetHiliteStates(object, state, 0, kitRedraw ? user->editDrawMode : 0);
    }
    if (!kitRedraw)
        Invalidate(1, nullptr);
}

void VqKitText::SetInactive(int32_t inactive) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    PgRecUser head(object, 0);
    if (!head.Get())
        return;
    // One bit of the state changes; the others keep their values.
    if (inactive)
        head->state |= KIT_STATE_INACTIVE;
    else
        head->state &= ~static_cast<uint32_t>(KIT_STATE_INACTIVE);
}

void VqKitText::InvalidateRange(int32_t start, int32_t end) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    // A negative end means the end of the text: in a text of 50 characters, 10 and -1 give 10 to
    // 50.
    if (end < 0)
        end = pgTextSize(object);
    ClampRange(start, end, 0);
    pgInvalSelect(object, start, end);
}

void VqKitText::PaginateNow(int32_t count) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    const int32_t size = pgTextSize(object);
    // A negative or too large count means the whole text, so 80 in a text of 50 becomes 50.
    if (count < 0 || count > size)
        count = size;
    // The range is marked invalid before it is paginated, and the document finishes its layout
    // last, once the new pagination exists.
    pgInvalSelect(object, 0, count);
    pgPaginateNow(object, count, 0);
    if (foDocument* document = GetFoDocument())
        document->FinishTextLayout();
}

// ---- Scrolling of the main text ----

void VqKitText::SetScrollMargins(const VqPoint& point) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    int16_t unit = 0;
    int16_t value2 = 0;
    int32_t extraH = 0;
    int32_t extraV = 0;
    // The current parameters are read first because the setter takes all four: unit and value2 go
    // back unchanged, and the two extras are replaced by the point.
    pgGetScrollParams(object, &unit, &value2, &extraH, &extraV);
    pgSetScrollParams(object, unit, value2, point.x, point.y);
}

// Without a kit object the answer is (0, 0), the same as for an unscrolled text.
VqPoint VqKitText::GetScrollPosition() {
    KitRef object = GetKitObject();
    if (!object)
        return VqPoint();
    KitPoint position{};
    pgScrollPosition(object, &position);
    return VqPoint(position.h, position.v);
}

// Unit 1 counts whole views, unit 2 steps of 20 pixels and unit 3 pixels; any other gives no
// movement. Three steps down in unit 2 are (0, 60), and one view up in a view 600 high is (0,
// -600).
VqPoint VqKitText::ScrollUnitsToPixels(int32_t unit, int32_t h, int32_t v) {
    // The product is formed in 64 bits and then limited, so a huge count scrolls to the limit and
    // does not change direction.
    auto times = [](int64_t a, int64_t b) { return SaturateToInt32(a * b); };
    switch (unit) {
    case 1: {
        int32_t width = 0;
        int32_t height = 0;
        // Without a document the view size stays zero, so unit 1 then moves nothing.
        if (foDocument* document = GetFoDocument())
            document->GetViewSize(width, height);
        return VqPoint(times(h, width), times(v, height));
    }
    case 2:
        return VqPoint(times(h, 20), times(v, 20));
    case 3:
        return VqPoint(h, v);
    default:
        return VqPoint();
    }
}
