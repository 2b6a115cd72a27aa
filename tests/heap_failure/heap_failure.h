// A global operator new and delete whose n-th allocation fails on request. Linked into test
// programs, and into stand-in modules whose test controls make their own bookkeeping fail, so
// that allocation failure can be tried at every step. A deliverable never links it.
//
// Not thread-safe: one test arms it at a time.
#pragma once

#include <cstdint>

namespace folio {

// The n-th global heap allocation from now fails (1 = the next); 0 disarms. Throwing forms of
// new then throw std::bad_alloc; nothrow forms answer null.
void FailHeapAllocation(uint64_t n);
// What is left of the countdown: 0 once the failure has happened, or when none is armed.
uint64_t HeapFailurePending();

} // namespace folio
