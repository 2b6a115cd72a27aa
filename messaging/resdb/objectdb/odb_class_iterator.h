// COdbClassIterator: walks the objects of a class, and with deep those of its subclass tree,
// class after class in the class walk's order (a class, then its subclasses depth-first;
// backward the exact reverse), keeping the entries that the select accepts. Each class is
// walked through the index that steers the select best (a key select walks its key index in
// key order), else through its object-ID index. An index that a class shares with its
// subclasses is walked once per walk; while it is, the current select is the and of the
// caller's select and a class select (fOwnSelect), so only objects of the classes walked come
// back.
//
// The classes are taken at restart; classes entered later are seen after the next restart.
// The iterator owns fOwnSelect and its class select, never the caller's select. One thread;
// the iterator is destroyed before its database.
#pragma once

#include "odb_class_index.h"
#include "odb_iterator.h"
#include "odb_select.h"

#include <memory>
#include <vector>

class COdbClassIterator : public COdbIterator {
public:
    COdbClassIterator(COdbDatabase* database, int32_t classID, COdbSelectBase* select, bool deep,
                      bool forward, intptr_t ignored, bool start);
    // Gives the caller's select back before the own select is deleted.
    ~COdbClassIterator() override;

    OdbTag kind() const override { return OdbFourCC("Indx"); }
    // The caller's select (not the own and select).
    COdbSelectBase* currentSelect() override;
    int32_t iteratedClass() override { return fTopClass; }
    int32_t indexClass() override { return fCurrentIndexClass; }
    // The new select takes the caller's place; a class restriction in force stays.
    COdbSelectBase* replaceSelect(COdbSelectBase* select) override;
    // Moves to the next class of the walk (forward: in the iterator's direction) and onto its
    // first match; answers whether a class with a match was found.
    int32_t nextClass(bool forward) override;
    COdbPersist* currentObject() override;
    // Adds the object to the iterator's database (its indexes place it); answers null.
    COdbNode* insertAfter(COdbPersist* object) override;
    // Removes the current object from the database; when that leaves the iterator without a
    // current match, it moves on to the next. Answers null.
    COdbNode* removeCurrent() override;
    void restart() override;
    bool stepToMatch(int32_t dir) override;
    // Moves n entries in key order, across classes when deep; answers the part left undone
    // (and has no node when the walk ran out).
    int32_t move(int32_t n) override;

    // Keeps the select in step with the class walked: 0 removes the class select.
    void setClassRestriction(int32_t cls);
    // The class whose entry the class index consults for this iterator.
    int32_t currentClassForIndex() const;

    int32_t fTopClass;
    uint32_t fDeep;
    OdbClassStack fClassStack;
    std::unique_ptr<OdbOwnerTable> fSharedIndexes; // owners whose shared index was entered
    uint32_t fForwardAtRestart = 1;
    COdbAndSelect* fOwnSelect = nullptr; // owned: [caller's select,] class select
    int32_t fCurrentClass = 0;           // the class whose entry holds the index walked
    int32_t fCurrentIndexClass = 0;
    OdbTag fCurrentKeyTag = kOdbTagNull;

    // The walk, taken at restart in the forward order: each class with its parent in the walk.
    struct WalkStep {
        uint32_t cls;
        uint32_t parent;
    };
    std::vector<WalkStep> fWalk;
    int32_t fPosition = -1; // the step of fWalk being walked (in forward order)
    bool fPlacing = false;  // while set, stepping stays inside the index being placed on

private:
    // Stands on the first match (dir in key order) of walk step pos; false when it is skipped
    // or has no match.
    bool enterStep(int32_t pos, int32_t dir, bool restartDirection);
    void clearPosition();
    COdbSelectBase* callerSelect() const;
};

// Class-walk steps of the iterator. iteratorClassVisitor's context is an
// OdbIteratorVisit; it answers the class when the iterator was set up on one of its indexes.
struct OdbIteratorVisit {
    COdbClassIterator* iterator;
    bool restartDirection; // the walk goes the way of the last restart
    int32_t dir;           // key-order direction in which the class is entered
};
intptr_t iteratorClassVisitor(COdbClass* node, int32_t i, intptr_t parent, void* context);
// Sets the iterator up on the current class of its walk; 1 when it stands in an index.
int32_t positionIterator(COdbClassIterator* iterator);
