// VqSelectionHandles: the eight handles and the frame of a selected item, in window client
// pixels. Handles are numbered clockwise from the top-left corner (1 top-left, 2 top middle,
// 3 top-right, 4 right middle, 5 bottom-right, 6 bottom middle, 7 bottom-left, 8 left middle);
// 0 is no handle.
//
// The handle rectangles are recomputed lazily after a change of bounds (the dirty flag). Handles
// lie inside the bounds (inside flag) or outside, touching them. Hollow handles show the corners
// only, each with an inner frame (items whose size is locked). The item that shows them owns
// them; resize trackers work on a copy. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

class VqCursorUser;
class VqRegion;
class VqWindow;

class VqSelectionHandles : public VqExceptionAware {
public:
    // size: the handles' side in pixels; an odd size is raised by 1.
    VqSelectionHandles(const VqRect& bounds, uint32_t frameColor, uint32_t fillColor,
                       int32_t inside, int32_t size, int32_t hollow);
    VqSelectionHandles(const VqSelectionHandles&) = default;
    VqSelectionHandles& operator=(const VqSelectionHandles&) = default;
    // Slot 0.
    ~VqSelectionHandles() override = default;

    // Slot 1: the shown handle under the point (edges inclusive), 0 for none and for a point in
    // the centre square of the bounds. offset (may be null) receives HandleOffset.
    virtual int32_t HitTest(const VqPoint& point, VqPoint* offset);
    // Slot 2: a new guard (caller owns it) showing the system resize cursor of handle 1 to 8 at
    // once and restoring the previous cursor when deleted; null for any other number.
    virtual VqCursorUser* NewHandleCursor(int32_t handle);
    // Slot 3: solid (outline 0): each shown handle filled and framed, united into painted when
    // given; outline: the shown handles framed once under R2_NOT, so drawing twice restores.
    virtual void Draw(VqWindow& window, int outline, VqRegion* painted);
    // Slot 4: rebuilds the handle rectangles when dirty.
    virtual void Recompute();

    // Updates every value in place and marks the rectangles dirty.
    void Reset(const VqRect& bounds, uint32_t frameColor, uint32_t fillColor, int32_t inside,
               int32_t size, int32_t hollow);
    void SetBounds(const VqRect& bounds);
    // Added to later pointer positions, gives the place of the edges the handle moves.
    VqPoint HandleOffset(const VqPoint& point, int32_t handle) const;
    // 2 * size + 2 both ways with the inside flag, else 1 by 1.
    VqPoint MinimumSize() const;
    // The rectangle of handle 1 to 8 (recomputed first).
    VqRect GetHandleRect(int32_t handle);

    const VqRect& GetBounds() const { return bounds_; }
    int32_t GetSize() const { return size_; }
    int32_t IsInside() const { return inside_; }
    int32_t IsHollow() const { return hollow_; }
    uint32_t GetFrameColor() const { return frameColor_; }
    uint32_t GetFillColor() const { return fillColor_; }
    int32_t IsDirty() const { return dirty_; }

private:
    VqRect bounds_;
    VqRect handles_[8];
    int32_t inside_;
    int32_t size_;
    int32_t dirty_ = 1;
    int32_t hollow_;
    uint32_t frameColor_;
    uint32_t fillColor_;
};

// The handles shown, in order 1 to 8: the corners always, the top and bottom middles when the
// bounds are wide enough, the side middles when tall enough, no middles when hollow.
class HandleIterator : public VqExceptionAware {
public:
    explicit HandleIterator(const VqSelectionHandles& handles);
    ~HandleIterator() override = default;
    // Slot 1: 1, and the next shown handle becomes pending.
    virtual int32_t First();
    // Slot 2: the pending handle, then advances; 0 at the end.
    virtual int32_t Next();

private:
    int32_t Following(int32_t handle) const;

    const VqSelectionHandles* handles_;
    int32_t next_ = 1;
    int32_t horizontalMiddles_; // handles 2 and 6 shown
    int32_t verticalMiddles_;   // handles 4 and 8 shown
};

// The engine cursor of a handle: 1 and 5 give 12, 2 and 6 give 13, 3 and 7 give 14, 4 and 8 give
// 15, anything else 3 (move).
int32_t CursorForHandle(int32_t handle);
