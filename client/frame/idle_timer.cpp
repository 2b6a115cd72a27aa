/*
 * Keeps at most one timer event pending, with g_running and g_event as the shared state that
 * arming sets and that firing or stopping clears.
 */
#include "idle_timer.h"

#include "kezcore.h"

namespace {

uint32_t g_interval = 60000;
bool g_running;
intptr_t g_event;

void IdleTimerProc(intptr_t, intptr_t) {
    if (!g_running)
        return;
    kez::Post(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 44);
    g_running = false;
    g_event = 0;
}

} // namespace

void ArmIdleTimer() {
    if (g_interval == 0)
        return;
    if (g_event != 0)
        StopIdleTimer();
    g_event = CreateTimerEvent(0, g_interval, 0, IdleTimerProc);
    g_running = true;
}

void StopIdleTimer() {
    if (!g_running)
        return;
    g_running = false;
    if (g_event != 0)
        DeleteTimerEvent(g_event);
    g_event = 0;
}

void RearmIdleTimer() {
    if (!g_running)
        return;
    // With an interval of 0 the stop still takes effect but ArmIdleTimer returns early, so the
    // timer stays off.
    StopIdleTimer();
    ArmIdleTimer();
}

void SetIdleInterval(uint32_t milliseconds) {
    g_interval = milliseconds;
}

bool IdleTimerRunning() {
    return g_running;
}

void ResetIdleTimer() {
    StopIdleTimer();
    g_interval = 60000;
}
