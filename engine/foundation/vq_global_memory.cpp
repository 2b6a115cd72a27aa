/*
 * Wraps GlobalAlloc and GlobalSize; allocation answers a usable handle or raises, so callers need
 * no null test.
 */
#include "vq_global_memory.h"

#include "vq_exception.h"

#include <windows.h>

void* AllocGlobalMemory(size_t bytes, uint32_t flags) {
    HGLOBAL handle = GlobalAlloc(flags, bytes);
    if (!handle)
        throw VqAllocationException(static_cast<int32_t>(GetLastError()), bytes);
    return handle;
}

size_t GetGlobalMemorySize(void* handle) {
    return GlobalSize(static_cast<HGLOBAL>(handle));
}
