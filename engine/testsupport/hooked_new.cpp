// The test programs' global operator new and delete. Every block goes through VqAlloc and
// VqFree, so an installed VqAllocHook counts and refuses the blocks of `new` (objects, standard
// containers, strings) as it does the foundation's own, and the out-of-memory and corrupt-input
// suites see every allocation. Linked into test programs only: a deliverable keeps the
// library's operators.
#include "vq_alloc.h"

#include <cstddef>
#include <new>

void* operator new(std::size_t n) {
    if (void* block = VqAlloc(n))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t n) {
    return ::operator new(n);
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return VqAlloc(n);
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return VqAlloc(n);
}

void operator delete(void* block) noexcept {
    VqFree(block);
}

void operator delete[](void* block) noexcept {
    VqFree(block);
}

void operator delete(void* block, std::size_t) noexcept {
    VqFree(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    VqFree(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    VqFree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    VqFree(block);
}
