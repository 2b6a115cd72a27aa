/*
 * Note publishes changes into a fixed ring of atomic slots, and Get reads them back without a
 * lock. Each slot carries the number of its note, so Get can tell when a newer one has replaced
 * it: note 1025 lands on slot 1 and displaces note 1.
 */
#include "vq_item_change_log.h"

#include "vq_item.h"

#include <atomic>

namespace {

struct Slot {
    std::atomic<uint64_t> stamp{0};
    std::atomic<const VqItem*> top{nullptr};
    std::atomic<const VqItem*> root{nullptr};
};

std::atomic<uint64_t> gStamp{0};
Slot gRing[VqItemChangeLog::kSize];

const VqItem* TopOf(const VqItem* item) {
    const VqItem* top = item;
    // Stops at the item whose parent has no parent: for C in B in A in root R, the result is A.
    for (VqItem* parent = top->GetParent(0); parent && parent->GetParent(0);
         parent = parent->GetParent(0))
        top = parent;
    return top;
}

} // namespace

void VqItemChangeLog::Note(const VqItem* item) noexcept {
    const VqItem* top = nullptr;
    const VqItem* root = nullptr;
    try {
        top = item ? TopOf(item) : nullptr;
        root = top ? top->GetParent(0) : nullptr;
    } catch (...) {
        top = nullptr; // unknown: readers rebuild
    }
    // A failed lookup still takes a number, so readers cannot miss that something changed.
    const uint64_t stamp = gStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    Slot& slot = gRing[stamp % kSize];
    slot.stamp.store(0, std::memory_order_relaxed);
    slot.top.store(top, std::memory_order_relaxed);
    slot.root.store(root, std::memory_order_relaxed);
    // Release pairs with the acquire in Get: a reader that sees this number also sees the fields
    // stored before it.
    slot.stamp.store(stamp, std::memory_order_release);
}

uint64_t VqItemChangeLog::Stamp() noexcept {
    return gStamp.load(std::memory_order_acquire);
}

bool VqItemChangeLog::Get(uint64_t stamp, const VqItem*& top) noexcept {
    const VqItem* root = nullptr;
    return Get(stamp, top, root);
}

bool VqItemChangeLog::Get(uint64_t stamp, const VqItem*& top, const VqItem*& root) noexcept {
    const Slot& slot = gRing[stamp % kSize];
    if (slot.stamp.load(std::memory_order_acquire) != stamp)
        return false;
    top = slot.top.load(std::memory_order_relaxed);
    root = slot.root.load(std::memory_order_relaxed);
    return top != nullptr && slot.stamp.load(std::memory_order_acquire) == stamp;
}
