// The select-type registry: one process-wide ring of entries that map a stored type tag to a
// factory, walked from the most recently registered entry. The stream's readSelect finds
// factories here (through gOdbSelectFactoryLookup, installed by OdbRegisterSelectTypes).
//
// Invariants (checkSelectTypeRing): gOdbSelectTypes is null exactly when the ring is empty;
// following fNext from it returns to it after visiting every entry once. One thread.
#pragma once

#include "odb_select_base.h"

#include <cstdint>

using OdbSelectFactory = COdbSelectBase* (*)();

class COdbSelectType {
public:
    // Links the entry into the ring behind the current head and makes it the head.
    COdbSelectType(const char* name, OdbTag typeTag, int32_t associated, OdbSelectFactory factory);
    // Unlinks the entry from the ring.
    virtual ~COdbSelectType();
    COdbSelectType(const COdbSelectType&) = delete;
    COdbSelectType& operator=(const COdbSelectType&) = delete;

    // The entry of a type tag, or null.
    virtual COdbSelectType* lookupSelectType(OdbTag typeTag);
    // The entry registered under this entry's associated code, or null.
    virtual COdbSelectType* lookupAssociated();

    OdbTag fTypeTag;
    int32_t fAssociated;
    char fName[256] = {};
    OdbSelectFactory fFactory;
    COdbSelectType* fNext = nullptr;
};

extern COdbSelectType* gOdbSelectTypes; // the most recently registered entry, or null

// The entry of a type tag, or null (an empty ring included).
COdbSelectType* lookupSelectType(OdbTag typeTag);
// Registers the nine select types of the kit (replacing earlier registrations) and installs
// the stream's factory lookup. Called on first use of the application object.
void OdbRegisterSelectTypes();
// Deletes every entry, from the head.
void destroySelectTypes();
bool checkSelectTypeRing();
