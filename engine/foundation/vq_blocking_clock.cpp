// The real clock of blocking reads: the only part that talks to Windows.
#include "vq_blocking_stream_surrogate.h"

#include <windows.h>

#include <atomic>

namespace {
uint64_t RealTickMs() {
    return GetTickCount64();
}

void RealYield() {
    Sleep(0);
}

const VqBlockingClock gRealClock{RealTickMs, RealYield};
std::atomic<const VqBlockingClock*> gInstalled{nullptr};
} // namespace

const VqBlockingClock& VqBlockingClock::Current() {
    const VqBlockingClock* clock = gInstalled.load(std::memory_order_acquire);
    return clock ? *clock : gRealClock;
}

void VqBlockingClock::Install(const VqBlockingClock* clock) {
    gInstalled.store(clock, std::memory_order_release);
}
