// The database object's whole-index operations: format conversion, index rebuild, the visit of
// the class entries at open and release, and applying a function to the roots.
#include "odb_app.h"
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_index_sync.h"
#include "odb_meta_class.h"
#include "odb_win32_stream.h"

#include <vector>

namespace {

// The free list asks with classLayout false, because the two class-entry capacities do not affect
// its nodes; the class index asks with true.
bool LayoutDiffers(const COdbFormat& r, const COdbFormat& w, bool classLayout) {
    bool differs = r.fStoresVersions != w.fStoresVersions || r.fIDSize != w.fIDSize ||
                   r.fTagSize != w.fTagSize || r.fMarkSize != w.fMarkSize ||
                   r.fEntriesPerNode != w.fEntriesPerNode;
    if (classLayout)
        differs = differs || r.fClassesPerNode != w.fClassesPerNode ||
                  r.fIndexesPerClass != w.fIndexesPerClass;
    return differs;
}

// First walk of the rebuild: a descriptor (after the object-ID index) whose index the registry
// now gives another owner takes the registry's owner, and it is suspended together with the
// old and the new owner's descriptors, so the synchronisation builds all three again. Every
// class that feeds one of those owners' indexes is suspended too: the owner's index is built
// from nothing, and each class fills in its own objects.
struct OwnerChange {
    uint32_t owner;
    uint32_t indexClass;
    OdbTag keyType;
};

void Suspend(uint32_t cls, uint32_t indexClass, OdbTag keyType) {
    int16_t i = 0;
    if (COdbClass* node = findClassEntry(int32_t(cls), &i, false)) {
        // Descriptor 0, the object-ID index, is left alone, and 0xFFFF means that the class has no
        // such index.
        uint16_t k = findIndexDescriptor(node, i, indexClass, keyType);
        if (k != 0xFFFF && k != 0)
            node->fEntry[i].fDescriptors[k].fSuspended = 1;
    }
}

intptr_t OwnerChangeVisitor(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* changes = static_cast<std::vector<OwnerChange>*>(context);
    ClassEntry& e = node->fEntry[i];
    COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(e.fEntryClass));
    // A class that is not registered keeps its descriptors as stored, since there is no registry
    // owner to compare with.
    if (meta == nullptr)
        return 0;
    for (int32_t k = 1; k < e.fDescriptorCount; ++k) {
        IndexDescriptor& d = e.fDescriptors[k];
        int32_t s = meta->findIndex(d.fIndexClass, d.fKeyType);
        if (s < 0 || meta->fIndexes[s].fOwnerClass == d.fOwnerClass)
            continue;
        // The old owner is saved before the field is overwritten, because both owners go on the
        // list. If a descriptor names owner 10 and the registry says 20, the list gets one entry
        // for 10 and one for 20, with the same index class and key type.
        uint32_t oldOwner = d.fOwnerClass;
        d.fOwnerClass = meta->fIndexes[s].fOwnerClass;
        d.fSuspended = 1;
        node->setDirty(2);
        changes->push_back({oldOwner, d.fIndexClass, d.fKeyType});
        changes->push_back({d.fOwnerClass, d.fIndexClass, d.fKeyType});
    }
    return 0;
}

// Needs the finished list, so it runs as a second walk: a class visited early in the first walk
// may share an index whose owner change was found later. It compares with the owners the first
// walk has already corrected.
intptr_t SuspendSharersVisitor(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* changes = static_cast<std::vector<OwnerChange>*>(context);
    ClassEntry& e = node->fEntry[i];
    for (int32_t k = 1; k < e.fDescriptorCount; ++k) {
        IndexDescriptor& d = e.fDescriptors[k];
        for (const OwnerChange& c : *changes)
            if (d.fOwnerClass == c.owner && d.fIndexClass == c.indexClass &&
                d.fKeyType == c.keyType)
                d.fSuspended = 1;
    }
    return 0;
}

} // namespace

