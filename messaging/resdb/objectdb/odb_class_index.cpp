/*
 * Keeps a database's class index: enters classes with their descriptors and parent links, adds and
 * removes objects in the indexes of their class, and walks class trees to count, find or mark.
 * Work starts from the global current database, and a class is reached through its root and an
 * exact search by class ID. Indexes may be shared: a descriptor names an owner class, and the root
 * is kept in that owner's entry. Inserting an entry or storing a location can move entries between
 * nodes, so node and slot are looked up again after such steps. Current class, index class and key
 * tag are globals, set through guards that restore them on return or exception.
 */
#include "odb_class_index.h"

#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_location.h"
#include "odb_meta_class.h"
#include "odb_part.h"
#include "odb_query.h"
#include "odb_select.h"
#include "odb_subclass.h"

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

COdbDatabase* RequireDatabase() {
    if (gOdbCurrentDatabase == nullptr)
        RaiseOdbError(kOdbErrNotFound, "no current database");
    return gOdbCurrentDatabase;
}

// Takes the result of a tree insertion: null means the root did not change. A new root must carry
// the fixed class index root ID and have its mark recorded in the database, or later loads would
// start from the old root.
void TakeClassRoot(COdbDatabase* db, COdbNode* root) {
    if (root == nullptr)
        return;
    root->fID = uint32_t(kOdbClassIndexRootID);
    db->setClassRootMark(root);
}

// Records subclassID under entry i and makes the list on first use. The count rises on each call,
// so it must be called once per parent and subclass; addClass manages this by returning early for
// a class already entered.
void AddSubclass(COdbClass* node, int32_t i, uint32_t subclassID) {
    OdbHold hold(node);
    ClassEntry& e = node->fEntry[i];
    COdbNode* list = node->subclassList(i);
    if (list == nullptr) {
        list = newSubclassList(0, node->fMark != 0, node, e.fEntryClass);
        list->setFlag(kOdbRootFlag, true);
        e.fSubclassList = list;
        // Pointer and mark change together: the pointer is the cache used in memory, the mark is
        // what the stored entry keeps. If only one were updated, a reload would find another list
        // than the one in use.
        e.fSubclassMark = list->fMark;
    }
    OdbHold holdList(list);
    // A non-null result is a new root for a list that outgrew the old one. It needs the class node
    // as parent, as checkClassNode demands, and the entry's class as its ID.
    if (COdbNode* grown = appendSubclass(list, subclassID)) {
        grown->fParent = node;
        grown->fID = e.fEntryClass;
        e.fSubclassList = grown;
        e.fSubclassMark = grown->fMark;
    }
    e.fSubclassCount = uint8_t(e.fSubclassCount + 1);
    node->setDirty(2);
}

// The walk's path: the classes from the walk's start down to the one visited.
struct WalkPath {
    // Number of classes on the path. VisitEntry pushes on entry and takes one off on return, so
    // siblings reuse the same slot.
    int32_t depth = 0;
    uint32_t classes[kOdbMaxClassDepth];
    // Stops endless recursion through a damaged subclass list. With the path 10, 11, a list of
    // class 11 that names 10 raises an error. Just the current path is compared, so a class with
    // two parents may be reached once through each of them.
    void push(uint32_t cls) {
        for (int32_t n = 0; n < depth; ++n)
            if (classes[n] == cls)
                RaiseOdbError(kOdbErrCorrupt, "subclass list names an ancestor");
        if (depth >= kOdbMaxClassDepth)
            RaiseOdbError(kOdbErrCorrupt, "class tree too deep");
        classes[depth++] = cls;
    }
};

// Declared ahead because the walk is mutually recursive: WalkClass calls VisitEntry, which goes
// through WalkSubclass back to WalkClass.
intptr_t WalkClass(int32_t cls, intptr_t arg, bool forward, bool deep, OdbClassVisitor visitor,
                   void* context, WalkPath& path);

// Carries the walk's settings through the single context pointer of forEachSubclassID. It lives on
// the stack of VisitEntry and is valid just for that call.
struct SubclassWalk {
    bool forward;
    OdbClassVisitor visitor;
    void* context;
    WalkPath* path;
    uint32_t parent;
};

