/*
 * Passes the capacity and growth step on to the base array.
 */
#include "vq_ptr_array.h"

VqPtrArray::VqPtrArray(size_t initialCapacity, size_t growthStep)
    : VqGrowArray<void*>(initialCapacity, growthStep) {}

VqPtrArray::~VqPtrArray() = default;
