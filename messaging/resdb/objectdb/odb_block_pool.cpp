/*
 * Hands two shared blocks to whichever stream asks, taking them back from other streams when none
 * is free. A read block can simply be dropped, but a write block holds pending bytes and must be
 * flushed by its owner first. The stream that acquires a block must then store it in its own read
 * or write field, which check verifies.
 */
#include "odb_block_pool.h"

#include "odb_block_stream.h"
#include "odb_error.h"

#include <new>

namespace {

OdbBlockBuffer* gPool = nullptr; // two buffers, or null before first use
uint64_t gAcquireCounter = 0;

OdbBlockBuffer* Pool() {
    if (gPool == nullptr) {
        gPool = new (std::nothrow) OdbBlockBuffer[2]();
        FailIfNull(gPool);
    }
    return gPool;
}

} // namespace

OdbBlockBuffer* OdbBlockPool::block(int32_t i) {
    return &Pool()[i & 1];
}

OdbBlockBuffer* OdbBlockPool::acquire(COdbBlockStream* owner, bool read) {
    OdbBlockBuffer* pool = Pool();
    OdbBlockBuffer* taken = nullptr;
    for (int i = 0; i < 2 && taken == nullptr; ++i)
        if (!pool[i].inUse || pool[i].start != 0)
            taken = &pool[i];
    if (taken == nullptr) {
        OdbBlockBuffer* older = pool[0].acquiredAt <= pool[1].acquiredAt ? &pool[0] : &pool[1];
        // With acquiredAt 7 and 9, the block numbered 7 is flushed. The flush may already have
        // released it, hence the test of inUse below.
        older->owner->flush(false);
        taken = older;
        if (taken->inUse)
            release(taken);
    }
    if (taken->inUse) {
        if (taken->owner != nullptr)
            taken->owner->loseBlock(taken);
        release(taken);
    }
    taken->owner = owner;
    taken->filePosition = 0;
    // Nonzero marks a read block even before it is filled; fillReadBlock sets the real start.
    taken->start = read ? kOdbBlockSize : 0;
    taken->count = 0;
    taken->cursor = 0;
    taken->highWater = 0;
    taken->inUse = 1;
    taken->acquiredAt = ++gAcquireCounter;
    return taken;
}

bool OdbBlockPool::check() {
    if (gPool == nullptr)
        return true;
    for (int i = 0; i < 2; ++i) {
        const OdbBlockBuffer& b = gPool[i];
        if (!b.inUse)
            continue;
        if (b.owner == nullptr)
            return false;
        bool asRead = b.owner->heldReadBlock() == &b;
        bool asWrite = b.owner->heldWriteBlock() == &b;
        // Equal flags mean that the owner holds the block in neither field or in both.
        if (asRead == asWrite || asRead != (b.start != 0))
            return false;
        if (b.cursor < 0 || b.cursor > kOdbBlockSize || b.count < 0 || b.count > kOdbBlockSize)
            return false;
    }
    return true;
}

// The stream's own pointer is not touched, so the caller or loseBlock must clear it.
void OdbBlockPool::release(OdbBlockBuffer* block) {
    if (block == nullptr)
        return;
    block->owner = nullptr;
    block->inUse = 0;
}

void OdbBlockPool::freePool() {
    delete[] gPool;
    gPool = nullptr;
}
