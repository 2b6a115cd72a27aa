// The select kinds: value selects on a long, unsigned long or ID field, the reverse select, the
// or and and lists (at most four owned members), the class select and the object select.
// Stored forms (big-endian, through the stream's select operations):
//   value select: header (type tag, mask, key tag, list count, match-all flag), then the value
//     unless match-all was written: 19 bytes, 15 with match-all;
//   reverse: "rvrs" triple, list count, the inner select: 14 + inner;
//   or / and: "OR  " / "AND " triple, list count, members, reorder flag: 15 + members.
// Class and object selects have no stored form: storing one raises "notf".
#pragma once

#include "odb_select_base.h"

#include <cstddef>
#include <cstdint>

constexpr OdbTag kOdbSelectOr = OdbFourCC("OR  ");
constexpr OdbTag kOdbSelectAnd = OdbFourCC("AND ");
constexpr OdbTag kOdbSelectReverse = OdbFourCC("rvrs");
constexpr OdbTag kOdbSelectRange = OdbFourCC("rang");
constexpr OdbTag kOdbSelectClass = OdbFourCC("scls");
constexpr OdbTag kOdbSelectObject = OdbFourCC("sobj");
constexpr OdbTag kOdbSelectType = OdbFourCC("styp");
constexpr int32_t kOdbMaxListMembers = 4;

// Abstract select on one typed field.
class COdbTypeSelect : public COdbSelectBase {
public:
    uint32_t storedSize() const override { return 12; }

protected:
    explicit COdbTypeSelect(OdbTag tag) { fTag = tag; }
};

// Signed 32-bit value select (type "long").
class COdbLongSelect : public COdbTypeSelect {
public:
    COdbLongSelect(OdbTag tag, int32_t value) : COdbTypeSelect(tag), fValue(value) {}
    uint32_t storedSize() const override;
    void readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) override;
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;

    int32_t fValue;

protected:
    // The registry tag the select is stored under.
    virtual OdbTag storedTypeTag() const { return OdbFourCC("long"); }
};

// Unsigned 32-bit value select (type "ul~g").
class COdbULongSelect : public COdbTypeSelect {
public:
    COdbULongSelect(OdbTag tag, uint32_t value) : COdbTypeSelect(tag), fValue(value) {}
    uint32_t storedSize() const override;
    void readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) override;
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;

    uint32_t fValue;
};

// A long select on "ID  "; ID 0 matches everything. One instance is preallocated: allocation
// hands it out while it is free, else uses the heap; freeing it only marks it free again.
class COdbIDSelect : public COdbLongSelect {
public:
    explicit COdbIDSelect(uint32_t id);
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);
    // Whether pointer is the preallocated instance (tests).
    static bool isPreallocated(const void* pointer);

protected:
    OdbTag storedTypeTag() const override { return OdbFourCC("ID  "); }
};

// Exchanges "below" and "above" of an inner select it owns.
class COdbReverseSelect : public COdbSelectBase {
public:
    COdbReverseSelect() { fTag = kOdbSelectReverse; }
    ~COdbReverseSelect() override;
    // Deletes the previous inner select, takes inner, and copies its match-all flag, mask and
    // key tag.
    void setInner(COdbSelectBase* inner);
    uint32_t storedSize() const override;
    void readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) override;
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;
    OdbTag keyTag() const override;
    bool isReversed() const override { return true; }

    COdbSelectBase* fInner = nullptr; // owned
};

// A list of up to four owned members.
class COdbListSelect : public COdbSelectBase {
public:
    ~COdbListSelect() override;
    // Inserts member at position (0..count-1), or appends (any other position, 65535 meaning
    // the end). A fifth member is refused: the select is deleted and "~cps" is raised.
    void insertMember(COdbSelectBase* member, int32_t position = 65535);
    // Takes the member at position out (65535: the last) without deleting it; answers it.
    COdbSelectBase* removeMember(int32_t position = 65535);
    // Exchanges two members.
    void exchangeMembers(int32_t a, int32_t b);
    uint32_t storedSize() const override;
    void readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) override;
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    COdbSelectBase* leadSelect() override;

    uint16_t fMemberCount = 0;
    COdbSelectBase* fMembers[kOdbMaxListMembers] = {};

protected:
    explicit COdbListSelect(COdbSelectBase* first);
};

class COdbOrSelect : public COdbListSelect {
public:
    explicit COdbOrSelect(COdbSelectBase* first = nullptr);
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;
};

class COdbAndSelect : public COdbListSelect {
public:
    explicit COdbAndSelect(COdbSelectBase* first = nullptr);
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;

    uint16_t fLeadCount = 0; // leading members whose results steer (0 counts as 1)
};

// Matches objects of one class (and, with the option, its subclasses); 0 otherwise.
class COdbClassSelect : public COdbSelectBase {
public:
    COdbClassSelect(int32_t wantedClass, uint32_t subclasses);
    uint32_t storedSize() const override { return 9; }
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;

    int32_t fWantedClass;
    uint32_t fSubclasses;
};

// Matches one object in memory; holds no reference (the caller keeps the object alive).
class COdbObjectSelect : public COdbSelectBase {
public:
    explicit COdbObjectSelect(COdbPersist* object);
    void writeTo(COdbTypedStream& stream, OdbTag field) const override;
    int32_t match(COdbPersist* target, int32_t index, int32_t& out) override;

    COdbPersist* fObject;
};

// The value of a select's key field in the tested entry or object: false when there is none.
bool OdbSelectFetchValue(COdbPersist* target, int32_t index, OdbTag tag, OdbTag type, void* out);
// The object tested: the entry's object (index >= 0) or the target itself.
COdbPersist* OdbSelectTestedObject(COdbPersist* target, int32_t index);
