// Payloads of the reference table other than objects and undo records: blocks of records,
// shapes and text views.
//
// Invariants of a block: bytes.size() == count * recordSize; locks (in the table entry) count
// nested UseMemory calls; a locked block is never resized.
#pragma once

#include "kit_refs.h"

namespace pgkit {

struct BlockHeld final : KitHeld {
    BlockHeld(KitMemGlobals* m, int32_t size, int32_t grow)
        : mem(m), recordSize(size), growth(grow), bytes(KitAlloc<uint8_t>(m)) {}
    void DestroySelf() noexcept override { Destroy(mem, this); }
    // Sets the record count; new records are zero. Fails while locked.
    void Resize(KitRef self, int32_t n);

    KitMemGlobals* mem;
    int32_t recordSize;
    int32_t growth;
    int32_t count = 0;
    KVec<uint8_t> bytes;
};

struct ShapeHeld final : KitHeld {
    explicit ShapeHeld(KitMemGlobals* m) : mem(m), rects(KitAlloc<KitRect>(m)) {}
    void DestroySelf() noexcept override { Destroy(mem, this); }
    KitMemGlobals* mem;
    KVec<KitRect> rects;
};

// The bytes of an object's text as one contiguous run, for readers that lock them.
struct TextViewHeld final : KitHeld {
    TextViewHeld(KitMemGlobals* m, KitRef obj) : mem(m), object(obj) {}
    void DestroySelf() noexcept override { Destroy(mem, this); }
    KitMemGlobals* mem;
    KitRef object;
};

// Makes a block of count zeroed records.
KitRef NewBlock(KitMemGlobals* mem, int32_t recordSize, int32_t count, int32_t growth);
BlockHeld& BlockOf(KitRef ref);
// Destroys any payload and frees its reference (objects and undo records included).
void DisposeAny(KitRef ref);

} // namespace pgkit
