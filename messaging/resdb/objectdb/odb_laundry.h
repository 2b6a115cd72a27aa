// COdbLaundry (class -2): the leaves of a transaction frame's laundry, the B-tree of objects
// that changed since the last commit, in the order they became dirty. Each entry holds one
// counted reference to its object. Laundries live only in memory (never written) and their
// nodes are not charged to the object memory budget.
//
// The transition table decides, from an object's dirty level (fDirty: 0 clean, 1 new,
// 2 changed, 3 deleted) and a requested level code 0-7, the new level and whether the object
// enters or leaves the laundry.
#pragma once

#include "odb_node.h"

constexpr int32_t kOdbLaundryClass = -2;

class COdbLaundry : public COdbIndex {
public:
    COdbLaundry() : COdbIndex(0, true, nullptr) { fID = uint32_t(kOdbLaundryClass); }
    // Every object held loses its reference and its dirty level.
    ~COdbLaundry() override;

    // Laundry nodes live outside the object memory budget (in its kept blocks, odb_memory.h).
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);

    int32_t classID() const override { return kOdbLaundryClass; }
    // The object of entry i loses the entry's reference and its dirty level.
    void releaseEntry(int32_t i) override;
    void* entryAt(int32_t i) override { return &fObjects[i]; }
    COdbPersist* entryObject(int32_t i) override;
    int32_t indexOf(COdbPersist* object) override;
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;

    // Applies the transition table to object for request. Answers the laundry root to keep:
    // a new root when an insertion grew the tree, the root itself when it became empty (the
    // caller drops it), or null when the root is unchanged. Objects without a mark accept only
    // requests 1 and 5.
    static COdbNode* markObject(COdbNode* root, COdbPersist* object, int32_t request);
    // Takes object out of the laundry rooted at root (which stays alive, possibly empty);
    // answers a new root or null.
    static COdbNode* removeObject(COdbNode* root, COdbPersist* object);

    COdbPersist* fObjects[kOdbNodeCapacity] = {};
};

// The cell of the transition table: new level in bits 0-1, 4 = add, 8 = remove.
int32_t OdbLaundryTransition(int32_t level, int32_t request);
COdbPersist* OdbMakeLaundry();
