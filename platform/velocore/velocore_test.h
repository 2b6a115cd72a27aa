// Controls of the core library for the test host and tests: counts, injected failures and
// recorded debug texts. Not used by the messaging modules.
#pragma once

#include <cstdint>

extern "C" {

// Forgets registrations, profile values, debug texts and requested failures, and returns the
// freed blocks held back for use-after-free checks. Live blocks are kept (a test checks them
// itself).
void VcTestReset();
// Number of blocks allocated and not yet freed.
uint32_t VcTestLiveBlocks();
// Number of frees that found a damaged guard, an unknown block or a block freed twice, plus
// live blocks with a damaged guard and freed blocks written after their free.
uint32_t VcTestGuardFaults();
// Allocations made since the start of the process.
uint32_t VcTestAllocations();
// The n-th allocation from now fails (1 = the next); 0 cancels.
void VcTestFailAllocation(uint32_t n);
// The n-th heap allocation of the library's own bookkeeping from now fails (1 = the next;
// registrations, the live-block table, profile values, debug texts); 0 cancels.
void VcTestFailHeap(uint32_t n);
// What is left of that countdown: 0 once the failure has happened (or none was asked).
uint32_t VcTestHeapFailPending();
// The n-th OMRegister from now fails (1 = the next); 0 cancels.
void VcTestFailRegister(uint32_t n);
// Number of live registrations.
uint32_t VcTestRegistrations();
// Whether (kind, id) has a handler.
uint32_t VcTestIsRegistered(uint32_t kind, uint32_t id);
// The n-th registration in order as (kind, id); 0 when n is out of range.
uint32_t VcTestRegistrationAt(uint32_t n, uint32_t* kind, uint32_t* id);
// The unhandled word of the last outermost send: 0 when a handler took it.
uint32_t VcTestLastUnhandled();
// Debug texts recorded so far; box is 1 for DebugBox. Text pointer valid until the next reset.
uint32_t VcTestDebugCount();
const char* VcTestDebugText(uint32_t n, uint32_t* box);
void VcTestClearDebug();
// When p lies inside a live block, answers 1 with the bytes from p to the block's end.
uint32_t VcTestBlockRoom(const void* p, uint32_t* room);

} // extern "C"
