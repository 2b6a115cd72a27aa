// The foundation's heap functions. Every container, string and stream block of the engine is
// allocated through them, so tests can count requests and make one of them fail.
//
// The blocks are the C runtime heap's (malloc, realloc, free). Requests up to 32 KB are rounded
// up to size classes, and freed blocks wait on free lists by class for later requests instead
// of going back to the heap at once, as a low-fragmentation heap keeps its pages: blocks of up
// to 1 KB always, larger ones while those kept hold at most 64 MB (16 MB in a 32-bit process).
// Freed blocks of 64 KB to 16 MB are kept too, up to 32 MB in all (the oldest go back to the
// heap first), for requests of between half their size and their size; such a block may be
// larger than was asked of it. Thread-safe.
#pragma once

#include <cstddef>

// Allocates n bytes; null when the heap refuses. Blocks of 0 bytes are real, distinct blocks.
void* VqAlloc(size_t n);
// Resizes a block from VqAlloc or VqRealloc (null: a new block); null when refused, and the old
// block then stays valid.
void* VqRealloc(void* block, size_t n);
// Frees a block from VqAlloc or VqRealloc, or from malloc; null is ignored.
void VqFree(void* block);
// Frees a block that VqAlloc(n) or VqRealloc(..., n) answered, with that same n; null is
// ignored. Quicker than VqFree for blocks of up to 32 KB, whose size it need not ask the heap.
void VqFreeSized(void* block, size_t n);
// Bytes of the freed blocks of 1 to 32 KB kept for reuse now (at most the limit above).
size_t VqKeptMediumBytes();
// Bytes of freed large blocks kept for reuse now; never more than 32 MB.
size_t VqKeptLargeBytes();
// Gives every kept large block back to the heap (when memory is short, or to measure the cost of
// growing blocks from fresh pages).
void VqReleaseKeptLarge();

// Test hook over the allocation functions. Single-threaded tests install it with
// VqAllocHook::Install and remove it with Remove; while none is installed nothing is counted.
// The test programs' global operator new and delete go through VqAlloc and VqFree too, so the
// hook sees every block they take.
struct VqAllocHook {
    size_t requests = 0; // VqAlloc and VqRealloc calls seen
    size_t largest = 0;  // largest size requested
    size_t failAt = 0;   // the request with this 1-based number answers null; 0: none fails
    size_t failFrom = 0; // this 1-based request and every later one answer null; 0: none
    size_t releases = 0; // VqFree calls seen with a block (not null)
    // Blocks handed out minus blocks freed while installed: back to its start value when
    // everything taken since was freed again.
    ptrdiff_t live = 0;

    static void Install(VqAllocHook* hook);
    static void Remove();
};
