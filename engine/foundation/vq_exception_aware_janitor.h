// Deletes one VqExceptionAware object when its scope ends, unless released (VqOwningJanitor).
#pragma once

#include "vq_exception_aware.h"
#include "vq_owning_janitor.h"

class VqExceptionAwareJanitor : public VqOwningJanitor<VqExceptionAware> {
public:
    using VqOwningJanitor::VqOwningJanitor;
};
