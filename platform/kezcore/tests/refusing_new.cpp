/*
 * Replaces the program's global operator new and delete, so that one chosen allocation can fail
 * and the bytes in use can be read. Both forms of new ask Refuse first, which counts down
 * g_allowed. Plain blocks store their size in a header, from which delete lowers g_held;
 * over-aligned blocks have no header and are not counted.
 */
#include "refusing_new.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

long g_allowed = -1; // allocations left before the refused one; negative: none refused
bool g_refused = false;
long long g_held = 0;
// Each plain block starts with its size, in a header that keeps the block's alignment.
constexpr std::size_t kHeader = 16;

bool Refuse() {
    if (g_allowed < 0)
        return false;
    // With g_allowed at 2, two calls pass; the third finds 0, is refused and leaves -1, so later
    // calls succeed again.
    if (g_allowed-- > 0)
        return false;
    g_refused = true;
    return true;
}

} // namespace

namespace kezcore_test {

void RefuseAllocationAfter(long allowed) {
    g_allowed = allowed;
    g_refused = false;
}

bool AllocationRefused() {
    return g_refused;
}

long long HeldBytes() {
    return g_held;
}

} // namespace kezcore_test

void* operator new(std::size_t n) {
    // The size check keeps kHeader + n from wrapping round to a small block.
    void* block = Refuse() || n > SIZE_MAX - kHeader ? nullptr : std::malloc(kHeader + n);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = n;
    g_held += static_cast<long long>(n);
    return static_cast<char*>(block) + kHeader;
}

void* operator new(std::size_t n, std::align_val_t align) {
    void* block =
        Refuse() ? nullptr : _aligned_malloc(n == 0 ? 1 : n, static_cast<std::size_t>(align));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    if (block == nullptr)
        return;
    char* start = static_cast<char*>(block) - kHeader;
    g_held -= static_cast<long long>(*reinterpret_cast<std::size_t*>(start));
    std::free(start);
}

void operator delete(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

void operator delete(void* block, std::align_val_t) noexcept {
    _aligned_free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    _aligned_free(block);
}
