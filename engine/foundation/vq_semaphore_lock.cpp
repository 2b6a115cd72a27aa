/*
 * Ties each hold to an object's lifetime; if an acquire raises, the constructor never completes,
 * so the destructor does not run and no release is attempted.
 */
#include "vq_semaphore_lock.h"

void VqSemaphoreLock::Attach(VqSemaphore*, int32_t) {}

VqSemaphoreReadLock::VqSemaphoreReadLock(VqSemaphore& semaphore, int32_t timeoutMs)
    : semaphore_(semaphore) {
    semaphore_.AcquireRead(timeoutMs);
}

VqSemaphoreReadLock::~VqSemaphoreReadLock() {
    semaphore_.ReleaseRead();
}

VqSemaphoreWriteLock::VqSemaphoreWriteLock(VqSemaphore& semaphore, int32_t timeoutMs)
    : semaphore_(semaphore) {
    semaphore_.AcquireWrite(timeoutMs);
}

VqSemaphoreWriteLock::~VqSemaphoreWriteLock() {
    semaphore_.ReleaseWrite();
}
