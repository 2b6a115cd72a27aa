// COdbNode and COdbIndex: the bases of every B-tree node kept in a database file. A node is a
// persistent object with fixed-size entries; leaves are of the index's own class, inner nodes
// are COdbInode. Insertion splits full nodes and grows the tree at the root; removal merges an
// underfull node with a neighbour when both fit in one node and collapses inner nodes left with
// one child, so leaves may lie at different depths.
//
// Tree invariants (OdbCheckTree walks a loaded tree and reports the first breach):
//  - a root has fRoot set and fID the tree's root ID; every other node has fRoot clear,
//    fParent its inner node and fID its index there;
//  - entries 0..fCount-1 are in key order, fCount <= maxCount(); no non-root node is empty;
//  - an inner node's entry holds its child's mark, and its cached child holds one reference.
// References: a parent's entry holds one reference on a cached child; the owner holds one on
// the root. Operations answer a tree's new root (whose one reference the holder takes over), or
// null when the root did not change or the owner was told already (replaceChild, or the
// database for root IDs 3 and 5). One thread; fBusy keeps nodes in use out of purges and
// rebalancing.
#pragma once

#include "odb_persist.h"
#include "odb_select_base.h"

#include <cstdint>
#include <string>
#include <vector>

class COdbIterator;
class COdbInode;

constexpr int32_t kOdbClassIndexRootID = 3;
constexpr int32_t kOdbFreeListRootID = 5;
constexpr int32_t kOdbInodeClass = 6;
constexpr int32_t kOdbNodeCapacity = 32;
constexpr int32_t kOdbMaxTreeDepth = 16;
constexpr int32_t gOdbPurgeDepth = 3;

extern int32_t gOdbCurrentClass; // the class whose objects an index holds
extern OdbTag gOdbCurrentKeyTag; // the key field of a key index in use
class COdbDatabase;
extern COdbDatabase* gOdbSearchDatabase; // where objects are found by ID

class COdbNode : public COdbPersist {
public:
    explicit COdbNode(COdbPersist* parent);

