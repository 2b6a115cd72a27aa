#include "vq_alloc.h"

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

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

// Large blocks are kept as well, a few at a time. Wine gives every freed block of more than a
// few pages straight back to the system, and on these machines the first touch of each fresh
// page costs about as much as copying a megabyte, so a stream filled again (a document received
// after another, a buffer grown anew) would pay that for every page of its block. A freed block
// of kSmallestLargeKept to kLargestLargeKept bytes waits in a short list, oldest first, holding
// at most kLargeKeptBytes in all; a request takes the smallest kept block that holds it and is
// no more than twice its size, so a small request never pins a large block.
constexpr size_t kSmallestLargeKept = 64 * 1024;
constexpr size_t kLargestLargeKept = 16 * 1024 * 1024;
constexpr size_t kLargeKeptBytes = 32 * 1024 * 1024;
constexpr size_t kLargeKeptCount = 256;

struct LargeBlock {
    void* block;
    size_t size;
};

struct KeptLarge {
    SRWLOCK lock = SRWLOCK_INIT;
    LargeBlock blocks[kLargeKeptCount] = {}; // oldest first
    size_t count = 0;
    size_t bytes = 0;
};

KeptLarge gLarge;

bool IsLarge(size_t n) {
    return n >= kSmallestLargeKept && n <= kLargestLargeKept;
}

// The smallest kept block of at least n bytes (and at most 2n), the most recently freed of
// equals (its pages are the likeliest to be in the caches), taken off the list; null when none
// fits.
void* TakeLarge(size_t n) {
    AcquireSRWLockExclusive(&gLarge.lock);
    size_t best = gLarge.count;
    for (size_t i = 0; i < gLarge.count; ++i) {
        size_t size = gLarge.blocks[i].size;
        if (size >= n && size / 2 <= n &&
            (best == gLarge.count || size <= gLarge.blocks[best].size))
            best = i;
    }
    void* block = nullptr;
    if (best < gLarge.count) {
        block = gLarge.blocks[best].block;
        gLarge.bytes -= gLarge.blocks[best].size;
        for (size_t i = best + 1; i < gLarge.count; ++i)
            gLarge.blocks[i - 1] = gLarge.blocks[i];
        --gLarge.count;
    }
    ReleaseSRWLockExclusive(&gLarge.lock);
    return block;
}

// Keeps a freed block of size bytes (IsLarge), giving the oldest kept blocks back to the heap
// while the list is over its limits.
void KeepLarge(void* block, size_t size) {
    void* dropped[kLargeKeptCount];
    size_t droppedCount = 0;
    AcquireSRWLockExclusive(&gLarge.lock);
    while (gLarge.count > 0 &&
           (gLarge.count == kLargeKeptCount || gLarge.bytes + size > kLargeKeptBytes)) {
        dropped[droppedCount++] = gLarge.blocks[0].block;
        gLarge.bytes -= gLarge.blocks[0].size;
        for (size_t i = 1; i < gLarge.count; ++i)
            gLarge.blocks[i - 1] = gLarge.blocks[i];
        --gLarge.count;
    }
    gLarge.blocks[gLarge.count++] = {block, size};
    gLarge.bytes += size;
    ReleaseSRWLockExclusive(&gLarge.lock);
    for (size_t i = 0; i < droppedCount; ++i)
        std::free(dropped[i]);
}

// A new block of n bytes: a kept one when one fits, else the heap's.
void* AllocateLarge(size_t n) {
    if (void* block = TakeLarge(n))
        return block;
    return std::malloc(n);
}
} // namespace

void* VqAlloc(size_t n) {
    if (!Admit(n))
        return nullptr;
    size_t cls = ClassOf(n);
    if (cls <= kClasses)
        return AllocateClass(cls);
    return IsLarge(n) ? AllocateLarge(n) : std::malloc(n);
}

void* VqRealloc(void* block, size_t n) {
    if (!Admit(n))
        return nullptr;
    size_t cls = ClassOf(n);
    if (!block)
        return cls <= kClasses ? AllocateClass(cls)
               : IsLarge(n)    ? AllocateLarge(n)
                               : std::malloc(n);
    if (IsLarge(n)) {
        size_t size = _msize(block);
        if (size != size_t(-1)) {
            // A kept block may be larger than was asked of it: growth within it, or a shrink to
            // no less than half of it, keeps it as it is.
            if (size >= n && size / 2 <= n)
                return block;
            if (size < n) {
                if (void* kept = TakeLarge(n)) {
                    std::memcpy(kept, block, size);
                    VqFree(block);
                    return kept;
                }
            }
        }
    }
    // Small sizes are rounded to their class, so the block can be kept when it is freed.
    return std::realloc(block, cls <= kClasses ? cls * kClassBytes : n);
}

void VqFree(void* block) {
    if (!block)
        return;
    if (VqAllocHook* hook = gHook.load(std::memory_order_acquire))
        ++hook->releases;
    size_t size = _msize(block);
    if (size != size_t(-1) && size % kClassBytes == 0 && size / kClassBytes <= kClasses) {
        auto* kept = static_cast<FreeBlock*>(block);
        AcquireSRWLockExclusive(&gKept.lock);
        kept->next = gKept.heads[size / kClassBytes];
        gKept.heads[size / kClassBytes] = kept;
        ReleaseSRWLockExclusive(&gKept.lock);
        return;
    }
    if (size != size_t(-1) && IsLarge(size)) {
        KeepLarge(block, size);
        return;
    }
    std::free(block);
}

size_t VqKeptLargeBytes() {
    AcquireSRWLockShared(&gLarge.lock);
    size_t bytes = gLarge.bytes;
    ReleaseSRWLockShared(&gLarge.lock);
    return bytes;
}

void VqAllocHook::Install(VqAllocHook* hook) {
    gHook.store(hook, std::memory_order_release);
}
void VqAllocHook::Remove() {
    gHook.store(nullptr, std::memory_order_release);
}
