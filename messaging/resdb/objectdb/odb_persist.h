// COdbPersist: the base of every object kept in a database file. It gives the object its
// identity (class id, object ID), the mark of its record, a reference count for the one copy in
// memory, the dirty state, its stored record (flag bytes and version stamp) and field access by
// tag. Objects live in the object memory budget: they are made through allocateObjectMemory
// and released by the last reference.
//
// Stored record: 2 flag bytes through the substitution table (bits 0-2: fLeaf, fRoot,
// fTemporary; the other stored bits are written 0 and ignored on read), then fVersion as a
// big-endian long when the format stores versions. A new object's head is C0 00 00 00 00 01.
//
// Ownership: every holder of an object pointer holds one reference (reference/release); the
// last release tells the owner (fParent->dropChild) and deletes the object. One thread.
#pragma once

#include "odb_error.h"

#include <cstddef>
#include <cstdint>

class COdbDatabase;
class COdbFormat;
class COdbSelectBase;
class COdbTypedStream;

// Value type codes of fields.
constexpr OdbTag kOdbTypeBool = OdbFourCC("bool");
constexpr OdbTag kOdbTypeShort = OdbFourCC("shor");
constexpr OdbTag kOdbTypeUShort = OdbFourCC("ushr");
constexpr OdbTag kOdbTypeLong = OdbFourCC("long");
constexpr OdbTag kOdbTypeULong = OdbFourCC("ul~g");
constexpr OdbTag kOdbTypeSingle = OdbFourCC("sing");
constexpr OdbTag kOdbTypeDouble = OdbFourCC("doub");
constexpr OdbTag kOdbTypeExtended = OdbFourCC("exte");
constexpr OdbTag kOdbTypePointer = OdbFourCC("ptr ");
constexpr OdbTag kOdbTypeText = OdbFourCC("text");
constexpr OdbTag kOdbTypeTextBuffer = OdbFourCC("TEXT");
constexpr OdbTag kOdbTypeStringPointer = OdbFourCC("strp");
constexpr OdbTag kOdbTypeBlob = OdbFourCC("blob");
constexpr OdbTag kOdbTypeMark = OdbFourCC("mark");
constexpr OdbTag kOdbTypeNull = kOdbTagNull;

// Capacity that field reads into text assume when the caller gives none.
constexpr size_t kOdbTextCapacity = 256;

// The tag of the object ID field.
constexpr OdbTag kOdbKeyIDField = OdbFourCC("ID  ");

// Flag bits of the flags word.
constexpr uint32_t kOdbLeafFlag = 1u << 0;
constexpr uint32_t kOdbRootFlag = 1u << 1;
constexpr uint32_t kOdbTemporaryFlag = 1u << 2;
constexpr uint32_t kOdbStoredFlags = kOdbLeafFlag | kOdbRootFlag | kOdbTemporaryFlag;

// Granules of file space: a record of n bytes takes (n + 7) rounded down to a multiple of 8.
inline uint32_t OdbGranuleBytes(uint32_t n) {
    return (n + 7) & ~7u;
}

// Advances with every change announced through setDirty and with every open, close and
// revert of a database. A result derived from stored objects (such as a chosen variant) stays
// valid while the stamp it was taken at is unchanged. One thread.
extern uint64_t gOdbChangeStamp;

class COdbPersist {
public:
    using ApplyFunction = intptr_t (*)(COdbPersist* object, intptr_t a, intptr_t b, intptr_t c);
    using KeyFunction = intptr_t (*)(COdbPersist* object, OdbTag keyTag, intptr_t arg);

    COdbPersist() = default;
    COdbPersist(const COdbPersist&) = delete;
    COdbPersist& operator=(const COdbPersist&) = delete;

    // Objects live in the object memory budget.
    static void* operator new(size_t size) { return allocateObjectMemoryFor(size); }
    static void operator delete(void* pointer, size_t size) { freeObjectMemoryFor(pointer, size); }

