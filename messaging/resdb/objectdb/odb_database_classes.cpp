// The database object's class-index operations: each makes the database current and hands
// over to the class index.
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_database.h"
#include "odb_meta_class.h"

COdbPersist* COdbDatabase::findObjectByID(int32_t classID, uint32_t id, bool deep) {
    return OdbFindObjectByID(this, classID, id, deep);
}

COdbPersist* COdbDatabase::findObject(int32_t classID, COdbSelectBase* select, bool deep,
                                      std::vector<COdbPersist*>* list) {
    return OdbFindObject(this, classID, select, deep, list);
}

int32_t COdbDatabase::countObjects(int32_t classID, bool deep) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    int32_t n = ::countObjects(classID, deep);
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
