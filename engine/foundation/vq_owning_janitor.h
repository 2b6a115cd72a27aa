// VqOwningJanitor<T>: deletes one T when its scope ends, unless released. The body of the two
// generic janitors, VqExceptionAwareJanitor and VqObjectJanitor, which differ only in T.
//
// Built on an object, it guards that object. Built on the address of a caller's variable, it
// guards whatever the variable holds when the scope ends (the variable may change meanwhile and
// must outlive the janitor). Deleting goes through the object's virtual destructor.
#pragma once

#include <cstddef>

#include "vq_exception_aware.h"

template <class T> class VqOwningJanitor : public VqExceptionAware {
public:
    // Guards object (may be null); the janitor takes ownership.
    explicit VqOwningJanitor(T* object) : own_(object), guarded_(&own_) {}
    // Guards the object held by *variable at scope end; variable must not be null.
    explicit VqOwningJanitor(T** variable) : own_(nullptr), guarded_(variable) {}
    // Guards nothing.
    explicit VqOwningJanitor(std::nullptr_t) : own_(nullptr), guarded_(&own_) {}
    // Deletes the guarded object, if any; never throws.
    ~VqOwningJanitor() override { delete Release(); }
    VqOwningJanitor(const VqOwningJanitor&) = delete;
    VqOwningJanitor& operator=(const VqOwningJanitor&) = delete;

    // Answers the guarded object and guards nothing from now on; a second call answers null. The
    // caller's variable, when one was guarded, keeps its value.
    T* Release() {
        T* object = *guarded_;
        own_ = nullptr;
        guarded_ = &own_;
        return object;
    }

private:
    T* own_;      // the object when built on one, else null
    T** guarded_; // &own_ or the caller's variable
};