    // COdbPersist overrides.
    OdbTag fieldTag(int32_t& index) const override;
    bool fieldName(OdbTag tag, char* name) const override;
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity = kOdbTextCapacity) override;
    bool setField(OdbTag tag, OdbTag type, const void* in) override;
    intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) override;
    void dropChild(COdbPersist* child) override;
    // Takes file space without drawing an object ID.
    void allocateRecord() override;
    // A database-held root (ID 3 or 5, no owner) tells the database its new mark.
    void moveRecord(uint32_t newMark) override;

    // 28-51. Indexes are 0..fCount-1 (insertion 0..fCount); callers keep them in range.
    virtual bool readEntry(int32_t i, COdbTypedStream& stream, OdbTag tag);
    virtual void writeEntry(int32_t i, COdbTypedStream& stream);
    // Removes entry i (iterators standing on it are settled first). Answers a new root or null.
    virtual COdbNode* deleteEntry(int32_t i);
    // Finds the leaf and position of the select's range: status is the code the select stored,
    // code its answer (1 range after, 2 match, 4 range before, 0 no direction). Answers null for
    // an empty tree (i 0, status 1).
    virtual COdbNode* search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code);
    virtual int32_t indexOf(COdbPersist*) { return -1; }
    virtual int32_t entryCount() const = 0;
    virtual void* entryAt(int32_t i) = 0;
    // The entry's value of a field; the default asks the entry's object.
    virtual bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out);
    virtual COdbNode* firstLeaf() { return this; }
    virtual COdbNode* lastLeaf() { return this; }
    virtual int32_t maxCount() const = 0;
    virtual COdbNode* leafAfter(int32_t) { return nullptr; }
    // The entry's object or child (loaded when needed); the entry keeps the reference.
    virtual COdbPersist* entryObject(int32_t) { return nullptr; }
    virtual COdbNode* leafBefore(int32_t) { return nullptr; }
    virtual COdbNode* insertEntry(int32_t i, const void* entry, intptr_t flag) = 0;
    virtual COdbNode* insertObject(int32_t, COdbPersist*) { return nullptr; }
    virtual bool holdsObjects() const { return false; }
    virtual COdbNode* removeEntry(int32_t i) = 0;
    virtual int32_t visitLeaves(intptr_t) { return 0; }
    virtual void setCount(int32_t n) = 0;
    virtual void adoptEntry(int32_t) {}
    virtual void putEntry(int32_t, const void*, intptr_t) {}
    // Where entry belongs among this leaf's entries now (hint: where it belonged before they
    // changed). The default keeps hint within the count; leaves that can tell their order from
    // an entry answer the ordered position.
    virtual int32_t placeEntry(const void* entry, int32_t hint);

    // Reads one node of the current database: an inner node when the stored record is not a
    // leaf record, else leafClassID. Raises "~cps" for a mark outside the file, a record that
    // does not end inside it, a count above capacity or a tree deeper than kOdbMaxTreeDepth.
    static COdbNode* loadNode(int32_t leafClassID, uint32_t mark, COdbPersist* parent, int32_t id);
    COdbNode* root();
    // Number of inner nodes above this one.
    int32_t depth();
    // "ngky": an ID select for the object (a); "ncsp": how many leading members of an and
    // select (a) the keys b (a "null"-ended list of tags) serve; other commands answer themselves.
    static intptr_t indexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t c);

    // Moves n entries to dest (which may be this node) at to, in order step (+1/-1), re-attaching
    // the iterators standing on them.
    void moveEntries(int32_t from, COdbNode* dest, int32_t to, int32_t n, int32_t step);
    COdbNode* findExact(COdbSelectBase* select, int32_t& i);
    COdbNode* nextLeaf();
    COdbNode* previousLeaf();
    // Inserts the object's entry where the current index class's key puts it.
    static COdbNode* addObjectToIndex(COdbNode* root, COdbPersist* object);
    // Where a search for key would place a new entry when key lies above every entry of the
    // tree: the last leaf and its count. Null when it does not, or the tree is empty. Objects
    // are mostly added in key order (new IDs rise), so one test at the end saves the search.
    static COdbNode* appendPlace(COdbNode* root, COdbSelectBase* key, int32_t& i);
    COdbNode* removeObjectEntry(int32_t i, COdbPersist* object);
    static COdbInode* newInode(int32_t count, bool allocate);

    using EntryVisitor = intptr_t (*)(COdbNode* leaf, int32_t index, intptr_t context,
                                      intptr_t arg);
    static intptr_t forEachEntry(COdbNode* root, COdbPersist* object, EntryVisitor visitor,
                                 intptr_t arg);
    // On a leaf: visits the entries around entry i that the select accepts, backward from i
    // first, then forward from i + 1. With a visitor, answers its first nonzero answer; without
    // one, appends each accepted entry's object (with a reference for the caller) to list when
    // given, or answers the first one (referenced) at once.
    intptr_t forEachMatch(int32_t i, COdbSelectBase* select, EntryVisitor visitor,
                          std::vector<COdbPersist*>* list, intptr_t context);

    COdbIterator* fIterators = nullptr; // iterators standing in this node

protected:
    // Tells whoever holds a root (owner or database) that newRoot replaces it (null: empty).
    void tellHolder(COdbNode* newRoot);
};

class COdbIndex : public COdbNode {
public:
    COdbIndex(int32_t count, bool leaf, COdbPersist* parent);
    ~COdbIndex() override = default;

    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;

    int32_t entryCount() const override { return fCount; }
    int32_t maxCount() const override { return kOdbNodeCapacity; }
    COdbNode* insertEntry(int32_t i, const void* entry, intptr_t flag) override;
    COdbNode* removeEntry(int32_t i) override;
    void setCount(int32_t n) override;

    uint8_t fPurgeFrom = 0; // where the next purge pass over the cached entries starts
    uint8_t fCount = 0;     // entries in use

protected:
    // Reads the stored count; raises "~cps" above maxCount().
    void readCount(COdbTypedStream& stream);
};

// Checks a loaded tree (loading children as needed with gOdbCurrentIndexClass set by the
// caller): structure, links and counts. less(a, b) compares two leaf entries' keys; entries
// must not descend. Answers "" when sound, else the first breach.
using OdbEntryLess = bool (*)(COdbNode* leafA, int32_t a, COdbNode* leafB, int32_t b);
std::string OdbCheckTree(COdbNode* root, OdbEntryLess less);
