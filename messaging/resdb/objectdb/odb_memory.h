// The object memory budget shared by every persistent object and all blob data. When an
// allocation would pass the limit, or the heap itself fails, the open databases are asked to
// purge clean, unreferenced objects, in rounds; the last part of the limit (the reserve) opens
// to objects after five fruitless rounds. Only the kit's own allocations purge: no process-wide
// out-of-memory handler is installed. One thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern int32_t gOdbMemoryLimit;       // 4194304
extern int32_t gOdbMemoryReserve;     // 25600
extern int32_t gOdbMemoryUsed;        // bytes in use
extern int32_t gOdbMemoryUsedAtPurge; // gOdbMemoryUsed when the current purge round began
extern uint16_t gOdbPurgeRound;       // fruitless rounds of the allocation in progress

// Allocates size bytes for a persistent object and charges them. Over the working limit (limit
// minus reserve), or when the heap fails, the databases purge; after the fifth fruitless round
// the reserve opens; the sixth raises 12 with gOdbMemoryUsed unchanged.
void* allocateObjectMemory(size_t size);
// Frees what allocateObjectMemory answered and takes size off the bytes in use.
void freeObjectMemory(void* pointer, size_t size);
// Charges n bytes of blob data without allocating; purges while they do not fit the whole
// limit; the fifth fruitless round raises 12.
void chargeObjectMemory(uint32_t n);
// Heap bytes for the kit's buffers (already charged): a heap failure purges and retries with the
// same rounds; answers null after the sixth fruitless round. Free with std::free.
void* OdbAllocateBytes(size_t size);

// Test seam: the heap behind the budget (default std::malloc). Never null after setting.
using OdbHeapAllocator = void* (*)(size_t size);
void OdbSetHeapAllocator(OdbHeapAllocator allocator);
