/*
 * Frees a held block at destruction; Release empties the guard first.
 */
#include "vq_memory_janitor.h"

#include "vq_alloc.h"

VqMemoryJanitor::~VqMemoryJanitor() {
    VqFree(block_);
}

void* VqMemoryJanitor::Release() {
    void* block = block_;
    block_ = nullptr;
    return block;
}
