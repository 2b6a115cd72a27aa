// VqDWordArray: a growable array of 32-bit values (rules in vq_grow_array.h), growth step 0
// at construction (each growth to exactly the size asked for). Not thread-safe.
#pragma once

#include "vq_grow_array.h"

#include <cstdint>

class VqDWordArray : public VqGrowArray<uint32_t> {
public:
    VqDWordArray();
    ~VqDWordArray() override;
};