// Converts in a fixed order: free list, class index, then the indexes themselves, followed by one
// commit and the switch of the read format. It does nothing for a closed or read-only database or
// one without a format.
void COdbDatabase::convertFormat() {
    if (!isOpen() || isReadOnly() || !fHasFormat)
        return;
    COdbFormat* r = fStream->readFormat();
    // With a second stream, the target layout is that stream's write format; the source layout is
    // still the first stream's read format.
    COdbFormat* w = fSecondStream ? fSecondStream->writeFormat() : fStream->writeFormat();
    if (r == nullptr || w == nullptr) {
        fVersion = fFormat.fFormatVersion;
        return;
    }
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    OdbValueGuard<uint16_t> state(fIndexState, 2);
    // The steps below assign gOdbCurrentIndexClass to suit the tree they resize; this guard
    // restores the caller's value at the end.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    bool notified = false, changed = false;
    if (LayoutDiffers(*r, *w, false)) {
        OdbApplication()->notify(0x100);
        notified = true;
        if (COdbNode* list = getFreeList()) {
            OdbHold hold(list);
            gOdbCurrentIndexClass = kOdbFreeListRootID;
            // A zero answer leaves the stored mark as it was.
            if (uint32_t mark = list->resizeRecord(r, w))
                fFreeListMark = mark;
        }
        changed = true;
    }
    // A different version or creator is enough here, even with equal sizes: 0x500 against 0x501
    // compares as 1, so the class index is still resized.
    if (r->compare(*w) != 2 || LayoutDiffers(*r, *w, true)) {
        if (!notified)
            OdbApplication()->notify(0x100);
        notified = true;
        if (COdbNode* root = OdbClassRoot(this, false)) {
            OdbHold hold(root);
            gOdbCurrentIndexClass = kOdbClassNodeClass;
            if (uint32_t mark = root->resizeRecord(r, w))
                fClassRootMark = mark;
        }
        changed = true;
    }
    // COdbFormat's own compareLayout answers 2 for any pair, so the rebuild runs only for a format
    // class that overrides it.
    if (r->compareLayout(*w) != 2) {
        rebuildIndexes();
        changed = true;
    }
    if (changed) {
        fDirty = 1;
        commit(false, 1, nullptr);
    }
    // The read format changes after the commit, so records read up to then are still decoded by
    // the old descriptor.
    fStream->setReadFormat(w);
    fVersion = w->fFormatVersion;
    if (notified)
        OdbApplication()->notify(0x101);
}

void COdbDatabase::rebuildIndexes() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // When convertFormat is the caller, its state 2 becomes 1 for the rebuild and comes back
    // afterwards.
    OdbValueGuard<uint16_t> state(fIndexState, 1);
    OdbApplication()->notify(0x200);
    std::vector<OwnerChange> changes;
    forEachClass(1, 0, true, true, &OwnerChangeVisitor, &changes);
    if (!changes.empty())
        forEachClass(1, 0, true, true, &SuspendSharersVisitor, &changes);
    // Owners are looked up by their own class id. An owner's descriptor may itself name a
    // different owner, in which case the sharers' walk does not match it.
    for (const OwnerChange& c : changes)
        Suspend(c.owner, c.indexClass, c.keyType);
    if (syncClassIndexes(1, true))
        fDirty = 1;
    OdbApplication()->notify(0x201);
}

int32_t COdbDatabase::visitClassEntries(intptr_t all) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    COdbNode* root = OdbClassRoot(this, false);
    if (root == nullptr)
        return 0;
    OdbHold hold(root);
    return root->visitLeaves(all);
}

intptr_t COdbDatabase::applyToRoots(COdbPersist::ApplyFunction fn, intptr_t a, intptr_t load,
                                    intptr_t c) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    // With load zero, just the roots already in memory are used and nothing is read from the file.
    COdbNode* classRoot = load ? OdbClassRoot(this, false) : static_cast<COdbNode*>(fClassRoot);
    if (classRoot != nullptr) {
        OdbHold hold(classRoot);
        // A nonzero answer from the class index ends the call before the free list is reached.
        if (intptr_t answer = classRoot->apply(fn, a, load, c))
            return answer;
    }
    // The index class must change before getFreeList and apply work on the other tree.
    gOdbCurrentIndexClass = kOdbFreeListRootID;
    COdbPersist* freeRoot = load ? getFreeList() : fFreeListRoot;
    if (freeRoot != nullptr) {
        OdbHold hold(freeRoot);
        return freeRoot->apply(fn, a, load, c);
    }
    return 0;
}
