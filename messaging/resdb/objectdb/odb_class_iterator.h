// COdbClassIterator: walks the objects of a class, and with deep those of its subclass tree,
// class after class in the class walk's order (a class, then its subclasses depth-first;
// backward the exact reverse), each class through its object-ID index, keeping the entries
// that the select accepts. Only the walked class's objects come back from each index.
//
// The classes are taken at restart; classes entered later are seen after the next restart.
// One thread; the iterator is destroyed before its database.
#pragma once

#include "odb_iterator.h"

#include <vector>

class COdbClassIterator : public COdbIterator {
public:
    COdbClassIterator(COdbDatabase* database, int32_t classID, COdbSelectBase* select, bool deep,
                      bool forward, intptr_t ignored, bool start);
    ~COdbClassIterator() override = default;

    OdbTag kind() const override { return OdbFourCC("Indx"); }
    int32_t iteratedClass() override { return fCurrentClass; }
    int32_t indexClass() override { return 7; }
    // Moves to the next class of the walk (forward: in the iterator's direction) and onto its
    // first match; answers whether a class with a match was found.
    int32_t nextClass(bool forward) override;
    COdbPersist* currentObject() override;
    void restart() override;
    bool stepToMatch(int32_t dir) override;
    // Moves within the current class's index only; answers the part of n left undone.
    int32_t move(int32_t n) override;

    int32_t fTopClass;
    int32_t fCurrentClass = 0;
    bool fDeep;
    std::vector<int32_t> fClasses; // the walk, in the iterator's direction
    int32_t fPosition = -1;        // index into fClasses of the current class
    // Where the current class's objects that live in another database are found: the open
    // database of its home location, or null.
    COdbDatabase* fClassSearch = nullptr;

private:
    // Stands on the first match of class position pos when stepping by dir; false when it has
    // none.
    bool enterClass(int32_t pos, int32_t dir);
};
