// VqFrameTracker: a tracker that drags an outline (the frame region) with the pointer. The
// outline is drawn inverted (R2_NOT), so drawing it a second time puts the screen back; the
// tracker never paints anything else.
//
// The frame region is in client coordinates of the start window, where it is drawn.
// Threads: the thread that tracks.
#pragma once

#include "vq_region.h"
#include "vq_tracker.h"

class VqFrameTracker : public VqTracker {
public:
    // An empty frame region, a pen of 1 by 1.
    VqFrameTracker() = default;
    ~VqFrameTracker() override = default;

    // The base work, then the frame drawn; the last frame position is the start point.
    int32_t BeginTracking(VqWindow* window, const VqPoint& point) override;
    // The frame follows the pointer's last move: erased, moved, drawn again; 1.
    int32_t TrackMove(VqWindow& window, const VqPoint& point) override;
    // The frame erased; 1.
    int32_t EndTracking(VqWindow& window, const VqPoint& point) override;

    // Own slots, in order. DrawFrame and EraseFrame are the same inverting drawing; GDI
    // refusals raise VqException.
    virtual void DrawFrame(VqWindow& window);
    virtual void EraseFrame(VqWindow& window);
    // Union with, or removal from, the frame region.
    virtual void AddRect(const VqRect& rect);
    virtual void AddRegion(const VqRegion& region);
    virtual void SubtractRect(const VqRect& rect);
    virtual void SubtractRegion(const VqRegion& region);
    // The frame region becomes empty.
    virtual void ClearFrame();

    const VqRegion& GetFrameRegion() const { return frameRegion_; }

protected:
    // Moves the frame region by the offset (nothing drawn).
    void OffsetFrame(const VqPoint& offset) { frameRegion_.Offset(offset); }

private:
    VqRegion frameRegion_;
    VqPoint lastFramePoint_; // screen pixels: where the pointer was when the frame was drawn
    int32_t penWidth_ = 1;
    int32_t penHeight_ = 1;
};
