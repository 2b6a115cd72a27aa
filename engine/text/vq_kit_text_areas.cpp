// Auto-grow and text areas: a text box follows its content, the kit's page and visible areas
// follow the item's bounds (in columns when there are several), and the geometry operations
// that differ from an item's. The main text never resizes itself: it tells the document.
#include "vq_kit_text.h"

#include "auto_grow_rule.h"
#include "column_rule_layout.h"
#include "fo_container.h"
#include "fo_document.h"
#include "vq_frame_container.h"
#include "vq_geometry_hint.h"
#include "vq_kit_locks.h"

#include <windows.h>
#undef GetClassInfo
#undef GetTextFace
#undef DrawText

#include <algorithm>

namespace {
// Keeps a text's box, the kit's page and visible areas and the column shapes in step with each
// other. AutoGrow measures the content and resizes a text box, while the main text notifies its
// parent instead. Moves and resizes pass through MoveAndResize to SyncAreaBounds, which stores the
// page rectangle; ApplyVisibleArea then derives the visible area from it, hands both to the kit
// and has ApplyColumnShapes divide the page when there are several columns. That order matters,
// because each step reads what the one before it stored.
constexpr uint32_t kAreasChangingAttribute = 0x08; // held clear while areas change
constexpr uint32_t kAutoGrowOffInfo = 0x04;
constexpr int32_t kCaptionBelow = 2;

// Kit rectangles list top before left, while VqRect takes left first. All four are plain integers,
// so a mix-up would compile unnoticed.
KitRect ToKit(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}
VqRect FromKit(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}
bool SameRect(const KitRect& a, const KitRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Restores a flag word to its value on entry when the scope ends.
class BusyFlag {
public:
    // Saving the old value, rather than clearing the flag at the end, lets a nested guard leave
    // the outer one in force.
    explicit BusyFlag(int32_t& flag) : flag_(flag), saved_(flag) { flag_ = 1; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
    ~BusyFlag() { flag_ = saved_; }

private:
    int32_t& flag_;
    int32_t saved_;
};
} // namespace

// ---- Growth ----

void VqKitText::SetAutoGrow(int32_t on) {
    // Reduced to 0 or 1 so that two different nonzero values do not count as a change.
    on = on ? 1 : 0;
    if (on == autoGrow)
        return;
    autoGrow = on;
    if (KitRef object = GetKitObject()) {
        const uint32_t info = pgGetDocInfo(object);
        // The kit's bit means growth is off, so it is cleared when on is 1 and set when on is 0.
        pgSetDocInfo(object, on ? info & ~kAutoGrowOffInfo : info | kAutoGrowOffInfo);
    }
}

// Fits the box to its content. Nonzero shrink also permits a smaller box; nonzero onlyWhenChanged
// skips the work if the height equals the last one recorded.
void VqKitText::AutoGrow(int32_t shrink, int32_t, int32_t onlyWhenChanged) {
    if (!IsAttached() || !autoGrow || growDirection == 0 || growBusy)
        return;
    VqDocument* owner = GetDocument(0);
    if (!owner)
        return;
    foDocument* document = dynamic_cast<foDocument*>(owner);
    // Returns before lastTextHeight is touched, so a later call with onlyWhenChanged still notices
    // a change made while layout was suspended.
    if (document && document->HasFlag(foDocument::kLayoutSuspended))
        return;
    // The resizing below can lead back into AutoGrow; the flag turns such a nested call away until
    // this one returns.
    BusyFlag busy(growBusy);
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;

    const int32_t height = pgTotalTextHeight(object, 1);
    if (height == lastTextHeight && onlyWhenChanged)
        return;
    lastTextHeight = height;
    KitRect page{};
    KitRect visible{};
    pgAreaBounds(object, &page, &visible);
    const int32_t box = page.bottom - page.top;

    if (IsMainText()) {
        if (!document || !document->HasFlag(foDocument::kArchivePass)) {
            VqItemEvent changed(1026, GetPaintWindow(0), 0, 0);
            NotifyParent(changed, 0);
        }
        // The parent may have altered the layout while handling the event, so the height is taken
        // again as the baseline for the next comparison.
        lastTextHeight = pgTotalTextHeight(object, 0);
        return;
    }

    // The content reaches down to the lowest exclusion when that lies below the text.
    int64_t content = height;
    const int32_t exclusions = pgNumExclusions(object);
    // The kit numbers exclusions from 1.
    for (int32_t i = 1; i <= exclusions; ++i) {
        KitRect r{};
        // Exclusion bottoms are positions, so the page top is subtracted to get a height. With the
        // page top at 100, a bottom of 400 and a text height of 250, the content becomes 300. The
        // 64-bit type keeps the subtraction from overflowing.
        if (pgGetExclusion(object, i, 0, 0, &r))
            content = std::max<int64_t>(content, static_cast<int64_t>(r.bottom) - page.top);
    }
    const int32_t contentHeight = static_cast<int32_t>(std::min<int64_t>(content, kSizeLimit * 16));
    if (AutoGrowRule::Decide(contentHeight, box, shrink != 0) == AutoGrowRule::Action::kNone)
        return;

    // One step is 0.35 of the line at the selection's end.
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    // Measures the character just before the selection's end: an end of 8 gives 7 to 8. At 0 there
    // is no such character, so the empty range is used.
    select_pair range = end > 0 ? select_pair{end - 1, end} : select_pair{start, end};
    KitRect line{};
    pgTextRect(object, &range, 0, 0, &line);
    const int32_t step = AutoGrowRule::Step(line.bottom - line.top);
    // Adjusts the top or bottom of visible in place; the new item bounds are derived from that
    // rectangle.
    AutoGrowRule::Resize(growDirection, contentHeight, step, visible.top, visible.bottom);

    VqWindow* window = GetPaintWindow(0);
    const VqRect inWindow = FromKit(visible);
    const VqRect outer = window ? RectFromWindow(inWindow, *window) : RectFromDocument(inWindow);

    if (IsContainerText()) {
        SetBounds(outer, 1, 1);
        if (auto* frame = dynamic_cast<VqFrameContainer*>(GetOwnerContainer(0))) {
            frame->LayoutText(1);
            VqRect frameBounds;
            frame->GetBounds(frameBounds);
            VqRect textBounds;
            GetBounds(textBounds);
            // A frame whose caption sits below must not overlap the grown text. With a text bottom
            // of 220, a frame top of 200 and a scale of 2, the frame moves to 222.
            if (frame->GetCaptionPosition() == kCaptionBelow &&
                frameBounds.top < textBounds.bottom) {
                frame->SetLocation(
                    VqPoint(frameBounds.left, textBounds.bottom + frame->GetCumulativeScale()), 1,
                    1);
            }
        }
        if (document)
            if (VqKitText* main = document->GetMainText())
                main->Invalidate(1, nullptr);
        pgScrollToView(object, 0, 0, 0, 1, 0);
        Invalidate(0, nullptr);
        return;
    }
    VqRect before;
    GetBounds(before);
    // This is a request and may not be granted in full, so the code below reads the bounds back
    // instead of assuming the new size.
    RequestSize(VqPoint(outer.Width(), outer.Height()), 1, 0, nullptr);
    if (growDirection == 1) {
        // A size request keeps the top-left corner; growing upward keeps the bottom edge.
        VqRect after;
        GetBounds(after);
        // If the bottom went from 100 to 130 with the top at 40, the box moves up by 30 to a top
        // of 10, which returns the bottom to 100.
        if (after.bottom != before.bottom)
            SetLocation(VqPoint(after.left, after.top - (after.bottom - before.bottom)), 1, 0);
    }
}

// ---- Areas ----

void VqKitText::SyncAreaBounds(int32_t force) {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;
    KitFlagJanitor changing(*this, kAreasChangingAttribute, 0, KitFlagJanitor::kAttributes);
    VqRect bounds;
    GetBounds(bounds);
    VqRect area;
    VqWindow* window = GetPaintWindow(0);
    if (IsMainText() && window)
        area = window->RectToWindow(bounds);
    else
        area = AreaRectInWindow();
    const KitRect rect = ToKit(area);
    KitRect page{};
    KitRect visible{};
    pgAreaBounds(object, &page, &visible);
    // MoveAndResize calls this after every change, so an unchanged page rectangle ends the work
    // here unless force is set.
    if (!force && SameRect(rect, page))
        return;
    // Must be stored before the next call, which reads the page rectangle from the record.
    user->pageRect = rect;
    ApplyVisibleArea();
    if (foDocument* document = GetFoDocument())
        document->NotifyExclusionItemChanged(this, 7, 0, nullptr);
}

void VqKitText::ApplyVisibleArea() {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;
    foDocument* document = GetFoDocument();
    // A text box shows its whole page. The main text shows the window's area instead, limited
    // below by the document's height.
    KitRect visible = user->pageRect;
    if (document && IsMainText()) {
        if (VqWindow* window = document->GetPaintWindow(0))
            visible = ToKit(window->RawBounds());
        int32_t width = 0;
        int32_t height = 0;
        VqPoint maximum;
        int32_t cap = 0;
        // The document's own height takes precedence; its maximum size is used only if that gives
        // no positive height. With neither, cap stays 0 and nothing is cut.
        if (document->GetDocumentSize(width, height) && height > 0)
            cap = height;
        else if (document->GetMaximumSize(maximum) && maximum.y > 0)
            cap = maximum.y;
        // With a window 900 high and a cap of 600, the visible area ends 600 below its top.
        if (cap > 0 && visible.bottom - visible.top > cap)
            visible.bottom = visible.top + cap;
    }
    // The page rectangle stays in the record, but the kit's areas and visibleRect remain as they
    // were; the text is handed to the document for later.
    if (document && document->HasFlag(foDocument::kLayoutSuspended)) {
        document->DeferTextAreas(this);
        return;
    }
    pgSetAreaBounds(object, &user->pageRect, &visible);
    user->visibleRect = visible;
    if (user->columnCount > 1)
        ApplyColumnShapes();
}

void VqKitText::MoveAreaTo(const VqPoint& point) {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;
    KitFlagJanitor changing(*this, kAreasChangingAttribute, 0, KitFlagJanitor::kAttributes);
    // The offset is measured from the visible area's corner and applied to both rectangles, so
    // their relative position is kept. Going from left 10, top 20 to the point 15, 20 gives 5
    // across and 0 down.
    const int32_t dh = point.x - user->visibleRect.left;
    const int32_t dv = point.y - user->visibleRect.top;
    if (dh == 0 && dv == 0)
        return;
    pgOffsetRect(&user->pageRect, dh, dv);
    pgOffsetRect(&user->visibleRect, dh, dv);
    pgSetAreaBounds(object, nullptr, &user->visibleRect);
    ApplyVisibleArea();
}

// Fills in the width and gap to use and returns the column count. Callers should work with these
// results rather than the stored settings. Without a kit object the answer is one column of zero
// width.
int32_t VqKitText::GetColumnLayout(int32_t& width, int32_t& gap) {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object) {
        width = 0;
        gap = 0;
        return 1;
    }
    KitRect page{};
    KitRect visible{};
    pgAreaBounds(object, &page, &visible);
    const int32_t t =
        RuleThickness(columnStyle.ruleWidth, ScreenResolutionX(), ScreenResolutionY());
    // The page width is computed in 64 bits so that extreme edges cannot overflow the subtraction.
    const ColumnLayout layout =
        ComputeColumnLayout(user->columnCount, static_cast<int64_t>(page.right) - page.left,
                            user->columnGap, columnStyle, t);
    width = layout.width;
    gap = layout.gap;
    return layout.count;
}

void VqKitText::ApplyColumnShapes() {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object || user->columnCount <= 1)
        return;
    int32_t width = 0;
    int32_t gap = 0;
    const int32_t count = GetColumnLayout(width, gap);
    PgRecUser head(object, 0);
    if (!head.Get())
        return;
    const KitRect page = user->pageRect;
    KitRect column{page.top, page.left, page.bottom, 0};
    // The main text's columns are as tall as the document's own page, not as the document:
    // the document grows with the text, and columns growing with it would pull the text back
    // up, shrink the document again and never settle.
    if (IsMainText())
        if (foDocument* document = GetFoDocument())
            if (const int32_t band = document->GetColumnBandHeight();
                band > 0 && band < static_cast<int64_t>(page.bottom) - page.top)
                column.bottom = page.top + band;
    int64_t left = page.left;
    // Each column starts one width plus one gap after the previous one. With left 0, width 100 and
    // gap 20, three columns span 0 to 100, 120 to 220 and 240 to 340.
    for (int32_t i = 0; i < count; ++i) {
        // Columns past the reach of kit coordinates are left out: no text could be shown there.
        if (left + width > INT32_MAX / 2)
            break;
        column.left = static_cast<int32_t>(left);
        column.right = static_cast<int32_t>(left + width);
        // The first column replaces the old shape and the others are added to it; adding the first
        // as well would leave the former area in place.
        if (i == 0)
            pgSetShapeRect(head->pageArea, &column);
        else
            pgAddRectToShape(head->pageArea, &column);
        left += static_cast<int64_t>(width) + gap;
    }
    // The new shapes can move any line, so the whole text is invalidated, not just a part of it.
    pgInvalSelect(object, 0, pgTextSize(object));
    pgResetDocBounds(object);
}

