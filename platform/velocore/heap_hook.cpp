// The library's own operator new and delete. Tests make the n-th heap allocation of the
// library's bookkeeping fail (VcTestFailHeap), so that every export is seen answering its
// failure value when memory runs out, instead of letting the exception out.
#include "velocore_test.h"

#include <cstdlib>
#include <new>

namespace {

uint32_t failHeap = 0;

void* Take(std::size_t n) noexcept {
    if (failHeap != 0 && --failHeap == 0)
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

} // namespace

extern "C" void VcTestFailHeap(uint32_t n) {
    failHeap = n;
}

extern "C" uint32_t VcTestHeapFailPending() {
    return failHeap;
}

void* operator new(std::size_t n) {
    if (void* p = Take(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Take(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Take(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
