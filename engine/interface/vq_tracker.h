// VqTracker: the modal mouse loop that follows one drag while the primary button is held down.
//
// Track calls BeginTracking, then polls the pointer (EngineInput), the primary button
// (IsPrimaryMouseButtonDown) and the tick count (VqClock) until the button is released: each
// move calls TrackMove (and WindowChanged when the window under the pointer changed), a pause
// calls OnTimer whenever the timer's interval has passed. The loop neither sleeps nor
// dispatches window messages, so nothing else of the engine runs meanwhile; what the tracker
// draws it draws itself. Subclasses give the moves their meaning (frames, moves, resizes).
//
// Made by an item's tracker factory for one press and deleted by its caller after Track.
// Threads: the thread that received the mouse press.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_time.h"
#include "vq_window.h"

#include <cstdint>

class VqCursorUser;
class VqItem;

class VqTracker : public VqExceptionAware {
public:
    // Empty windows, all points zero, no cursor guard, the timer stopped.
    VqTracker() = default;
    VqTracker(const VqTracker&) = delete;
    VqTracker& operator=(const VqTracker&) = delete;
    // Slot 0: deletes the cursor guard, which restores the cursor it replaced. Never throws.
    ~VqTracker() override;

    // Slot 1: runs the whole drag from the press at point (window client coordinates). 0 when
    // BeginTracking refused or a TrackMove abandoned the drag (EndTracking is then not called),
    // else EndTracking's answer. A null start window after BeginTracking raises VqException;
    // what the subclasses raise passes through.
    virtual int32_t Track(VqWindow* window, const VqPoint& point);
    // Slot 2: deletes the guard held so far and keeps guard (owned; null allowed).
    virtual void SetCursorUser(VqCursorUser* guard);
    // Slot 3: hands the guard to the caller and forgets it.
    virtual VqCursorUser* TakeCursorUser();
    // Slot 4: deletes the guard.
    virtual void DeleteCursorUser();
    // Slot 5: the guard; none: null, or VqNullObject when required.
    virtual VqCursorUser* GetCursorUser(int required);
    // Slot 6: 0 refuses the drag. Here: records the start window (borrowed; it must outlive the
    // tracking), the start point on the screen and the window's scroll position; 1.
    virtual int32_t BeginTracking(VqWindow* window, const VqPoint& point);
    // Slot 7: the pointer moved to point (client coordinates of window, the window under it);
    // 0 abandons the drag at once. Here: 1.
    virtual int32_t TrackMove(VqWindow& window, const VqPoint& point);
    // Slot 8: the button was released over window at point (its client coordinates); the
    // answer is Track's. Here: 1.
    virtual int32_t EndTracking(VqWindow& window, const VqPoint& point);
    // Slot 9: the pointer entered another window. Here: nothing.
    virtual void WindowChanged(VqWindow& window, const VqPoint& point);
    // Slot 10: OnTimer runs whenever the pointer rested for interval since the last timer event
    // (now).
    virtual void StartTimer(const VqTime& interval);
    // Slot 11.
    virtual void StopTimer();
    // Slot 12: the timer's event. Here: nothing.
    virtual void OnTimer();

    // The start window's scroll position now minus the one it had when tracking began;
    // VqException without a start window.
    VqPoint ScrollDelta() const;

    VqWindow* GetStartWindow() const { return startWindow_; }
    const VqPoint& GetStartPoint() const { return startPoint_; }
    const VqPoint& GetLastPoint() const { return lastPoint_; }
    const VqPoint& GetCurrentPoint() const { return currentPoint_; }
    const VqPoint& GetEndPoint() const { return endPoint_; }
    int32_t IsTimerRunning() const { return timerRunning_; }
    const VqTime& GetTimerInterval() const { return timerInterval_; }

private:
    // The loop of Track after the windows and points are set up.
    int32_t Poll();

    VqWindow* startWindow_ = nullptr; // borrowed
    VqWindow currentWindow_;          // the window under the pointer
    VqWindow finalWindow_;            // the window under the pointer at the release
    VqPoint startPoint_;              // screen pixels, as the next three
    VqPoint lastPoint_;
    VqPoint endPoint_;
    VqPoint currentPoint_;
    VqPoint startScroll_;                // the start window's scroll position at the start
    VqCursorUser* cursorUser_ = nullptr; // owned
    VqTime timerInterval_;
    uint32_t lastTimerTick_ = 0; // tick count of the last timer event
    int32_t timerRunning_ = 0;
};

// Where a tracker may place the item, in client coordinates of the item's window: the window's
// bounds, or, when the item has a parent, the parent's placement bounds (the area its children
// may be placed in) mapped to the window. No window raises VqItemException, empty window bounds
// VqException.
VqRect ItemPlacementLimits(VqItem& item);
