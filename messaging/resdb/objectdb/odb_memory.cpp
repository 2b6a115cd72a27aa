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
        return gHeap(size == 0 ? 1 : size);
    } catch (...) {
        return nullptr;
    }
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

void OdbSetHeapAllocator(OdbHeapAllocator allocator) {
    gHeap = allocator != nullptr ? allocator : &std::malloc;
}

void* allocateObjectMemory(size_t size) {
    int64_t limit = int64_t(gOdbMemoryLimit) - gOdbMemoryReserve;
    uint16_t round = 0;
    for (;;) {
        int64_t amount;
        if (int64_t(gOdbMemoryUsed) + int64_t(size) <= limit) {
            if (void* block = TryHeap(size)) {
                gOdbMemoryUsed += int32_t(size);
                return block;
            }
            amount = int64_t(size);
        } else {
            amount = int64_t(gOdbMemoryUsed) + int64_t(size) - limit;
        }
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
    std::free(pointer);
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
