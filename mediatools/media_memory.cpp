/*
 * Passes the tools' allocations through to malloc and free and, while a hook is installed, counts
 * requests, grants and releases in it. The hook pointer is shared by all callers and has no
 * locking, so the hook object must outlive its installation.
 */
#include "media_memory.h"

#include <cstdlib>

namespace mediatools {

namespace {
MediaAllocHook* g_hook = nullptr;
}

void* MediaAlloc(size_t n) {
    if (g_hook != nullptr) {
        ++g_hook->requests;
        // The request is counted before the comparison, so with a fresh hook failAt 1 refuses the
        // first request and later ones go through again.
        if (g_hook->requests == g_hook->failAt)
            return nullptr;
    }
    void* block = std::malloc(n == 0 ? 1 : n);
    if (g_hook != nullptr && block != nullptr)
        ++g_hook->granted;
    return block;
}

void MediaFree(void* block) {
    if (g_hook != nullptr && block != nullptr)
        ++g_hook->released;
    std::free(block);
}

void* MediaReuse(void* kept) {
    if (g_hook != nullptr) {
        ++g_hook->requests;
        if (g_hook->requests == g_hook->failAt)
            return nullptr;
        ++g_hook->granted;
    }
    return kept;
}

void MediaKeep(void* block) {
    if (g_hook != nullptr && block != nullptr)
        ++g_hook->released;
}

void MediaFreeKept(void* block) {
    std::free(block);
}

void MediaAllocHook::Install(MediaAllocHook* hook) {
    g_hook = hook;
}
void MediaAllocHook::Remove() {
    g_hook = nullptr;
}

} // namespace mediatools
