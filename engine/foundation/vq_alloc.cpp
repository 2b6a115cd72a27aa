#include "vq_alloc.h"

#include <windows.h>

#include <malloc.h>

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

// Small blocks are kept for reuse. The C runtime's heap under Wine hands its top pages back to
// the system whenever the blocks there are freed, so a document read after another, or a list
// filled again, faults every page of its objects in afresh, at a cost far above that of the
// work itself (Windows keeps such blocks in its low-fragmentation heap). So a freed block of up
// to kLargestKept bytes waits on the free list of its size class (a multiple of kClassBytes)
// for the next request of that class, and stays a C runtime block all along: blocks from
// VqAlloc and from malloc may be freed by either side.
constexpr size_t kClassBytes = 16;
constexpr size_t kLargestKept = 1024;
constexpr size_t kClasses = kLargestKept / kClassBytes;

struct FreeBlock {
    FreeBlock* next;
};

struct KeptBlocks {
    SRWLOCK lock = SRWLOCK_INIT;
    FreeBlock* heads[kClasses + 1] = {}; // by class; 0 is unused
};

KeptBlocks gKept;

// The class of a request of n bytes (0 counts as 1); above kClasses for blocks not kept.
size_t ClassOf(size_t n) {
    return n == 0 ? 1 : (n + kClassBytes - 1) / kClassBytes;
}

void* TakeKept(size_t cls) {
    AcquireSRWLockExclusive(&gKept.lock);
    FreeBlock* block = gKept.heads[cls];
    if (block)
        gKept.heads[cls] = block->next;
    ReleaseSRWLockExclusive(&gKept.lock);
    return block;
}

// A block of the class's full size, kept or new.
void* AllocateClass(size_t cls) {
    if (void* block = TakeKept(cls))
        return block;
    return std::malloc(cls * kClassBytes);
}
} // namespace

void* VqAlloc(size_t n) {
    if (!Admit(n))
        return nullptr;
    size_t cls = ClassOf(n);
    return cls <= kClasses ? AllocateClass(cls) : std::malloc(n);
}

void* VqRealloc(void* block, size_t n) {
    if (!Admit(n))
        return nullptr;
    size_t cls = ClassOf(n);
    if (!block)
        return cls <= kClasses ? AllocateClass(cls) : std::malloc(n);
    // Small sizes are rounded to their class, so the block can be kept when it is freed.
    return std::realloc(block, cls <= kClasses ? cls * kClassBytes : n);
}

void VqFree(void* block) {
    if (!block)
        return;
    size_t size = _msize(block);
    if (size != size_t(-1) && size % kClassBytes == 0 && size / kClassBytes <= kClasses) {
        auto* kept = static_cast<FreeBlock*>(block);
        AcquireSRWLockExclusive(&gKept.lock);
        kept->next = gKept.heads[size / kClassBytes];
        gKept.heads[size / kClassBytes] = kept;
        ReleaseSRWLockExclusive(&gKept.lock);
        return;
    }
    std::free(block);
}

void VqAllocHook::Install(VqAllocHook* hook) {
    gHook.store(hook, std::memory_order_release);
}
void VqAllocHook::Remove() {
    gHook.store(nullptr, std::memory_order_release);
}
