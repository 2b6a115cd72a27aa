/*
 * Keeps one running byte count for object memory and a store of freed blocks that is consulted
 * before the heap. An allocation first has to fit the count, then takes a kept block or a heap
 * block; when either step fails, a purge round runs and the loop tries again until the rounds give
 * out. Freed blocks go back to the store until its byte limit is reached. All of this state is
 * global and unlocked, and a block must be freed with the size it was allocated with.
 */
#include "odb_memory.h"

#include "odb_database.h"
#include "odb_error.h"

#include <cstdlib>

int32_t gOdbMemoryLimit = 4194304;
int32_t gOdbMemoryReserve = 25600;
int32_t gOdbMemoryUsed = 0;
int32_t gOdbMemoryUsedAtPurge = 0;
uint16_t gOdbPurgeRound = 0;

namespace {

OdbHeapAllocator gHeap = &std::malloc;

void* TryHeap(size_t size) {
    try {
        // malloc(0) may answer null, which the callers would read as a full heap, so at least one
        // byte is asked for.
        return gHeap(size == 0 ? 1 : size);
    } catch (...) {
        return nullptr;
    }
}

// Kept blocks, one list per size class (class c holds blocks of 16 * c bytes), linked through
// their first bytes.
constexpr size_t kGranule = 16;
constexpr size_t kClasses = kOdbCachedSize / kGranule;
struct KeptBlock {
    KeptBlock* next;
};
KeptBlock* gKept[kClasses + 1] = {};
size_t gKeptBytes = 0;
// Larger blocks (tables), kept by their exact size.
struct KeptLarge {
    void* block = nullptr;
    size_t size = 0;
};
constexpr size_t kKeptLargeCount = 8;
KeptLarge gKeptLarge[kKeptLargeCount];

size_t ClassOf(size_t size) {
    // Rounds up to whole granules: 16 bytes give class 1, 17 give class 2 and 2048 give class 128,
    // the last slot of gKept.
    return size == 0 ? 1 : (size + kGranule - 1) / kGranule;
}

// One purge round: answers whether memory in use fell.
bool PurgeRound(int64_t amount, uint16_t round) {
    gOdbMemoryUsedAtPurge = gOdbMemoryUsed;
    gOdbPurgeRound = round;
    int32_t before = gOdbMemoryUsed;
    uint32_t wanted = amount <= 0          ? 1u
                      : amount > INT32_MAX ? uint32_t(INT32_MAX)
                                           : uint32_t(amount);
    COdbDatabase::purgeMemory(wanted);
    return gOdbMemoryUsed != before;
}

} // namespace

void* OdbCachedAllocate(size_t size) noexcept {
    if (size > kOdbCachedSize) {
        if (gHeap == &std::malloc) {
            for (KeptLarge& kept : gKeptLarge) {
                if (kept.block != nullptr && kept.size == size) {
                    void* block = kept.block;
                    kept = KeptLarge{};
                    gKeptBytes -= size;
                    return block;
                }
            }
        }
        return TryHeap(size);
    }
    size_t c = ClassOf(size);
    // A test heap sees every allocation.
    if (gHeap == &std::malloc && gKept[c] != nullptr) {
        KeptBlock* block = gKept[c];
        gKept[c] = block->next;
        gKeptBytes -= c * kGranule;
        return block;
    }
    // Every block of a class has the class's size, so any of them serves any size of the class.
    return TryHeap(c * kGranule);
}

void OdbCachedFree(void* pointer, size_t size) noexcept {
    if (pointer == nullptr)
        return;
    if (size > kOdbCachedSize) {
        if (gKeptBytes + size <= kOdbRetainedLimit) {
            for (KeptLarge& kept : gKeptLarge) {
                if (kept.block == nullptr) {
                    kept = KeptLarge{pointer, size};
                    gKeptBytes += size;
                    return;
                }
            }
        }
        std::free(pointer);
        return;
    }
    size_t c = ClassOf(size);
    // The whole class size is counted, not the size asked for, to match what OdbCachedAllocate
    // takes off again.
    if (gKeptBytes + c * kGranule > kOdbRetainedLimit) {
        std::free(pointer);
        return;
    }
    // The link is written over the start of the freed block; the smallest class, 16 bytes, has
    // room for it.
    auto* block = static_cast<KeptBlock*>(pointer);
    block->next = gKept[c];
    gKept[c] = block;
    gKeptBytes += c * kGranule;
}

void OdbReleaseCachedBlocks() noexcept {
    for (KeptBlock*& list : gKept) {
        while (list != nullptr) {
            KeptBlock* next = list->next;
            std::free(list);
            list = next;
        }
    }
    for (KeptLarge& kept : gKeptLarge) {
        std::free(kept.block);
        kept = KeptLarge{};
    }
    gKeptBytes = 0;
}

size_t OdbCachedBytes() noexcept {
    return gKeptBytes;
}

void OdbSetHeapAllocator(OdbHeapAllocator allocator) {
    // Blocks are given back with std::free whichever heap is set, so a replacement has to hand out
    // memory that std::free accepts.
    gHeap = allocator != nullptr ? allocator : &std::malloc;
}

void* allocateObjectMemory(size_t size) {
    int64_t limit = int64_t(gOdbMemoryLimit) - gOdbMemoryReserve;
    uint16_t round = 0;
    for (;;) {
        int64_t amount;
        if (int64_t(gOdbMemoryUsed) + int64_t(size) <= limit) {
            if (void* block = OdbCachedAllocate(size)) {
                gOdbMemoryUsed += int32_t(size);
                return block;
            }
            // Blocks kept for other sizes may be what the heap lacks.
            OdbReleaseCachedBlocks();
            amount = int64_t(size);
        } else {
            // The overshoot is what has to go: with the initial limits the working limit is
            // 4168704, so 4168000 bytes in use and a request of 1000 ask for 296.
            amount = int64_t(gOdbMemoryUsed) + int64_t(size) - limit;
        }
        // A round that changed the use is repeated under the same number; only fruitless ones
        // count toward 5 and 6.
        if (!PurgeRound(amount, round))
            ++round;
        if (round == 5)
            limit = gOdbMemoryLimit;
        if (round >= 6)
            FailIfNull(nullptr);
    }
}

void freeObjectMemory(void* pointer, size_t size) {
    if (pointer == nullptr)
        return;
    gOdbMemoryUsed -= int32_t(size);
    OdbCachedFree(pointer, size);
}

void chargeObjectMemory(uint32_t n) {
    uint16_t round = 0;
    while (int64_t(gOdbMemoryUsed) + n > gOdbMemoryLimit) {
        if (!PurgeRound(int64_t(gOdbMemoryUsed) + n - gOdbMemoryLimit, round))
            ++round;
        if (round >= 5)
            FailIfNull(nullptr);
    }
    gOdbMemoryUsed += int32_t(n);
}

void* OdbAllocateBytes(size_t size) {
    uint16_t round = 0;
    for (;;) {
        if (void* block = TryHeap(size))
            return block;
        if (!PurgeRound(int64_t(size), round))
            ++round;
        if (round >= 6)
            return nullptr;
    }
}