// ---- Text ranges ----

void VqKitText::GetParagraphRange(int32_t& start, int32_t& end) {
    // Without a kit object the caller's range comes back unchanged; otherwise the kit's paragraph
    // boundaries replace it.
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

// ---- Geometry ----

void VqKitText::ConstrainRect(const VqRect& rect, VqRect& out) {
    if (IsMainText()) {
        // The margins are taken off a copy, as the caller's rectangle is const.
        VqRect inset = rect;
        if (foDocument* document = GetFoDocument())
            document->InsetByMargins(inset);
        VqItem::ConstrainRect(inset, out);
        return;
    }
    VqItem::ConstrainRect(rect, out);
}

void VqKitText::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                              int updateRule) {
    if (!location && !size)
        return;
    // A locked part is dropped rather than refusing the whole call, so a text with a locked size
    // can still be moved.
    if (IsLocationLocked())
        location = nullptr;
    if (IsSizeLocked())
        size = nullptr;
    VqItem::MoveAndResize(location, size, invalidate, updateRule);
    // Runs after the base class has applied the change, because the areas are computed from the
    // item's current bounds.
    SyncAreaBounds(0);
}

int VqKitText::AcceptGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                                   VqGeometryHint& bottom) {
    // Other texts leave the hints alone and return 1. The main text sets all four edges to
    // absolute 0 and returns 0.
    if (!IsMainText())
        return 1;
    for (VqGeometryHint* hint : {&left, &top, &right, &bottom}) {
        hint->kind = VqGeometryHint::kAbsolute;
        hint->value = 0;
    }
    return 0;
}

