/*
 * Keeps pointers in one open-addressed table: look-up and insertion both start at the pointer's
 * home slot and step forward until they meet the pointer or an empty slot. Growth builds a table
 * twice as large and places every pointer anew, because the home slot depends on the mask.
 */
#include "vq_pointer_set.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"

#include <cstring>

namespace {
constexpr size_t kFirstSlots = 64;
} // namespace

VqPointerSet::~VqPointerSet() {
    RemoveAll();
}

size_t VqPointerSet::Home(const void* p) const {
    // Fibonacci hashing: the product's high 32 bits mix every bit of the address.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    // The mask works as a modulo because the slot count is a power of two: with 64 slots it is 63,
    // and a probe past slot 63 wraps to 0.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

bool VqPointerSet::Contains(const void* p) const {
    if (!slots_ || !p)
        return false;
    // Ends even for an absent pointer, since a table at most half full has an empty slot.
    for (size_t i = Home(p);; i = (i + 1) & mask_) {
        if (slots_[i] == p)
            return true;
        if (!slots_[i])
            return false;
    }
}

bool VqPointerSet::Insert(const void* p) {
    if (!p)
        return false;
    // Counts the pointer about to be added: 64 slots take 32 pointers, and the next call grows to
    // 128 first, even if its pointer is already present.
    if (!slots_ || (count_ + 1) * 2 > mask_ + 1)
        Grow();
    size_t i = Home(p);
    for (; slots_[i]; i = (i + 1) & mask_)
        if (slots_[i] == p)
            return false;
    slots_[i] = p;
    ++count_;
    return true;
}

void VqPointerSet::Grow() {
    const size_t slots = slots_ ? 2 * (mask_ + 1) : kFirstSlots;
    // Allocated before any member changes, so a throw here leaves the set intact.
    auto* grown = static_cast<const void**>(VqAllocChecked(VqCheckedSize(slots, sizeof(void*))));
    std::memset(grown, 0, slots * sizeof(void*));
    const void** old = slots_;
    const size_t oldSlots = slots_ ? mask_ + 1 : 0;
    slots_ = grown;
    mask_ = slots - 1;
    for (size_t j = 0; j < oldSlots; ++j) {
        if (!old[j])
            continue;
        size_t i = Home(old[j]);
        // The old table held no duplicates, so only an empty slot is sought.
        while (slots_[i])
            i = (i + 1) & mask_;
        slots_[i] = old[j];
    }
    VqFree(old);
}

void VqPointerSet::RemoveAll() {
    VqFree(slots_);
    slots_ = nullptr;
    mask_ = 0;
    count_ = 0;
}

const char* VqPointerSet::CheckInvariants() const {
    if (!slots_)
        return count_ == 0 ? nullptr : "a count without slots";
    size_t used = 0;
    for (size_t j = 0; j <= mask_; ++j) {
        const void* p = slots_[j];
        if (!p)
            continue;
        ++used;
        // Walking from the home slot must reach j before any empty slot or a second copy.
        for (size_t i = Home(p); i != j; i = (i + 1) & mask_) {
            if (!slots_[i])
                return "a pointer past an empty slot from its home";
            if (slots_[i] == p)
                return "a pointer appears twice";
        }
    }
    if (used != count_)
        return "count is not the number of pointers";
    if (count_ * 2 > mask_ + 1)
        return "more than half full";
    return nullptr;
}