    // 0: clears fParent.
    virtual ~COdbPersist();
    // 1: a new object of the same class (no record) with copyFrom(this).
    virtual COdbPersist* clone();
    // 2
    virtual int32_t classID() const { return 1; }
    // 3: the owner's database, else the current database.
    virtual COdbDatabase* database();
    // 4: 2, or 6 when the format stores versions (a null format stores them).
    virtual uint32_t recordLength(const COdbFormat* format) const;
    // 5-7: field enumeration (index is reduced by the fields of this class when not found).
    virtual OdbTag fieldTag(int32_t& index) const;
    virtual bool fieldName(OdbTag tag, char* name) const;
    virtual OdbTag fieldType(OdbTag tag) const;
    // 8: a new select on this object's key in the first index of its class, or null.
    virtual COdbSelectBase* makeKey();
    // 9: writes the field as type into out (text types: at most capacity bytes with the NUL).
    virtual bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity = kOdbTextCapacity);
    // 10: only "ID  " is settable.
    virtual bool setField(OdbTag tag, OdbTag type, const void* in);
    // 11: writes the record when forced or dirty, optionally moving it lower in the file.
    // Answers whether the record moved.
    virtual bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep);
    // 12, 13
    virtual void readRecord(COdbTypedStream& stream, OdbTag tag);
    virtual void writeRecord(COdbTypedStream& stream, OdbTag tag);
    // 14
    virtual intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c);
    // 15
    virtual void dropChild(COdbPersist* child);
    // 16
    virtual void releaseEntry(int32_t) {}
    // 17
    virtual bool replaceChild(COdbPersist*, COdbPersist*) { return false; }
    // 18: file space of recordLength and, when fID is 0, a new ID; state 1 (new).
    virtual void allocateRecord();
    // 19
    virtual void forEachKey(KeyFunction, OdbTag, intptr_t) {}
    // 20
    virtual void moveRecord(uint32_t newMark);
    // 21
    virtual void freeRecord();
    // 22: forgets unsaved changes; answers whether the object has a mark and other holders.
    virtual bool revert();
    // 23: a stored object is taken out of its database's indexes and put back.
    virtual void setID(uint32_t id);
    // 24: flags and ID; a different version marks the object changed.
    virtual void copyFrom(COdbPersist& other);
    // 25: answers the new mark, or 0 when the record did not move.
    virtual uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat);
    // 26
    virtual bool isPurgeable(uint32_t needed);
    // 27: drops the last reference of a clean, idle object; needed becomes 0 once enough was
    // freed in the current round.
    virtual bool purge(uint32_t& needed);

    // Asks the database for a dirty state (2 on an object without a mark is ignored).
    void setDirty(int32_t level);
    void setBusy() { fBusy = true; }
    void clearBusy() { fBusy = false; }
    void reference() { ++fRefCnt; }
    // Takes one reference away; below 1 the owner is told and the object is deleted.
    void release();
    // A new empty object of classID() through its registry entry ("prot" when there is none);
    // with allocate it also gets allocateRecord.
    COdbPersist* newOfSameClass(bool allocate);
    // Reads the raw first byte of the record at mark in the current database's stream and
    // answers whether bit 7 (the stored leaf flag) is set.
    static bool isLeafRecordAt(uint32_t mark);

    bool leaf() const { return fFlags & kOdbLeafFlag; }
    bool root() const { return fFlags & kOdbRootFlag; }
    bool temporary() const { return fFlags & kOdbTemporaryFlag; }
    void setFlag(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }

    uint32_t fID = 0;
    uint32_t fFlags = kOdbLeafFlag | kOdbRootFlag; // stored flag bits
    uint8_t fLocal = 0;                            // 2-bit field; nodes set 1
    bool fBusy = false;
    bool fBool1 = false;
    bool fBool2 = false;
    bool fBool3 = false;
    uint8_t fDirty = 0;        // 0 clean, 1 new, 2 changed, 3 deleted
    uint8_t fTableEntries = 0; // entries naming this object in databases' object tables
    uint32_t fVersion = 1;
    uint32_t fMark = 0;
    COdbPersist* fParent = nullptr; // in-memory owner, told through dropChild
    uint16_t fRefCnt = 1;

private:
    static void* allocateObjectMemoryFor(size_t size);
    static void freeObjectMemoryFor(void* pointer, size_t size);
};

// Sets fBusy for its lifetime when it was clear; leaves it alone when it was set.
class OdbBusyGuard {
public:
    explicit OdbBusyGuard(COdbPersist& object) : fObject(object), fSet(!object.fBusy) {
        if (fSet)
            object.fBusy = true;
    }
    ~OdbBusyGuard() {
        if (fSet)
            fObject.fBusy = false;
    }
    OdbBusyGuard(const OdbBusyGuard&) = delete;
    OdbBusyGuard& operator=(const OdbBusyGuard&) = delete;

private:
    COdbPersist& fObject;
    bool fSet;
};

// Holds one reference to an object (which may be null) for a scope.
class OdbHold {
public:
    explicit OdbHold(COdbPersist* object) : fObject(object) {
        if (fObject)
            fObject->reference();
    }
    ~OdbHold() {
        if (fObject)
            fObject->release();
    }
    OdbHold(const OdbHold&) = delete;
    OdbHold& operator=(const OdbHold&) = delete;
    // Holds object instead (taken before the old one is let go of).
    void reset(COdbPersist* object) {
        if (object)
            object->reference();
        if (fObject)
            fObject->release();
        fObject = object;
    }

private:
    COdbPersist* fObject;
};

// Converts a value between value types; raises "~cps" for a pair that cannot be converted and
// "unkn" when a type is unknown ("mark" and "null" included), writing nothing then. Text
// destinations take at most capacity bytes including the NUL.
void convertValue(const void* source, OdbTag sourceType, void* destination, OdbTag destinationType,
                  size_t capacity = kOdbTextCapacity);
