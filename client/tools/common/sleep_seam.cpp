/*
 * Sends waits through a replaceable function table that starts with the Windows Sleep call.
 */
#include "sleep_seam.h"

namespace {

void WindowsSleep(DWORD milliseconds) {
    Sleep(milliseconds);
}

constexpr SleepSeam kWindowsSleep = {WindowsSleep};
const SleepSeam* g_seam = &kWindowsSleep;

} // namespace

const SleepSeam& Sleeps() {
    return *g_seam;
}

void SetSleepSeam(const SleepSeam* seam) {
    g_seam = seam != nullptr ? seam : &kWindowsSleep;
}