// Continues the walk in one subclass. The visitor receives the parent's class ID as its argument
// here, while the caller's own argument reaches the starting class alone.
intptr_t WalkSubclass(uint32_t cls, void* context) {
    auto* walk = static_cast<SubclassWalk*>(context);
    return WalkClass(int32_t(cls), intptr_t(walk->parent), walk->forward, true, walk->visitor,
                     walk->context, *walk->path);
}

// Visits a class before its subclasses in both directions; forward affects the order among
// subclasses. For class 10 with the list 11, 12 the order is 10, 11, 12 forward and 10, 12, 11
// backward. A nonzero answer from the visitor ends the walk and is returned.
intptr_t VisitEntry(COdbClass* node, int32_t i, intptr_t arg, bool forward, bool deep,
                    OdbClassVisitor visitor, void* context, WalkPath& path) {
    OdbHold hold(node);
    // Copied before the visitor runs, because the visitor may change the class index and the ID is
    // still needed for the subclasses.
    uint32_t cls = node->fEntry[i].fEntryClass;
    path.push(cls);
    intptr_t answer = 0;
    {
        // The visitor and the whole descent run with this class as the current one; each nested
        // visit sets its own and restores this one afterwards.
        OdbValueGuard<int32_t> current(gOdbCurrentClass, int32_t(cls));
        answer = visitor(node, i, arg, context);
        if (answer == 0 && deep) {
            if (COdbNode* list = node->subclassList(i)) {
                OdbHold holdList(list);
                SubclassWalk walk{forward, visitor, context, &path, cls};
                answer = forEachSubclassID(list, forward, 0, &WalkSubclass, &walk);
            }
        }
    }
    --path.depth;
    return answer;
}

intptr_t WalkClass(int32_t cls, intptr_t arg, bool forward, bool deep, OdbClassVisitor visitor,
                   void* context, WalkPath& path) {
    int16_t i = 0;
    // Looked up afresh for each class, since an earlier visitor may have moved entries. A listed
    // subclass without an entry is skipped, not reported.
    COdbClass* node = findClassEntry(cls, &i, false);
    if (node == nullptr)
        return 0;
    return VisitEntry(node, i, arg, forward, deep, visitor, context, path);
}

} // namespace

// Ties each class ID to the function that makes its objects. It has to run before those classes
// are looked up by ID.
void OdbRegisterClassIndexClasses() {
    COdbMetaClass::registerClass(kOdbClassNodeClass, 0, "COdbClass", &OdbMakeClassNode, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOdbSubclassClass, 0, "COdbSubclass", &OdbMakeSubclassList,
                                 nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kOdbPartMgrClass, 1, "COdbPartMgr", &OdbMakePartMgr, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOdbQueryClass, 1, "COdbQuery", &OdbMakeQuery, nullptr,
                                 kOdbTagNull);
}

// Returns the cached root, else loads it by its mark, else makes an empty one when create is set.
// Null means that the database has no class index yet and none was asked for.
COdbNode* OdbClassRoot(COdbDatabase* db, bool create) {
    if (db->fClassRoot != nullptr)
        return static_cast<COdbNode*>(db->fClassRoot);
    // A new class node takes the current database as its owner, so db must be current while the
    // root is loaded or made, whichever database the caller was working in.
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    COdbNode* root = nullptr;
    if (db->fClassRootMark != 0)
        root = COdbNode::loadNode(kOdbClassNodeClass, db->fClassRootMark, nullptr,
                                  kOdbClassIndexRootID);
    else if (create)
        root = newClassRoot(0);
    if (root == nullptr)
        return nullptr;
    root->fID = uint32_t(kOdbClassIndexRootID);
    root->setFlag(kOdbRootFlag, true);
    db->fClassRoot = root;
    // Differs after a new root was made: the database still has mark 0 and must learn the new one.
    // A root loaded by its mark normally needs no update.
    if (db->fClassRootMark != root->fMark)
        db->setClassRootMark(root);
    return root;
}

// Finds the leaf and slot of a class. The create flag applies to the root alone: a missing entry
// still gives null, and addClass is what enters one. The leaf comes back without a reference for
// the caller, who must hold it across work that could unload it, and index is left untouched on
// failure.
COdbClass* findClassEntry(int32_t classID, int16_t* index, bool create) {
    COdbDatabase* db = RequireDatabase();
    COdbNode* root = OdbClassRoot(db, create);
    if (root == nullptr)
        return nullptr;
    OdbHold hold(root);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    COdbLongSelect select(kIDTag, classID);
    int32_t i = 0;
    COdbNode* leaf = root->findExact(&select, i);
    if (leaf == nullptr)
        return nullptr;
    if (index != nullptr)
        *index = int16_t(i);
    return static_cast<COdbClass*>(leaf);
}

