#include "kit_refs.h"

namespace pgkit {

namespace {
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;
} // namespace

RefTable& RefTable::Get() {
    static RefTable table;
    return table;
}

KitRef RefTable::MakeRef(uint32_t index) const {
    return static_cast<KitRef>((index + 1) | (entries_[index].generation << kIndexBits));
}

KitRef RefTable::Register(KitMemGlobals* mem, RefKind kind, KitHeld* held) {
    uint32_t index;
    try {
        if (freeHead_ != 0) {
            index = freeHead_ - 1;
            freeHead_ = entries_[index].nextFree;
        } else {
            if (entries_.size() >= kIndexMask - 1)
                Fail(KIT_ERR_MEMORY);
            entries_.emplace_back();
            index = static_cast<uint32_t>(entries_.size() - 1);
        }
    } catch (...) {
        held->DestroySelf();
        throw;
    }
    RefEntry& e = entries_[index];
    e.kind = kind;
    e.locks = 0;
    e.held = held;
    e.mem = mem;
    e.nextFree = 0;
    return MakeRef(index);
}

RefEntry* RefTable::Find(KitRef ref) {
    uint32_t raw = static_cast<uint32_t>(ref);
    if (raw == 0 || static_cast<KitRef>(raw) != ref)
        return nullptr;
    uint32_t index = (raw & kIndexMask);
    if (index == 0 || index > entries_.size())
        return nullptr;
    RefEntry& e = entries_[index - 1];
    if (e.kind == RefKind::Free || e.generation != (raw >> kIndexBits))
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
    uint32_t index = (static_cast<uint32_t>(ref) & kIndexMask) - 1;
    e->kind = RefKind::Free;
    e->held = nullptr;
    e->mem = nullptr;
    e->locks = 0;
    e->generation = (e->generation + 1) & kGenerationMask;
    e->nextFree = freeHead_;
    freeHead_ = index + 1;
}

std::vector<KitRef> RefTable::RefsOf(const KitMemGlobals* mem) const {
    std::vector<KitRef> out;
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].kind != RefKind::Free && entries_[i].mem == mem)
            out.push_back(MakeRef(i));
    return out;
}

} // namespace pgkit
