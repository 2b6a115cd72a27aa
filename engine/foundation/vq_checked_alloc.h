// Allocation that raises instead of answering null: the containers, strings and arrays of the
// foundation take every block through these, so a refused block is a VqAllocationException
// (carrying the size asked for) and never a null pointer written through.
#pragma once

#include <cstddef>

// Raises VqAllocationException for a block of n bytes.
[[noreturn]] void VqRaiseAllocation(size_t n);

// Raises VqAllocationException when count * size does not fit a size_t; answers the product.
size_t VqCheckedSize(size_t count, size_t size);

// A block of n bytes from VqAlloc; raises VqAllocationException (size n) when refused.
void* VqAllocChecked(size_t n);

// VqRealloc that raises VqAllocationException (size n) when refused; the old block then stays
// valid and still belongs to the caller.
void* VqReallocChecked(void* block, size_t n);
