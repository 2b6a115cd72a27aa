// VqHandleLock: a scoped lock of a Windows global or local memory handle. Constructed
// unlocked; the destructor unlocks when still locked. It never frees the handle.
// Not thread-safe (one scope on one thread).
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqHandleLock : public VqExceptionAware {
public:
    // handle: a global (isGlobal non-zero) or local memory handle; not owned.
    VqHandleLock(void* handle, int32_t isGlobal);
    VqHandleLock(const VqHandleLock&) = delete;
    VqHandleLock& operator=(const VqHandleLock&) = delete;
    ~VqHandleLock() override; // Unlock

    // Lock the handle and answer its address (also kept); a null address raises VqException and
    // the lock stays unlocked. Locking again while locked takes a further lock count and keeps
    // the new address; Unlock gives back one.
    void* Lock();
    // When locked: forget the address, then unlock once. Otherwise nothing.
    void Unlock();
    // Answer the handle and forget handle and address without unlocking.
    void* Detach();

    void* Pointer() const { return pointer_; }
    void* Handle() const { return handle_; }

private:
    void* handle_;
    void* pointer_ = nullptr; // null while not locked
    int32_t isGlobal_;
};
