// VqTArray<T>: a VqPtrArray of T pointers. Same behaviour and contracts; never owns the objects.
#pragma once

#include "vq_ptr_array.h"

template <class T> class VqTArray : public VqPtrArray {
public:
    explicit VqTArray(size_t initialCapacity = 0, size_t growthStep = 10)
        : VqPtrArray(initialCapacity, growthStep) {}
    ~VqTArray() override = default;

    T* PutAt(size_t index, T* p) { return static_cast<T*>(VqPtrArray::PutAt(index, p)); }
    T* GetAt(size_t index) const { return static_cast<T*>(VqPtrArray::GetAt(index)); }
    int Contains(T* p) const { return VqPtrArray::Contains(p); }
};
