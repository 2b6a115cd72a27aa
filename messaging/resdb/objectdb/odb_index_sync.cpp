#include "odb_index_sync.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_iterator.h"
#include "odb_meta_class.h"
#include "odb_select_base.h"

#include <memory>
#include <vector>

OdbFillStepHook gOdbFillStepHook = nullptr;

namespace {

// The globals that the node code of one index reads, for the guard's lifetime.
struct IndexGlobals {
    OdbValueGuard<int32_t> indexClass;
    OdbValueGuard<OdbTag> key;
    explicit IndexGlobals(const IndexDescriptor& d)
        : indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass)),
          key(gOdbCurrentKeyTag, d.fKeyType) {}
};

// The root of descriptor k of entry i, loaded but never made; null when it has none.
COdbNode* ExistingRoot(COdbClass* node, int32_t i, int32_t k) {
    IndexGlobals globals(node->fEntry[i].fDescriptors[k]);
    return indexRoot(node, i, k, false);
}

void ReleaseFillRoot(COdbDatabase* db) {
    if (COdbPersist* fill = db->fFillRoot) {
        db->fFillRoot = nullptr;
        fill->release();
    }
}

// Takes down the index of descriptor k: the descriptor forgets its root and the root's record
// tree is freed.
void TakeDown(COdbDatabase* db, COdbClass* node, int32_t i, int32_t k, COdbNode* root) {
    IndexDescriptor& d = node->fEntry[i].fDescriptors[k];
    IndexGlobals globals(d);
    OdbHold hold(root);
    d.fRootMark = 0;
    d.fRootNode = nullptr;
    node->setDirty(2);
    root->fParent = nullptr;
    root->release(); // the descriptor's reference; the hold keeps the root until it is freed
    ReleaseFillRoot(db);
    root->freeRecord();
}

bool SameAsSpec(const IndexDescriptor& d, const OdbIndexSpec& spec) {
    return d.fIndexClass == spec.fIndexClass && d.fOwnerClass == spec.fOwnerClass &&
           d.fKeyType == spec.fKeyType;
}

// Drops descriptor k: the later ones move down by one (share counts stay in their slots).
void DropDescriptor(ClassEntry& e, int32_t k) {
    int32_t c = e.fDescriptorCount;
    for (int32_t m = k; m + 1 < c; ++m) {
        IndexDescriptor& to = e.fDescriptors[m];
        const IndexDescriptor& from = e.fDescriptors[m + 1];
        to.fIndexClass = from.fIndexClass;
        to.fOwnerClass = from.fOwnerClass;
        to.fRootMark = from.fRootMark;
        to.fKeyType = from.fKeyType;
        to.fRootNode = from.fRootNode;
        to.fSuspended = from.fSuspended;
    }
    IndexDescriptor& last = e.fDescriptors[c - 1];
    uint16_t share = last.fShareCount;
    last = IndexDescriptor{};
    last.fShareCount = share;
    e.fDescriptorCount = uint8_t(c - 1);
}

struct FillContext {
    COdbDatabase* db;
    uint32_t owner;
    uint32_t indexClass;
    COdbNode* root; // the root in hand; a new one carries one reference of the fill's own
    int32_t remaining;
    // The owner's descriptor, when the fill adds to an index that existed before; it takes
    // every new root at once, as an ordinary add does.
    COdbClass* ownerNode;
    int32_t ownerIndex, ownerK;
    bool existing;
    std::vector<COdbPersist*> added; // counted; objects put into an existing index
};

void MakeFillRoot(FillContext& f) {
    COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(f.indexClass));
    if (meta == nullptr || meta->fFactory == nullptr)
        RaiseOdbError(kOdbErrNoMemory, "index class without a factory");
    auto* root = static_cast<COdbNode*>(meta->fFactory());
    FailIfNull(root);
    root->fID = f.indexClass;
    root->setFlag(kOdbRootFlag, true);
    f.root = root;
    root->reference();
    f.db->fFillRoot = root;
    root->allocateRecord();
}

void TakeNewRoot(FillContext& f, COdbNode* grown) {
    if (f.existing) {
        setIndexRoot(f.ownerNode, f.ownerIndex, f.ownerK, grown, 0);
        f.root = grown;
        return;
    }
    grown->reference();
    COdbPersist* old = f.db->fFillRoot;
    f.db->fFillRoot = grown;
    if (old != nullptr)
        old->release();
    f.root = grown;
}

