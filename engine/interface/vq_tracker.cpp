/*
 * Runs a drag as one blocking call: Track sets up the start through BeginTracking, and Poll turns
 * cursor and button states into virtual calls until release or refusal. Points are kept in screen
 * pixels and converted to client coordinates just before they are handed to a subclass. The cursor
 * guard is one owned pointer, replaced, handed over or deleted by way of TakeCursorUser.
 */
#include "vq_tracker.h"

#include "engine_cursors.h"
#include "engine_input.h"
#include "vq_clock.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_key_state.h"

#include <windows.h>

#include <cstdint>

namespace {

// An interval in whole milliseconds, truncated; negative or not a number: 0, beyond the tick
// counter's range: its largest value.
uint32_t IntervalMilliseconds(const VqTime& interval) {
    const double ms = interval.Seconds() * 1000.0;
    // The negated comparison also catches not-a-number, for which every ordering test is false.
    if (!(ms > 0.0))
        return 0;
    if (ms >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

} // namespace

VqTracker::~VqTracker() {
    DeleteCursorUser();
}

int32_t VqTracker::Track(VqWindow* window, const VqPoint& point) {
    if (!BeginTracking(window, point))
        return 0;
    if (!startWindow_)
        throw VqException();
    currentWindow_ = VqWindow(*startWindow_);
    // Both points begin at the press, so TrackMove is not called until the pointer has really
    // moved.
    lastPoint_ = startPoint_;
    currentPoint_ = startPoint_;
    if (!Poll())
        return 0;
    endPoint_ = lastPoint_;
    finalWindow_ = VqWindow(currentWindow_);
    return EndTracking(finalWindow_, finalWindow_.ScreenToClient(endPoint_));
}

int32_t VqTracker::Poll() {
    const EngineInput& input = EngineInput::Current();
    for (;;) {
        // Filled beforehand, so that a failed cursor query keeps the last known position.
        POINT cursor{currentPoint_.x, currentPoint_.y};
        if (input.getCursorPos(&cursor))
            currentPoint_ = VqPoint(cursor.x, cursor.y);
        // Tested before the move is handled: a move seen in the same pass as the release gets no
        // TrackMove, and the drag ends at lastPoint_.
        if (!IsPrimaryMouseButtonDown())
            return 1;
        if (currentPoint_ != lastPoint_) {
            lastPoint_ = currentPoint_;
            HWND under = input.windowFromPoint(lastPoint_.x, lastPoint_.y);
            if (under && under != currentWindow_.GetHandle()) {
                // Made from the handle alone, the new window has no bounds and a zero origin, even
                // when the pointer comes back to the start window.
                currentWindow_ = VqWindow(under);
                WindowChanged(currentWindow_, currentWindow_.ScreenToClient(lastPoint_));
            }
            if (!TrackMove(currentWindow_, currentWindow_.ScreenToClient(lastPoint_)))
                return 0;
        } else if (timerRunning_) {
            const uint32_t now = VqClock::Current().tickCount();
            // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10
            // is 32 ms.
            if (now - lastTimerTick_ >= IntervalMilliseconds(timerInterval_)) {
                OnTimer();
                lastTimerTick_ = now;
            }
        }
    }
}

void VqTracker::SetCursorUser(VqCursorUser* guard) {
    // The old guard dies first, so guard must not be the one already held.
    DeleteCursorUser();
    cursorUser_ = guard;
}

VqCursorUser* VqTracker::TakeCursorUser() {
    VqCursorUser* guard = cursorUser_;
    cursorUser_ = nullptr;
    return guard;
}

void VqTracker::DeleteCursorUser() {
    delete TakeCursorUser();
}

VqCursorUser* VqTracker::GetCursorUser(int required) {
    if (!cursorUser_ && required)
        throw VqNullObject();
    return cursorUser_;
}

int32_t VqTracker::BeginTracking(VqWindow* window, const VqPoint& point) {
    startWindow_ = window;
    if (window) {
        startPoint_ = window->ClientToScreen(point);
        startScroll_ = window->GetOrigin();
    }
    return 1;
}

int32_t VqTracker::TrackMove(VqWindow&, const VqPoint&) {
    return 1;
}

int32_t VqTracker::EndTracking(VqWindow&, const VqPoint&) {
    return 1;
}

void VqTracker::WindowChanged(VqWindow&, const VqPoint&) {}

void VqTracker::StartTimer(const VqTime& interval) {
    timerInterval_ = interval;
    timerRunning_ = 1;
    lastTimerTick_ = VqClock::Current().tickCount();
}

void VqTracker::StopTimer() {
    timerRunning_ = 0;
}

void VqTracker::OnTimer() {}

VqPoint VqTracker::ScrollDelta() const {
    if (!startWindow_)
        throw VqException();
    return startWindow_->GetOrigin() - startScroll_;
}

VqRect ItemPlacementLimits(VqItem& item) {
    VqWindow* window = item.GetWindow(1);
    VqRect limits;
    // Asked even when a parent replaces the result, so unset window bounds raise in both cases.
    window->GetBounds(limits);
    if (VqItem* parent = item.GetParent(0)) {
        VqRect placement;
        parent->GetLayoutBounds(placement);
        limits = item.RectToWindow(placement, *window);
    }
    return limits;
}
