// DragItemStore: the items and flavors of the drag that this process sends.
//
// Invariants (CheckInvariants answers whether they hold):
// - at most kMaxItems items, each with at most kMaxFlavors flavors;
// - item references are unique within the store, flavor types unique within an item;
// - a flavor's size never exceeds the bytes it holds when it holds data;
// - every data block is a fixed global block owned by the store and freed with it.
// Not thread-safe; the drag manager runs on one thread.
#pragma once

#include "drag_wire.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace dnd {

struct DragFlavorRecord {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t size = 0;       // as recorded; capped at held when data is present
    uint8_t* data = nullptr; // fixed global block, or null while not supplied
    uint32_t held = 0;       // bytes in data
};

struct DragItemRecord {
    uint32_t reference = 0;
    DragBounds bounds;
    std::vector<std::unique_ptr<DragFlavorRecord>> flavors;
};

class DragItemStore {
public:
    static constexpr size_t kMaxItems = 1000;
    static constexpr size_t kMaxFlavors = 1000;

    DragItemStore() = default;
    ~DragItemStore();
    DragItemStore(const DragItemStore&) = delete;
    DragItemStore& operator=(const DragItemStore&) = delete;

    // Adds or updates a flavor (creating the item when new). Answers 0, 8 when the store or the
    // item is full, or the Windows error of a failed data allocation (the flavor then keeps its
    // type, flags and size without data). Throws std::bad_alloc when a record cannot be made.
    int32_t AddFlavor(uint32_t item, uint32_t type, const void* data, uint32_t size,
                      uint32_t flags);
    // Supplies data to an existing flavor: 6 when there is none, else as AddFlavor.
    int32_t SetFlavorData(uint32_t item, uint32_t type, const void* data, uint32_t size);
    // 6 for an unknown item.
    int32_t SetBounds(uint32_t item, const DragBounds& bounds);

    size_t ItemCount() const { return items_.size(); }
    // Null when index is out of range or unknown.
    const DragItemRecord* ItemAt(size_t index) const;
    const DragItemRecord* FindItem(uint32_t reference) const;
    const DragFlavorRecord* FlavorAt(uint32_t item, size_t index) const;
    const DragFlavorRecord* FindFlavor(uint32_t item, uint32_t type) const;

    bool CheckInvariants() const;

private:
    DragItemRecord* MutableItem(uint32_t reference);
    static int32_t StoreData(DragFlavorRecord* flavor, const void* data, uint32_t size);

    std::vector<std::unique_ptr<DragItemRecord>> items_;
};

} // namespace dnd