// Enters a class and, where needed, its ancestors. Returns 1 when the class was entered and 0 when
// it was there already, in which case its parents are not touched.
int32_t addClass(COdbMetaClass* meta) {
    if (meta == nullptr)
        RaiseOdbError(kOdbErrNotFound, "class not registered");
    COdbDatabase* db = RequireDatabase();
    int32_t classID = meta->fClassID;
    // Counts nested calls, one level for each missing parent being entered. It bounds the
    // recursion through every parent, while the loop below follows the first parent of each class.
    static thread_local int32_t depth = 0;
    if (depth >= kOdbMaxClassDepth)
        RaiseOdbError(kOdbErrCorrupt, "class tree too deep");
    OdbValueGuard<int32_t> nesting(depth, depth + 1);
    if (findClassEntry(classID, nullptr, false) != nullptr)
        return 0;
    // A tree too deep for the walks is refused before anything is entered.
    int32_t levels = 0;
    for (COdbMetaClass* m = meta; m != nullptr && m->fParentCount > 0 && m->parentID(0) != 0;
         m = m->getParent(0))
        if (++levels > kOdbMaxClassDepth)
            RaiseOdbError(kOdbErrCorrupt, "class tree too deep");
    {
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
        // The root is created here if the database has none, so the first class entered also
        // starts the index.
        COdbNode* root = OdbClassRoot(db, true);
        OdbHold hold(root);
        ClassEntry e;
        e.fEntryClass = uint32_t(classID);
        e.fTransient = meta->fTransient ? 1 : 0;
        e.fDescriptorCount = uint8_t(meta->fIndexCount);
        for (int32_t k = 0; k < meta->fIndexCount && k < kOdbMaxDescriptors; ++k) {
            const OdbIndexSpec& spec = meta->fIndexes[k];
            IndexDescriptor& d = e.fDescriptors[k];
            d.fIndexClass = spec.fIndexClass;
            d.fOwnerClass = spec.fOwnerClass;
            d.fKeyType = spec.fKeyType;
            // The index belongs to another class, so this class becomes one more user of the
            // owner's descriptor. The count rises just where one is being kept; a fresh descriptor
            // starts as kOdbShareNotCounted and is left alone, since adding 1 to 0xFFFF would wrap
            // to 0.
            if (int32_t(spec.fOwnerClass) != classID && spec.fOwnerClass != 0) {
                int16_t oi = 0;
                if (COdbClass* owner = findClassEntry(int32_t(spec.fOwnerClass), &oi, false)) {
                    uint16_t ok = findIndexDescriptor(owner, oi, d.fIndexClass, d.fKeyType);
                    if (ok != 0xFFFF &&
                        owner->fEntry[oi].fDescriptors[ok].fShareCount != kOdbShareNotCounted)
                        ++owner->fEntry[oi].fDescriptors[ok].fShareCount;
                }
            }
        }
        COdbLongSelect select(kIDTag, classID);
        int32_t i = 0, status = 0, code = 0;
        COdbNode* leaf = root->search(&select, i, status, code);
        // Status 2 is treated as an entry already present, and nothing is inserted. Otherwise i is
        // the slot at which the new entry goes in.
        if (status != 2) {
            // Without a leaf from the search, the entry goes into slot 0 of the root.
            if (leaf == nullptr) {
                leaf = root;
                i = 0;
            }
            OdbHold holdLeaf(leaf);
            TakeClassRoot(db, leaf->insertEntry(i, &e, 0));
        }
    }
    // The class's own entry is in place before the parents are linked, so a subclass list does not
    // name a class that has no entry yet. A parent ID of 0 means no parent.
    for (int32_t p = 0; p < meta->fParentCount; ++p) {
        int32_t parentID = meta->parentID(p);
        if (parentID == 0)
            continue;
        int16_t pi = 0;
        COdbClass* parent = findClassEntry(parentID, &pi, false);
        if (parent == nullptr) {
            // Entering the parent can enter its ancestors too and move entries, so the parent's
            // node and slot are searched for again instead of being reused.
            addClass(meta->getParent(p));
            parent = findClassEntry(parentID, &pi, false);
            if (parent == nullptr)
                RaiseOdbError(kOdbErrCorrupt, "parent class not entered");
        }
        AddSubclass(parent, pi, uint32_t(classID));
    }
    ++db->fClassCount;
    db->fDirty = 1;
    return 1;
}