intptr_t FillVisitor(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* f = static_cast<FillContext*>(context);
    int32_t cls = int32_t(node->fEntry[i].fEntryClass);
    COdbMetaClass* meta = COdbMetaClass::lookup(cls);
    int32_t s = meta ? meta->findIndex(f->indexClass, gOdbCurrentKeyTag) : -1;
    if (s < 0 || meta->fIndexes[s].fOwnerClass != f->owner)
        return f->remaining <= 0;
    --f->remaining;
    if (countObjects(cls, false) <= 0)
        return f->remaining <= 0;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(f->indexClass));
    if (f->root == nullptr)
        MakeFillRoot(*f);
    std::unique_ptr<COdbIterator> it(f->db->newIterator(cls, nullptr, false, true));
    for (COdbPersist* object = it->currentObject(); object != nullptr; object = it->next()) {
        OdbHold hold(object);
        if (gOdbFillStepHook != nullptr)
            gOdbFillStepHook(object);
        if (f->existing) {
            f->added.reserve(f->added.size() + 1);
            object->reference();
            f->added.push_back(object);
        }
        OdbHold holdRoot(f->root);
        if (COdbNode* grown = COdbNode::addObjectToIndex(f->root, object))
            TakeNewRoot(*f, grown);
    }
    return f->remaining <= 0;
}

// Takes object's entry out of the owner's index again.
void RemoveAdded(FillContext& f, COdbPersist* object) {
    IndexDescriptor& d = f.ownerNode->fEntry[f.ownerIndex].fDescriptors[f.ownerK];
    IndexGlobals globals(d);
    OdbValueGuard<int32_t> cls(gOdbCurrentClass, object->classID());
    COdbNode* root = indexRoot(f.ownerNode, f.ownerIndex, f.ownerK, false);
    COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(d.fIndexClass));
    if (root == nullptr || meta == nullptr || meta->fKeyProc == nullptr)
        return;
    OdbHold holdRoot(root);
    std::unique_ptr<COdbSelectBase> key(reinterpret_cast<COdbSelectBase*>(
        meta->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(object), 0, 0)));
    if (!key)
        return;
    int32_t position = 0;
    COdbNode* leaf = root->findExact(key.get(), position);
    if (leaf == nullptr)
        return;
    OdbHold holdLeaf(leaf);
    if (COdbNode* newRoot = leaf->removeObjectEntry(position, nullptr))
        setIndexRoot(f.ownerNode, f.ownerIndex, f.ownerK, newRoot, 0);
}

// Undoes a fill that failed part-way. Failures of the clean-up itself give way to the fill's
// own error, which the caller raises again.
void UndoFill(FillContext& f) {
    if (f.existing) {
        for (COdbPersist* object : f.added) {
            try {
                RemoveAdded(f, object);
            } catch (...) {
                // the entry stays; the fill's error is the one reported
            }
        }
    } else if (COdbNode* root = f.root) {
        f.root = nullptr;
        OdbHold hold(root);
        if (f.db->fFillRoot == root) {
            f.db->fFillRoot = nullptr;
            root->release();
        }
        root->release(); // the hand's reference
        try {
            OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(f.indexClass));
            root->freeRecord();
        } catch (...) {
            // the space stays taken; the fill's error is the one reported
        }
    }
}

void ReleaseAdded(FillContext& f) {
    for (COdbPersist* object : f.added)
        object->release();
    f.added.clear();
}

// Builds descriptor k of entry i from the registry's index entry, filling its index when the
// owner's entry says that classes feed it. Answers nothing; raises after undoing a failed fill.
void BuildDescriptor(COdbDatabase* db, COdbClass* node, int32_t i, int32_t k,
                     const OdbIndexSpec& spec) {
    ClassEntry& e = node->fEntry[i];
    int32_t cls = int32_t(e.fEntryClass);
    FillContext f{db, spec.fOwnerClass, spec.fIndexClass, nullptr, 0, nullptr, 0, 0, false, {}};
    COdbClass* ownerNode = nullptr;
    int16_t oi = 0;
    int32_t ok = k;
    if (int32_t(spec.fOwnerClass) == cls) {
        ownerNode = node;
        oi = int16_t(i);
    } else if ((ownerNode = findClassEntry(int32_t(spec.fOwnerClass), &oi, false)) != nullptr) {
        uint16_t found = findIndexDescriptor(ownerNode, oi, spec.fIndexClass, spec.fKeyType);
        if (found == 0xFFFF)
            ownerNode = nullptr; // no index to feed
        else
            ok = found;
    }
    OdbHold holdOwner(ownerNode);
    COdbMetaClass* ownerMeta = COdbMetaClass::lookup(int32_t(spec.fOwnerClass));
    int32_t s = ownerMeta ? ownerMeta->findIndex(spec.fIndexClass, spec.fKeyType) : -1;
    uint16_t share = s >= 0 ? ownerMeta->fIndexes[s].fShareCount : 0;
    if (ownerNode != nullptr && share != 0) {
        if (int32_t(spec.fOwnerClass) != cls) {
            f.root = ExistingRoot(ownerNode, oi, ok);
            f.existing = f.root != nullptr;
        }
        f.remaining = share;
        f.ownerNode = ownerNode;
        f.ownerIndex = oi;
        f.ownerK = ok;
        OdbValueGuard<OdbTag> key(gOdbCurrentKeyTag, spec.fKeyType);
        try {
            forEachClass(cls, 0, true, false, &FillVisitor, &f);
        } catch (...) {
            UndoFill(f);
            ReleaseAdded(f);
            throw;
        }
        ReleaseAdded(f);
        ownerNode->fEntry[oi].fDescriptors[ok].fShareCount = kOdbShareNotCounted;
    }
    IndexDescriptor& d = e.fDescriptors[k];
    d.fIndexClass = spec.fIndexClass;
    d.fOwnerClass = spec.fOwnerClass;
    d.fKeyType = spec.fKeyType;
    d.fRootMark = 0;
    d.fRootNode = nullptr;
    node->setDirty(2);
    if (k >= e.fDescriptorCount)
        e.fDescriptorCount = uint8_t(k + 1);
    if (f.root != nullptr && !f.existing) {
        COdbNode* root = f.root;
        IndexGlobals globals(ownerNode->fEntry[oi].fDescriptors[ok]);
        if (root->entryCount() == 0) {
            // The class had no objects to give after all: no empty index is kept.
            OdbHold hold(root);
            ReleaseFillRoot(db);
            root->release();
            root->freeRecord();
        } else {
            root->fID = spec.fIndexClass;
            root->fParent = ownerNode;
            setIndexRoot(ownerNode, oi, ok, root, 0);
            ReleaseFillRoot(db);
        }
    }
    d.fSuspended = 0;
}

} // namespace

