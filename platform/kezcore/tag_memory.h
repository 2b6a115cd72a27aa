// Tagged memory. Each block carries a header with a magic word, its size and its tag; live
// blocks are listed so that foreign and double frees are recognised without touching memory
// that is not ours.
// Invariant: a pointer is in the live set exactly when it was returned by TagAlloc and not yet
// freed; its header's magic is kTagMagic while it is live.
#pragma once

#include <cstddef>

namespace kezcore {

// Number of live blocks (for tests).
size_t LiveTagBlocks();
// Checks the invariant over every live block; false when one is broken.
bool CheckTagMemory();

// Asked before every allocation; answering false makes TagAlloc fail (tests of allocation
// failure). Null removes the hook.
using TagAllocHook = bool (*)(const char* tag, size_t size);
void SetTagAllocHook(TagAllocHook hook);

} // namespace kezcore
