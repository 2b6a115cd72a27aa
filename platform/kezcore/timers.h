// One-shot and repeating timer events. Each event is a SetTimer on the library window, so it
// fires on the user-interface thread. Handles come from a counter and are never reused, so a
// stale handle cannot touch a newer event. A one-shot event is removed before its callback.
// Invariant: every listed event has a live SetTimer under its handle; none exists after
// ShutdownTimerSystem.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kezcore {

// Called by the library window for WM_TIMER.
void FireTimer(intptr_t handle);
size_t ActiveTimers();
// Lets a later InitTimerSystem start afresh (tests run several lives in one process).
void ResetTimerSystem();

} // namespace kezcore
