/*
 * Stores class descriptions in a fixed array addressed by class id and answers questions about
 * them, such as ancestry and index specifications. registerClass fills an entry, puts it in its
 * slot and gives up the entry that was there; the lookups and the parent walk go through the slots
 * again, so they see whatever is registered at that moment. Entries live by a use count of which
 * the registry holds one, and they are deleted when it reaches zero.
 */
#include "odb_meta_class.h"

#include <cstring>
#include <new>

COdbMetaClass* gOdbClassRegistry[kOdbRegistrySlots] = {};

namespace {

bool InRange(int32_t classID) {
    return classID >= kOdbFirstClassID && classID <= kOdbLastClassID;
}

// Maps -45 to slot 0 and 100 to slot 145; there is no check here, so callers test InRange first.
COdbMetaClass*& Slot(int32_t classID) {
    return gOdbClassRegistry[classID + 45];
}

} // namespace

COdbMetaClass* COdbMetaClass::registerClass(int32_t classID, int32_t parentID, const char* name,
                                            OdbFactory factory, OdbKeyProc keyProc, OdbTag keyType,
                                            std::initializer_list<OdbIndexSpec> extra) {
    if (!InRange(classID))
        return nullptr;
    auto* entry = new (std::nothrow) COdbMetaClass();
    if (entry == nullptr)
        return nullptr;
    entry->fClassID = classID;
    if (parentID != 0) {
        entry->fParentID = parentID;
        entry->fParentCount = 1;
    }
    // The remainder keeps the terminator inside the 256 bytes of fName: 255 characters fit whole,
    // while 300 leave the first 44.
    size_t length = name ? std::strlen(name) % 256 : 0;
    std::memcpy(entry->fName, name, length);
    entry->fName[length] = 0;
    entry->fFactory = factory;
    if (entry->fParentCount == 1 || classID == 1) {
        entry->fIndexes[0] = OdbIndexSpec{kOdbIDIndexClass, uint32_t(classID), kOdbKeyID, 1};
        entry->fIndexCount = 1;
    } else {
        entry->fKeyProc = keyProc;
        if (keyProc == nullptr && entry->fParentCount == 1) {
            for (COdbMetaClass* up = lookup(parentID); up != nullptr;
                 up = up->fParentCount ? lookup(up->fParentID) : nullptr) {
                if (up->fKeyProc) {
                    entry->fKeyProc = up->fKeyProc;
                    break;
                }
            }
        }
        entry->fIndexes[0].fKeyType = keyType;
    }
    // Specifications past the sixth are dropped without notice; a class with the ID specification
    // has room for five extra ones.
    for (const OdbIndexSpec& spec : extra)
        if (entry->fIndexCount < kOdbMaxIndexSpecs)
            entry->fIndexes[entry->fIndexCount++] = spec;
    entry->fUseCount = 1;
    COdbMetaClass* previous = Slot(classID);
    // The slot changes before the old entry is released, so the old entry's destructor no longer
    // finds itself there and leaves the new one in place.
    Slot(classID) = entry;
    if (previous != nullptr)
        previous->releaseUse();
    return entry;
}

COdbMetaClass::~COdbMetaClass() {
    if (InRange(fClassID) && Slot(fClassID) == this)
        Slot(fClassID) = nullptr;
}

COdbMetaClass* COdbMetaClass::lookup(int32_t classID) {
    if (!InRange(classID))
        return nullptr;
    return Slot(classID);
}

int32_t COdbMetaClass::parentID(int32_t i) const {
    if (i < 0 || i >= fParentCount)
        return 0;
    return fParentID;
}

COdbMetaClass* COdbMetaClass::getParent(int32_t i) {
    if (i < 0 || i >= fParentCount || !InRange(fParentID))
        return nullptr;
    if (COdbMetaClass* parent = Slot(fParentID))
        return parent;
    return registerClass(fParentID, 0, "Unknown", nullptr, nullptr, kOdbTagNull);
}

bool COdbMetaClass::isKindOf(int32_t classID) const {
    if (fClassID == classID)
        return true;
    // The id range bounds the walk even if entries were made to name each other.
    const COdbMetaClass* entry = this;
    for (int steps = 0; steps < kOdbRegistrySlots && entry->fParentCount == 1; ++steps) {
        entry = lookup(entry->fParentID);
        if (entry == nullptr)
            return false;
        if (entry->fClassID == classID)
            return true;
    }
    return false;
}

int32_t COdbMetaClass::findIndex(uint32_t indexClass, OdbTag keyType) const {
    for (int32_t i = 0; i < fIndexCount; ++i)
        if (fIndexes[i].fIndexClass == indexClass && fIndexes[i].fKeyType == keyType)
            return i;
    return -1;
}

void COdbMetaClass::copyIndexClasses(uint32_t* out) const {
    for (int32_t i = 0; i < fIndexCount; ++i)
        out[i] = fIndexes[i].fIndexClass;
}

void COdbMetaClass::releaseUse() {
    if (fUseCount > 0)
        --fUseCount;
    if (fUseCount == 0)
        delete this;
}

void COdbMetaClass::releaseAll() {
    for (COdbMetaClass*& slot : gOdbClassRegistry) {
        COdbMetaClass* entry = slot;
        // Cleared before the release, as in a re-registration; an entry that someone else still
        // uses lives on outside the registry.
        slot = nullptr;
        if (entry != nullptr)
            entry->releaseUse();
    }
}
