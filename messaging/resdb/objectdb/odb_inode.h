// COdbInode: the inner node of every B-tree in the file (class 6). Each of its up to 32
// entries holds a child's mark and, while the child is in memory, the child itself with one
// counted reference. Children whose records are leaf records are read as objects of
// gOdbCurrentIndexClass, which the caller sets to the tree's leaf class before any operation
// that may read children.
//
// Record after the index header: per entry the child mark (the format's mark size), plus 4 zero
// bytes per entry under format version 0x200 or lower; sized for 32 entries.
//
// Key searches: under a key index (classes -8 and -7) an entry also keeps, in memory only, the
// key of its subtree's first leaf entry, stamped with gOdbChangeStamp when taken; a stamp that
// differs from the current one means the copy is ignored and retaken. A value select on the key
// field whose answers never fall as keys rise is then steered by those copies: only the
// children a full probe would have answered from are searched, so answers are exactly those of
// the full probe. Any other select, or any copy that cannot be taken, probes as before.
#pragma once

#include "odb_node.h"

struct OdbInodeEntry {
    uint32_t fMark = 0;         // the child's record
    COdbNode* fChild = nullptr; // cached child (counted), or null
    uint64_t fFirstStamp = 0;   // gOdbChangeStamp when fFirstKey was taken; 0: none
    uint32_t fFirstKey = 0;     // the key of the child subtree's first leaf entry
};

// Test seams: the key-search shortcut can be switched off, and searches are counted.
struct OdbSearchCounts {
    uint64_t fLeaf = 0;
    uint64_t fInner = 0;
    uint64_t fMisled = 0; // steered searches whose copies proved wrong (probed again)
};
extern bool gOdbKeySearchCache;
extern OdbSearchCounts gOdbSearchCounts;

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
    // search, knowing the relation code of the entry that follows this subtree (after: 1, 2 or
    // 4; 0 when unknown).
    COdbNode* searchWithin(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code,
                           int32_t after);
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
    // The key of child k's first leaf entry (from the copy when current); false when the tree
    // is not a key index or the child cannot tell.
    bool firstKey(int32_t k, uint32_t& key);

    OdbInodeEntry fEntries[kOdbNodeCapacity];

private:
    // The full probe: first child, last child, then a binary search over the rest.
    COdbNode* probeChildren(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code);
    COdbNode* searchChild(int32_t k, COdbSelectBase* select, int32_t& i, int32_t& status,
                          int32_t& code, int32_t after);
};

COdbPersist* OdbMakeInode();
