/*
 * Places, draws and hit-tests square handles around a rectangle, numbered clockwise from the top
 * left: odd numbers are corners, even ones edge middles. New bounds only mark the stored
 * rectangles stale, and Recompute rebuilds them before they are read. HandleIterator decides from
 * the bounds which handles are present; Draw and HitTest both walk it, so a handle that is not
 * drawn cannot be hit.
 */
#include "vq_selection_handles.h"

#include "vq_cursor_user.h"
#include "vq_gdi_guards.h"
#include "vq_region.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>

namespace {
// Rounds an odd size up so that halves are exact: 5 becomes 6. INT32_MAX stays odd because adding
// 1 would overflow.
int32_t EvenSize(int32_t size) {
    return size % 2 != 0 && size < INT32_MAX ? size + 1 : size;
}
} // namespace

VqSelectionHandles::VqSelectionHandles(const VqRect& bounds, uint32_t frameColor,
                                       uint32_t fillColor, int32_t inside, int32_t size,
                                       int32_t hollow)
    : bounds_(bounds), inside_(inside), size_(EvenSize(size)), hollow_(hollow),
      frameColor_(frameColor), fillColor_(fillColor) {}

void VqSelectionHandles::Reset(const VqRect& bounds, uint32_t frameColor, uint32_t fillColor,
                               int32_t inside, int32_t size, int32_t hollow) {
    bounds_ = bounds;
    frameColor_ = frameColor;
    fillColor_ = fillColor;
    inside_ = inside;
    size_ = EvenSize(size);
    hollow_ = hollow;
    dirty_ = 1;
}

void VqSelectionHandles::SetBounds(const VqRect& bounds) {
    bounds_ = bounds;
    dirty_ = 1;
}

// Fills all eight rectangles, even the middles that HandleIterator may skip. Index 0 holds handle
// 1.
void VqSelectionHandles::Recompute() {
    if (!dirty_)
        return;
    const int32_t l = bounds_.left, t = bounds_.top, r = bounds_.right, b = bounds_.bottom;
    const int32_t s = size_;
    // Centres the middle handles: edges 0 and 100 with size 6 give 47, so the handle spans 47 to
    // 53.
    const int32_t cx = (l + r - s) / 2;
    const int32_t cy = (t + b - s) / 2;
    if (inside_) {
        handles_[0] = {l, t, l + s, t + s};
        handles_[1] = {cx, t, cx + s, t + s};
        handles_[2] = {r - s, t, r, t + s};
        handles_[3] = {r - s, cy, r, cy + s};
        handles_[4] = {r - s, b - s, r, b};
        handles_[5] = {cx, b - s, cx + s, b};
        handles_[6] = {l, b - s, l + s, b};
        handles_[7] = {l, cy, l + s, cy + s};
    } else {
        // Outside handles touch the bounds without covering them: with left 10 and size 6, handle
        // 1 spans 4 to 10, where an inside one spans 10 to 16.
        handles_[0] = {l - s, t - s, l, t};
        handles_[1] = {cx, t - s, cx + s, t};
        handles_[2] = {r, t - s, r + s, t};
        handles_[3] = {r, cy, r + s, cy + s};
        handles_[4] = {r, b, r + s, b + s};
        handles_[5] = {cx, b, cx + s, b + s};
        handles_[6] = {l - s, b, l, b + s};
        handles_[7] = {l - s, cy, l, cy + s};
    }
    dirty_ = 0;
}

// Handles count from 1; a number outside 1 to 8 gives a default rectangle.
VqRect VqSelectionHandles::GetHandleRect(int32_t handle) {
    Recompute();
    return handle >= 1 && handle <= 8 ? handles_[handle - 1] : VqRect();
}

// Answers 0 both for a miss and for the square at the centre of the bounds, and leaves offset
// unwritten in both cases.
int32_t VqSelectionHandles::HitTest(const VqPoint& point, VqPoint* offset) {
    Recompute();
    const int32_t s = size_;
    const int32_t cx = (bounds_.left + bounds_.right) / 2 - s / 2;
    const int32_t cy = (bounds_.top + bounds_.bottom) / 2 - s / 2;
    // The centre is tested first, so it wins where it overlaps a handle. With inside handles of
    // size 6 on bounds 0 to 10, the centre spans 2 to 8 and (4, 4) gives 0, although handle 1
    // covers it too.
    if (point.x >= cx && point.x <= cx + s && point.y >= cy && point.y <= cy + s)
        return 0;
    HandleIterator it(*this);
    for (int32_t handle = it.First(); handle; handle = it.Next()) {
        const VqRect& r = handles_[handle - 1];
        // Right and bottom edges count as hits; where handles share a point, the first in walking
        // order wins.
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom) {
            if (offset)
                *offset = HandleOffset(point, handle);
            return handle;
        }
    }
    return 0;
}

