/*
 * Resizes one item through a private copy of its selection handles, leaving the item itself alone
 * until the release. BeginTracking picks the handle and fixes the limits, TrackMove feeds the
 * pointer to the virtual ComputeBounds and redraws on a change, and EndTracking converts the
 * outline into a bounds command. Drawing the handles a second time at the same bounds removes
 * them, so each visible outline needs exactly one matching Draw before the bounds change or
 * tracking ends.
 */
#include "vq_item_resize_tracker.h"

#include "engine_cursors.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"

#include <algorithm>
#include <memory>

namespace {
constexpr int16_t kResizeUndoName = 2005;
} // namespace

VqSelectionHandles VqItemResizeTracker::CopyHandles(VqItem* item) {
    if (!item)
        throw VqNullObject();
    VqSelectionHandles* handles = item->MakeSelectionHandles(*item->GetWindow(1));
    if (!handles)
        throw VqNullObject();
    return *handles;
}

VqItemResizeTracker::VqItemResizeTracker(VqItem* item)
    : item_(item), itemRef_(item), handles_(CopyHandles(item)) {}

int32_t VqItemResizeTracker::BeginTracking(VqWindow* window, const VqPoint& point) {
    VqPoint offset;
    const int32_t handle = handles_.HitTest(point, &offset);
    if (!handle)
        return 0;
    handle_ = handle;
    // The offset is added to the pointer on each move, so the edge does not jump to it. With an
    // offset of -3, a pointer at 103 puts the edge at 100.
    handleOffset_ = offset;
    item_->GetDocument(1)->OnItemsDragged();
    // The host may have taken the item away while it handled the notice.
    if (!itemRef_.Get())
        return 0;
    if (VqCursorUser* cursor = handles_.NewHandleCursor(handle))
        SetCursorUser(cursor);
    // Taken once, after the host has handled the notice; ComputeBounds uses this stored rectangle
    // for the whole drag.
    GetLimits(limits_);
    lastAccepted_ = point;
    if (!VqTracker::BeginTracking(window, point))
        return 0;
    if (!window)
        throw VqException();
    handles_.Draw(*window, 1, nullptr);
    return 1;
}

void VqItemResizeTracker::GetLimits(VqRect& out) {
    out = ItemPlacementLimits(*item_);
}

VqPoint VqItemResizeTracker::MinimumSize() {
    VqPoint minimum = handles_.MinimumSize();
    VqPoint own;
    VqPoint location;
    item_->GetLocation(location);
    item_->ConstrainSize(own, location, 1);
    // Each side takes the larger demand: 8 by 8 from the handles and 20 by 5 from the item give 20
    // by 8.
    minimum.x = std::max(minimum.x, own.x);
    minimum.y = std::max(minimum.y, own.y);
    return minimum;
}

int VqItemResizeTracker::ComputeBounds(const VqPoint& q, VqRect& out) {
    const VqRect before = handles_.GetBounds();
    VqRect r = before;
    const VqPoint minimum = MinimumSize();
    const int32_t w = minimum.x;
    const int32_t h = minimum.y;
    switch (handle_) {
    case 1:
    case 2:
    case 3:
        r.top = q.y;
        // The dragged edge gives way and the opposite one stays. With bottom 100, minimum height
        // 20 and the pointer at 95, the top goes back to 80. The 64-bit difference cannot
        // overflow.
        if (static_cast<int64_t>(r.bottom) - r.top < h)
            r.top = r.bottom - h;
        break;
    case 5:
    case 6:
    case 7:
        r.bottom = q.y;
        if (static_cast<int64_t>(r.bottom) - r.top < h)
            r.bottom = r.top + h;
        break;
    default:
        break;
    }
    switch (handle_) {
    case 1:
    case 7:
    case 8:
        r.left = q.x;
        if (static_cast<int64_t>(r.right) - r.left < w)
            r.left = r.right - w;
        break;
    case 3:
    case 4:
    case 5:
        r.right = q.x;
        if (static_cast<int64_t>(r.right) - r.left < w)
            r.right = r.left + w;
        break;
    default:
        break;
    }
    // The limits are applied last, so a pointer beyond them leaves the dragged edge on the limit.
    r.Intersect(limits_);
    out = r;
    return r != before;
}

int32_t VqItemResizeTracker::TrackMove(VqWindow&, const VqPoint&) {
    if (!itemRef_.Get())
        return 0;
    VqWindow* start = GetStartWindow();
    if (!start)
        throw VqException();
    const VqPoint q = start->ScreenToClient(GetLastPoint()) + handleOffset_;
    VqRect bounds;
    if (ComputeBounds(q, bounds)) {
        // The first Draw removes the old outline and must come before SetBounds; the second one
        // shows the new outline.
        handles_.Draw(*start, 1, nullptr);
        handles_.SetBounds(bounds);
        handles_.Draw(*start, 1, nullptr);
        lastAccepted_ = q;
    }
    return 1;
}

int32_t VqItemResizeTracker::EndTracking(VqWindow&, const VqPoint&) {
    if (!itemRef_.Get())
        return 0;
    VqWindow* start = GetStartWindow();
    if (!start)
        throw VqException();
    // The outline is the tracker's own drawing: the command repaints only the item.
    handles_.Draw(*start, 1, nullptr);
    // The outline is in client coordinates of the window, while the command needs the item's own
    // coordinates.
    const VqRect bounds = item_->RectFromWindow(handles_.GetBounds(), *start);
    auto command = std::make_unique<VqSetItemBoundsCommand>(item_, bounds, kResizeUndoName, 0);
    if (VqDocument* document = item_->GetDocument(0)) {
        // release() gives the command to the document. In the other branch the unique pointer
        // destroys it after Do, so no undo step remains.
        document->ExecuteCommand(command.release());
    } else {
        command->Do();
    }
    return 1;
}
