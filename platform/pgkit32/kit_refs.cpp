/*
 * Hands out references to held payloads and resolves them through a vector of slots. Register
 * fills a slot and composes its reference, Find and Require turn a reference back into the entry,
 * and Release empties the slot and queues it for reuse unless its generations have run out. A
 * reference resolves only while its generation matches the slot's.
 */
#include "kit_refs.h"

namespace pgkit {

namespace {
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
} // namespace

RefTable& RefTable::Get() {
    static RefTable table;
    return table;
}

// With 32 bits, 10 remain for the generation, so the highest is (1 << 10) - 1 = 1023.
RefTable::RefTable(unsigned referenceBits)
    : lastGeneration_(referenceBits >= 64 ? (~uint64_t{0} >> kIndexBits)
                                          : (uint64_t{1} << (referenceBits - kIndexBits)) - 1) {}

KitRef RefTable::MakeRef(uint32_t index) const {
    // Index 4 at generation 2 gives 5 | 2 << 22 = 8388613. The added 1 keeps 0 from naming a slot.
    return static_cast<KitRef>((uint64_t{index} + 1) | (entries_[index].generation << kIndexBits));
}

KitRef RefTable::Register(KitMemGlobals* mem, RefKind kind, KitHeld* held) {
    uint32_t index;
    try {
        if (freeHead_ != 0) {
            index = freeHead_ - 1;
            freeHead_ = entries_[index].nextFree;
            if (freeHead_ == 0)
                freeTail_ = 0;
        } else {
            // Stopping here keeps index + 1 within the 22 index bits.
            if (entries_.size() >= kIndexMask)
                Fail(KIT_ERR_MEMORY);
            entries_.emplace_back();
            index = static_cast<uint32_t>(entries_.size() - 1);
        }
    } catch (...) {
        held->DestroySelf();
        throw;
    }
    // The generation is left alone, since Release has already advanced it for a reused slot.
    RefEntry& e = entries_[index];
    e.kind = kind;
    e.locks = 0;
    e.held = held;
    e.mem = mem;
    e.nextFree = 0;
    return MakeRef(index);
}

// The pointer lasts only until the next Register, which may grow the vector and move its entries.
RefEntry* RefTable::Find(KitRef ref) {
    uint64_t raw = ref;
    uint64_t index = raw & kIndexMask;
    uint64_t generation = raw >> kIndexBits;
    if (index == 0 || index > entries_.size() || generation > lastGeneration_)
        return nullptr;
    RefEntry& e = entries_[index - 1];
    if (e.kind == RefKind::Free || e.generation != generation)
        return nullptr;
    return &e;
}

RefEntry& RefTable::Require(KitRef ref, RefKind kind) {
    RefEntry* e = Find(ref);
    if (!e || e->kind != kind)
        Fail(KIT_ERR_REFERENCE);
    return *e;
}

void RefTable::Release(KitRef ref) {
    RefEntry* e = Find(ref);
    if (!e)
        return;
    uint32_t index = static_cast<uint32_t>(ref & kIndexMask) - 1;
    e->kind = RefKind::Free;
    e->held = nullptr;
    e->mem = nullptr;
    e->locks = 0;
    e->nextFree = 0;
    if (e->generation == lastGeneration_)
        return; // retired: every value of this slot has been handed out
    ++e->generation;
    if (freeTail_ != 0)
        entries_[freeTail_ - 1].nextFree = index + 1;
    else
        freeHead_ = index + 1;
    freeTail_ = index + 1;
}

KitRef RefTable::LiveRefAt(uint32_t index) const {
    if (index >= entries_.size() || entries_[index].kind == RefKind::Free)
        return 0;
    return MakeRef(index);
}

} // namespace pgkit
