/*
 * Serves small requests from one linked free list per size class, and carves new blocks off the
 * class's newest slab only when that list is empty. A freed block keeps the list link in its own
 * first bytes, so pooled blocks carry no header and the size passed to Free is what leads back to
 * the right list. One process-wide pool holds the lists, the slab chain and the counters, with a
 * single spin lock around them; requests above the pooled limit bypass it.
 */
#include "vq_small_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <unordered_set>

namespace {
// 1024 / 16 gives 64 classes: index 0 has 16-byte blocks, index 63 has 1024-byte blocks.
constexpr size_t kClassCount = VqSmallBlocks::kLargestPooled / VqSmallBlocks::kGranule;
constexpr size_t kSlabBytes = 64 * 1024;

// Overlays the start of a freed block, which the smallest block of 16 bytes has room for. The
// caller's old contents are overwritten there.
struct FreeBlock {
    FreeBlock* next;
};

// A slab: this header, then blocks of one size class from `begin` on.
struct Slab {
    Slab* next;
    size_t blockSize;
    unsigned char* begin;
    unsigned char* end; // one past the last byte handed to blocks so far
};

struct SizeClass {
    FreeBlock* free = nullptr; // freed blocks, most recent first
    // A slab is replaced only when its room is less than one block, and its blocks are all one
    // size, so no usable room is left behind.
    Slab* current = nullptr;   // the newest slab of this class; never-used room from its end
};

struct Pool {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    SizeClass classes[kClassCount];
    Slab* slabs = nullptr;
    size_t inUse = 0;
    size_t slabCount = 0;
};

// Never destroyed: objects may be freed by static destructors after the pool's own would run.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

class Locked {
public:
    explicit Locked(Pool& pool) : pool_(pool) {
        // The lock is not re-entrant: code that holds a Locked must not call a pool function that
        // takes another, or it spins forever. After 64 failed tries it yields, so a preempted
        // holder can run.
        for (unsigned spins = 0; pool_.lock.test_and_set(std::memory_order_acquire); ++spins) {
            if (spins >= 64)
                std::this_thread::yield();
        }
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { pool_.lock.clear(std::memory_order_release); }

private:
    Pool& pool_;
};

// Sizes 1 to 16 give class 0, 17 gives 1 and 1024 gives 63. Zero is handled apart because n - 1
// would wrap. Callers must have ruled out larger sizes, as the result indexes the class array.
size_t ClassOf(size_t n) {
    return n == 0 ? 0 : (n - 1) / VqSmallBlocks::kGranule;
}

size_t BlockSizeOf(size_t index) {
    return (index + 1) * VqSmallBlocks::kGranule;
}

// A new slab for the class; false when the heap refuses. Inside the lock.
bool AddSlab(Pool& pool, size_t index) {
    void* raw = std::malloc(kSlabBytes);
    if (!raw)
        return false;
    auto* slab = static_cast<Slab*>(raw);
    // Rounds the first address after the header up to a multiple of 16: 0x1028 becomes 0x1030,
    // while 0x1030 stays. Every block size is a multiple of 16 too, so later blocks keep the
    // alignment.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(slab + 1) + VqSmallBlocks::kGranule - 1) &
                            ~uintptr_t(VqSmallBlocks::kGranule - 1);
    slab->next = pool.slabs;
    slab->blockSize = BlockSizeOf(index);
    slab->begin = reinterpret_cast<unsigned char*>(first);
    slab->end = slab->begin;
    pool.slabs = slab;
    ++pool.slabCount;
    pool.classes[index].current = slab;
    return true;
}

// A class without a slab has no room, which sends its first request to AddSlab.
size_t RoomLeft(const Slab* slab) {
    return slab ? static_cast<size_t>(reinterpret_cast<const unsigned char*>(slab) + kSlabBytes -
                                      slab->end)
                : 0;
}
} // namespace

void* VqSmallBlocks::AllocateNoThrow(size_t n) noexcept {
    if (n > kLargestPooled)
        return ::operator new(n, std::nothrow);
    Pool& pool = ThePool();
    const size_t index = ClassOf(n);
    const size_t size = BlockSizeOf(index);
    Locked locked(pool);
    SizeClass& sc = pool.classes[index];
    if (FreeBlock* block = sc.free) {
        sc.free = block->next;
        ++pool.inUse;
        return block;
    }
    // With a 32-byte header and an aligned slab, the 1024-byte class gets 63 blocks from 65504
    // bytes; the 992 left over then cause a new slab. A refused slab changes no pool state.
    if (RoomLeft(sc.current) < size && !AddSlab(pool, index))
        return nullptr;
    void* block = sc.current->end;
    sc.current->end += size;
    ++pool.inUse;
    return block;
}

void* VqSmallBlocks::Allocate(size_t n) {
    if (void* block = AllocateNoThrow(n))
        return block;
    throw std::bad_alloc();
}

void VqSmallBlocks::Free(void* block, size_t n) noexcept {
    if (!block)
        return;
    if (n > kLargestPooled) {
        ::operator delete(block);
        return;
    }
    Pool& pool = ThePool();
    Locked locked(pool);
    // The class comes from n alone, so a size from another class would put the block on a list
    // that hands it out for the wrong size.
    SizeClass& sc = pool.classes[ClassOf(n)];
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = sc.free;
    sc.free = freed;
    --pool.inUse;
}

size_t VqSmallBlocks::BlocksInUse() {
    Pool& pool = ThePool();
    Locked locked(pool);
    return pool.inUse;
}

size_t VqSmallBlocks::SlabCount() {
    Pool& pool = ThePool();
    Locked locked(pool);
    return pool.slabCount;
}

const char* VqSmallBlocks::CheckInvariants() {
    Pool& pool = ThePool();
    Locked locked(pool);
    size_t handedOut = 0, slabs = 0;
    for (const Slab* slab = pool.slabs; slab; slab = slab->next) {
        ++slabs;
        if (slab->blockSize == 0 || slab->blockSize > kLargestPooled ||
            slab->blockSize % kGranule != 0)
            return "slab of an unknown block size";
        if ((slab->end - slab->begin) % static_cast<ptrdiff_t>(slab->blockSize) != 0 ||
            slab->end > reinterpret_cast<const unsigned char*>(slab) + kSlabBytes)
            return "slab blocks run past the slab";
        handedOut += static_cast<size_t>(slab->end - slab->begin) / slab->blockSize;
    }
    if (slabs != pool.slabCount)
        return "slab count disagrees";
    size_t freeCount = 0;
    // Finding a block a second time also ends the walk when a list has become a cycle, which would
    // otherwise never finish.
    std::unordered_set<const void*> seen;
    for (size_t index = 0; index < kClassCount; ++index) {
        const size_t size = BlockSizeOf(index);
        for (const FreeBlock* block = pool.classes[index].free; block; block = block->next) {
            if (!seen.insert(block).second)
                return "a block is twice on the free lists";
            const auto* p = reinterpret_cast<const unsigned char*>(block);
            bool inside = false;
            // Searches the slab chain for each free block, with the pool locked throughout, so a
            // large pool makes this slow and holds up other threads.
            for (const Slab* slab = pool.slabs; slab && !inside; slab = slab->next)
                inside = slab->blockSize == size && p >= slab->begin && p < slab->end &&
                         (p - slab->begin) % static_cast<ptrdiff_t>(size) == 0;
            if (!inside)
                return "a free block is not a block of its size class";
            ++freeCount;
        }
    }
    // A slab's end only moves forward, so each carved block must be either free or in use: 10
    // carved with 4 free requires 6 in use.
    if (freeCount + pool.inUse != handedOut)
        return "blocks lost: free and in use do not add up to the blocks handed out";
    return nullptr;
}