namespace {

// Placement of an object without a record: in the database the caller names, else in the
// class location's database, else in the current database's default location's database. A
// location reaches only databases this process opened itself; one that resolves to none counts
// as none. The class entry takes a home location the first time an object of it lives in
// another database. node and i are brought up to date (storing a location can move entries).
COdbDatabase* PlaceObject(COdbPersist* object, COdbDatabase* database, COdbDatabase* db,
                          int32_t cls, COdbClass*& node, int16_t& i) {
    COdbDatabase* target = nullptr;
    COdbPersist* candidate = nullptr; // counted
    // An object that has a record stays where it is; the database named by the caller is then
    // ignored. The remaining cases are tried in order and exclude one another: a class location
    // that resolves to none does not fall through to the default location.
    if (object->fMark != 0) {
        COdbDatabase* own = object->database();
        target = own != db ? own : nullptr;
    } else if (database != nullptr) {
        if (database != db) {
            database->addObject(object, 1, nullptr);
            target = database;
        }
    } else if (node->fEntry[i].fClassLocation.isSet()) {
        COdbPersist* location = node->fEntry[i].fClassLocation.resolve();
        COdbDatabase* there = OdbLocationDatabase(location);
        if (there != nullptr && there != db) {
            there->addObject(object, 1, nullptr);
            target = there;
            // The class location can serve as the home location too. The extra reference keeps it
            // alive and matches the one that storeLocation gives in the other case.
            location->reference();
            candidate = location;
        }
    } else if (db->fDefaultLocation != nullptr) {
        COdbDatabase* there = OdbLocationDatabase(db->fDefaultLocation);
        if (there != nullptr && there != db) {
            there->addObject(object, 1, nullptr);
            target = there;
        }
    }
    // The hold takes its own reference, so the counted one is given back at once. From here on the
    // location is let go on every way out, exceptions included.
    OdbHold holdCandidate(candidate);
    if (candidate != nullptr)
        candidate->release();
    // Null tells addObjectToIndexes that the object lives in the current database. No home
    // location is needed then.
    if (target == nullptr)
        return nullptr;
    if (node->fEntry[i].fHomeLocation.isSet())
        return target;
    COdbPersist* made = nullptr;
    // The target came from the object, the caller or the default location, so a location
    // describing it must first be stored in db. When the target has no location of its own, the
    // object is still placed there but the entry gets no home.
    if (candidate == nullptr) {
        COdbContainerLocation* own = target->getLocation();
        if (own == nullptr)
            return target;
        made = own->storeLocation(db);
        candidate = made;
    }
    OdbHold holdMade(made);
    if (made != nullptr)
        made->release();
    node = findClassEntry(cls, &i, false);
    if (node == nullptr)
        RaiseOdbError(kOdbErrCorrupt, "class not entered");
    node->fEntry[i].fHomeLocation.assign(candidate);
    node->setDirty(2);
    return target;
}

} // namespace

