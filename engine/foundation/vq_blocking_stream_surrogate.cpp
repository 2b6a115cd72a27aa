/*
 * Makes a stream read wait by retrying it. Read passes a one-day limit to ReadWithTimeout, which
 * repeats the base class read, yielding through VqBlockingClock after each VqStreamEmpty, until
 * the read succeeds or the deadline passes. The class also registers itself under its id, so the
 * registry can create it.
 */
#include "vq_blocking_stream_surrogate.h"

#include "vq_class_info.h"
#include "vq_exception.h"

#include <new>

namespace {
VqObject* CreateBlockingSurrogate(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqBlockingStreamSurrogate();
}

const ClassInfo gBlockingSurrogateClass(ClassKey(VqBlockingStreamSurrogate::kClassId),
                                        CreateBlockingSurrogate);
} // namespace

VqBlockingStreamSurrogate::VqBlockingStreamSurrogate() = default;

VqBlockingStreamSurrogate::VqBlockingStreamSurrogate(const VqBlockingStreamSurrogate& other)
    : VqStreamSurrogate(other) {}

VqBlockingStreamSurrogate::~VqBlockingStreamSurrogate() = default;

VqObject* VqBlockingStreamSurrogate::Clone() const {
    return new (std::nothrow) VqBlockingStreamSurrogate(*this);
}

const ClassInfo& VqBlockingStreamSurrogate::GetClassInfo() const {
    return gBlockingSurrogateClass;
}

void VqBlockingStreamSurrogate::Read(void* destination, uint32_t count) {
    ReadWithTimeout(VqOneDay(), destination, count);
}

void VqBlockingStreamSurrogate::ReadWithTimeout(const VqTime& timeout, void* destination,
                                                uint32_t count) {
    const VqBlockingClock& clock = VqBlockingClock::Current();
    bool waiting = false;
    uint64_t deadline = 0;
    for (;;) {
        try {
            VqStreamSurrogate::Read(destination, count);
            return;
        } catch (const VqStreamEmpty&) {
            // Only the first failure sets the deadline, so later ones cannot extend it. With 0.5 s
            // and a first failure at tick 1000 it is 1500, and the wait gives up from tick 1501; a
            // negative time-out counts as 0.
            if (!waiting) {
                waiting = true;
                double ms = timeout.Seconds() > 0 ? timeout.Seconds() * 1000.0 : 0.0;
                deadline = clock.tickMs() + static_cast<uint64_t>(ms);
            }
        }
        clock.yield();
        if (clock.tickMs() > deadline)
            throw VqStreamEmpty(this, count);
    }
}
