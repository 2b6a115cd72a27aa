// The test controls over the library's own heap: the library links the failing operator new,
// so its bookkeeping (registrations, the live-block table, profile values, debug texts) can be
// made to run out of memory at any step.
#include "heap_failure.h"
#include "velocore_test.h"

extern "C" void VcTestFailHeap(uint32_t n) {
    folio::FailHeapAllocation(n);
}

extern "C" uint32_t VcTestHeapFailPending() {
    return static_cast<uint32_t>(folio::HeapFailurePending());
}
