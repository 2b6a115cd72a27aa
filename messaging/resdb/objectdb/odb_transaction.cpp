/*
 * Keeps the changed objects of one frame in a counted tree and writes or reverts them on request.
 * markChanged grows or empties the tree through COdbLaundry; writeLaundry handles the child
 * frames, then this frame's leaves, and drops the tree once nothing stays dirty. Frames form a
 * tree of their own through fFirstChild and fNextFrame, which the constructor joins and the
 * destructor leaves. fInUse keeps a write from starting while markChanged is rearranging the
 * laundry.
 */
#include "odb_transaction.h"

#include "odb_database.h"
#include "odb_typed_stream.h"

#include <vector>

COdbTransaction::COdbTransaction(COdbDatabase* database, COdbTransaction* parent)
    : fDatabase(database), fParentFrame(parent) {
    if (parent != nullptr) {
        // Walking the links rather than the frames treats an empty list and a tail alike.
        // Appending keeps children in creation order, the order in which writeLaundry visits them.
        COdbTransaction** link = &parent->fFirstChild;
        while (*link != nullptr)
            link = &(*link)->fNextFrame;
        *link = this;
    }
}

COdbTransaction::~COdbTransaction() {
    setLaundryRoot(nullptr);
    // Each child's destructor unlinks it from fFirstChild, which is what moves this loop on to the
    // next child.
    while (fFirstChild != nullptr)
        delete fFirstChild;
    if (fParentFrame != nullptr) {
        COdbTransaction** link = &fParentFrame->fFirstChild;
        while (*link != nullptr && *link != this)
            link = &(*link)->fNextFrame;
        if (*link == this)
            *link = fNextFrame;
    }
}

COdbNode* COdbTransaction::laundryRoot(bool create) {
    if (fLaundry == nullptr && create)
        fLaundry = new COdbLaundry();
    return fLaundry;
}

void COdbTransaction::setLaundryRoot(COdbNode* root) {
    if (root == fLaundry)
        return;
    // The new root is referenced before the old one is released, since the old tree may be all
    // that keeps it alive.
    if (root != nullptr)
        root->reference();
    COdbNode* old = fLaundry;
    fLaundry = root;
    if (old != nullptr)
        old->release();
}

void COdbTransaction::markChanged(COdbPersist* object, int32_t state) {
    OdbValueGuard<uint32_t> inUse(fInUse, 1);
    COdbNode* root = laundryRoot(true);
    COdbNode* r = COdbLaundry::markObject(root, object, state);
    if (r == nullptr)
        return;
    if (r->entryCount() > 0) {
        // A grown root takes over the frame's hold from the old root, now its child.
        if (r != fLaundry)
            fLaundry = r;
    } else {
        setLaundryRoot(nullptr);
    }
}

int32_t COdbTransaction::writeLaundry(COdbTypedStream& stream, int32_t option, bool force,
                                      bool relocate, bool revert) {
    if (fInUse)
        return 0;
    int32_t answer = 1;
    for (COdbTransaction* child = fFirstChild; child != nullptr; child = child->fNextFrame)
        if (child->writeLaundry(stream, option, force, relocate, revert) == 0)
            answer = 0;
    if (fLaundry != nullptr && fLaundry->entryCount() > 0) {
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, fDatabase);
        // The objects in the order they became dirty, held while they are handled.
        std::vector<COdbPersist*> objects;
        objects.reserve(fDatabase->fLaundryCount);
        for (COdbNode* leaf = fLaundry->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf())
            for (int32_t i = 0; i < leaf->entryCount(); ++i)
                objects.push_back(leaf->entryObject(i));
        for (COdbPersist* object : objects)
            object->reference();
        // Declared after objects, so it runs before the vector goes away, also when a write
        // throws.
        struct ReleaseAll {
            std::vector<COdbPersist*>& objects;
            ~ReleaseAll() {
                for (COdbPersist* o : objects)
                    o->release();
            }
        } releaseAll{objects};
        // Whether each object was handled and is to leave the laundry.
        std::vector<bool> handled(objects.size(), false);
        for (size_t k = 0; k < objects.size(); ++k) {
            COdbPersist* object = objects[k];
            if (revert) {
                object->revert();
                object->fDirty = 0;
            } else if (!object->fBusy) {
                // An object whose mark is 0 is not written, yet it counts as handled and leaves
                // the laundry.
                if (object->fMark != 0)
                    object->writeRecord(stream, OdbFourCC("obj "));
                object->fDirty = 0;
                if (fDatabase->fLaundryCount > 0)
                    --fDatabase->fLaundryCount;
            }
            // For example, with A, B and C listed and B busy and dirty, A and C are handled and
            // answer becomes 0; the loop below then takes out A and C, and B waits for a later
            // call.
            if (object->fDirty != 0)
                answer = 0;
            else
                handled[k] = true;
        }
        // When everything was handled the whole laundry goes below, at once; otherwise the
        // handled objects leave it one by one (their first entries, the ones listed here).
        if (answer == 0) {
            for (size_t k = 0; k < objects.size(); ++k)
                if (handled[k] && fLaundry != nullptr)
                    if (COdbNode* r = COdbLaundry::removeObject(fLaundry, objects[k]))
                        fLaundry = r;
        }
    }
    if (answer == 1)
        setLaundryRoot(nullptr);
    return answer;
}
