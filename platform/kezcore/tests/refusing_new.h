// The test program's global operator new: a test can have it refuse one allocation, to show
// that a refused allocation leaves what it was changing as it was, and read how many bytes the
// plain (not over-aligned) blocks hold, to show that memory is given back.
#pragma once

namespace kezcore_test {

// Refuses (raises std::bad_alloc for) the allocation that comes after `allowed` more succeed,
// then allocates normally again; a negative count refuses none.
void RefuseAllocationAfter(long allowed);
// True once the refusal asked for happened; RefuseAllocationAfter resets it.
bool AllocationRefused();
// Bytes held by the plain blocks of operator new that are not yet deleted.
long long HeldBytes();

} // namespace kezcore_test
