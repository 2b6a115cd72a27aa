// VqItemAspectResizeTracker: a resize tracker that keeps the item's width to height ratio k
// (its natural size, VqItem::GetAspectRatio). A corner handle keeps the opposite corner and
// lets the larger of the two requested sides lead; an edge handle changes the other side
// centred on the old centre line. The bounds stay inside the limits and at least the minimum
// size brought to the ratio.
//
// A natural size with one zero side has no usable ratio: the tracker then resizes freely, as
// VqItemResizeTracker does. Threads: the thread that tracks.
#pragma once

#include "vq_item_resize_tracker.h"

class VqItemAspectResizeTracker : public VqItemResizeTracker {
public:
    // A natural size of zero by zero raises VqException.
    explicit VqItemAspectResizeTracker(VqItem* item);
    ~VqItemAspectResizeTracker() override = default;

    int ComputeBounds(const VqPoint& point, VqRect& out) override;

    // Width / height of the natural size; 0 when one side is zero.
    float GetRatio() const { return ratio_; }
    const VqPoint& GetNaturalSize() const { return natural_; }

private:
    float ratio_ = 0.0f;
    VqPoint natural_;
};
