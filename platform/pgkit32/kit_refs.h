// The process-wide reference table of the text kit.
//
// Invariants:
// - A KitRef is (index + 1) | generation << 22 in its low 32 bits; 0 is no reference.
// - A slot is live exactly when its kind is not Free; releasing a slot bumps its generation,
//   so every reference made before the release is refused afterwards.
// - Free slots are chained through the free list and hold no payload.
#pragma once

#include "kit_alloc.h"

#include <cstdint>
#include <vector>

namespace pgkit {

enum class RefKind : uint8_t { Free, Block, Object, Undo, Shape, TextView };

// A payload of the table. DestroySelf frees it with the memory that charged it.
struct KitHeld {
    virtual ~KitHeld() = default;
    virtual void DestroySelf() noexcept = 0;
};

struct RefEntry {
    uint32_t generation = 0;
    RefKind kind = RefKind::Free;
    int32_t locks = 0;
    KitHeld* held = nullptr;
    KitMemGlobals* mem = nullptr;
    uint32_t nextFree = 0;
};

class RefTable {
public:
    static RefTable& Get();

    // Enters held under a new reference; held is destroyed when registering fails.
    KitRef Register(KitMemGlobals* mem, RefKind kind, KitHeld* held);
    // The live entry of ref, or null when ref is 0, stale or out of range.
    RefEntry* Find(KitRef ref);
    // The live entry of ref with this kind; throws KitFailure(reference) otherwise.
    RefEntry& Require(KitRef ref, RefKind kind);
    // Frees the slot (not the payload).
    void Release(KitRef ref);
    // Every live reference that belongs to mem.
    std::vector<KitRef> RefsOf(const KitMemGlobals* mem) const;

    RefTable(const RefTable&) = delete;
    RefTable& operator=(const RefTable&) = delete;

private:
    RefTable() = default;
    KitRef MakeRef(uint32_t index) const;
    std::vector<RefEntry> entries_;
    uint32_t freeHead_ = 0; // index + 1 of the first free slot; 0 none
};

template <class T> T* HeldAs(KitRef ref, RefKind kind) {
    return static_cast<T*>(RefTable::Get().Require(ref, kind).held);
}

} // namespace pgkit
