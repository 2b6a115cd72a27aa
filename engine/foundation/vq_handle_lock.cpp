/*
 * Takes and gives back a lock on a global or local memory handle, with the API family chosen by a
 * flag fixed at construction; a non-null stored address marks the lock as held.
 */
#include "vq_handle_lock.h"

#include "vq_exception.h"

#include <windows.h>

VqHandleLock::VqHandleLock(void* handle, int32_t isGlobal) : handle_(handle), isGlobal_(isGlobal) {}

VqHandleLock::~VqHandleLock() {
    Unlock();
}

void* VqHandleLock::Lock() {
    void* pointer = isGlobal_ ? GlobalLock(static_cast<HGLOBAL>(handle_))
                              : LocalLock(static_cast<HLOCAL>(handle_));
    if (!pointer)
        throw VqException();
    pointer_ = pointer;
    return pointer;
}

void VqHandleLock::Unlock() {
    if (!pointer_)
        return;
    pointer_ = nullptr;
    if (isGlobal_)
        GlobalUnlock(static_cast<HGLOBAL>(handle_));
    else
        LocalUnlock(static_cast<HLOCAL>(handle_));
}

void* VqHandleLock::Detach() {
    void* handle = handle_;
    // With both members null the destructor's Unlock returns early, so a lock still held passes to
    // the caller.
    handle_ = nullptr;
    pointer_ = nullptr;
    return handle;
}
