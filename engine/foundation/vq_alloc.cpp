#include "vq_alloc.h"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// Counts a block handed out (not null) while a hook is installed.
void* Counted(void* block) {
    if (block)
        if (VqAllocHook* hook = gHook.load(std::memory_order_acquire))
            ++hook->live;
    return block;
}

void CountRelease() {
    if (VqAllocHook* hook = gHook.load(std::memory_order_acquire)) {
        ++hook->releases;
        --hook->live;
    }
}

// Blocks are kept for reuse. The C runtime's heap under Wine hands its top pages back to the
// system whenever the blocks there are freed, so a document read after another, or a list filled
// again, faults every page of its objects in afresh, at a cost far above that of the work itself
// (Windows keeps such blocks in its low-fragmentation heap). The same holds for the tables and
// node blocks of a large document, which are freed and made again on every pass.
//
// So every request up to kLargestKept bytes is rounded up to a size class: multiples of 16 bytes
// up to 1 KB, then four classes per power of two (at most a quarter more than asked); larger
// blocks have the list below. A freed
// block whose size is a class's waits on that class's free list for the next request of the
// class, and stays a C runtime block all along: blocks from VqAlloc and from malloc may be freed
// by either side. Small blocks are always kept; blocks above 1 KB are kept while the kept ones
// of that kind hold at most kMediumKeptLimit bytes, so a burst of large blocks does not pin
// memory for good.
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallLimit = 1024;
constexpr size_t kSmallClasses = kSmallLimit / kSmallStep; // classes 1 to 64
constexpr unsigned kMediumPerDoubling = 4;
constexpr unsigned kSmallLimitLog2 = 10;
constexpr unsigned kLargestKeptLog2 = 15; // 32 KB
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr size_t kMediumKeptLimit = size_t(64) << 20;
#else
constexpr size_t kMediumKeptLimit = size_t(16) << 20;
#endif
constexpr size_t kLargestKept = size_t(1) << kLargestKeptLog2;
constexpr size_t kClasses =
    kSmallClasses + kMediumPerDoubling * (kLargestKeptLog2 - kSmallLimitLog2);

// The size of class c (1 to kClasses).
constexpr size_t ClassSize(size_t c) {
    if (c <= kSmallClasses)
        return c * kSmallStep;
    const size_t m = c - kSmallClasses - 1; // 0 for the first class above 1 KB
    const size_t base = kSmallLimit << (m / kMediumPerDoubling);
    return base + (base / kMediumPerDoubling) * (m % kMediumPerDoubling + 1);
}
static_assert(ClassSize(kSmallClasses) == kSmallLimit);
static_assert(ClassSize(kSmallClasses + 1) == 1280);
static_assert(ClassSize(kSmallClasses + kMediumPerDoubling) == 2048);
static_assert(ClassSize(kClasses) == kLargestKept);

// The class of a request of n bytes (0 counts as 1); 0 for blocks too large to keep.
size_t ClassOf(size_t n) {
    if (n <= kSmallLimit)
        return n == 0 ? 1 : (n + kSmallStep - 1) / kSmallStep;
    if (n > kLargestKept)
        return 0;
    // The doubling that holds n: kSmallLimit << d < n <= kSmallLimit << (d + 1).
    size_t d = 0;
    while ((kSmallLimit << (d + 1)) < n)
        ++d;
    const size_t base = kSmallLimit << d;
    const size_t quarter = base / kMediumPerDoubling;
    const size_t step = (n - base + quarter - 1) / quarter; // 1 to 4
    return kSmallClasses + d * kMediumPerDoubling + step;
}

// The class whose size is exactly size; 0 when none is.
size_t ClassOfSize(size_t size) {
    const size_t c = ClassOf(size);
    return c != 0 && ClassSize(c) == size ? c : 0;
}

// The lists' lock is held for a few instructions only, so a spin on one word serves: the
// system's slim reader/writer lock costs several times the list operation itself under Wine,
// whose release always goes through its wake-up path. A waiter that spins for long gives up its
// time slice, so a holder that was preempted gets to run.
class KeptLock {
public:
    void Acquire() {
        for (unsigned spins = 0; held_.exchange(true, std::memory_order_acquire);) {
            while (held_.load(std::memory_order_relaxed)) {
                if (++spins < kSpinsBeforeYield)
                    YieldProcessor();
                else
                    SwitchToThread();
            }
        }
    }
    void Release() { held_.store(false, std::memory_order_release); }

private:
    static constexpr unsigned kSpinsBeforeYield = 64;
    std::atomic<bool> held_{false};
};

