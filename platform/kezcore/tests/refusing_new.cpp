#include "refusing_new.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

long g_allowed = -1; // allocations left before the refused one; negative: none refused
bool g_refused = false;

bool Refuse() {
    if (g_allowed < 0)
        return false;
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

} // namespace kezcore_test

void* operator new(std::size_t n) {
    void* block = Refuse() ? nullptr : std::malloc(n == 0 ? 1 : n);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t n, std::align_val_t align) {
    void* block =
        Refuse() ? nullptr : _aligned_malloc(n == 0 ? 1 : n, static_cast<std::size_t>(align));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, std::align_val_t) noexcept {
    _aligned_free(block);
}

void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    _aligned_free(block);
}
