#include "vq_checked_alloc.h"

#include "vq_alloc.h"
#include "vq_exception.h"

#include <cstdint>

namespace {
// The system's "not enough memory" error, the code a refused heap block reports.
constexpr int32_t kNotEnoughMemory = 8;
} // namespace

void VqRaiseAllocation(size_t n) {
    throw VqAllocationException(kNotEnoughMemory, n);
}

size_t VqCheckedSize(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        VqRaiseAllocation(SIZE_MAX);
    return count * size;
}

void* VqAllocChecked(size_t n) {
    void* block = VqAlloc(n);
    if (!block)
        VqRaiseAllocation(n);
    return block;
}

void* VqReallocChecked(void* block, size_t n) {
    void* resized = VqRealloc(block, n);
    if (!resized)
        VqRaiseAllocation(n);
    return resized;
}
