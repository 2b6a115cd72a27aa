// The process-wide reference table of the text kit.
//
// Invariants:
// - A KitRef is (index + 1) | generation << 22; it fits the table's reference width (the width
//   of KitRef, 32 or 64 bits), so the generation has 10 or 42 bits. 0 is no reference.
// - A slot is live exactly when its kind is not Free. Releasing a slot bumps its generation, so
//   every reference made before the release is refused afterwards. A slot whose generation has
//   run out is retired instead of reused: no reference value is ever handed out twice.
// - Free slots wait in a first-in first-out queue (chained through nextFree) and hold no
//   payload; a released slot comes back only after every slot released before it.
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
    uint64_t generation = 0;
    RefKind kind = RefKind::Free;
    int32_t locks = 0;
    KitHeld* held = nullptr;
    KitMemGlobals* mem = nullptr;
    uint32_t nextFree = 0; // index + 1 of the next queued free slot; 0 none
};

class RefTable {
public:
    static RefTable& Get();

    // A table whose references have referenceBits bits (32 or 64). The kit has one table, of
    // KitRef's width; tests make others to check the narrow form on any build.
    explicit RefTable(unsigned referenceBits = sizeof(KitRef) * 8);

    // Enters held under a new reference; held is destroyed when registering fails.
    KitRef Register(KitMemGlobals* mem, RefKind kind, KitHeld* held);
    // The live entry of ref, or null when ref is 0, stale or out of range.
    RefEntry* Find(KitRef ref);
    // The live entry of ref with this kind; throws KitFailure(reference) otherwise.
    RefEntry& Require(KitRef ref, RefKind kind);
    // Frees the slot (not the payload).
    void Release(KitRef ref);
    // Walks live references without allocating: slots are numbered 0 to SlotCount() - 1 and
    // LiveRefAt answers the reference of a live slot, 0 for a free one. Releasing references
    // during the walk is safe; the count never shrinks.
    uint32_t SlotCount() const { return static_cast<uint32_t>(entries_.size()); }
    KitRef LiveRefAt(uint32_t index) const;

    RefTable(const RefTable&) = delete;
    RefTable& operator=(const RefTable&) = delete;

private:
    KitRef MakeRef(uint32_t index) const;
    std::vector<RefEntry> entries_;
    uint64_t lastGeneration_; // the highest generation a reference can carry
    uint32_t freeHead_ = 0;   // index + 1 of the oldest free slot; 0 none
    uint32_t freeTail_ = 0;   // index + 1 of the newest free slot; 0 none
};

template <class T> T* HeldAs(KitRef ref, RefKind kind) {
    return static_cast<T*>(RefTable::Get().Require(ref, kind).held);
}

} // namespace pgkit
