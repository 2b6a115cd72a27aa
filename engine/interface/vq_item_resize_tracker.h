// VqItemResizeTracker: resizes one item by dragging one of its eight selection handles.
//
// The tracker works on its own copy of the item's handles, drawn as an inverted outline that
// follows the pointer; the dragged edges never pass the minimum size (the handles' own and the
// item's) and the bounds stay inside the limits (ItemPlacementLimits). The release sets the
// outline's bounds through one VqSetItemBoundsCommand (undo name 2005), also when they did not
// change. All rectangles are client coordinates of the item's window.
// Threads: the thread that tracks.
#pragma once

#include "vq_selection_handles.h"
#include "vq_tracker.h"
#include "vq_item.h"

class VqItemResizeTracker : public VqTracker {
public:
    // Copies the item's handles for its window (the item must have one: VqItemException).
    explicit VqItemResizeTracker(VqItem* item);
    ~VqItemResizeTracker() override = default;

    // 0 without a handle under the point (nothing drawn, the cursor unchanged). Else the item's
    // document is told (event 604; VqNullObject without one), the handle's cursor shown, the
    // limits taken and the outline drawn; 1.
    int32_t BeginTracking(VqWindow* window, const VqPoint& point) override;
    // The outline follows the pointer; 0 when the item is gone.
    int32_t TrackMove(VqWindow& window, const VqPoint& point) override;
    // The outline erased and the bounds command executed by the item's document, or done and
    // discarded at once without one; 1. 0 when the item is gone.
    int32_t EndTracking(VqWindow& window, const VqPoint& point) override;

    // Own slots, in order.
    // The area the bounds must stay in.
    virtual void GetLimits(VqRect& out);
    // The bounds for the dragged handle at point (the pointer plus the handle offset) into out;
    // nonzero when they differ from the current ones.
    virtual int ComputeBounds(const VqPoint& point, VqRect& out);

    const VqSelectionHandles& GetHandles() const { return handles_; }
    int32_t GetHandle() const { return handle_; }
    const VqRect& GetLimitsRect() const { return limits_; }

protected:
    // The handles' minimum size, each side raised to the item's own smallest size.
    VqPoint MinimumSize();

private:
    static VqSelectionHandles CopyHandles(VqItem* item);

    VqItem* item_;               // borrowed
    VqItem::VqItemRef itemRef_;  // notices that the item is gone
    VqSelectionHandles handles_; // the tracker's copy
    int32_t handle_ = 0;         // the dragged handle, 1 to 8
    VqRect limits_;
    VqPoint lastAccepted_;
    VqPoint handleOffset_;
};
