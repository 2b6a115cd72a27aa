// Deletes one VqExceptionAware object when its scope ends, unless released.
//
// Built on an object, it guards that object. Built on the address of a caller's variable, it
// guards whatever the variable holds when the scope ends (the variable may change meanwhile and
// must outlive the janitor). Deleting goes through the object's virtual destructor.
#pragma once

#include <cstddef>

#include "vq_exception_aware.h"

class VqExceptionAwareJanitor : public VqExceptionAware {
public:
    // Guards object (may be null); the janitor takes ownership.
    explicit VqExceptionAwareJanitor(VqExceptionAware* object) : own_(object), guarded_(&own_) {}
    // Guards the object held by *variable at scope end; variable must not be null.
    explicit VqExceptionAwareJanitor(VqExceptionAware** variable)
        : own_(nullptr), guarded_(variable) {}
    // Guards nothing.
    explicit VqExceptionAwareJanitor(std::nullptr_t) : own_(nullptr), guarded_(&own_) {}
    // Deletes the guarded object, if any; never throws.
    ~VqExceptionAwareJanitor() override;
    VqExceptionAwareJanitor(const VqExceptionAwareJanitor&) = delete;
    VqExceptionAwareJanitor& operator=(const VqExceptionAwareJanitor&) = delete;

    // Answers the guarded object and guards nothing from now on; a second call answers null. The
    // caller's variable, when one was guarded, keeps its value.
    VqExceptionAware* Release();

private:
    VqExceptionAware* own_;      // the object when built on one, else null
    VqExceptionAware** guarded_; // &own_ or the caller's variable
};
