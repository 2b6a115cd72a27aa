// A global operator new and delete whose n-th allocation fails on request, and which count the
// bytes their blocks hold. Linked into test programs, and into stand-in modules whose test
// controls make their own bookkeeping fail, so that allocation failure can be tried at every
// step and memory given back can be seen. A deliverable never links it.
//
// One test arms the failure at a time; allocations of other threads meanwhile count toward it.
#pragma once

#include <cstdint>

namespace folio {

// The n-th global heap allocation from now fails (1 = the next); 0 disarms. Over-aligned
// allocations count too. Throwing forms of new then throw std::bad_alloc; nothrow forms answer
// null.
void FailHeapAllocation(uint64_t n);
// What is left of the countdown: 0 once the failure has happened, or when none is armed.
uint64_t HeapFailurePending();
// Bytes asked for by the blocks of new (not over-aligned) that are not yet deleted.
int64_t HeapBytesHeld();

} // namespace folio
