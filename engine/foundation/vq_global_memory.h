// Windows global memory blocks for the clipboard and other system calls that take them.
#pragma once

#include <cstddef>
#include <cstdint>

// GlobalAlloc(flags, bytes); answers the handle, owned by the caller. A refusal raises
// VqAllocationException with the system error code and the size asked for.
void* AllocGlobalMemory(size_t bytes, uint32_t flags);

// GlobalSize of the handle (0 for a freed or invalid handle).
size_t GetGlobalMemorySize(void* handle);
