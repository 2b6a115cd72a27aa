/*
 * Puts off an add or remove that reaches the database while it is busy. Construction takes a
 * reference to the object and raises the database's pending count; run() refuses while fBusy is
 * set, otherwise makes the call, drops the reference and lowers the count. Only the object is
 * counted, so the database and any location must stay valid until then.
 */
#include "odb_task.h"

#include "odb_database.h"
#include "odb_error.h"
#include "odb_persist.h"

COdbDeferredAdd::COdbDeferredAdd(COdbDatabase* database, COdbPersist* object, intptr_t extra,
                                 COdbLocation* location)
    : fDatabase(database), fObject(object), fExtra(extra), fLocation(location) {
    if (fObject)
        fObject->reference();
    ++fDatabase->fPendingAdds;
}

COdbDeferredAdd::~COdbDeferredAdd() {
    if (fObject)
        fObject->release();
}

bool COdbDeferredAdd::run() {
    if (fDatabase->fBusy)
        return false;
    OdbValueGuard<COdbTask*> current(fDatabase->fCurrentTask, this);
    fDatabase->addObject(fObject, fExtra, fLocation);
    COdbPersist* object = fObject;
    // Cleared before the release so that the destructor, which releases whatever is left, cannot
    // release the object twice.
    fObject = nullptr;
    if (object)
        object->release();
    if (fDatabase->fPendingAdds > 0)
        --fDatabase->fPendingAdds;
    return true;
}

COdbDeferredRemove::COdbDeferredRemove(COdbDatabase* database, COdbPersist* object, int32_t flag)
    : fDatabase(database), fObject(object), fFlag(flag) {
    if (fObject)
        fObject->reference();
    ++fDatabase->fPendingRemoves;
}

COdbDeferredRemove::~COdbDeferredRemove() {
    if (fObject)
        fObject->release();
}

bool COdbDeferredRemove::run() {
    if (fDatabase->fBusy)
        return false;
    OdbValueGuard<COdbTask*> current(fDatabase->fCurrentTask, this);
    fDatabase->removeObject(fObject, fFlag);
    COdbPersist* object = fObject;
    fObject = nullptr;
    if (object)
        object->release();
    if (fDatabase->fPendingRemoves > 0)
        --fDatabase->fPendingRemoves;
    return true;
}
