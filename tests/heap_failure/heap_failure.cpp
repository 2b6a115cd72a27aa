#include "heap_failure.h"

#include <cstdlib>
#include <new>

namespace {

uint64_t countdown = 0;

void* Take(std::size_t n) noexcept {
    if (countdown != 0 && --countdown == 0)
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

} // namespace

namespace folio {

void FailHeapAllocation(uint64_t n) {
    countdown = n;
}

uint64_t HeapFailurePending() {
    return countdown;
}

} // namespace folio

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
