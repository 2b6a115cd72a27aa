/*
 * Keeps the items of an outgoing drag and the flavors under each, found by linear search on the
 * item reference and then on the flavor type. AddFlavor and SetFlavorData both end in StoreData,
 * which copies the caller's bytes into a global block that the store then owns. Records sit behind
 * unique_ptr, so a record's address stays the same while the vectors grow. Lookups answer null for
 * what they cannot find; the writers answer 0 for success and an error number otherwise.
 */
#include "drag_item_store.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace dnd {

DragItemStore::~DragItemStore() {
    // The records hold raw pointers, so the global blocks must be freed here, before the vectors
    // destroy the records.
    for (auto& item : items_)
        for (auto& flavor : item->flavors)
            if (flavor->data)
                GlobalFree(flavor->data);
}

DragItemRecord* DragItemStore::MutableItem(uint32_t reference) {
    for (auto& item : items_)
        if (item->reference == reference)
            return item.get();
    return nullptr;
}

const DragItemRecord* DragItemStore::FindItem(uint32_t reference) const {
    for (auto& item : items_)
        if (item->reference == reference)
            return item.get();
    return nullptr;
}

const DragItemRecord* DragItemStore::ItemAt(size_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
}

const DragFlavorRecord* DragItemStore::FlavorAt(uint32_t item, size_t index) const {
    const DragItemRecord* record = FindItem(item);
    if (!record || index >= record->flavors.size())
        return nullptr;
    return record->flavors[index].get();
}

const DragFlavorRecord* DragItemStore::FindFlavor(uint32_t item, uint32_t type) const {
    const DragItemRecord* record = FindItem(item);
    if (!record)
        return nullptr;
    for (auto& flavor : record->flavors)
        if (flavor->type == type)
            return flavor.get();
    return nullptr;
}

int32_t DragItemStore::StoreData(DragFlavorRecord* flavor, const void* data, uint32_t size) {
    // With 100 bytes held, a later call with size 40 records 40 and one with size 300 records 100;
    // its bytes are not copied.
    if (flavor->data) {
        // The first data stays; the recorded size may shrink but never outgrow it.
        flavor->size = std::min(size, flavor->held);
        return 0;
    }
    flavor->size = size;
    // The size is recorded even without data, so a flavor can be announced now and supplied later
    // through SetFlavorData.
    if (!data || size == 0)
        return 0;
    void* block = GlobalAlloc(GMEM_FIXED, size);
    if (!block) {
        DWORD error = GetLastError();
        return error ? int32_t(error) : 8;
    }
    std::memcpy(block, data, size);
    flavor->data = static_cast<uint8_t*>(block);
    flavor->held = size;
    return 0;
}

int32_t DragItemStore::AddFlavor(uint32_t item, uint32_t type, const void* data, uint32_t size,
                                 uint32_t flags) {
    DragItemRecord* record = MutableItem(item);
    DragFlavorRecord* flavor = nullptr;
    if (!record) {
        // Both limits are tested only when a record would be added, so a full store still takes
        // updates.
        if (items_.size() >= kMaxItems)
            return 8;
        // The item gets its first flavor before it enters items_, so an exception on the way
        // leaves no empty item behind.
        auto made = std::make_unique<DragItemRecord>();
        made->reference = item;
        made->flavors.push_back(std::make_unique<DragFlavorRecord>());
        items_.push_back(std::move(made));
        record = items_.back().get();
        flavor = record->flavors.back().get();
    } else {
        for (auto& f : record->flavors)
            if (f->type == type) {
                flavor = f.get();
                break;
            }
        if (!flavor) {
            if (record->flavors.size() >= kMaxFlavors)
                return 8;
            record->flavors.push_back(std::make_unique<DragFlavorRecord>());
            flavor = record->flavors.back().get();
        }
    }
    flavor->type = type;
    flavor->flags = flags;
    return StoreData(flavor, data, size);
}

int32_t DragItemStore::SetFlavorData(uint32_t item, uint32_t type, const void* data,
                                     uint32_t size) {
    auto* flavor = const_cast<DragFlavorRecord*>(FindFlavor(item, type));
    if (!flavor)
        return 6;
    return StoreData(flavor, data, size);
}

int32_t DragItemStore::SetBounds(uint32_t item, const DragBounds& bounds) {
    DragItemRecord* record = MutableItem(item);
    if (!record)
        return 6;
    record->bounds = bounds;
    return 0;
}

bool DragItemStore::CheckInvariants() const {
    if (items_.size() > kMaxItems)
        return false;
    std::set<uint32_t> references;
    for (auto& item : items_) {
        if (!references.insert(item->reference).second)
            return false;
        if (item->flavors.size() > kMaxFlavors)
            return false;
        std::set<uint32_t> types;
        for (auto& flavor : item->flavors) {
            if (!types.insert(flavor->type).second)
                return false;
            if (flavor->data && flavor->size > flavor->held)
                return false;
            // Without data the size may be anything, since it is only announced, but held must be
            // 0.
            if (!flavor->data && flavor->held != 0)
                return false;
        }
    }
    return true;
}

} // namespace dnd