// Narrows the rectangle to the column holding a line item that is anchored to the text. Other
// children, and texts with a single column, keep the rectangle they came with.
void VqKitText::AdjustChildLayoutRect(VqRect& rect, VqItem* child, int32_t) {
    if (!child || !IsAttached())
        return;
    auto* line = dynamic_cast<foContainer*>(child);
    if (!line || !line->IsLineItem() || !child->IsAnchoredToText())
        return;
    int32_t width = 0;
    int32_t gap = 0;
    const int32_t count = GetColumnLayout(width, gap);
    if (count <= 1)
        return;
    VqRect childBounds;
    child->GetBounds(childBounds);
    int64_t left = rect.left;
    int64_t right = left + width;
    // Makes at most count - 1 moves, so a child beyond the last column is assigned to that column.
    for (int32_t moves = 0; moves < count - 1; ++moves) {
        // The gap to the left of a column counts as part of it. With left 0, width 100 and gap 20,
        // a child at 110 misses the first column and falls in the second, giving 120 to 220.
        if (childBounds.left >= left - gap && childBounds.left <= right)
            break;
        left += static_cast<int64_t>(width) + gap;
        right = left + width;
    }
    // The running edges are 64-bit and are capped before narrowing, so far-right columns cannot
    // wrap to negative positions.
    rect.left = static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
    rect.right = static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX));
}
