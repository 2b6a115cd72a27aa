/*
 * Replaces the global operator new and delete for the whole program. The plain forms go through
 * Take and Give, which keep the count of bytes held; the over-aligned forms go through TakeAligned
 * and _aligned_free and are left out of that count. Both ways ask Refuse first, so they share one
 * countdown. A plain pointer lies 16 bytes inside its malloc block, so it must come back through
 * Give.
 */
#include "heap_failure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<uint64_t> countdown{0};
std::atomic<int64_t> held{0};
// Each plain block starts with its size, in a header that keeps the block's alignment.
constexpr std::size_t kHeader = 16;

// True when this allocation is the one asked to fail.
bool Refuse() noexcept {
    uint64_t left = countdown.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so a race with another thread costs a retry and no count is
    // lost. With a countdown of 3, three calls take 3, 2 and 1; the one that took 1 is refused,
    // and the countdown rests at 0.
    while (left != 0 && !countdown.compare_exchange_weak(left, left - 1))
        ;
    return left == 1;
}

void* Take(std::size_t n) noexcept {
    // Refuse is asked first, so an oversized request uses up a count too. The size test keeps
    // kHeader + n from wrapping to a small block.
    if (Refuse() || n > SIZE_MAX - kHeader)
        return nullptr;
    void* block = std::malloc(kHeader + n);
    if (block == nullptr)
        return nullptr;
    *static_cast<std::size_t*>(block) = n;
    held += static_cast<int64_t>(n);
    return static_cast<char*>(block) + kHeader;
}

void Give(void* p) noexcept {
    if (p == nullptr)
        return;
    char* start = static_cast<char*>(p) - kHeader;
    // The size must be read before the block holding it is freed.
    held -= static_cast<int64_t>(*reinterpret_cast<std::size_t*>(start));
    std::free(start);
}

void* TakeAligned(std::size_t n, std::align_val_t align) noexcept {
    // A request for 0 bytes asks for 1, so that success still yields a block.
    return Refuse() ? nullptr : _aligned_malloc(n == 0 ? 1 : n, static_cast<std::size_t>(align));
}

} // namespace

namespace folio {

void FailHeapAllocation(uint64_t n) {
    countdown = n;
}

uint64_t HeapFailurePending() {
    return countdown;
}

int64_t HeapBytesHeld() {
    return held;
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
    Give(p);
}
void operator delete[](void* p) noexcept {
    Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Give(p);
}

void* operator new(std::size_t n, std::align_val_t align) {
    if (void* p = TakeAligned(n, align))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t align) {
    return operator new(n, align);
}
void* operator new(std::size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
    return TakeAligned(n, align);
}
void* operator new[](std::size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
    return TakeAligned(n, align);
}
void operator delete(void* p, std::align_val_t) noexcept {
    _aligned_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    _aligned_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    _aligned_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    _aligned_free(p);
}
