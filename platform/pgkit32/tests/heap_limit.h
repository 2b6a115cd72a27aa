// The test program's global operator new and delete, with a failure that a test arms: the
// kit's own heap allocations (bookkeeping outside the charged memory) fail on demand.
#pragma once

#include <cstdint>

namespace kittest {

// The n-th global heap allocation from now fails (1 = the next); 0 disarms.
void FailHeapAllocation(uint64_t n);
// Disarms and answers what was left of the countdown, for ResumeHeapFailure.
uint64_t PauseHeapFailure();
void ResumeHeapFailure(uint64_t left);
// Whether the armed failure has happened since it was armed.
bool HeapFailureHappened();

} // namespace kittest
