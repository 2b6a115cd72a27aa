/*
 * Pairs a stored object's ID with a counted pointer that is filled on first use. Letting go of the
 * pointer first copies the object's current ID back, so a later resolve can load the same object
 * again.
 */
#include "odb_object_ref.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_location.h"

COdbPersist* ObjectRef::resolve() {
    if (fPointer != nullptr || fObjectID == 0)
        return fPointer;
    COdbDatabase* db = fOwner != nullptr ? fOwner->database() : nullptr;
    if (db == nullptr)
        db = gOdbCurrentDatabase;
    if (db == nullptr)
        return nullptr;
    try {
        // A failed load clears only the pointer; fObjectID stays, so the next call tries again.
        fPointer = OdbFindObjectByID(db, kOdbContainerLocationClass, fObjectID, true);
    } catch (const OdbError&) {
        // A location that cannot be loaded counts as no location.
        fPointer = nullptr;
    }
    return fPointer;
}

void ObjectRef::refresh() {
    if (fPointer == nullptr || fPointer->fID == fObjectID)
        return;
    fObjectID = fPointer->fID;
    if (fOwner != nullptr)
        fOwner->setDirty(2);
}

void ObjectRef::release() {
    refresh();
    COdbPersist* held = fPointer;
    // Cleared before the release, so code run by it cannot reach the object through this
    // reference.
    fPointer = nullptr;
    if (held != nullptr)
        held->release();
}

void ObjectRef::assign(COdbPersist* object) {
    assignRef(fPointer, object);
    fObjectID = object != nullptr ? object->fID : 0;
}

void assignRef(COdbPersist*& holder, COdbPersist* object) {
    if (object != nullptr)
        object->reference();
    COdbPersist* old = holder;
    holder = object;
    if (old != nullptr)
        old->release();
}
