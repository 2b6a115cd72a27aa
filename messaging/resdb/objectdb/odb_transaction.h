// COdbTransaction: a transaction frame. It owns the laundry of the objects that changed since
// the last commit; the database's markDirty reaches it through the current frame, and the
// commit asks it to write (or revert) every laundry object and empty the laundry. Frames may
// nest; the database makes only a root frame. Not persistent; one thread.
#pragma once

#include "odb_laundry.h"

class COdbDatabase;
class COdbTypedStream;

class COdbTransaction {
public:
    // Appended to the parent's children when there is a parent.
    COdbTransaction(COdbDatabase* database, COdbTransaction* parent);
    // Releases the laundry, deletes the children and leaves the parent's list.
    virtual ~COdbTransaction();
    COdbTransaction(const COdbTransaction&) = delete;
    COdbTransaction& operator=(const COdbTransaction&) = delete;

    // The laundry root; made empty on demand with create.
    COdbNode* laundryRoot(bool create);
    // Releases the old root and holds root (null allowed).
    void setLaundryRoot(COdbNode* root);
    // Applies the transition table to object for state, moving it into or out of the laundry.
    void markChanged(COdbPersist* object, int32_t state);
    // Writes (or with revert, reverts) every laundry object, children first; answers 1 when
    // everything was handled and the laundry is gone, 0 when a busy object stays or the frame
    // is in use.
    int32_t writeLaundry(COdbTypedStream& stream, int32_t option, bool force, bool relocate,
                         bool revert);

    uint32_t fInUse = 0;
    COdbDatabase* fDatabase;
    COdbTransaction* fParentFrame;
    COdbTransaction* fNextFrame = nullptr;
    COdbTransaction* fFirstChild = nullptr;
    COdbNode* fLaundry = nullptr; // counted
};
