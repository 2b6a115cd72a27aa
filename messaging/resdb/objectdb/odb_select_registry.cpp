/*
 * Keeps a circular list of select types and turns a stored type tag into a new, empty select.
 * OdbRegisterSelectTypes fills the ring through the entry constructor and then installs
 * FactoryLookup, which finds the entry of a tag and runs its factory. An entry links itself in
 * when built and out when deleted, so both change the ring that lookups walk.
 */
#include "odb_select_registry.h"

#include "odb_select.h"

#include <cstring>
#include <new>

COdbSelectType* gOdbSelectTypes = nullptr;

COdbSelectType::COdbSelectType(const char* name, OdbTag typeTag, int32_t associated,
                               OdbSelectFactory factory)
    : fTypeTag(typeTag), fAssociated(associated), fFactory(factory) {
    size_t length = name ? std::strlen(name) : 0;
    if (length > 255)
        length = 255;
    std::memcpy(fName, name, length);
    if (gOdbSelectTypes == nullptr) {
        fNext = this;
    } else {
        // The old head points at the oldest entry, so the ring runs in registration order after
        // the head: with A, B, C registered, C is the head and a walk goes C, A, B.
        fNext = gOdbSelectTypes->fNext;
        gOdbSelectTypes->fNext = this;
    }
    gOdbSelectTypes = this;
}

COdbSelectType::~COdbSelectType() {
    if (gOdbSelectTypes == nullptr)
        return;
    COdbSelectType* previous = gOdbSelectTypes;
    // The search starts after the head and so tests the head last; previous is then the entry that
    // points to it, which the unlinking below needs.
    for (COdbSelectType* e = gOdbSelectTypes->fNext;; e = e->fNext) {
        if (e == this)
            break;
        previous = e;
        if (e == gOdbSelectTypes)
            return; // not in the ring
    }
    if (fNext == this) {
        gOdbSelectTypes = nullptr;
    } else {
        previous->fNext = fNext;
        if (gOdbSelectTypes == this)
            gOdbSelectTypes = fNext;
    }
    fNext = nullptr;
}

COdbSelectType* COdbSelectType::lookupSelectType(OdbTag typeTag) {
    COdbSelectType* e = this;
    do {
        if (e->fTypeTag == typeTag)
            return e;
        e = e->fNext;
    } while (e != nullptr && e != this);
    return nullptr;
}

COdbSelectType* COdbSelectType::lookupAssociated() {
    return ::lookupSelectType(OdbTag(fAssociated));
}

COdbSelectType* lookupSelectType(OdbTag typeTag) {
    return gOdbSelectTypes ? gOdbSelectTypes->lookupSelectType(typeTag) : nullptr;
}

void destroySelectTypes() {
    while (gOdbSelectTypes != nullptr)
        delete gOdbSelectTypes;
}

bool checkSelectTypeRing() {
    if (gOdbSelectTypes == nullptr)
        return true;
    COdbSelectType* e = gOdbSelectTypes;
    // The step limit ends the walk when the links run into a loop that bypasses the head.
    for (int steps = 0; steps < 10000; ++steps) {
        if (e == nullptr)
            return false;
        e = e->fNext;
        if (e == gOdbSelectTypes)
            return true;
    }
    return false;
}

namespace {

COdbSelectBase* MakeLong() {
    return new COdbLongSelect(kOdbTagNull, 0);
}
COdbSelectBase* MakeULong() {
    return new COdbULongSelect(kOdbTagNull, 0);
}
COdbSelectBase* MakeReverse() {
    return new COdbReverseSelect();
}
COdbSelectBase* MakeOr() {
    return new COdbOrSelect();
}
COdbSelectBase* MakeAnd() {
    return new COdbAndSelect();
}
COdbSelectBase* MakeClass() {
    return new COdbClassSelect(0, 0);
}

COdbSelectBase* FactoryLookup(OdbTag typeTag) {
    COdbSelectType* entry = lookupSelectType(typeTag);
    if (entry == nullptr || entry->fFactory == nullptr)
        return nullptr;
    return entry->fFactory();
}

} // namespace

void OdbRegisterSelectTypes() {
    // Clearing first keeps a repeated call from adding a second entry for the same tag.
    destroySelectTypes();
    new COdbSelectType("COdbIDSelect", OdbFourCC("ID  "), int32_t(OdbFourCC("long")), &MakeLong);
    new COdbSelectType("COdbReverseSelect", kOdbSelectReverse, 0, &MakeReverse);
    new COdbSelectType("COdbOrSelect", kOdbSelectOr, 0, &MakeOr);
    new COdbSelectType("COdbAndSelect", kOdbSelectAnd, 0, &MakeAnd);
    new COdbSelectType("COdbRangeSelect", kOdbSelectRange, 0, &MakeAnd);
    new COdbSelectType("COdbClassSelect", kOdbSelectClass, 0, &MakeClass);
    // With no factory this tag is found by lookupSelectType, yet FactoryLookup answers null for
    // it.
    new COdbSelectType("COdbTypeSelect", kOdbSelectType, 0, nullptr);
    new COdbSelectType("COdbULongSelect", OdbFourCC("ul~g"), -8, &MakeULong);
    new COdbSelectType("COdbLongSelect", OdbFourCC("long"), -7, &MakeLong);
    gOdbSelectFactoryLookup = &FactoryLookup;
}
