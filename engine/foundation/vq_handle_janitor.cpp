/*
 * Frees a global memory handle through guarded_, which points at own_ or at the caller's variable,
 * so one code path serves both.
 */
#include "vq_handle_janitor.h"

#include "vq_exception.h"

#include <windows.h>

namespace {
constexpr UINT kDiscardedByte = GMEM_DISCARDED >> 8; // 0x40
}

VqHandleJanitor::VqHandleJanitor(void* handle) : own_(handle), guarded_(&own_) {}

VqHandleJanitor::VqHandleJanitor(void** variable) : own_(nullptr), guarded_(variable) {}

VqHandleJanitor::~VqHandleJanitor() {
    try {
        FreeHandle();
    } catch (...) {
        OutputDebugStringA("VqHandleJanitor: the guarded memory handle could not be freed\n");
    }
}

void* VqHandleJanitor::Release() {
    void* handle = *guarded_;
    own_ = nullptr;
    guarded_ = &own_;
    return handle;
}

void VqHandleJanitor::FreeHandle() {
    HGLOBAL handle = static_cast<HGLOBAL>(*guarded_);
    if (!handle)
        return;
    UINT flags = GlobalFlags(handle);
    if (((flags >> 8) & 0xFF) == kDiscardedByte)
        throw VqException();
    UINT locks = flags & GMEM_LOCKCOUNT;
    // A count of 2 falls to 1, then 0, and the loop ends.
    while (locks != 0) {
        GlobalUnlock(handle);
        UINT after = GlobalFlags(handle) & GMEM_LOCKCOUNT;
        if (after >= locks)
            break; // the count no longer falls: stop rather than loop forever
        locks = after;
    }
    *guarded_ = nullptr;
    // GlobalFree answers null on success and the handle on failure. The variable is already null
    // here, so the destructor will not try the same handle again after a throw.
    if (GlobalFree(handle) != nullptr)
        throw VqMemoryException(static_cast<int32_t>(GetLastError()));
}