// Enters an object into each active index of its class and counts it. A class that has no entry
// yet is entered first from its registered metaclass.
void addObjectToIndexes(COdbPersist* object, COdbDatabase* database) {
    COdbDatabase* db = RequireDatabase();
    int32_t cls = object->classID();
    int16_t i = 0;
    COdbClass* node = findClassEntry(cls, &i, false);
    if (node == nullptr) {
        addClass(COdbMetaClass::lookup(cls));
        node = findClassEntry(cls, &i, false);
        if (node == nullptr)
            RaiseOdbError(kOdbErrCorrupt, "class not entered");
    }
    OdbHold hold(node);
    COdbDatabase* target = PlaceObject(object, database, db, cls, node, i);
    // PlaceObject may have replaced node, so the hold moves to the new one before a reference into
    // its entries is taken.
    hold.reset(node);
    // Marks the object as living in another database while its index entries are made. Otherwise
    // the value set by an outer call stays in force.
    OdbValueGuard<COdbPersist*> foreign(gOdbForeignObject,
                                        target != nullptr ? object : gOdbForeignObject);
    OdbValueGuard<int32_t> current(gOdbCurrentClass, cls);
    // These two guards save the old values without setting new ones; the loop assigns them for
    // each index and the guards restore them at the end.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag);
    ClassEntry& e = node->fEntry[i];
    for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
        if (e.fDescriptors[k].fOwnerClass == 0)
            continue;
        COdbClass* ownerNode = nullptr;
        int16_t oi = 0;
        int32_t ok = 0;
        // Finds the entry that really holds the index. If descriptor 1 names a base class as
        // owner, the object goes into the base class's tree, and ownerNode, oi and ok point there
        // instead of at this entry.
        if (!OdbOwnerDescriptor(node, i, k, ownerNode, oi, ok))
            continue;
        IndexDescriptor& d = ownerNode->fEntry[oi].fDescriptors[ok];
        // The index is down for a rebuild, so its tree must not be changed now.
        if (d.fSuspended)
            continue;
        OdbHold holdOwner(ownerNode);
        gOdbCurrentIndexClass = int32_t(d.fIndexClass);
        gOdbCurrentKeyTag = d.fKeyType;
        COdbNode* root = indexRoot(ownerNode, oi, ok, true);
        OdbHold holdRoot(root);
        // A non-null result is a new root. Passing keep 0 hands its reference to the descriptor,
        // so it must not be released here.
        if (COdbNode* grown = COdbNode::addObjectToIndex(root, object))
            setIndexRoot(ownerNode, oi, ok, grown, 0);
    }
    // Counted after the indexes are done: an error raised while adding to one leaves the count as
    // it was.
    ++e.fObjectCount;
    node->setDirty(2);
}

// Undoes addObjectToIndexes. The entry of each index is found by a key built from the object, so
// the object must still have the key values it was indexed under. A class without an entry is
// ignored.
void removeObjectFromIndexes(COdbPersist* object) {
    RequireDatabase();
    int32_t cls = object->classID();
    int16_t i = 0;
    COdbClass* node = findClassEntry(cls, &i, false);
    if (node == nullptr)
        return;
    OdbHold hold(node);
    OdbValueGuard<int32_t> current(gOdbCurrentClass, cls);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag);
    ClassEntry& e = node->fEntry[i];
    --e.fObjectCount;
    node->setDirty(2);
    // The keys are built from the object, and the ID index may hold a reference to it, so it has
    // to stay alive until the last index is done.
    OdbHold holdObject(object);
    // Runs backwards, so that descriptor 0, the object-ID index, is the last to lose the object.
    for (int32_t k = e.fDescriptorCount - 1; k >= 0; --k) {
        COdbClass* ownerNode = nullptr;
        int16_t oi = 0;
        int32_t ok = 0;
        if (e.fDescriptors[k].fOwnerClass == 0 ||
            !OdbOwnerDescriptor(node, i, k, ownerNode, oi, ok))
            continue;
        IndexDescriptor& d = ownerNode->fEntry[oi].fDescriptors[ok];
        if (d.fSuspended)
            continue;
        OdbHold holdOwner(ownerNode);
        gOdbCurrentIndexClass = int32_t(d.fIndexClass);
        gOdbCurrentKeyTag = d.fKeyType;
        // Does not create a root: an index without one has nothing to remove.
        COdbNode* root = indexRoot(ownerNode, oi, ok, false);
        if (root == nullptr)
            continue;
        OdbHold holdRoot(root);
        COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(d.fIndexClass));
        if (meta == nullptr || meta->fKeyProc == nullptr)
            continue;
        // The key procedure returns a new key as an integer, and the caller owns it. It is deleted
        // both after the search and when the search raises an error.
        auto* key = reinterpret_cast<COdbSelectBase*>(
            meta->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(object), 0, 0));
        if (key == nullptr)
            continue;
        int32_t position = 0;
        COdbNode* leaf = nullptr;
        try {
            leaf = root->findExact(key, position);
        } catch (...) {
            delete key;
            throw;
        }
        delete key;
        if (leaf == nullptr)
            continue;
        OdbHold holdLeaf(leaf);
        // The ID index holds the object itself while it is cached there.
        COdbPersist* entryObject = nullptr;
        if (leaf->holdsObjects() && leaf->classID() == int32_t(kOdbIDIndexClass) &&
            static_cast<OdbIDEntry*>(leaf->entryAt(position))->fObject == object)
            entryObject = object;
        // Removal can also replace the root, for example when the tree shrinks, and the new one is
        // handed over as in addObjectToIndexes.
        if (COdbNode* newRoot = leaf->removeObjectEntry(position, entryObject))
            setIndexRoot(ownerNode, oi, ok, newRoot, 0);
    }
    // With no objects left the home location is dropped, so the next object placed in another
    // database can set a new one in PlaceObject.
    if (e.fObjectCount <= 0) {
        e.fHomeLocation.release();
        e.fHomeLocation.fObjectID = 0;
    }
}

