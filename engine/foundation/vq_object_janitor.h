// Deletes one VqObject when its scope ends, unless released.
//
// Built on an object, it guards that object. Built on the address of a caller's variable, it
// guards whatever the variable holds when the scope ends (the variable may change meanwhile and
// must outlive the janitor). Deleting goes through the object's virtual destructor.
#pragma once

#include <cstddef>

#include "vq_object.h"

class VqObjectJanitor : public VqExceptionAware {
public:
    // Guards object (may be null); the janitor takes ownership.
    explicit VqObjectJanitor(VqObject* object) : own_(object), guarded_(&own_) {}
    // Guards the object held by *variable at scope end; variable must not be null.
    explicit VqObjectJanitor(VqObject** variable) : own_(nullptr), guarded_(variable) {}
    // Guards nothing.
    explicit VqObjectJanitor(std::nullptr_t) : own_(nullptr), guarded_(&own_) {}
    // Deletes the guarded object, if any; never throws.
    ~VqObjectJanitor() override;
    VqObjectJanitor(const VqObjectJanitor&) = delete;
    VqObjectJanitor& operator=(const VqObjectJanitor&) = delete;

    // Answers the guarded object and guards nothing from now on; a second call answers null. The
    // caller's variable, when one was guarded, keeps its value.
    VqObject* Release();

private:
    VqObject* own_;      // the object when built on one, else null
    VqObject** guarded_; // &own_ or the caller's variable
};
