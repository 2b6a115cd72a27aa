// VqBlockingStreamSurrogate (0x440): a surrogate whose reads wait until another party has put
// the bytes into the target. Between tries it gives up its time slice; the deadline is measured
// on a monotonic clock. When the deadline passes without the bytes, the read raises
// VqStreamEmpty (it never returns without having read). The target must outlive it.
#pragma once

#include "vq_stream_surrogate.h"
#include "vq_time.h"

#include <cstdint>

// The clock and the yield of blocking reads, behind a seam for tests. The default reads
// GetTickCount64 and sleeps 0.
struct VqBlockingClock {
    uint64_t (*tickMs)(); // milliseconds on a monotonic clock
    void (*yield)();      // gives up the rest of the time slice

    // The installed clock, else the real one.
    static const VqBlockingClock& Current();
    // Installs clock (not owned; null: the real one). Tests only.
    static void Install(const VqBlockingClock* clock);
};

class VqBlockingStreamSurrogate : public VqStreamSurrogate {
public:
    static constexpr int32_t kClassId = 0x440;

    VqBlockingStreamSurrogate();
    // The same target and position.
    VqBlockingStreamSurrogate(const VqBlockingStreamSurrogate& other);
    VqBlockingStreamSurrogate& operator=(const VqBlockingStreamSurrogate&) = delete;
    ~VqBlockingStreamSurrogate() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // ReadWithTimeout with the default time-out of one day.
    void Read(void* destination, uint32_t count) override;
    // Tries the read until it succeeds or the time-out has passed since the first failure
    // (then VqStreamEmpty). Other failures of the read pass to the caller.
    virtual void ReadWithTimeout(const VqTime& timeout, void* destination, uint32_t count);
};
