// COdbSubclass (class 4): a leaf of a class entry's subclass list, a small B-tree of class IDs
// kept in the order the subclasses were entered (appended, never sorted). Eight IDs per leaf;
// the root's fID is the class whose subclasses the list holds.
//
// Record after the index header: fCount class IDs, sized for 8.
#pragma once

#include "odb_node.h"

constexpr int32_t kOdbSubclassClass = 4;
constexpr int32_t kOdbSubclassCapacity = 8;

class COdbSubclass : public COdbIndex {
public:
    COdbSubclass() : COdbIndex(0, true, nullptr) {}

    int32_t classID() const override { return kOdbSubclassClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void* entryAt(int32_t i) override { return &fIDs[i]; }
    int32_t maxCount() const override { return kOdbSubclassCapacity; }
    void putEntry(int32_t i, const void* entry, intptr_t) override {
        fIDs[i] = *static_cast<const uint32_t*>(entry);
    }

    uint32_t fIDs[kOdbSubclassCapacity] = {};
};

COdbPersist* OdbMakeSubclassList();
// A new subclass leaf with count entries, fParent parent and fID id; allocate gives it space.
COdbSubclass* newSubclassList(int32_t count, bool allocate, COdbPersist* parent, uint32_t id);
// Appends a class ID; answers the new root when the list grew, else null.
COdbNode* appendSubclass(COdbNode* root, uint32_t classID);
// Visits every class ID of the list in order (reverse when !forward); ids up to and including
// startAfter are skipped when it is nonzero. fn answers nonzero to stop; that answer is given.
intptr_t forEachSubclassID(COdbNode* root, bool forward, uint32_t startAfter,
                           intptr_t (*fn)(uint32_t classID, void* context), void* context);
