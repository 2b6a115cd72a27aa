// The database object's class-index operations: each makes the database current and hands
// over to the class index.
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_database.h"
#include "odb_location.h"
#include "odb_meta_class.h"

// The database goes along as an argument here and in findObject, so these two set no guard.
COdbPersist* COdbDatabase::findObjectByID(int32_t classID, uint32_t id, bool deep) {
    return OdbFindObjectByID(this, classID, id, deep);
}

COdbPersist* COdbDatabase::findObject(int32_t classID, COdbSelectBase* select, bool deep,
                                      std::vector<COdbPersist*>* list) {
    return OdbFindObject(this, classID, select, deep, list);
}

int32_t COdbDatabase::countObjects(int32_t classID, bool deep) {
    // The global functions take no database and rely on gOdbCurrentDatabase. The guard points it
    // at this object and puts the former value back on return or exception.
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    int32_t n = ::countObjects(classID, deep);
    // A negative answer becomes 0, so a caller cannot tell it from an empty class.
    return n < 0 ? 0 : n;
}

int32_t COdbDatabase::addClass(int32_t classID) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    return ::addClass(COdbMetaClass::lookup(classID));
}

void COdbDatabase::setClassTransient(int32_t classID, uint32_t value) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    ::setClassTransient(classID, value);
}

COdbIterator* COdbDatabase::newIterator(int32_t classID, COdbSelectBase* select, bool deep,
                                        bool forward) {
    return new COdbClassIterator(this, classID, select, deep, forward, 0, true);
}

COdbNode* COdbDatabase::getClassRoot(bool create) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    return OdbClassRoot(this, create);
}

void COdbDatabase::addForeignObject(COdbPersist* object, intptr_t) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    COdbDatabase* own = object->database();
    // For an object at home in another database, that database's location is stored here before
    // the object is indexed. The reference storeLocation gives is dropped at once, as nothing here
    // uses it.
    if (own != nullptr && own != this)
        if (COdbContainerLocation* location = own->getLocation())
            location->storeLocation(this)->release();
    {
        OdbValueGuard<uint32_t> busy(fBusy, 1);
        ::addObjectToIndexes(object, nullptr);
    }
    fDirty = 1;
}

COdbDatabase* COdbDatabase::getClassDatabase(int32_t classID) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // A class's own location wins; class 0, or a class without one, gets the default location's
    // database.
    if (classID != 0)
        if (COdbDatabase* there = OdbClassLocationDatabase(classID))
            return there;
    return OdbLocationDatabase(fDefaultLocation);
}

void COdbDatabase::setClassDatabase(COdbDatabase* database, int32_t classID, int32_t option) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    if (classID != 0) {
        setClassLocation(database, classID, option != 0);
        fDirty = 1;
        return;
    }
    // Stays null, and so clears the default location, when database is null or this database
    // itself.
    COdbLocation* location = nullptr;
    if (database != nullptr && database != this)
        if (COdbContainerLocation* own = database->getLocation())
            location = own->storeLocation(this);
    auto* container = dynamic_cast<COdbContainerLocation*>(location);
    if (location != nullptr && container == nullptr) {
        // The reference is given back before the raise, and the former default stays in force.
        location->release();
        RaiseOdbError(kOdbErrCorrupt, "not a container location");
    }
    // The new reference is in place before the old one is released, so setting the same location
    // again does not destroy it in between.
    COdbContainerLocation* old = fDefaultLocation;
    fDefaultLocation = container; // the reference storeLocation gave
    if (old != nullptr)
        old->release();
}
