// The class registry: one entry per class whose objects the kit can store or index, found by
// class id (-45 to 100). Entries are made on first use, never by static initializers; each
// part of the kit registers its own classes (OdbRegisterKitClasses for this layer).
//
// Invariants: gOdbClassRegistry[id + 45] is null or an entry with fClassID == id; an entry in a
// slot holds at least one use; fIndexCount <= 6.
#pragma once

#include "odb_error.h"

#include <cstdint>
#include <initializer_list>

class COdbPersist;

constexpr int32_t kOdbFirstClassID = -45;
constexpr int32_t kOdbLastClassID = 100;
constexpr int32_t kOdbRegistrySlots = 146;
constexpr int32_t kOdbMaxIndexSpecs = 6;
constexpr uint32_t kOdbIDIndexClass = 7;
constexpr OdbTag kOdbKeyID = OdbFourCC("ID  ");

// Makes an empty object of a class (through the object memory budget).
using OdbFactory = COdbPersist* (*)();
// Key procedure of an index class: selector "ngky" makes the key of an object, "ncsp" tells
// whether the index can serve a select; three arguments; the answer depends on the selector.
using OdbKeyProc = intptr_t (*)(OdbTag selector, intptr_t a, intptr_t b, intptr_t c);

struct OdbIndexSpec {
    uint32_t fIndexClass = 0;
    uint32_t fOwnerClass = 0;
    OdbTag fKeyType = kOdbTagNull;
    uint16_t fShareCount = 1;
};

class COdbMetaClassBase {
public:
    virtual ~COdbMetaClassBase() = default;
    COdbMetaClassBase(const COdbMetaClassBase&) = delete;
    COdbMetaClassBase& operator=(const COdbMetaClassBase&) = delete;

    OdbFactory fFactory = nullptr;
    uint16_t fParentCount = 0;
    int32_t fClassID = 0;
    int32_t fParentID = 0;
    char fName[256] = {};

protected:
    COdbMetaClassBase() = default;
};

class COdbMetaClass : public COdbMetaClassBase {
public:
    // Registers a class: builds the entry and enters it in the registry with one use. An entry
    // already under that id loses one use. Stored object classes (a parent, or class 1) get one
    // index specification {7, classID, "ID  ", 1}, followed by `extra` (at most 6 in all);
    // other classes get `extra` only, and keyType as the key type of their first specification.
    // The registry owns the entry; take it with addUse to keep it past a re-registration.
    static COdbMetaClass* registerClass(int32_t classID, int32_t parentID, const char* name,
                                        OdbFactory factory, OdbKeyProc keyProc, OdbTag keyType,
                                        std::initializer_list<OdbIndexSpec> extra = {});

    // Clears the registry slot when it still points to this entry.
    ~COdbMetaClass() override;

    // The entry of classID, or null (outside -45..100 or not registered).
    static COdbMetaClass* lookup(int32_t classID);
    // The entry of the i-th parent: a missing parent inside the id range is registered as
    // "Unknown" and answered; an id outside the range, or i beyond the parents, answers null.
    COdbMetaClass* getParent(int32_t i);
    OdbTag getKeyType() const { return fIndexes[0].fKeyType; }
    // The i-th parent id, 0 when i >= fParentCount.
    int32_t parentID(int32_t i) const;
    bool isKindOf(int32_t classID) const;
    // The number of the first specification matching both, or -1.
    int32_t findIndex(uint32_t indexClass, OdbTag keyType) const;
    // Writes the fIndexClass of every specification in use into out (room for fIndexCount).
    void copyIndexClasses(uint32_t* out) const;
    void addUse() { ++fUseCount; }
    // Takes one use away; the entry is deleted at zero.
    void releaseUse();
    // Releases every entry of the registry and clears every slot.
    static void releaseAll();

    OdbKeyProc fKeyProc = nullptr;
    uint32_t fClassOption = 0;
    uint32_t fTransient = 0;
    uint16_t fUseCount = 0;
    uint16_t fIndexCount = 0;
    OdbIndexSpec fIndexes[kOdbMaxIndexSpecs];

private:
    COdbMetaClass() = default;
};

extern COdbMetaClass* gOdbClassRegistry[kOdbRegistrySlots];

// Registers the classes of this layer of the kit (persistent base and locations). Safe to call
// again: it replaces the entries. Called on first use of the application object.
void OdbRegisterKitClasses();
// Registers the node classes (free list, inner node, ID index and list, key indexes) and the
// select types.
void OdbRegisterIndexClasses();
