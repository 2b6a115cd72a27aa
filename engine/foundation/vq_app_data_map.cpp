/*
 * Holds one growable pointer array per process key in a lazily built map and reads or writes
 * single entries of it. Reads never create the array; only storing a non-null value does, so
 * clearing a slot while no array exists changes nothing.
 */
#include "vq_app_data_map.h"

#include "vq_map_ptr_to_ptr.h"
#include "vq_t_array.h"

#include <windows.h>

#include <memory>

namespace {

using SlotArray = VqTArray<void>;

class AppData {
public:
    ~AppData() {
        void* slots = nullptr;
        if (map_.Find(Key(), &slots))
            delete static_cast<SlotArray*>(slots);
    }

    // The process's slot array; null when absent and not to be made.
    SlotArray* Slots(bool make) {
        void* slots = nullptr;
        if (map_.Find(Key(), &slots) || !make)
            return static_cast<SlotArray*>(slots);
        // Ownership stays with the unique_ptr until SetAt returns, so a throw there frees the
        // array.
        auto fresh = std::make_unique<SlotArray>(10, 10);
        map_.SetAt(Key(), fresh.get());
        return fresh.release();
    }

private:
    static const void* Key() { return GetCurrentProcess(); }

    VqMapPtrToPtr map_{10};
};

AppData& TheMap() {
    static AppData map;
    return map;
}

} // namespace

void* VqAppDataMap::GetSlot(size_t slot) {
    SlotArray* slots = TheMap().Slots(false);
    return slots ? slots->GetAt(slot) : nullptr;
}

void VqAppDataMap::SetSlot(size_t slot, void* value) {
    SlotArray* slots = TheMap().Slots(value != nullptr);
    if (slots)
        slots->PutAt(slot, value);
}