// The distance from the point to the bounds edges that the handle belongs to, so adding it to the
// point lands on the edge. With right 100 and top 0, handle 3 grabbed at (103, -2) gives (-3, 2).
// Handles 2 and 6 leave x at its default, 4 and 8 leave y.
VqPoint VqSelectionHandles::HandleOffset(const VqPoint& point, int32_t handle) const {
    VqPoint offset;
    switch (handle) {
    case 1:
    case 7:
    case 8:
        offset.x = bounds_.left - point.x;
        break;
    case 3:
    case 4:
    case 5:
        offset.x = bounds_.right - point.x;
        break;
    default:
        break;
    }
    switch (handle) {
    case 1:
    case 2:
    case 3:
        offset.y = bounds_.top - point.y;
        break;
    case 5:
    case 6:
    case 7:
        offset.y = bounds_.bottom - point.y;
        break;
    default:
        break;
    }
    return offset;
}

// Inside handles need room for two corners and 2 pixels between them: size 6 gives 14.
VqPoint VqSelectionHandles::MinimumSize() const {
    return inside_ ? VqPoint(2 * size_ + 2, 2 * size_ + 2) : VqPoint(1, 1);
}

// Opposite handles share a cursor, since they resize along the same axis. Each call makes a new
// object; numbers outside 1 to 8 give null.
VqCursorUser* VqSelectionHandles::NewHandleCursor(int32_t handle) {
    const char* cursor = nullptr;
    switch (handle) {
    case 1:
    case 5:
        cursor = IDC_SIZENWSE;
        break;
    case 2:
    case 6:
        cursor = IDC_SIZENS;
        break;
    case 3:
    case 7:
        cursor = IDC_SIZENESW;
        break;
    case 4:
    case 8:
        cursor = IDC_SIZEWE;
        break;
    default:
        return nullptr;
    }
    return new VqCursorUser(cursor, nullptr);
}

// The outline form adds nothing to painted; only the filled form records its handles there.
void VqSelectionHandles::Draw(VqWindow& window, int outline, VqRegion* painted) {
    Recompute();
    HDC dc = window.GetDC();
    HandleIterator it(*this);
    if (outline) {
        // Uniting the handles first gives one frame for the whole shape; inverting each separately
        // would cancel out where frames overlap.
        VqRegion shown;
        for (int32_t handle = it.First(); handle; handle = it.Next())
            shown.Unite(VqRegion(handles_[handle - 1]));
        if (shown.IsEmpty())
            return;
        VqDrawMode mode(dc, R2_NOT);
        FrameRgn(dc, shown.GetHandle(), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
        return;
    }
    for (int32_t handle = it.First(); handle; handle = it.Next()) {
        const VqRect& r = handles_[handle - 1];
        FillSolidRect(dc, r, fillColor_);
        FrameSolidRect(dc, r, frameColor_);
        if (painted)
            painted->Unite(VqRegion(r));
        if (hollow_) {
            // Size 6 insets by 2 and leaves an inner square 2 wide. The inner edges can cross only
            // for a negative size, and the swaps below put them back in order.
            const int32_t inset = size_ / 3;
            VqRect inner(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
            if (inner.left > inner.right)
                std::swap(inner.left, inner.right);
            if (inner.top > inner.bottom)
                std::swap(inner.top, inner.bottom);
            FrameSolidRect(dc, inner, frameColor_);
        }
    }
}

HandleIterator::HandleIterator(const VqSelectionHandles& handles) : handles_(&handles) {
    const VqRect& b = handles.GetBounds();
    const int32_t s = handles.GetSize();
    // The middles need a minimum side: for size 6, 21 pixels inside (three handles with a spare
    // pixel each) and 8 outside. Width and height are judged separately, and hollow handles get
    // corners only.
    const int64_t threshold = handles.IsInside() ? (static_cast<int64_t>(s) + 1) * 3 : s + 2;
    horizontalMiddles_ =
        !handles.IsHollow() && static_cast<int64_t>(b.right) - b.left >= threshold ? 1 : 0;
    verticalMiddles_ =
        !handles.IsHollow() && static_cast<int64_t>(b.bottom) - b.top >= threshold ? 1 : 0;
}

// Without either kind of middle the walk is 1, 3, 5, 7, 0. Since 0 is followed by 0, calling Next
// after the end keeps answering 0.
int32_t HandleIterator::Following(int32_t handle) const {
    switch (handle) {
    case 1:
        return horizontalMiddles_ ? 2 : 3;
    case 2:
        return 3;
    case 3:
        return verticalMiddles_ ? 4 : 5;
    case 4:
        return 5;
    case 5:
        return horizontalMiddles_ ? 6 : 7;
    case 6:
        return 7;
    case 7:
        return verticalMiddles_ ? 8 : 0;
    default:
        return 0;
    }
}

// Restarts the walk, so one iterator can be used again. Handle 1 is present at any size of the
// bounds.
int32_t HandleIterator::First() {
    next_ = Following(1);
    return 1;
}

int32_t HandleIterator::Next() {
    const int32_t pending = next_;
    next_ = Following(pending);
    return pending;
}

// Pairs opposite handles as NewHandleCursor does, but answers a number, and 3 where that one
// answers null.
int32_t CursorForHandle(int32_t handle) {
    switch (handle) {
    case 1:
    case 5:
        return 12;
    case 2:
    case 6:
        return 13;
    case 3:
    case 7:
        return 14;
    case 4:
    case 8:
        return 15;
    default:
        return 3;
    }
}