int32_t syncClassIndexes(int32_t classID, bool deep) {
    COdbDatabase* db = gOdbCurrentDatabase;
    if (db == nullptr)
        return 0;
    int16_t index = 0;
    COdbClass* node = findClassEntry(classID, &index, false);
    if (node == nullptr)
        return 0;
    OdbHold hold(node);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag);
    int32_t i = index;
    int32_t changed = 0;
    ClassEntry& e = node->fEntry[i];
    COdbMetaClass* meta = COdbMetaClass::lookup(classID);
    // A class the registry no longer knows keeps its indexes: dropping its object-ID index
    // would lose its objects.
    if (meta != nullptr && e.fDescriptorCount > 0) {
        int32_t n = meta->fIndexCount < kOdbMaxDescriptors ? meta->fIndexCount : kOdbMaxDescriptors;
        if (n < 1)
            n = 1; // descriptor 0 is never touched
        for (int32_t k = 1; k < n; ++k) {
            const OdbIndexSpec& spec = meta->fIndexes[k];
            if (int32_t(spec.fOwnerClass) != classID &&
                db->getWriteFormat()->fFormatVersion < 0x301)
                RaiseOdbError(kOdbErrNoFormat, "shared index in a format before 0x301");
            IndexDescriptor& d = e.fDescriptors[k];
            d.fShareCount = spec.fShareCount;
            if (k < e.fDescriptorCount && (!SameAsSpec(d, spec) || d.fSuspended)) {
                bool differs = !SameAsSpec(d, spec);
                if (COdbNode* root = ExistingRoot(node, i, k))
                    TakeDown(db, node, i, k, root);
                changed = 1;
                if (differs) {
                    DropDescriptor(e, k);
                    node->setDirty(2);
                }
            }
            if (k >= e.fDescriptorCount || d.fSuspended) {
                BuildDescriptor(db, node, i, k, spec);
                changed = 1;
            }
        }
        // Descriptors the registry no longer specifies.
        try {
            for (int32_t k = n; k < e.fDescriptorCount; ++k) {
                if (COdbNode* root = ExistingRoot(node, i, k)) {
                    TakeDown(db, node, i, k, root);
                    changed = 1;
                }
            }
        } catch (...) {
            e.fDescriptorCount = uint8_t(n);
            throw;
        }
        e.fDescriptorCount = uint8_t(n);
    }
    if (deep && (e.fSubclassMark != 0 || e.fSubclassList != nullptr)) {
        // Every class of the subtree once, with the walks' depth and loop checks.
        int32_t start = classID;
        struct Deep {
            int32_t start;
            int32_t changed;
        } walk{start, 0};
        forEachClass(
            classID, 0, true, true,
            [](COdbClass* n, int32_t k, intptr_t, void* context) -> intptr_t {
                auto* w = static_cast<Deep*>(context);
                int32_t cls = int32_t(n->fEntry[k].fEntryClass);
                if (cls != w->start && syncClassIndexes(cls, false))
                    w->changed = 1;
                return 0;
            },
            &walk);
        if (walk.changed)
            changed = 1;
    }
    return changed;
}