// Returns -1 for a class without an entry, which differs from 0 for a class without objects. Each
// entry counts just the objects of exactly its class: a base with 2 objects and one subclass with
// 3 gives 2, or 5 when deep.
int32_t countObjects(int32_t classID, bool deep) {
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return -1;
    if (!deep)
        return node->fEntry[i].fObjectCount;
    int32_t total = 0;
    forEachClass(
        classID, 0, true, true,
        [](COdbClass* n, int32_t k, intptr_t, void* context) -> intptr_t {
            *static_cast<int32_t*>(context) += n->fEntry[k].fObjectCount;
            return 0;
        },
        &total);
    return total;
}

// Works in one direction: a zero value becomes nonzero, while a value already set is neither
// changed nor cleared.
void setClassTransient(int32_t classID, uint32_t value) {
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return;
    ClassEntry& e = node->fEntry[i];
    if (e.fTransient == 0 && value != 0) {
        e.fTransient = value;
        node->setDirty(2);
    }
}

// Walks from startClass, or over the entire index when it is 0. Returns the first nonzero answer
// of the visitor, or 0 when the walk ran to its end or the class has no entry.
intptr_t forEachClass(int32_t startClass, intptr_t arg, bool forward, bool deep,
                      OdbClassVisitor visitor, void* context) {
    COdbDatabase* db = RequireDatabase();
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbClassNodeClass);
    WalkPath path;
    if (startClass != 0)
        return WalkClass(startClass, arg, forward, deep, visitor, context, path);
    COdbNode* root = OdbClassRoot(db, false);
    if (root == nullptr)
        return 0;
    OdbHold hold(root);
    // The class IDs are taken first: visitors may change the class index.
    std::vector<uint32_t> classes;
    COdbNode* leaf = forward ? root->firstLeaf() : root->lastLeaf();
    while (leaf != nullptr) {
        // The leaf is held until its neighbour has been fetched, because the step to the next leaf
        // starts from it.
        OdbHold holdLeaf(leaf);
        auto* node = static_cast<COdbClass*>(leaf);
        if (forward)
            for (int32_t i = 0; i < node->fCount; ++i)
                classes.push_back(node->fEntry[i].fEntryClass);
        else
            for (int32_t i = node->fCount - 1; i >= 0; --i)
                classes.push_back(node->fEntry[i].fEntryClass);
        leaf = forward ? leaf->nextLeaf() : leaf->previousLeaf();
    }
    for (uint32_t cls : classes) {
        // Each class in the list starts a walk of its own. In a deep walk a subclass met earlier
        // below its parent begins again here at depth 0.
        path.depth = 0;
        if (intptr_t r = WalkClass(int32_t(cls), arg, forward, deep, visitor, context, path))
            return r;
    }
    return 0;
}

// Calls the visitor for one class without its subclasses and with argument 0. Unlike the walks, it
// does not set the current class.
intptr_t visitOneClass(int32_t classID, OdbClassVisitor visitor, void* context) {
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return 0;
    OdbHold hold(node);
    return visitor(node, i, 0, context);
}

