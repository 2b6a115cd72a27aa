// The clocks the engine reads, behind a seam so tests can pin them. The default reads the C
// library and the system tick count.
#pragma once

#include <cstdint>

struct VqClock {
    int64_t (*now)();        // the C library's current time, in whole seconds
    uint32_t (*tickCount)(); // milliseconds since the system started
    int32_t (*timeZone)();   // the C library's time-zone value: seconds west of universal time

    // The clock in force: the installed one, else the real one.
    static const VqClock& Current();
    // Installs clock (not owned; must outlive its use), or the real one again when null. Tests
    // only: not safe while other threads read the clock.
    static void Install(const VqClock* clock);
};
