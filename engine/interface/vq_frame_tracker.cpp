/*
 * Drags an outline by inverting pixels, so a second drawing of the same region at the same place
 * removes the first. BeginTracking draws, TrackMove erases, shifts and redraws, and EndTracking
 * erases. The region must therefore stay unchanged between a drawing and its erasure; the add,
 * subtract and clear methods change it without redrawing.
 */
#include "vq_frame_tracker.h"

#include "vq_exception.h"
#include "vq_gdi_guards.h"

#include <windows.h>

int32_t VqFrameTracker::BeginTracking(VqWindow* window, const VqPoint& point) {
    if (!VqTracker::BeginTracking(window, point))
        return 0;
    if (!window)
        throw VqException();
    DrawFrame(*window);
    lastFramePoint_ = GetStartPoint();
    return 1;
}

int32_t VqFrameTracker::TrackMove(VqWindow&, const VqPoint&) {
    VqWindow* start = GetStartWindow();
    if (!start)
        throw VqException();
    EraseFrame(*start);
    // Shifts by the distance since the last drawing: from (10, 10) to (13, 8) the offset is (3,
    // -2). The erase above had to use the old position.
    frameRegion_.Offset(GetLastPoint() - lastFramePoint_);
    lastFramePoint_ = GetLastPoint();
    DrawFrame(*start);
    return 1;
}

int32_t VqFrameTracker::EndTracking(VqWindow&, const VqPoint&) {
    if (VqWindow* start = GetStartWindow())
        EraseFrame(*start);
    return 1;
}

void VqFrameTracker::DrawFrame(VqWindow& window) {
    HDC dc = window.GetDC();
    VqDrawMode mode(dc, R2_NOT);
    if (!frameRegion_.GetHandle())
        return;
    FrameRgn(dc, frameRegion_.GetHandle(), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
             penWidth_, penHeight_);
}

void VqFrameTracker::EraseFrame(VqWindow& window) {
    DrawFrame(window);
}

void VqFrameTracker::AddRect(const VqRect& rect) {
    frameRegion_.Unite(VqRegion(rect));
}

void VqFrameTracker::AddRegion(const VqRegion& region) {
    frameRegion_.Unite(region);
}

void VqFrameTracker::SubtractRect(const VqRect& rect) {
    frameRegion_ = frameRegion_ - VqRegion(rect);
}

void VqFrameTracker::SubtractRegion(const VqRegion& region) {
    frameRegion_ = frameRegion_ - region;
}

void VqFrameTracker::ClearFrame() {
    frameRegion_.SetEmpty();
}
