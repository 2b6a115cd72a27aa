/*
 * Allocates storage that is charged to a set of memory globals, and creates, resizes and destroys
 * the payloads held in the reference table. A payload is built first, then registered under a
 * reference; disposal goes the other way, releasing the reference before destroying the payload.
 * The live counters follow both steps.
 */
#include "kit_memory.h"

#include "kit_object.h"
#include "kit_undo.h"

#include <cstring>

namespace pgkit {

void* ChargedAllocate(KitMemGlobals* mem, size_t n) {
    if (mem) {
        // Testing n first keeps limit - n from wrapping. With a limit of 100 and 90 in use, a
        // request of 20 fails since 90 > 80. A limit of 0 means none.
        if (mem->limit != 0 && (n > mem->limit || mem->allocatedBytes > mem->limit - n))
            Fail(KIT_ERR_MEMORY);
    }
    void* p = ::operator new(n == 0 ? 1 : n, std::nothrow);
    if (!p)
        Fail(KIT_ERR_MEMORY);
    if (mem)
        mem->allocatedBytes += n;
    return p;
}

void ChargedFree(KitMemGlobals* mem, void* p, size_t n) noexcept {
    if (!p)
        return;
    // The charge goes first: nothing is read once the storage is gone (the memory globals
    // may, as far as the compiler knows, live in it).
    if (mem)
        mem->allocatedBytes -= n;
    ::operator delete(p);
}

void BlockHeld::Resize(KitRef self, int32_t n) {
    if (n < 0)
        Fail(KIT_ERR_ARGUMENT);
    // A lock holder may keep a pointer into the bytes, which a resize could move.
    RefEntry* e = RefTable::Get().Find(self);
    if (e && e->locks > 0)
        Fail(KIT_ERR_LOCKED);
    bytes.resize(static_cast<size_t>(n) * static_cast<size_t>(recordSize), 0);
    count = n;
}

KitRef NewBlock(KitMemGlobals* mem, int32_t recordSize, int32_t count, int32_t growth) {
    if (!mem || recordSize <= 0 || count < 0 || growth < 0)
        Fail(KIT_ERR_ARGUMENT);
    if (static_cast<uint64_t>(recordSize) * static_cast<uint64_t>(count) > INT32_MAX)
        Fail(KIT_ERR_MEMORY);
    BlockHeld* b = Make<BlockHeld>(mem, mem, recordSize, growth);
    try {
        b->bytes.resize(static_cast<size_t>(recordSize) * static_cast<size_t>(count), 0);
        b->count = count;
    } catch (...) {
        // Nothing refers to the block yet, so it must be destroyed here.
        b->DestroySelf();
        throw;
    }
    KitRef ref = RefTable::Get().Register(mem, RefKind::Block, b);
    ++mem->liveBlocks;
    return ref;
}

BlockHeld& BlockOf(KitRef ref) {
    return *HeldAs<BlockHeld>(ref, RefKind::Block);
}

void DisposeAny(KitRef ref) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (!e)
        Fail(KIT_ERR_REFERENCE);
    KitMemGlobals* mem = e->mem;
    switch (e->kind) {
    case RefKind::Object:
        static_cast<KitObject*>(e->held)->DestroySelf();
        return; // the object releases its own reference
    case RefKind::Undo:
        DisposeUndo(ref);
        return;
    case RefKind::Block:
        --mem->liveBlocks;
        break;
    case RefKind::Shape:
        --mem->liveShapes;
        break;
    case RefKind::TextView:
        Fail(KIT_ERR_ARGUMENT); // goes with its object
    default:
        break;
    }
    // Read before Release, after which the entry must not be used.
    KitHeld* held = e->held;
    RefTable::Get().Release(ref);
    held->DestroySelf();
}

} // namespace pgkit
