/*
 * Serves the time functions through one replaceable table pointer, which starts at the real clock
 * and is never null.
 */
#include "vq_clock.h"

#include <windows.h>

#include <ctime>

namespace {
int64_t RealNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

uint32_t RealTickCount() {
    return GetTickCount();
}

int32_t RealTimeZone() {
    // Sets _timezone from the current time-zone settings before it is read.
    _tzset();
    return static_cast<int32_t>(_timezone);
}

constexpr VqClock kRealClock = {RealNow, RealTickCount, RealTimeZone};
const VqClock* gClock = &kRealClock;
} // namespace

const VqClock& VqClock::Current() {
    return *gClock;
}

void VqClock::Install(const VqClock* clock) {
    gClock = clock ? clock : &kRealClock;
}
