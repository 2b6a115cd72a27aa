/*
 * Runs callbacks from window timers. InitTimerSystem must succeed before CreateTimerEvent gives
 * out handles; the handle doubles as the SetTimer id, so FireTimer can look the event up in the
 * shared map when the message arrives. After ShutdownTimerSystem a new start is refused until
 * ResetTimerSystem.
 */
#include "timers.h"

#include "core_log.h"
#include "kezcore.h"
#include "library_window.h"

#include <map>

namespace kezcore {
namespace {

struct TimerEvent {
    bool repeat;
    intptr_t data;
    TimerCallback callback;
};

struct TimerState {
    bool running = false;
    bool shutDown = false;
    intptr_t nextHandle = 1;
    std::map<intptr_t, TimerEvent> events;
};

TimerState& State() {
    static TimerState* state = new TimerState; // lives until the process ends
    return *state;
}

} // namespace

void FireTimer(intptr_t handle) {
    TimerState& state = State();
    auto found = state.events.find(handle);
    if (found == state.events.end()) {
        // KillTimer does not take back a WM_TIMER already in the queue, so a message may arrive
        // for a deleted event; it is dropped here.
        KillTimer(LibraryWindow(), static_cast<UINT_PTR>(handle));
        return;
    }
    // Working on a copy matters: the erase below, or a callback that deletes its own event,
    // destroys the map entry.
    const TimerEvent event = found->second;
    if (!event.repeat) {
        KillTimer(LibraryWindow(), static_cast<UINT_PTR>(handle));
        state.events.erase(found);
    }
    // The call comes last because the callback may create or delete events or shut the system
    // down; no map iterator is used after it.
    event.callback(handle, event.data);
}

size_t ActiveTimers() {
    return State().events.size();
}

void ResetTimerSystem() {
    ShutdownTimerSystem();
    // Only the block on starting is lifted; running stays false, so InitTimerSystem is still
    // needed.
    State().shutDown = false;
}

} // namespace kezcore

using namespace kezcore;

extern "C" int InitTimerSystem(int32_t* variable) {
    TimerState& state = State();
    if (state.shutDown || !CreateLibraryWindow())
        return 0;
    state.running = true;
    if (variable != nullptr)
        *variable = 1;
    LogLine("TIMER", "init");
    return 1;
}

extern "C" void ShutdownTimerSystem(void) {
    TimerState& state = State();
    for (const auto& [handle, event] : state.events)
        KillTimer(LibraryWindow(), static_cast<UINT_PTR>(handle));
    const bool wasRunning = state.running;
    state.events.clear();
    state.running = false;
    state.shutDown = true;
    if (wasRunning)
        LogLine("TIMER", "shutdown");
}

extern "C" intptr_t CreateTimerEvent(int repeat, unsigned interval, intptr_t data,
                                     TimerCallback callback) {
    try {
        TimerState& state = State();
        if (!state.running || callback == nullptr || LibraryWindow() == nullptr)
            return 0;
        // Counting from 1 keeps 0 free to mean failure. A number is used up even when SetTimer
        // fails.
        const intptr_t handle = state.nextHandle++;
        if (SetTimer(LibraryWindow(), static_cast<UINT_PTR>(handle), interval, nullptr) == 0)
            return 0;
        state.events[handle] = TimerEvent{repeat != 0, data, callback};
        return handle;
    } catch (...) {
        // Adding to the map can throw when memory runs out, and no exception may leave a C
        // interface.
        return 0;
    }
}

extern "C" int DeleteTimerEvent(intptr_t event) {
    TimerState& state = State();
    if (!state.running)
        return 0;
    auto found = state.events.find(event);
    if (found == state.events.end())
        return 0;
    KillTimer(LibraryWindow(), static_cast<UINT_PTR>(event));
    state.events.erase(found);
    return 1;
}
