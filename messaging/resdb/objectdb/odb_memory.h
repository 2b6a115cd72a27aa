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

// Freed small blocks (objects, selects, laundry nodes) are kept for reuse instead of going back to
// the heap, up to kOdbRetainedLimit bytes: objects are purged and read again all the time, and
// the heap would otherwise hand their pages back to the system and fault fresh ones in. The kept
// blocks are outside the budget. Blocks of up to kOdbCachedSize bytes come in size classes of 16;
// a few larger ones (tables) are kept by exact size.
constexpr size_t kOdbCachedSize = 2048;
constexpr size_t kOdbRetainedLimit = size_t(32) << 20;
// A block of size bytes from the kept ones, else from the heap; null when the heap fails. Not
// charged to the budget. While a test heap is set every call reaches it.
void* OdbCachedAllocate(size_t size) noexcept;
// Keeps (or frees) a block that OdbCachedAllocate answered for the same size.
void OdbCachedFree(void* pointer, size_t size) noexcept;
// Gives every kept block back to the heap.
void OdbReleaseCachedBlocks() noexcept;
// Bytes kept for reuse.
size_t OdbCachedBytes() noexcept;

// Test seam: the heap behind the budget (default std::malloc). Never null after setting.
using OdbHeapAllocator = void* (*)(size_t size);
void OdbSetHeapAllocator(OdbHeapAllocator allocator);
