// COdbClass (class 3): a leaf of the class index, the B-tree keyed by class ID through which a
// database reaches every object. Each entry is the database's record of one class: its object
// count, where its objects are placed (home and class locations), its subclass list and up to
// six index descriptors (descriptor 0 is the object-ID index) with their roots' marks.
//
// Stored entry, after the index header (V = the stream format's version; big-endian; marks
// followed by 4 zero bytes when the format's mark size exceeds 4):
//   transient (1) | V>=0x501: home location ID, class location ID | subclass count (1) |
//   descriptor count (1) | V<=0x200: pad (1) | class (ID) | object count (4) | subclass mark |
//   V>0x200: spare mark, else 4 skipped bytes | descriptors: D = the count when V>0x200, else
//   the format's indexes per class; each: index class (ID), root mark, V<=0x200: 4 pad bytes,
//   V>=0x301: owner class (ID), V>=0x400: key type (4).
//
// Invariants (checkClassNode): entries 0..fCount-1 ascend by class; fCount <= maxCount();
// every descriptor count <= 6; a cached child (subclass list or index root) has this node as
// fParent and holds the one reference the entry keeps; location references name this node as
// their owner. One thread.
#pragma once

#include "odb_node.h"
#include "odb_object_ref.h"

#include <string>

constexpr int32_t kOdbClassNodeClass = 3;
constexpr int32_t kOdbMaxClassesPerNode = 16;
constexpr int32_t kOdbMaxDescriptors = 6;
constexpr uint16_t kOdbShareNotCounted = 0xFFFF;

struct IndexDescriptor {
    uint32_t fIndexClass = 0;
    uint32_t fOwnerClass = 0;
    uint32_t fRootMark = 0;
    OdbTag fKeyType = kOdbTagNull;
    COdbNode* fRootNode = nullptr; // counted cache of the root; fParent is the class node
    uint16_t fShareCount = kOdbShareNotCounted;
    uint32_t fSuspended = 0; // nonzero while the index is taken down for a rebuild
};

struct ClassEntry {
    uint32_t fEntryClass = 0;
    int32_t fObjectCount = 0;
    uint32_t fTransient = 0;
    ObjectRef fHomeLocation;
    ObjectRef fClassLocation;
    uint8_t fSubclassCount = 0;
    uint32_t fSubclassMark = 0;
    COdbNode* fSubclassList = nullptr; // counted cache; fParent is the class node
    uint8_t fDescriptorCount = 0;
    IndexDescriptor fDescriptors[kOdbMaxDescriptors];
    uint32_t fSpareMark = 0;
    COdbPersist* fSpareObject = nullptr; // released by the destructor; nothing sets it
};

class COdbClass : public COdbIndex {
public:
    // count entries in use (the caller fills them); fID 3; the current database is the owner.
    explicit COdbClass(int32_t count = 0);
    // Releases every entry's cached children and location objects.
    ~COdbClass() override;

    int32_t classID() const override { return kOdbClassNodeClass; }
    COdbDatabase* database() override { return fOwnerDatabase; }
    uint32_t recordLength(const COdbFormat* format) const override;
    // Children first when deep.
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    // Raises "~cps" for a count above the format's classes per node, a descriptor count above
    // its indexes per class, or entries out of class order.
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) override;
    void dropChild(COdbPersist* child) override;
    void releaseEntry(int32_t i) override;
    bool replaceChild(COdbPersist* oldChild, COdbPersist* newChild) override;
    void freeRecord() override;
    bool revert() override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool purge(uint32_t& needed) override;
    void* entryAt(int32_t i) override { return &fEntry[i]; }
    bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) override;
    int32_t maxCount() const override;
    // Drops the indexes of transient classes (all: also temporary objects' entries).
    int32_t visitLeaves(intptr_t all) override;
    void adoptEntry(int32_t i) override;
    // Moves an entry into slot i: the B-tree moves entries, so the references travel with it.
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;

    ClassEntry& entry(int32_t i) { return fEntry[i]; }
    // The subclass list of entry i (loaded when stored), or null.
    COdbNode* subclassList(int32_t i);
    // Checks the invariants above; "" when sound.
    std::string checkClassNode() const;

    ClassEntry fEntry[kOdbMaxClassesPerNode];
    COdbDatabase* fOwnerDatabase;

private:
    void releaseChildren(ClassEntry& e);
    void readEntryRecord(ClassEntry& e, COdbTypedStream& stream);
    void writeEntryRecord(ClassEntry& e, COdbTypedStream& stream);
};

COdbPersist* OdbMakeClassNode();
// A new class node with count entries, given file space.
COdbClass* newClassRoot(int32_t count);
// Root of index k of entry i (loaded, or made when create); null when none.
COdbNode* indexRoot(COdbClass* node, int32_t i, int32_t k, bool create);
// Installs root (or none) in descriptor k of entry i; keep 0 hands the caller's reference to
// the descriptor, keep 1 adds one.
void setIndexRoot(COdbClass* node, int32_t i, int32_t k, COdbNode* root, int32_t keep);
// The first descriptor of entry i with that index class and key type, or 0xFFFF.
uint16_t findIndexDescriptor(COdbClass* node, int32_t i, uint32_t indexClass, OdbTag keyType);
