// Scoped holds on a VqSemaphore: the hold is taken by the constructor and given back by the
// destructor, on the same thread. The engine passes the time-out -1 (wait without limit); a
// finite one that passes raises VqException from the constructor, with nothing held.
#pragma once

#include "vq_exception_aware.h"
#include "vq_semaphore.h"

#include <cstdint>

class VqSemaphoreLock : public VqExceptionAware {
public:
    VqSemaphoreLock(const VqSemaphoreLock&) = delete;
    VqSemaphoreLock& operator=(const VqSemaphoreLock&) = delete;
    ~VqSemaphoreLock() override = default;

    // Takes a semaphore and a time-out as the constructors do; no behaviour of its own.
    virtual void Attach(VqSemaphore* semaphore, int32_t timeoutMs);

protected:
    VqSemaphoreLock() = default;
};

// A read hold, shared with other readers.
class VqSemaphoreReadLock : public VqSemaphoreLock {
public:
    VqSemaphoreReadLock(VqSemaphore& semaphore, int32_t timeoutMs);
    ~VqSemaphoreReadLock() override;

private:
    VqSemaphore& semaphore_;
};

// A write hold, exclusive.
class VqSemaphoreWriteLock : public VqSemaphoreLock {
public:
    VqSemaphoreWriteLock(VqSemaphore& semaphore, int32_t timeoutMs);
    ~VqSemaphoreWriteLock() override;

private:
    VqSemaphore& semaphore_;
};
