// VqHandleJanitor: a scope guard that frees a Windows global memory handle when its scope
// ends, unless released. It guards either a handle it holds itself or a handle variable of the
// caller's (which may still be null, and filled later).
//
// The destructor never throws: a failure of FreeHandle there is reported to the debugger
// output and dropped. Not thread-safe (one scope on one thread).
#pragma once

#include "vq_exception_aware.h"

class VqHandleJanitor : public VqExceptionAware {
public:
    // Guard handle (null: nothing).
    explicit VqHandleJanitor(void* handle);
    // Guard whatever *variable holds when the scope ends; variable must outlive the janitor.
    explicit VqHandleJanitor(void** variable);
    VqHandleJanitor(const VqHandleJanitor&) = delete;
    VqHandleJanitor& operator=(const VqHandleJanitor&) = delete;
    ~VqHandleJanitor() override; // FreeHandle, failures dropped

    // Answer the guarded handle and stop guarding; the caller's variable keeps its value.
    void* Release();

    // Free the guarded handle: nothing when it is null; a discarded block raises VqException
    // and stays guarded; any lock count is unlocked (until an unlock no longer lowers it); the
    // guarded variable is set to null, then the handle is freed, and a failing free raises
    // VqMemoryException with the system error code.
    void FreeHandle();

private:
    void* own_;      // the handle when the janitor holds it itself
    void** guarded_; // &own_, or the caller's variable
};
