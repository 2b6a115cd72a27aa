// VqPtrArray: a growable array of untyped pointers (rules in vq_grow_array.h). It never owns
// the pointed-to objects. Not thread-safe.
#pragma once

#include "vq_grow_array.h"

class VqPtrArray : public VqGrowArray<void*> {
public:
    // A zero-filled block of initialCapacity entries, size 0; growthStep: entries added beyond
    // the capacity when an array with a block grows.
    explicit VqPtrArray(size_t initialCapacity = 0, size_t growthStep = 10);
    ~VqPtrArray() override;
};
