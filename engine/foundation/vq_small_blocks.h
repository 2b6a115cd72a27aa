// VqSmallBlocks: process-wide free lists for the engine's small, numerous objects (attributes),
// which are made and destroyed by the hundred thousand as documents load, copy and close.
//
// Requests up to kLargestPooled bytes are rounded up to a multiple of kGranule and served from
// 64 KiB slabs; each size class keeps its freed blocks and hands them out again, most recently
// freed first, so the cost of a request does not depend on what the general heap did before
// (the general heap may return freed pages to the system and fault them in again one by one).
// Larger requests go to the global operator new and delete unchanged. Slabs are kept for the
// life of the process: the pool's size is the peak number of small objects alive at once.
//
// Blocks are aligned to kGranule (the default new alignment). Free must get the size the block
// was allocated with (class-specific sized operator delete passes the dynamic type's size).
//
// Thread-safe: one short spin lock around each free-list operation.
#pragma once

#include <cstddef>

namespace VqSmallBlocks {

constexpr size_t kGranule = 16;
constexpr size_t kLargestPooled = 1024;

// A block of at least n bytes; raises std::bad_alloc when the heap refuses, like operator new.
void* Allocate(size_t n);
// As Allocate, but null when refused.
void* AllocateNoThrow(size_t n) noexcept;
// Gives back a block of Allocate(n) or AllocateNoThrow(n); null is ignored.
void Free(void* block, size_t n) noexcept;

// Figures for tests and diagnostics: pooled blocks handed out and not yet freed, and slabs
// taken from the heap.
size_t BlocksInUse();
size_t SlabCount();
// Null when every free list holds only blocks of its own size class inside the slabs, and the
// counts agree; else a description of the first broken invariant. Walks every free list.
const char* CheckInvariants();

} // namespace VqSmallBlocks

// Class-specific allocation through the pool, for classes whose objects are many and small:
// put VQ_SMALL_BLOCK_ALLOCATION() in the class body. Derived classes inherit it, and deleting
// through a virtual destructor frees with the dynamic type's size. Placement new stays
// available.
#define VQ_SMALL_BLOCK_ALLOCATION()                                                                \
    static void* operator new(size_t n) {                                                          \
        return VqSmallBlocks::Allocate(n);                                                         \
    }                                                                                              \
    static void* operator new(size_t n, const std::nothrow_t&) noexcept {                          \
        return VqSmallBlocks::AllocateNoThrow(n);                                                  \
    }                                                                                              \
    static void* operator new(size_t, void* place) noexcept {                                      \
        return place;                                                                              \
    }                                                                                              \
    static void operator delete(void* block, size_t n) noexcept {                                  \
        VqSmallBlocks::Free(block, n);                                                             \
    }                                                                                              \
    static void operator delete(void* block, size_t n, const std::nothrow_t&) noexcept {           \
        VqSmallBlocks::Free(block, n);                                                             \
    }                                                                                              \
    static void operator delete(void*, void*) noexcept {}
