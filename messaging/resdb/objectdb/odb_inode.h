// COdbInode: the inner node of every B-tree in the file (class 6). Each of its up to 32
// entries holds a child's mark and, while the child is in memory, the child itself with one
// counted reference. Children whose records are leaf records are read as objects of
// gOdbCurrentIndexClass, which the caller sets to the tree's leaf class before any operation
// that may read children.
//
// Record after the index header: per entry the child mark (the format's mark size), plus 4 zero
// bytes per entry under format version 0x200 or lower; sized for 32 entries.
#pragma once

#include "odb_node.h"

struct OdbInodeEntry {
    uint32_t fMark = 0;         // the child's record
    COdbNode* fChild = nullptr; // cached child (counted), or null
};

class COdbInode : public COdbIndex {
public:
    COdbInode() : COdbIndex(0, false, nullptr) {}
    // Every cached child loses its parent link and the entry's reference.
    ~COdbInode() override;

    int32_t classID() const override { return kOdbInodeClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    // Children first; answers whether anything moved.
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    // Raises "~cps" for a child mark outside the file.
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) override;
    void releaseEntry(int32_t i) override;
    // Allocates this node and then every child (all must be cached).
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool purge(uint32_t& needed) override;

    COdbNode* search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code) override;
    int32_t indexOf(COdbPersist* child) override;
    void* entryAt(int32_t i) override { return &fEntries[i]; }
    COdbNode* firstLeaf() override;
    COdbNode* lastLeaf() override;
    COdbNode* leafAfter(int32_t i) override;
    COdbPersist* entryObject(int32_t i) override;
    COdbNode* leafBefore(int32_t i) override;
    COdbNode* insertObject(int32_t i, COdbPersist* child) override;
    int32_t visitLeaves(intptr_t arg) override;
    void adoptEntry(int32_t i) override;
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;

    // The child of entry i, read when needed.
    COdbNode* child(int32_t i) { return static_cast<COdbNode*>(entryObject(i)); }
    // Merges the underfull child i with a neighbour that fits; answers a new root or null.
    COdbNode* rebalanceChild(int32_t i);
    // Replaces this node (at most one child) by its child, or removes it; answers a new root
    // or null.
    COdbNode* collapse();

    OdbInodeEntry fEntries[kOdbNodeCapacity];
};

COdbPersist* OdbMakeInode();
