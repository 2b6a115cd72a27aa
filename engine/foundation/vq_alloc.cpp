#include "vq_alloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<VqAllocHook*> gHook{nullptr};

// Counts one request; false when the hook makes it fail.
bool Admit(size_t n) {
    VqAllocHook* hook = gHook.load(std::memory_order_acquire);
    if (!hook)
        return true;
    ++hook->requests;
    if (n > hook->largest)
        hook->largest = n;
    if (hook->failFrom != 0 && hook->requests >= hook->failFrom)
        return false;
    return hook->requests != hook->failAt;
}
} // namespace

void* VqAlloc(size_t n) {
    if (!Admit(n))
        return nullptr;
    return std::malloc(n ? n : 1);
}

void* VqRealloc(void* block, size_t n) {
    if (!Admit(n))
        return nullptr;
    return std::realloc(block, n ? n : 1);
}

void VqFree(void* block) {
    std::free(block);
}

void VqAllocHook::Install(VqAllocHook* hook) {
    gHook.store(hook, std::memory_order_release);
}
void VqAllocHook::Remove() {
    gHook.store(nullptr, std::memory_order_release);
}