namespace {

// Input and result of the search by ID; found carries a reference once it is set.
struct FindByID {
    uint32_t id;
    COdbPersist* found;
};

intptr_t FindByIDVisitor(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* find = static_cast<FindByID*>(context);
    ClassEntry& e = node->fEntry[i];
    // The search relies on descriptor 0 being the object-ID index. A class without it is passed
    // over and the walk goes on.
    if (e.fDescriptorCount == 0 || e.fDescriptors[0].fIndexClass != kOdbIDIndexClass)
        return 0;
    // A loaded object is answered from the database's table without descending the index.
    if (COdbDatabase* db = node->fOwnerDatabase) {
        if (COdbPersist* cached = db->fObjectTable.find(int32_t(e.fEntryClass), find->id)) {
            cached->reference();
            find->found = cached;
            return 1;
        }
    }
    OdbValueGuard<COdbDatabase*> search(gOdbSearchDatabase,
                                        OdbHomeDatabase(node, i, gOdbSearchDatabase));
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(kOdbIDIndexClass));
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kIDTag);
    COdbNode* root = indexRoot(node, i, 0, false);
    if (root == nullptr)
        return 0;
    OdbHold hold(root);
    COdbIDSelect select(find->id);
    int32_t position = 0;
    COdbNode* leaf = root->findExact(&select, position);
    if (leaf == nullptr)
        return 0;
    COdbPersist* object = leaf->entryObject(position);
    if (object == nullptr)
        return 0;
    // The reference is taken while the root is still held, so the object outlives the nodes it was
    // found through.
    object->reference();
    find->found = object;
    return 1;
}

} // namespace

// Searches one class, its subclasses when deep, or every entered class when classID is 0. ID 0
// finds nothing. The caller receives a reference to the object and must release it.
COdbPersist* OdbFindObjectByID(COdbDatabase* db, int32_t classID, uint32_t id, bool deep) {
    if (db == nullptr || id == 0)
        return nullptr;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    OdbValueGuard<COdbDatabase*> search(gOdbSearchDatabase, db);
    FindByID find{id, nullptr};
    forEachClass(classID, 0, true, deep, &FindByIDVisitor, &find);
    return find.found;
}

COdbPersist* OdbFindObject(COdbDatabase* db, int32_t classID, COdbSelectBase* select, bool deep,
                           std::vector<COdbPersist*>* list) {
    if (db == nullptr)
        return nullptr;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    OdbValueGuard<COdbDatabase*> search(gOdbSearchDatabase, db);
    // The search returns its result as an integer wide enough for a pointer, so it is cast back
    // here.
    return reinterpret_cast<COdbPersist*>(searchClasses(classID, select, deep, nullptr, list, 0));
}

namespace {

intptr_t AssignClassLocation(COdbClass* node, int32_t i, intptr_t, void* context) {
    node->fEntry[i].fClassLocation.assign(static_cast<COdbPersist*>(context));
    node->setDirty(2);
    return 0;
}

} // namespace

// Sets where new objects of a class are placed. A null or current database gives no location, so
// placement goes back to the default. A class not yet entered is entered first.
void setClassLocation(COdbDatabase* database, int32_t classID, bool deep) {
    COdbDatabase* db = RequireDatabase();
    COdbPersist* location = nullptr;
    if (database != nullptr && database != db)
        if (COdbContainerLocation* own = database->getLocation())
            location = own->storeLocation(db);
    // One location object is shared by all entries assigned below, so it is held until the last of
    // them has it.
    OdbHold holdLocation(location);
    if (location != nullptr)
        location->release();
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr) {
        COdbMetaClass* meta = COdbMetaClass::lookup(classID);
        if (meta == nullptr)
            RaiseOdbError(kOdbErrNotFound, "class not registered");
        addClass(meta);
        node = findClassEntry(classID, &i, false);
        if (node == nullptr)
            RaiseOdbError(kOdbErrCorrupt, "class not entered");
    }
    // Marked changed so that the location reaches the file with the next commit.
    AssignClassLocation(node, i, 0, location);
    if (deep)
        forEachClass(classID, 0, true, true, &AssignClassLocation, location);
}

// Gives null when the class has no entry, no location of its own, or one that does not resolve to
// an open database; callers cannot tell these apart.
COdbDatabase* OdbClassLocationDatabase(int32_t classID) {
    RequireDatabase();
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return nullptr;
    OdbHold hold(node);
    ObjectRef& location = node->fEntry[i].fClassLocation;
    if (!location.isSet())
        return nullptr;
    return OdbLocationDatabase(location.resolve());
}

// The database of the class's home location, or fallback when it has none or it resolves to
// none.
COdbDatabase* OdbHomeDatabase(COdbClass* node, int32_t i, COdbDatabase* fallback) {
    ObjectRef& home = node->fEntry[i].fHomeLocation;
    if (!home.isSet())
        return fallback;
    // FindByIDVisitor passes the database already being searched as fallback, so a home location
    // that cannot be reached leaves the search where it was.
    COdbDatabase* there = OdbLocationDatabase(home.resolve());
    return there != nullptr ? there : fallback;
}
