// ObjectRef: a reference by ID to a stored object (in this kit, a container location, class
// -39) that keeps the object, once loaded, as a counted pointer. Only the ID is stored; the
// owner is the persistent object that is marked changed when the ID has to follow the object.
//
// Invariant: fPointer, when set, holds one reference of its own. One thread.
#pragma once

#include "odb_persist.h"

#include <cstdint>

struct ObjectRef {
    COdbPersist* fPointer = nullptr; // counted, or null
    uint32_t fObjectID = 0;          // the stored part
    COdbPersist* fOwner = nullptr;   // marked changed when the ID is refreshed

    bool isSet() const { return fPointer != nullptr || fObjectID != 0; }
    // Loads the object by its ID (class -39, deep) in the owner's database when only the ID is
    // known. Answers the object, or null when it cannot be found (a missing location counts as
    // none).
    COdbPersist* resolve();
    // Copies the object's ID into fObjectID when they differ and marks the owner changed.
    void refresh();
    // Refreshes, then lets go of the object.
    void release();
    // Takes object (counted) and its ID; the old object is released after the new one is held.
    void assign(COdbPersist* object);
};

// The counted-reference assignment: holder takes object (a reference is added first), then the
// old one is released. Assigning the object already held is safe.
void assignRef(COdbPersist*& holder, COdbPersist* object);
