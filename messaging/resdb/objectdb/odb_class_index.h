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

// The path of classes a walk stands on: the start class first, the visited class on top.
struct OdbClassStack {
    uint8_t depth = 0;
    uint8_t pending = 0; // entries popped but not yet overwritten
    uint32_t classes[kOdbMaxClassDepth] = {};
    uint32_t top() const { return depth > pending ? classes[depth - pending - 1] : 0; }
    // Pops (as pending) until parent is on top, then pushes cls; "~cps" past the depth limit.
    void pushUnder(uint32_t parent, uint32_t cls);
    void reset(uint32_t cls);
};

// Owners whose shared index a walk has entered: up to eight {class, count} pairs.
struct OdbOwnerTable {
    uint8_t count = 0;
    uint32_t classes[kOdbMaxClassDepth] = {};
    uint16_t counts[kOdbMaxClassDepth] = {};
    bool contains(uint32_t cls) const;
    // Records cls with count 1 (nothing when it is recorded); a ninth owner raises "~cps".
    void record(uint32_t cls);
    // up adds 1 to a recorded class's count; down subtracts 1 and drops it at 0. Answers 1 when
    // the class is not recorded (or was dropped), else 0.
    int32_t countClass(uint32_t cls, bool up);
};

// The descriptor of entry i whose index steers select best. With a table, *owner is each
// examined descriptor's owner and the answer is 0 when the chosen owner is in the table.
// Answers 1 with *k and *owner set when a descriptor was chosen; else 0, *k untouched and
// *owner the last owner examined (with a table) or 0. An and select's reorder option and lead
// count are put back, except that with the option set the lead count becomes the best score
// and the members stand in the chosen index's order.
int32_t chooseIndex(COdbClass* node, int32_t i, OdbOwnerTable* table, COdbSelectBase* select,
                    int16_t* k, uint32_t* owner);

// The owner of descriptor k of entry i and the owner's matching descriptor; false when the
// owner has no entry or no such descriptor.
bool OdbOwnerDescriptor(COdbClass* node, int32_t i, int32_t k, COdbClass*& ownerNode,
                        int16_t& ownerIndex, int32_t& ownerK);
// The index that walks entry i for descriptor k: the owner's matching descriptor when k steers
// and the owner holds it unsuspended; otherwise entry i's own descriptor 0, with k and steer
// cleared.
void OdbWalkedIndex(COdbClass* node, int32_t i, int16_t& k, bool& steer, COdbClass*& ownerNode,
                    int16_t& ownerIndex, int32_t& ownerK);
// The object with that ID in entry i's own ID index (no reference for the caller), or null.
COdbPersist* OdbObjectInClass(COdbClass* node, int32_t i, uint32_t id);

// Searches classID (deep: and its subclass tree) for entries that select accepts (null: all),
// through the index that steers the select best; a shared index is searched once per search
// and filtered to the classes searched. With fn: answers its first nonzero answer
// fn(leaf, index, arg, list). Without: with list every matching object is appended
// (referenced) and 0 answered; without list the first matching object (referenced).
intptr_t searchClasses(int32_t classID, COdbSelectBase* select, bool deep,
                       COdbNode::EntryVisitor fn, std::vector<COdbPersist*>* list, intptr_t arg);

// The object of class (and, deep, its subclasses) with that ID, with a reference for the
// caller; null when none. Runs in db.
COdbPersist* OdbFindObjectByID(COdbDatabase* db, int32_t classID, uint32_t id, bool deep);
// Objects of classID (deep: and its subclasses) accepted by select (null: all), through the
// best index; with list, every match is appended (referenced) and null is answered; without,
// the first match is answered (referenced).
COdbPersist* OdbFindObject(COdbDatabase* db, int32_t classID, COdbSelectBase* select, bool deep,
                           std::vector<COdbPersist*>* list);
