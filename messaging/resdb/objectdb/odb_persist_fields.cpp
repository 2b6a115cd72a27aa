// Field access of COdbPersist: enumeration, names, types, reads as any type, and the one
// settable field, the object ID.
#include "odb_database.h"
#include "odb_persist.h"

#include <cstring>

namespace {

// One row for each field that can be enumerated: its tag, its printable name and the type it is
// naturally read as.
struct FieldInfo {
    OdbTag tag;
    const char* name;
    OdbTag type;
};

// The row order is the enumeration order seen through fieldTag. getField also answers NPfl and the
// complement of the mark tag, which have no row here and so no name or type.
constexpr FieldInfo kFields[] = {
    {OdbFourCC("ID  "), "fID", kOdbTypeLong},      {OdbFourCC("NPlf"), "fLeaf", kOdbTypeBool},
    {OdbFourCC("NPrt"), "fRoot", kOdbTypeBool},    {OdbFourCC("NPtm"), "fTemporary", kOdbTypeBool},
    {OdbFourCC("NPlo"), "fLocal", kOdbTypeBool},   {OdbFourCC("NPbz"), "fBusy", kOdbTypeBool},
    {OdbFourCC("NPb1"), "fBool1", kOdbTypeBool},   {OdbFourCC("NPb2"), "fBool2", kOdbTypeBool},
    {OdbFourCC("NPb3"), "fBool3", kOdbTypeBool},   {OdbFourCC("NPdy"), "fDirty", kOdbTypeShort},
    {OdbFourCC("NPvr"), "fVersion", kOdbTypeLong}, {OdbFourCC("mard"), "fMark", kOdbTypeULong},
    {OdbFourCC("NPrc"), "fRefCnt", kOdbTypeShort}, {OdbFourCC("NPpr"), "fParent", kOdbTypePointer},
};
constexpr int32_t kFieldCount = int32_t(sizeof kFields / sizeof kFields[0]);
constexpr OdbTag kMark = OdbFourCC("mard");
constexpr OdbTag kStoredFlags = OdbFourCC("NPfl");

const FieldInfo* Find(OdbTag tag) {
    for (const FieldInfo& f : kFields)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

} // namespace

OdbTag COdbPersist::fieldTag(int32_t& index) const {
    if (index >= 0 && index < kFieldCount)
        return kFields[index].tag;
    // Passes the remainder on, so that a subclass can continue with its own fields: with 14 rows,
    // index 16 becomes 2.
    index -= kFieldCount;
    return kOdbTagNull;
}

bool COdbPersist::fieldName(OdbTag tag, char* name) const {
    const FieldInfo* f = Find(tag);
    if (f == nullptr)
        return false;
    std::strcpy(name, f->name);
    return true;
}

OdbTag COdbPersist::fieldType(OdbTag tag) const {
    const FieldInfo* f = Find(tag);
    return f ? f->type : kOdbTypeNull;
}

bool COdbPersist::getField(OdbTag tag, OdbTag type, void* out, size_t capacity) {
    // The complemented tag reads the mark negated, modulo 2^32: a mark of 0x100 answers
    // 0xFFFFFF00.
    if (tag == kMark || tag == ~kMark) {
        uint32_t mark = tag == kMark ? fMark : uint32_t(0) - fMark;
        // These types take the four bytes as they are, because convertValue does not accept mark
        // as a source type.
        if (type == kOdbTypeMark || type == kOdbTypeULong || type == kOdbTypeLong) {
            std::memcpy(out, &mark, 4);
            return true;
        }
        convertValue(&mark, kOdbTypeMark, out, type, capacity);
        return true;
    }
    OdbTag own;
    // The field's value in its own type.
    int32_t word = 0;
    uint16_t half = 0;
    void* pointer = nullptr;
    // Points at whichever local holds the field in its own type, so one copy or conversion at the
    // end serves every case.
    const void* value = nullptr;
    switch (tag) {
    case OdbFourCC("ID  "):
        own = kOdbTypeLong;
        word = int32_t(fID);
        value = &word;
        // Treating an unsigned request as long makes it equal to the field's own type, so the bits
        // are copied unconverted and an ID such as 0x80000001 survives.
        if (type == kOdbTypeULong)
            type = kOdbTypeLong;
        break;
    case OdbFourCC("NPvr"):
        own = kOdbTypeLong;
        word = int32_t(fVersion);
        value = &word;
        break;
    case OdbFourCC("NPlf"):
    case OdbFourCC("NPrt"):
    case OdbFourCC("NPtm"):
    case OdbFourCC("NPbz"):
    case OdbFourCC("NPb1"):
    case OdbFourCC("NPb2"):
    case OdbFourCC("NPb3"): {
        bool on = tag == OdbFourCC("NPlf")   ? leaf()
                  : tag == OdbFourCC("NPrt") ? root()
                  : tag == OdbFourCC("NPtm") ? temporary()
                  : tag == OdbFourCC("NPbz") ? fBusy
                  : tag == OdbFourCC("NPb1") ? fBool1
                  : tag == OdbFourCC("NPb2") ? fBool2
                                             : fBool3;
        own = kOdbTypeBool;
        // A bool travels as a four-byte word with true stored as -1.
        word = on ? -1 : 0;
        value = &word;
        break;
    }
    case OdbFourCC("NPlo"):
        own = kOdbTypeBool;
        // True is 1 here, unlike the -1 of the other flags, so a reader should test for nonzero
        // rather than compare with -1.
        word = fLocal == 1 ? 1 : 0;
        value = &word;
        break;
    case OdbFourCC("NPdy"):
        own = kOdbTypeShort;
        half = fDirty & 3;
        value = &half;
        break;
    case OdbFourCC("NPrc"):
        own = kOdbTypeShort;
        half = fRefCnt;
        value = &half;
        break;
    case kStoredFlags:
        own = kOdbTypeShort;
        // The low half of the word in memory, not masked with kOdbStoredFlags, so other bits set
        // there show too.
        half = uint16_t(fFlags & 0xFFFF);
        value = &half;
        break;
    case OdbFourCC("NPpr"):
        own = kOdbTypePointer;
        pointer = fParent;
        value = &pointer;
        break;
    default:
        // An unknown tag leaves out untouched, which lets a subclass tell that the field is not
        // one of these.
        return false;
    }
    if (type == own) {
        // Sizes follow the locals above: 2 bytes for a short, the platform's pointer size for a
        // pointer, and 4 for long and bool. Capacity plays no part in this direct copy.
        size_t size = own == kOdbTypeShort ? 2 : own == kOdbTypePointer ? sizeof(void*) : 4;
        std::memcpy(out, value, size);
        return true;
    }
    convertValue(value, own, out, type, capacity);
    return true;
}

bool COdbPersist::setField(OdbTag tag, OdbTag type, const void* in) {
    if (tag != kOdbKeyIDField)
        return false;
    // The new ID is worked out before any index is touched, so a conversion that raises leaves the
    // object entered under its old ID.
    uint32_t id = 0;
    if (type == kOdbTypeULong || type == kOdbTypeLong)
        std::memcpy(&id, in, 4);
    else
        convertValue(in, type, &id, kOdbTypeULong);
    COdbDatabase* db = database();
    // Index work is done just when the class has an index on the ID field; otherwise changing fID
    // is enough.
    bool indexed = db != nullptr && db->findIndexDescriptor(classID(), kOdbKeyIDField) >= 0;
    // Has to happen while fID still holds the old value, under which the object was entered.
    if (indexed)
        db->removeObject(this, 1);
    fID = id;
    if (indexed)
        db->addObject(this, 1, nullptr);
    // Has no effect on the dirty state of an object without a mark, whose ID change simply stays
    // in memory.
    setDirty(2);
    return true;
}
