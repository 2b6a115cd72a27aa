// VqLiveItems: items held through their liveness blocks while code that may change the tree runs
// (notices, host callbacks, layout): an item that such code deleted answers null instead of
// being touched. Threads: the user-interface thread.
#pragma once

#include "vq_item.h"
#include "vq_item_liveness.h"

#include <cstddef>
#include <vector>

class VqLiveItems {
public:
    VqLiveItems() = default;
    VqLiveItems(const VqLiveItems&) = delete;
    VqLiveItems& operator=(const VqLiveItems&) = delete;
    ~VqLiveItems() {
        for (VqItemLiveness* block : blocks_)
            block->Release();
    }
    void Reserve(size_t count) { blocks_.reserve(count); }
    // Room is made before the block is taken, so a refused allocation leaves no count behind.
    void Add(VqItem* item) {
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(item->AcquireLiveness());
    }
    size_t Count() const { return blocks_.size(); }
    // Lets go of every item.
    void Clear() noexcept {
        for (VqItemLiveness* block : blocks_)
            block->Release();
        blocks_.clear();
    }
    // The i-th item, or null once it is destroyed.
    VqItem* At(size_t i) const { return blocks_[i]->item; }

private:
    std::vector<VqItemLiveness*> blocks_;
};
