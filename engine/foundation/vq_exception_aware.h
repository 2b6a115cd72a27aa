// The base of nearly every engine class: a virtual destructor, so a janitor can delete any of
// them through this base, and the engine's allocation (vq_engine_allocation.h), so a refused
// object raises VqAllocationException.
#pragma once

#include "vq_engine_allocation.h"

class VqExceptionAware {
public:
    VQ_ENGINE_ALLOCATION()

    VqExceptionAware() = default;
    VqExceptionAware(const VqExceptionAware&) = default;
    VqExceptionAware& operator=(const VqExceptionAware&) = default;
    virtual ~VqExceptionAware() = default;
};
