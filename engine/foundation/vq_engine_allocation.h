// Class-specific allocation of the engine's heap objects. Their blocks come from VqAlloc like
// every container, string and stream block of the foundation: a refused block raises
// VqAllocationException, the engine's own allocation failure, which its clean-up paths and
// exported boundaries handle (never a std::bad_alloc they would let past), and an installed
// VqAllocHook counts and refuses them in any program.
//
// VqExceptionAware and VqReference carry it, so nearly every engine class inherits it; a class
// deleted through a virtual destructor frees through the same functions, told the size of the
// object's own class, so the block goes back without a size query. The nothrow form answers
// null, and placement new stays available.
#pragma once

#include "vq_alloc.h"
#include "vq_checked_alloc.h"

#include <cstddef>
#include <new>

#define VQ_ENGINE_ALLOCATION()                                                                     \
    static void* operator new(std::size_t n) {                                                     \
        return VqAllocChecked(n);                                                                  \
    }                                                                                              \
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept {                     \
        return VqAlloc(n);                                                                         \
    }                                                                                              \
    static void* operator new(std::size_t, void* place) noexcept {                                 \
        return place;                                                                              \
    }                                                                                              \
    static void operator delete(void* block, std::size_t n) noexcept {                             \
        VqFreeSized(block, n);                                                                     \
    }                                                                                              \
    static void operator delete(void* block, const std::nothrow_t&) noexcept {                     \
        VqFree(block);                                                                             \
    }                                                                                              \
    static void operator delete(void*, void*) noexcept {}
