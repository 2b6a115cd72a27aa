// Deletes one VqObject when its scope ends, unless released (VqOwningJanitor).
#pragma once

#include "vq_object.h"
#include "vq_owning_janitor.h"

class VqObjectJanitor : public VqOwningJanitor<VqObject> {
public:
    using VqOwningJanitor::VqOwningJanitor;
};
