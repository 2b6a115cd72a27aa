// The base of nearly every engine class: a virtual destructor, so a janitor can delete any of
// them through this base.
#pragma once

class VqExceptionAware {
public:
    VqExceptionAware() = default;
    VqExceptionAware(const VqExceptionAware&) = default;
    VqExceptionAware& operator=(const VqExceptionAware&) = default;
    virtual ~VqExceptionAware() = default;
};
