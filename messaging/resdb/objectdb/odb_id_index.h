// COdbIDIndex (class 7): the leaves of a class's index by object ID. An entry ties an ID to
// the object's mark and, while the object is in memory, to the object itself (one counted
// reference), so the index is both the directory and the cache of a class's objects. The node
// is the owner (fParent) of an entry's object exactly while the entry has a mark.
// COdbIDList (class 11): a leaf of bare IDs in ascending order.
//
// Records after the index header: ID index per entry the mark (the format's mark size) and
// the ID; ID list per entry the ID. Both are sized for 32 entries.
#pragma once

#include "odb_node.h"

class COdbObjectTable;

struct OdbIDEntry {
    uint32_t fID = 0;
    COdbPersist* fObject = nullptr; // counted, or null
    uint32_t fMark = 0;             // the object's record in this file, 0 when none
    bool fForeign = false;          // in memory only: the object's record is in another database
};

// While set, this object is being entered in the current database's ID indexes although it
// lives in another database: its entries get no mark and it gets no file space here.
extern COdbPersist* gOdbForeignObject;

class COdbIDIndex : public COdbIndex {
public:
    COdbIDIndex() : COdbIndex(0, true, nullptr) {}
    // Releases every cached object.
    ~COdbIDIndex() override;

    int32_t classID() const override { return int32_t(kOdbIDIndexClassID); }
    uint32_t recordLength(const COdbFormat* format) const override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    // Raises "~cps" for a mark outside the file.
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    // Forgets the cached object; clears its owner link when it points here.
    void releaseEntry(int32_t i) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool purge(uint32_t& needed) override;
    int32_t indexOf(COdbPersist* object) override;
    void* entryAt(int32_t i) override { return &fEntries[i]; }
    bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) override;
    // The cached object, else read from its mark as an object of gOdbCurrentClass. An entry
    // without a mark names an object of another database: it is found by ID in
    // gOdbSearchDatabase when that is another database, else "notf" is raised.
    COdbPersist* entryObject(int32_t i) override;
    // Takes a reference; in a stored node the object gets file space and this node as owner.
    COdbNode* insertObject(int32_t i, COdbPersist* object) override;
    bool holdsObjects() const override { return true; }
    void adoptEntry(int32_t i) override;
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;
    // 52: entry i from a new copy of source (given file space in a stored node).
    virtual void putEntryCopy(int32_t i, const void* entry, COdbPersist* source);

    static constexpr uint32_t kOdbIDIndexClassID = 7;
    OdbIDEntry fEntries[kOdbNodeCapacity];
    // The object table of the database whose class index holds this leaf (not counted; see
    // OdbObjectTableOf), or null.
    COdbObjectTable* fTable = nullptr;

private:
    void setEntryFrom(int32_t i, COdbPersist* object);
};

class COdbIDList : public COdbIndex {
public:
    COdbIDList() : COdbIndex(0, true, nullptr) {}

    int32_t classID() const override { return 11; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    bool readEntry(int32_t i, COdbTypedStream& stream, OdbTag tag) override;
    void writeEntry(int32_t i, COdbTypedStream& stream) override;
    void* entryAt(int32_t i) override { return &fIDs[i]; }
    bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) override;
    // Objects are found by ID through the class index: "notf" until it exists.
    COdbPersist* entryObject(int32_t i) override;
    COdbNode* insertObject(int32_t i, COdbPersist* object) override;
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;
    uint32_t entryID(int32_t i) const { return fIDs[i]; }

    uint32_t fIDs[kOdbNodeCapacity] = {};
};

// Key procedure of both classes.
intptr_t OdbIDIndexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t c);
COdbPersist* OdbMakeIDIndex();
COdbPersist* OdbMakeIDList();
// Writes an ID field as type (raw for "long" and "ul~g").
void OdbPutID(uint32_t id, OdbTag type, void* out);
