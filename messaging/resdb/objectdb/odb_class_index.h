// The class index's operations on the current database: finding and entering classes, adding
// objects to and removing them from every index of their class, finding objects by ID or by
// select, counting, and the class walks that visit a class and its subclass tree.
//
// Walks stop at bad nesting: a walk deeper than kOdbMaxClassDepth classes, or one that meets a
// class already on its own path (a subclass list naming an ancestor), raises "~cps".
// Every operation restores the "current" globals it changes. One thread.
#pragma once

#include "odb_class.h"

#include <vector>

class COdbDatabase;
class COdbMetaClass;

constexpr int32_t kOdbMaxClassDepth = 8;

// Registers the class node (3) and the subclass list (4).
void OdbRegisterClassIndexClasses();
// The database's class-index root: cached, loaded from the header's mark, or (create) made.
COdbNode* OdbClassRoot(COdbDatabase* db, bool create);
// The class node holding classID's entry (index set), or null. The node is not counted for
// the caller.
COdbClass* findClassEntry(int32_t classID, int16_t* index, bool create);
// Enters the class (its parents first) with the registry's descriptors; 1 when an entry was
// made, 0 when it had one.
int32_t addClass(COdbMetaClass* meta);
void addObjectToIndexes(COdbPersist* object, COdbDatabase* database);
void removeObjectFromIndexes(COdbPersist* object);
// -1 without an entry; else the class's object count (plus its subclass tree's when deep).
int32_t countObjects(int32_t classID, bool deep);
void setClassTransient(int32_t classID, uint32_t value);
// Sets the class location of classID (deep: of its subclass tree too) to database's location as
// stored in the current database (the same one already stored, else a stored copy); database
// null or the current one clears it. The class is entered first when needed.
void setClassLocation(COdbDatabase* database, int32_t classID, bool deep);
// The open database of classID's class location; null when the class has none or it resolves
// to no database this process opened.
COdbDatabase* OdbClassLocationDatabase(int32_t classID);
// The open database of the class entry's home location (where its objects that live in
// another database are found), or fallback when it has none or it reaches no open database.
COdbDatabase* OdbHomeDatabase(COdbClass* node, int32_t i, COdbDatabase* fallback);

// Class-walk visitor: (node, entry index, argument, context) -> nonzero stops the walk.
using OdbClassVisitor = intptr_t (*)(COdbClass* node, int32_t i, intptr_t arg, void* context);
// Visits startClass (and its subclass tree when deep), or every class (startClass 0) in class
// order forward or backward.
intptr_t forEachClass(int32_t startClass, intptr_t arg, bool forward, bool deep,
                      OdbClassVisitor visitor, void* context);
intptr_t visitOneClass(int32_t classID, OdbClassVisitor visitor, void* context);

// The object of class (and, deep, its subclasses) with that ID, with a reference for the
// caller; null when none. Runs in db.
COdbPersist* OdbFindObjectByID(COdbDatabase* db, int32_t classID, uint32_t id, bool deep);
// Objects of classID (deep: and its subclasses) accepted by select (null: all), through the
// best index; with list, every match is appended (referenced) and null is answered; without,
// the first match is answered (referenced).
COdbPersist* OdbFindObject(COdbDatabase* db, int32_t classID, COdbSelectBase* select, bool deep,
                           std::vector<COdbPersist*>* list);
