// COdbULongIndex (class -8, key type "ul~g") and COdbLongIndex (class -7, key type "long"):
// leaves of a class's index by one 32-bit field. An entry holds the object's ID and key value;
// entries stand by key (unsigned or signed) and then by ID, so objects may share a key. Objects
// are not cached here. The key field's tag is not stored: gOdbCurrentKeyTag holds it while the
// index is used, and gOdbCurrentIndexClass the index class.
//
// Record after the index header: per entry the ID and the key (4 bytes); sized for 32 entries.
#pragma once

#include "odb_node.h"
#include "odb_select.h"

struct OdbKeyEntry {
    uint32_t fID = 0;
    uint32_t fKey = 0; // the key's 32 bits (signed for the long index)
};

class COdbKeyIndex : public COdbIndex {
public:
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    bool readEntry(int32_t i, COdbTypedStream& stream, OdbTag tag) override;
    void writeEntry(int32_t i, COdbTypedStream& stream) override;
    void* entryAt(int32_t i) override { return &fEntries[i]; }
    // The key for gOdbCurrentKeyTag (converted when another type is asked), the ID for "ID  ",
    // else the entry's object.
    bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) override;
    // The object of gOdbCurrentClass (subclasses included) with the entry's ID, found in
    // gOdbSearchDatabase (else the current database); "notf" when there is none. No reference
    // is taken: the ID index that caches the object keeps it.
    COdbPersist* entryObject(int32_t i) override;
    // The entry {ID, key} (key 0 when the object has no value); no reference is taken.
    COdbNode* insertObject(int32_t i, COdbPersist* object) override;
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;

    // "ul~g" or "long".
    virtual OdbTag keyType() const = 0;

    OdbKeyEntry fEntries[kOdbNodeCapacity];

protected:
    COdbKeyIndex() : COdbIndex(0, true, nullptr) {}
};

class COdbULongIndex : public COdbKeyIndex {
public:
    int32_t classID() const override { return -8; }
    OdbTag keyType() const override { return kOdbTypeULong; }
};

class COdbLongIndex : public COdbKeyIndex {
public:
    int32_t classID() const override { return -7; }
    OdbTag keyType() const override { return kOdbTypeLong; }
};

// The select that finds one object's entry: and of [key select, ID select], lead count 2, no
// reordering. Owns both members.
COdbAndSelect* OdbMakeULongEntrySelect(OdbTag keyTag, uint32_t key, uint32_t id);
COdbAndSelect* OdbMakeLongEntrySelect(OdbTag keyTag, int32_t key, uint32_t id);

intptr_t OdbULongIndexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t c);
intptr_t OdbLongIndexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t c);
COdbPersist* OdbMakeULongIndex();
COdbPersist* OdbMakeLongIndex();
