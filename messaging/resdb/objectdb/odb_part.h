// COdbPart: the member a persistent object embeds to own a set of other persistent objects, a
// B-tree of index nodes (ID lists by default) whose root lives in the file apart from the
// owner. The part stores, in the owner's record, the entry count, the root's mark, the node
// class, key tag, member class, the two flags and the ID of the members' location; it keeps
// the tree's file space in step with the owner's (allocate, free, commit, revert, copy, purge,
// resize). COdbPartMgr (class 10) is the persistent class whose payload is one part.
// COdbMemberIterator walks a part's tree with the part's classes and key tag made current.
//
// Stored form (rows present by format): count (4) | root mark | node class (flag A) |
// key tag (flag B) | member class (flag C) | >=0x500: insertion-order and duplicates flags
// (1 + 1) | >=0x501: location ID.
//
// Invariants: fRoot, when set, holds one reference and has the owner as fParent; fCount is
// the number of entries of the tree; fRootMark is the root's mark. One thread.
#pragma once

#include "odb_iterator.h"
#include "odb_object_ref.h"

class COdbFormat;

constexpr int32_t kOdbPartMgrClass = 10;
constexpr int32_t kOdbIDListClass = 11;
constexpr uint32_t kOdbPartHold = 1u << 0;
constexpr uint32_t kOdbPartDuplicates = 1u << 1;
constexpr uint32_t kOdbPartInsertionOrder = 1u << 2;

class COdbMemberIterator;

class COdbPart {
public:
    COdbPart(COdbPersist* owner, int32_t nodeClass, OdbTag keyTag, int32_t memberClass,
             bool duplicates, bool insertionOrder);
    // Lets go of the root and the location.
    virtual ~COdbPart();
    COdbPart(const COdbPart&) = delete;
    COdbPart& operator=(const COdbPart&) = delete;

    // With the owner's database and objectDatabase() current, the root's apply; the root is
    // loaded for it only when the low 16 bits of b are nonzero. 0 without a root.
    virtual intptr_t applyToTree(COdbPersist::ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c);

    // The root (loaded from the mark, or made when create); null when none.
    COdbNode* rootNode(bool create);
    // Installs newRoot when oldRoot is the current root; answers whether it was.
    bool replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot);
    // Enters the object (giving it an ID in the owner's database when the tree stores IDs).
    // Without duplicates an object already in the tree is not entered again.
    void addMember(COdbPersist* object);
    void removeMember(COdbPersist* object);
    // Insertion-order trees: inserts the object at index of node.
    void insertMemberAt(COdbPersist* object, COdbNode* node, int32_t index);
    void removeMemberEntry(COdbNode* node, int32_t index, COdbPersist* object);
    // The database holding the members: the owner's, unless the location names another database
    // this process has open; a location that names none counts as no location.
    COdbDatabase* objectDatabase();
    // Where the members live. Null, or a location of the owner's own database: no location
    // (the stored ID becomes 0). Another location: the equal location stored in the owner's
    // database (a stored clone when there is none) is held and its ID stored. A location that
    // reaches no database open in this process is kept, but objectDatabase() then answers the
    // owner's database: nothing is opened on its behalf.
    void setLocation(COdbPersist* location);
    void clearTree();
    // A new iterator over the tree (the caller deletes it).
    COdbMemberIterator* newIterator(COdbSelectBase* select, bool forward, bool start);
    // Answers the old hold flag.
    bool setHold(bool hold);

    uint32_t treeLength(const COdbFormat* format) const;
    void readTree(COdbTypedStream& stream);
    void writeTree(COdbTypedStream& stream);
    bool commitTree(COdbTypedStream& stream, bool force, bool relocate, bool deep);
    void allocateTree();
    void freeTree();
    bool revertTree();
    void copyTree(COdbPart& other);
    bool purgeTree(uint32_t& needed);
    void resizeTree(const COdbFormat* oldFormat, const COdbFormat* newFormat);

    uint32_t fFlags = 0;
    int32_t fMemberClass;
    uint32_t fCount = 0;
    uint32_t fRootMark = 0;
    int32_t fNodeClass;
    OdbTag fKeyTag;
    ObjectRef fLocation;
    COdbNode* fRoot = nullptr; // counted
    COdbPersist* fOwner;

private:
    void install(COdbNode* newRoot);
    void ownerChanged();
    // A location known by ID is looked up and set again (dropped when it names the owner's
    // own database).
    void normaliseLocation();
};

// Makes the part's classes, key tag and the owner's database current for its lifetime.
class OdbPartContext {
public:
    explicit OdbPartContext(COdbPart& part);
    OdbPartContext(const OdbPartContext&) = delete;
    OdbPartContext& operator=(const OdbPartContext&) = delete;

private:
    OdbValueGuard<COdbDatabase*> fDatabase;
    OdbValueGuard<COdbDatabase*> fSearch;
    OdbValueGuard<int32_t> fClass, fIndexClass;
    OdbValueGuard<OdbTag> fKey;
};

class COdbPartMgr : public COdbPersist {
public:
    COdbPartMgr();
    ~COdbPartMgr() override = default;

    int32_t classID() const override { return kOdbPartMgrClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    // "part": the part's address.
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity = kOdbTextCapacity) override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) override;
    // Forgets a purged root.
    void dropChild(COdbPersist* child) override;
    bool replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    void setID(uint32_t id) override;
    void copyFrom(COdbPersist& other) override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool isPurgeable(uint32_t needed) override;
    bool purge(uint32_t& needed) override;

    COdbPart fPart;
};

class COdbMemberIterator : public COdbIterator {
public:
    COdbMemberIterator(COdbDatabase* database, COdbPart* part, COdbSelectBase* select, bool forward,
                       intptr_t ignored, bool start);
    ~COdbMemberIterator() override;

    OdbTag kind() const override { return OdbFourCC("Iprt"); }
    int32_t iteratedClass() override { return fPart ? fPart->fMemberClass : 0; }
    int32_t indexClass() override { return fPart ? fPart->fNodeClass : 0; }
    COdbNode* insertAfter(COdbPersist* object) override;
    // The member: held by the node, or found by its ID in the members' database.
    COdbPersist* currentObject() override;
    COdbPersist* next() override;
    COdbPersist* previous() override;
    COdbNode* removeCurrent() override;
    void restart() override;
    bool stepToMatch(int32_t dir) override;
    int32_t move(int32_t n) override;
    // Inserts at the current entry (atCurrent) or after it.
    void insertPart(COdbPersist* object, bool atCurrent);
    void setPart(COdbPart* part);

    COdbPart* fPart = nullptr;
};

COdbPersist* OdbMakePartMgr();