struct FreeBlock {
    FreeBlock* next;
};

struct KeptBlocks {
    KeptLock lock;
    FreeBlock* heads[kClasses + 1] = {}; // by class; 0 is unused
    size_t mediumBytes = 0;              // bytes kept in classes above kSmallLimit
};

constinit KeptBlocks gKept;

void* TakeKept(size_t cls) {
    gKept.lock.Acquire();
    FreeBlock* block = gKept.heads[cls];
    if (block) {
        FreeBlock* next = block->next;
        gKept.heads[cls] = next;
        // The kept blocks of a large document lie far apart and out of the caches: each take
        // would wait for its block's link. Fetching the next block now lets the next take of
        // the class, and the caller's filling of that block, find it at hand.
        if (next)
            __builtin_prefetch(next, 1);
        if (cls > kSmallClasses)
            gKept.mediumBytes -= ClassSize(cls);
    }
    gKept.lock.Release();
    return block;
}

// Keeps a block of class cls; false when the medium classes hold their limit already.
bool Keep(void* block, size_t cls) {
    auto* kept = static_cast<FreeBlock*>(block);
    const size_t size = ClassSize(cls);
    gKept.lock.Acquire();
    if (cls > kSmallClasses) {
        if (gKept.mediumBytes + size > kMediumKeptLimit) {
            gKept.lock.Release();
            return false;
        }
        gKept.mediumBytes += size;
    }
    kept->next = gKept.heads[cls];
    gKept.heads[cls] = kept;
    gKept.lock.Release();
    return true;
}

// A block of the class's full size, kept or new.
void* AllocateClass(size_t cls) {
    if (void* block = TakeKept(cls))
        return block;
    return std::malloc(ClassSize(cls));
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
    if (size_t cls = ClassOf(n))
        return Counted(AllocateClass(cls));
    return Counted(IsLarge(n) ? AllocateLarge(n) : std::malloc(n));
}

void* VqRealloc(void* block, size_t n) {
    if (!Admit(n))
        return nullptr;
    size_t cls = ClassOf(n);
    if (!block)
        return Counted(cls != 0     ? AllocateClass(cls)
                       : IsLarge(n) ? AllocateLarge(n)
                                    : std::malloc(n));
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
                    return Counted(kept); // VqFree counted the old block out
                }
            }
        }
    }
    // Sizes are rounded to their class, so the block can be kept when it is freed.
    return std::realloc(block, cls != 0 ? ClassSize(cls) : n);
}

void VqFree(void* block) {
    if (!block)
        return;
    CountRelease();
    size_t size = _msize(block);
    if (size != size_t(-1)) {
        if (size_t cls = ClassOfSize(size); cls != 0 && Keep(block, cls))
            return;
        if (IsLarge(size)) {
            KeepLarge(block, size);
            return;
        }
    }
    std::free(block);
}

void VqFreeSized(void* block, size_t n) {
    if (!block)
        return;
    size_t cls = ClassOf(n);
    if (cls == 0) {
        // A large block may be a kept one, larger than was asked: the heap knows its size.
        VqFree(block);
        return;
    }
    CountRelease();
    if (!Keep(block, cls))
        std::free(block);
}

size_t VqKeptMediumBytes() {
    gKept.lock.Acquire();
    const size_t bytes = gKept.mediumBytes;
    gKept.lock.Release();
    return bytes;
}

size_t VqKeptLargeBytes() {
    AcquireSRWLockShared(&gLarge.lock);
    size_t bytes = gLarge.bytes;
    ReleaseSRWLockShared(&gLarge.lock);
    return bytes;
}

void VqReleaseKeptLarge() {
    LargeBlock dropped[kLargeKeptCount];
    AcquireSRWLockExclusive(&gLarge.lock);
    const size_t count = gLarge.count;
    std::copy(gLarge.blocks, gLarge.blocks + count, dropped);
    gLarge.count = 0;
    gLarge.bytes = 0;
    ReleaseSRWLockExclusive(&gLarge.lock);
    for (size_t i = 0; i < count; ++i)
        std::free(dropped[i].block);
}

void VqAllocHook::Install(VqAllocHook* hook) {
    gHook.store(hook, std::memory_order_release);
}
void VqAllocHook::Remove() {
    gHook.store(nullptr, std::memory_order_release);
}
