// Test seam of the sound encoder: makes the next call of one entry point answer a chosen
// result. Linked by tests through vqew400_impl; not exported from the DLL.
#pragma once

#include <cstdint>

namespace vqew400 {

enum class EncoderEntry { kHook, kCreate, kBlock, kBlockDone };

// The next call of entry answers code (0 clears). Single-threaded tests only.
void FailNextCall(EncoderEntry entry, int32_t code);

// Hooks in force in this process.
int HookCount();

} // namespace vqew400
