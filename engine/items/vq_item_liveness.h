// VqItemLiveness: the block through which references learn that their item is gone.
//
// An item makes its block on first demand and holds one count on it; every VqItemRef that
// resolved to the item holds another. The item's destructor clears the block's pointer first
// thing and drops its count; the last count frees the block. A reference whose block is
// cleared resolves to null, so a command or a capture that outlives its item never touches
// freed memory. Threads: the user-interface thread.
#pragma once

#include "vq_engine_allocation.h"

#include <cstdint>

class VqItem;

struct VqItemLiveness {
    VQ_ENGINE_ALLOCATION()

    VqItem* item;    // null once the item is destroyed
    uint32_t counts; // the item's own (while it lives) and one per holder

    void AddRef() { ++counts; }
    // Frees the block with its last count.
    void Release() {
        if (--counts == 0)
            delete this;
    }
};
