// VqGrowArray<T>: the storage rules shared by VqPtrArray and VqDWordArray (T a pointer or a
// 32-bit word).
//
// Invariants (CheckInvariants): size <= capacity; no block exactly when capacity is 0; every
// entry from size up to capacity is zero, so an entry between an old and a new size always
// reads as zero (also when growing within the capacity after a shrink).
//
// Blocks come from VqAlloc; a refused one raises VqAllocationException and leaves the array as
// it was. Not thread-safe.
#pragma once

#include "vq_alloc.h"
#include "vq_checked_alloc.h"
#include "vq_exception_aware.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T> class VqGrowArray : public VqExceptionAware {
public:
    // A zero-filled block of initialCapacity entries (none for 0), size 0.
    VqGrowArray(size_t initialCapacity, size_t growthStep) : step_(growthStep) {
        if (initialCapacity) {
            data_ = static_cast<T*>(VqAllocChecked(VqCheckedSize(initialCapacity, sizeof(T))));
            std::memset(static_cast<void*>(data_), 0, initialCapacity * sizeof(T));
            capacity_ = initialCapacity;
        }
    }
    VqGrowArray(const VqGrowArray&) = delete;
    VqGrowArray& operator=(const VqGrowArray&) = delete;
    ~VqGrowArray() override { VqFree(data_); }

    // Size n; growthStep other than -1 replaces the growth step first. n = 0 frees the block.
    // Growing past the capacity makes it max(capacity + step, n). New entries read as zero.
    void Resize(size_t n, ptrdiff_t growthStep = -1) {
        if (growthStep != -1)
            step_ = static_cast<size_t>(growthStep);
        if (n == 0) {
            VqFree(data_);
            data_ = nullptr;
            size_ = capacity_ = 0;
            return;
        }
        if (n > capacity_) {
            size_t wanted = capacity_ + step_ >= capacity_ ? capacity_ + step_ : SIZE_MAX;
            if (!data_)
                wanted = n;
            size_t capacity = std::max(wanted, n);
            void* block = VqReallocChecked(data_, VqCheckedSize(capacity, sizeof(T)));
            data_ = static_cast<T*>(block);
            std::memset(static_cast<void*>(data_ + capacity_), 0,
                        (capacity - capacity_) * sizeof(T));
            capacity_ = capacity;
        } else if (n < size_) {
            std::memset(static_cast<void*>(data_ + n), 0, (size_ - n) * sizeof(T));
        }
        size_ = n;
    }

    // Store value at index, growing the size to index + 1 first when needed; answers value.
    T PutAt(size_t index, T value) {
        if (index >= size_) {
            if (index == SIZE_MAX)
                VqRaiseAllocation(SIZE_MAX);
            Resize(index + 1);
        }
        data_[index] = value;
        return value;
    }

    // The entry at index; zero when index >= size.
    T GetAt(size_t index) const { return index < size_ ? data_[index] : T{}; }

    // 1 when value is among the first size entries, else 0.
    int Contains(T value) const {
        for (size_t i = 0; i < size_; ++i)
            if (data_[i] == value)
                return 1;
        return 0;
    }

    // Reallocate to exactly size entries (no block for 0) when size differs from capacity.
    void ShrinkToSize() {
        if (size_ == capacity_)
            return;
        if (size_ == 0) {
            VqFree(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        data_ = static_cast<T*>(VqReallocChecked(data_, size_ * sizeof(T)));
        capacity_ = size_;
    }

    size_t GetSize() const { return size_; }
    size_t GetCapacity() const { return capacity_; }
    size_t GetGrowthStep() const { return step_; }
    // Before an entry is stored at index: when it lies past the capacity, the growth step
    // becomes at least half the capacity (never below minimum), so an array filled one entry
    // at a time is copied O(size) times in all instead of O(size^2 / step).
    void PrepareGeometricGrowth(size_t index, size_t minimum) {
        if (index >= capacity_)
            step_ = std::max(minimum, capacity_ / 2);
    }
    T* GetData() const { return data_; }

    const char* CheckInvariants() const {
        if (size_ > capacity_)
            return "size exceeds capacity";
        if ((data_ == nullptr) != (capacity_ == 0))
            return "block and capacity disagree";
        for (size_t i = size_; i < capacity_; ++i)
            if (data_[i] != T{})
                return "an entry past the size is not zero";
        return nullptr;
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t step_;
};
