/*
 * Keeps the tree of changed objects in step with each object's dirty level. markObject looks up
 * the transition for the current level and the request, stores the new level, then appends the
 * object to the last leaf, has removeObject take it out, or moves nothing. Each insertion hands
 * one object reference to its entry, and releaseEntry gives it back. The current database's
 * fLaundryCount follows the moves, and callers must act on the root that is returned.
 */
#include "odb_laundry.h"

#include "odb_database.h"
#include "odb_inode.h"
#include "odb_memory.h"

#include <new>

namespace {

constexpr int32_t kAdd = 4;
constexpr int32_t kRemove = 8;
// All bits of -1 are set, so it would read as level 3 with both add and remove;
// OdbLaundryTransition replaces it before a caller tests bits.
constexpr int32_t kSame = -1; // not requested: the level stays, nothing moves

// Rows: current level; columns: request 0-7.
constexpr int32_t kTable[4][8] = {
    {0, 1 | kAdd, 2 | kAdd, 3 | kAdd, 0, 1 | kAdd, 2 | kAdd, 3 | kAdd},
    {0 | kRemove, kSame, 1, 0 | kRemove, 0, 1, 2, 0},
    {0 | kRemove, 2, kSame, 3, 0, 1, 2, 3},
    {0 | kRemove, 2, 3, kSame, 0, 1, 2, 3},
};

} // namespace

int32_t OdbLaundryTransition(int32_t level, int32_t request) {
    // Level 1 with request 3 gives 8: the object goes back to level 0 and leaves. Level 2 with
    // request 3 gives 3: it stays in place with a new level. The masks keep both indexes inside
    // the table.
    int32_t cell = kTable[level & 3][request & 7];
    return cell == kSame ? (level & 3) : cell;
}

void* COdbLaundry::operator new(size_t size) {
    // This operator new may not return null, so a failed allocation has to become an exception.
    if (void* block = OdbCachedAllocate(size))
        return block;
    throw std::bad_alloc();
}

void COdbLaundry::operator delete(void* pointer, size_t size) {
    OdbCachedFree(pointer, size);
}

COdbPersist* OdbMakeLaundry() {
    return new COdbLaundry();
}

COdbLaundry::~COdbLaundry() {
    for (int32_t i = 0; i < fCount; ++i)
        releaseEntry(i);
}

void COdbLaundry::releaseEntry(int32_t i) {
    // The bound is the capacity, not fCount, so a slot beyond the current count can still be
    // released.
    if (i < 0 || i >= kOdbNodeCapacity)
        return;
    COdbPersist* object = fObjects[i];
    if (object == nullptr)
        return;
    // The slot is emptied before the release, so the leaf never points at an object that may be
    // gone, and a second call does nothing.
    fObjects[i] = nullptr;
    // The dirty level is the laundry's business; the stored flags are the object's.
    object->fDirty = 0;
    object->release();
}

COdbPersist* COdbLaundry::entryObject(int32_t i) {
    return i >= 0 && i < fCount ? fObjects[i] : nullptr;
}

int32_t COdbLaundry::indexOf(COdbPersist* object) {
    for (int32_t i = 0; i < fCount; ++i)
        if (fObjects[i] == object)
            return i;
    return -1;
}

void COdbLaundry::putEntry(int32_t i, const void* entry, intptr_t) {
    // Takes no reference; markObject has already taken the one this slot will own.
    fObjects[i] = *static_cast<COdbPersist* const*>(entry);
}

COdbNode* COdbLaundry::removeObject(COdbNode* root, COdbPersist* object) {
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
    // Entries stand in the order they became dirty, which says nothing about where an object is,
    // so the leaves are searched one by one.
    for (COdbNode* leaf = root->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf()) {
        auto* laundry = static_cast<COdbLaundry*>(leaf);
        int32_t i = laundry->indexOf(object);
        if (i < 0)
            continue;
        if (leaf == root && laundry->fCount == 1) {
            // The last object: the root stays, empty, for its holder to drop.
            laundry->releaseEntry(0);
            laundry->fCount = 0;
            return nullptr;
        }
        // The removal must not clear the level the table just chose.
        uint8_t level = object->fDirty;
        // The entry's reference may be the last one; this extra one keeps the object alive until
        // its level has been put back.
        object->reference();
        COdbNode* r = nullptr;
        try {
            r = leaf->deleteEntry(i);
        } catch (...) {
            object->fDirty = level;
            object->release();
            throw;
        }
        object->fDirty = level;
        object->release();
        return r;
    }
    return nullptr;
}

COdbNode* COdbLaundry::markObject(COdbNode* root, COdbPersist* object, int32_t request) {
    if (object->fMark == 0 && request != 1 && request != 5)
        return nullptr;
    int32_t cell = OdbLaundryTransition(object->fDirty, request);
    object->fDirty = uint8_t(cell & 3);
    COdbDatabase* db = gOdbCurrentDatabase;
    if (cell & kAdd) {
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
        // This reference becomes the entry's. If the insertion throws there is no entry to own it,
        // so it is released again.
        object->reference();
        COdbNode* leaf = root->lastLeaf();
        COdbNode* r = nullptr;
        try {
            r = leaf->insertEntry(leaf->entryCount(), &object, 0);
        } catch (...) {
            object->release();
            throw;
        }
        if (db != nullptr)
            ++db->fLaundryCount;
        return r;
    }
    if (cell & kRemove) {
        if (root->entryCount() == 0)
            return nullptr;
        COdbNode* r = removeObject(root, object);
        if (db != nullptr && db->fLaundryCount > 0)
            --db->fLaundryCount;
        // Null from removeObject can mean an unchanged root or an emptied one; the entry count
        // tells them apart.
        if (r == nullptr && root->entryCount() == 0)
            return root;
        return r;
    }
    return nullptr;
}
