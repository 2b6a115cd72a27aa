/*
 * Keeps an owner object's members in a tree of index nodes, and walks that tree. COdbPart loads
 * the root lazily from fRootMark or creates it on the first insertion, and it marks the owner
 * dirty when the root or count changes, so that the owner's record is written again. COdbPartMgr
 * is an owner with one such part: it extends the record operations of COdbPersist to the tree, and
 * their order matters because the owner's record stores the root's mark. COdbMemberIterator steps
 * over the entries and turns them into objects. Node code takes its classes, key tag and databases
 * from globals, so the tree work here runs under guards that set them.
 */
#include "odb_part.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_location.h"
#include "odb_meta_class.h"
#include "odb_typed_stream.h"

#include <cstring>
#include <memory>

uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag);
void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag);
void OdbCheckStoredMark(uint32_t mark);

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

// A null format stands for the newest layout, so treeLength, writeTree and readTree all treat it
// as having every optional field.
uint32_t Version(const COdbFormat* format) {
    return format != nullptr ? format->fFormatVersion : kOdbNewDatabaseVersion;
}

// An owner that is null or not yet attached to a database falls back to the current database, so
// the answer can differ between calls while such an owner is unattached.
COdbDatabase* OwnerDatabase(COdbPersist* owner) {
    COdbDatabase* db = owner != nullptr ? owner->database() : nullptr;
    return db != nullptr ? db : gOdbCurrentDatabase;
}

// The select that finds object's entry in a tree of the current node class ("ngky").
COdbSelectBase* EntrySelect(int32_t nodeClass, COdbPersist* object) {
    COdbMetaClass* meta = COdbMetaClass::lookup(nodeClass);
    if (meta == nullptr || meta->fKeyProc == nullptr)
        RaiseOdbError(kOdbErrProtection, "node class without a key procedure");
    // The key procedure hands the select back as an integer. The caller owns it, which is why
    // addMember and removeMember delete it on the normal path, on early return and on an
    // exception.
    auto* select = reinterpret_cast<COdbSelectBase*>(
        meta->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(object), 0, 0));
    if (select == nullptr)
        RaiseOdbError(kOdbErrNotFound, "object without a key");
    return select;
}

} // namespace

// Sets the five globals that node and key procedures read, for as long as the context lives. The
// search database is worked out when the context is made, so a later setLocation does not alter
// it.
OdbPartContext::OdbPartContext(COdbPart& part)
    : fDatabase(gOdbCurrentDatabase, OwnerDatabase(part.fOwner)),
      fSearch(gOdbSearchDatabase, part.objectDatabase()),
      fClass(gOdbCurrentClass, part.fMemberClass),
      fIndexClass(gOdbCurrentIndexClass, part.fNodeClass), fKey(gOdbCurrentKeyTag, part.fKeyTag) {}

// --- COdbPart ------------------------------------------------------------------------------

COdbPart::COdbPart(COdbPersist* owner, int32_t nodeClass, OdbTag keyTag, int32_t memberClass,
                   bool duplicates, bool insertionOrder)
    : fMemberClass(memberClass), fNodeClass(nodeClass),
      fKeyTag(nodeClass == kOdbIDListClass && keyTag == kOdbTagNull ? kIDTag : keyTag),
      fOwner(owner) {
    fFlags = (duplicates ? kOdbPartDuplicates : 0) | (insertionOrder ? kOdbPartInsertionOrder : 0);
    fLocation.fOwner = owner;
}

// The root pointer is cleared and the root's parent link cut before the release, so nothing the
// release sets off can reach back into a part that is being destroyed. The location is let go of
// in the same order.
COdbPart::~COdbPart() {
    if (COdbNode* root = fRoot) {
        fRoot = nullptr;
        root->fParent = nullptr;
        root->release();
    }
    COdbPersist* location = fLocation.fPointer;
    fLocation.fPointer = nullptr;
    if (location != nullptr)
        location->release();
}

void COdbPart::ownerChanged() {
    if (fOwner != nullptr)
        fOwner->setDirty(2);
}

// Makes newRoot the root, or empties the part when it is null. The mark is copied at this moment,
// so a node that should have a record must get it before it comes here, or fRootMark stays 0 until
// allocateTree or commitTree picks the mark up.
void COdbPart::install(COdbNode* newRoot) {
    fRoot = newRoot;
    if (newRoot != nullptr) {
        newRoot->fID = uint32_t(fNodeClass);
        newRoot->fParent = fOwner;
        newRoot->setFlag(kOdbRootFlag, true);
        fRootMark = newRoot->fMark;
    } else {
        fRootMark = 0;
    }
    ownerChanged();
}

// Answers false and changes nothing unless oldRoot is the present root; passing null as oldRoot
// therefore works only on a part with no root in memory. Reference counts are not touched here or
// in install, so the part takes over the reference that came with newRoot.
bool COdbPart::replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) {
    if (oldRoot != fRoot)
        return false;
    if (newRoot == nullptr && oldRoot != nullptr)
        oldRoot->fParent = nullptr;
    install(static_cast<COdbNode*>(newRoot));
    return true;
}

// Tries three sources in turn: the root in memory, the stored root named by fRootMark, and, only
// if create is set, a new empty leaf. With create false, null means that the part has no tree at
// all.
COdbNode* COdbPart::rootNode(bool create) {
    if (fRoot != nullptr)
        return fRoot;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, OwnerDatabase(fOwner));
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, fNodeClass);
    if (fRootMark != 0) {
        fRoot = COdbNode::loadNode(fNodeClass, fRootMark, fOwner, fNodeClass);
        fRoot->fParent = fOwner;
        fRoot->setFlag(kOdbRootFlag, true);
        return fRoot;
    }
    if (!create)
        return nullptr;
    COdbMetaClass* meta = COdbMetaClass::lookup(fNodeClass);
    if (meta == nullptr || meta->fFactory == nullptr)
        RaiseOdbError(kOdbErrNoMemory, "node class without a factory");
    auto* node = static_cast<COdbNode*>(meta->fFactory());
    FailIfNull(node);
    node->setFlag(kOdbLeafFlag, true);
    node->setFlag(kOdbRootFlag, true);
    node->fParent = fOwner;
    node->fID = uint32_t(fNodeClass);
    // A stored owner needs a stored tree, so the new root gets its record before replaceChild
    // copies the mark. If that fails, the node is released and the part is left as it was.
    if (fOwner != nullptr && fOwner->fMark != 0) {
        try {
            node->allocateRecord();
        } catch (...) {
            node->fParent = nullptr;
            node->release();
            throw;
        }
    }
    replaceChild(nullptr, node);
    return fRoot;
}

// Answers the database in which the members are looked up, which may differ from the owner's. Null
// is possible when the owner has no database either.
COdbDatabase* COdbPart::objectDatabase() {
    COdbDatabase* own = fOwner != nullptr ? fOwner->database() : nullptr;
    if (!fLocation.isSet())
        return own;
    // Only databases this process opened are reached; a location that names none counts as
    // no location.
    COdbDatabase* db = OdbLocationDatabase(fLocation.resolve());
    return db != nullptr ? db : own;
}

void COdbPart::setLocation(COdbPersist* location) {
    COdbDatabase* own = OwnerDatabase(fOwner);
    // Members in the owner's own database need no location. A location that reaches no open
    // database is kept as given: the members' database may be opened later.
    if (location != nullptr && OdbLocationDatabase(location) == own && own != nullptr)
        location = nullptr;
    auto* given = dynamic_cast<COdbLocation*>(location);
    if (location != nullptr && given == nullptr)
        RaiseOdbError(kOdbErrCorrupt, "tree part location that is no location");
    // Clearing dirties the owner only if something was stored, so calling this on a part without a
    // location costs no write.
    if (given == nullptr) {
        // The stored ID is brought up to date and the reference let go of.
        if (fLocation.fPointer != nullptr && fLocation.fPointer->fID != fLocation.fObjectID)
            ownerChanged();
        fLocation.release();
        if (fLocation.fObjectID != 0)
            ownerChanged();
        fLocation.fObjectID = 0;
        return;
    }
    // The location is kept as an object of the owner's database, which is why storeLocation runs
    // with that database current. The owner is dirtied only if the stored object or its ID really
    // changed.
    COdbLocation* stored = nullptr;
    {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, own);
        stored = given->storeLocation(own);
    }
    uint32_t oldID = fLocation.fObjectID;
    bool same = fLocation.fPointer == stored;
    fLocation.assign(stored);
    stored->release(); // the reference holds its own
    if (!same || fLocation.fObjectID != oldID)
        ownerChanged();
}

// Adds object at the end of the last leaf for a part in insertion order, otherwise where its key
// belongs. The object, the root and the last leaf are held throughout, since the insertion may
// rearrange the tree.
void COdbPart::addMember(COdbPersist* object) {
    OdbPartContext context(*this);
    OdbHold holdObject(object);
    COdbNode* root = rootNode(true);
    OdbHold holdRoot(root);
    COdbNode* last = root->lastLeaf();
    OdbHold holdLast(last);
    if (fCount == 0) {
        // The first member decides where the members live.
        COdbDatabase* theirs = object->database();
        if (theirs != nullptr && theirs != gOdbCurrentDatabase)
            setLocation(theirs->getLocation());
    }
    // Leaves that hold IDs rather than objects need an ID to store, so an object with neither
    // record nor ID is first added to the owner's database.
    if (object->fMark == 0 && object->fID == 0 && !last->holdsObjects()) {
        COdbDatabase* db = fOwner != nullptr ? fOwner->database() : gOdbCurrentDatabase;
        if (db != nullptr)
            db->addObject(object, 1, nullptr);
    }
    // The context was made before setLocation could run for a first member, so the search database
    // is worked out again here. Without this the key search would look in the database that
    // applied before.
    OdbValueGuard<COdbDatabase*> search(gOdbSearchDatabase, objectDatabase());
    COdbNode* grown = nullptr;
    if (fFlags & kOdbPartInsertionOrder) {
        grown = last->insertObject(last->entryCount(), object);
    } else {
        COdbSelectBase* select = EntrySelect(fNodeClass, object);
        try {
            int32_t i = 0, status = 0, code = 0;
            COdbNode* leaf = root->search(select, i, status, code);
            // Status 2 is an exact match. Without the duplicates flag, adding a member that is
            // already there is silently ignored: fCount stays, and the owner is not dirtied here.
            if (!(fFlags & kOdbPartDuplicates) && status == 2) {
                delete select;
                return;
            }
            // No leaf from the search means there is no position to use, so the entry goes in at
            // index 0 of the root.
            if (leaf == nullptr) {
                leaf = root;
                i = 0;
            }
            OdbHold holdLeaf(leaf);
            grown = leaf->insertObject(i, object);
        } catch (...) {
            delete select;
            throw;
        }
        delete select;
    }
    // A non-null answer from an insertion is the new root, for example when the old one had to
    // split. It must be installed, or the part would go on pointing at a node that covers only
    // some of the members.
    if (grown != nullptr)
        replaceChild(fRoot, grown);
    else
        ownerChanged();
    ++fCount;
}

// Takes out one entry at a known position. The object is passed only for nodes that hold objects;
// for nodes that hold IDs it is null and the entry is simply deleted.
void COdbPart::removeMemberEntry(COdbNode* node, int32_t index, COdbPersist* object) {
    OdbPartContext context(*this);
    OdbHold hold(node);
    COdbNode* newRoot = object != nullptr && node->holdsObjects()
                            ? node->removeObjectEntry(index, object)
                            : node->deleteEntry(index);
    // The count stops at 0 instead of going below it.
    if (fCount > 0)
        --fCount;
    if (newRoot != nullptr && newRoot != fRoot) {
        // When the last member goes, the empty root goes too, along with its record. A part with
        // no members thus returns to fRootMark 0, which readTree requires to go with a count of 0
        // and from which rootNode can start a new tree.
        replaceChild(fRoot, newRoot);
    } else if (fCount < 1 && fRoot != nullptr && fRoot->entryCount() == 0) {
        COdbNode* root = fRoot;
        fRoot = nullptr;
        root->fParent = nullptr;
        if (root->fMark != 0)
            root->freeRecord();
        root->release();
        fRootMark = 0;
        ownerChanged();
    } else {
        ownerChanged();
    }
}

// Removes at most one entry, the first match found, even if the part allows duplicates. An object
// that is not a member changes neither the tree nor the count.
void COdbPart::removeMember(COdbPersist* object) {
    OdbPartContext context(*this);
    OdbHold holdObject(object);
    COdbNode* root = rootNode(false);
    if (root == nullptr)
        return;
    OdbHold holdRoot(root);
    COdbSelectBase* select = EntrySelect(fNodeClass, object);
    try {
        int32_t i = 0;
        COdbNode* leaf = nullptr;
        if (fFlags & kOdbPartInsertionOrder) {
            // Entries are not in key order: the walk tests every entry.
            for (COdbNode* l = root->firstLeaf(); l != nullptr && leaf == nullptr;
                 l = l->nextLeaf())
                for (int32_t k = 0; k < l->entryCount(); ++k) {
                    int32_t status = 0;
                    if (select->match(l, k, status) == 2) {
                        leaf = l;
                        i = k;
                        break;
                    }
                }
        } else {
            leaf = root->findExact(select, i);
        }
        if (leaf != nullptr)
            removeMemberEntry(leaf, i, leaf->holdsObjects() ? object : nullptr);
    } catch (...) {
        delete select;
        throw;
    }
    delete select;
    // An empty part belongs to no particular members' database; the next first member decides anew
    // in addMember.
    if (fCount == 0)
        setLocation(nullptr);
}

// Inserts at the position the caller chose, with no search for the key or for duplicates here. If
// the part has no tree yet, node and index are ignored and the object becomes entry 0 of a new
// root.
void COdbPart::insertMemberAt(COdbPersist* object, COdbNode* node, int32_t index) {
    OdbPartContext context(*this);
    COdbNode* grown = nullptr;
    if (fRoot != nullptr || fRootMark != 0) {
        grown = node->insertObject(index, object);
    } else {
        COdbNode* root = rootNode(true);
        grown = root->insertObject(0, object);
    }
    if (grown != nullptr)
        replaceChild(fRoot, grown);
    else
        ownerChanged();
    ++fCount;
}

// Empties the part for good. A stored root is loaded just so that its record can be freed through
// the node; the final assignments also cover a part that had no root.
void COdbPart::clearTree() {
    if (COdbNode* root = rootNode(false)) {
        OdbPartContext context(*this);
        if (root->fMark != 0) {
            root->freeRecord();
            fRootMark = 0;
        }
        root->fParent = nullptr;
        fRoot = nullptr;
        root->release();
        ownerChanged();
    }
    fRootMark = 0;
    fCount = 0;
    setLocation(nullptr);
}

COdbMemberIterator* COdbPart::newIterator(COdbSelectBase* select, bool forward, bool start) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, OwnerDatabase(fOwner));
    return new COdbMemberIterator(gOdbCurrentDatabase, this, select, forward, 0, start);
}

// Answers the earlier state so that the caller can put it back. While the hold is on, allocateTree
// and freeTree return at once and leave the tree's records alone.
bool COdbPart::setHold(bool hold) {
    bool old = fFlags & kOdbPartHold;
    fFlags = hold ? (fFlags | kOdbPartHold) : (fFlags & ~kOdbPartHold);
    return old;
}

intptr_t COdbPart::applyToTree(COdbPersist::ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    // The low 16 bits of b decide whether a stored tree is loaded for the visit. With b = 0x10000
    // they are 0, so only a root already in memory is visited; with b = 1 the root is loaded if
    // need be.
    COdbNode* root = (b & 0xFFFF) != 0 ? rootNode(false) : fRoot;
    if (root == nullptr)
        return 0;
    OdbPartContext context(*this);
    OdbHold hold(root);
    return root->apply(fn, a, b, c);
}

// Must agree field by field with what writeTree writes. With 4-byte marks, IDs and tags, and all
// three layout flags set, version 0x501 gives 4 + 4 for count and mark, 12 for the optional
// fields, 2 for the booleans and 4 for the location: 26 bytes. Version 0x4FF gives 20.
uint32_t COdbPart::treeLength(const COdbFormat* format) const {
    uint32_t v = Version(format);
    uint32_t id = format ? format->fIDSize : 4;
    uint32_t length = (format && format->fMarkSize > 4 ? 8 : 4) + 4;
    if (!format || format->fLayoutFlagA)
        length += id;
    if (!format || format->fLayoutFlagB)
        length += format ? format->fTagSize : 4;
    if (!format || format->fLayoutFlagC)
        length += id;
    if (v >= 0x500)
        length += 2;
    if (v >= 0x501)
        length += id;
    return length;
}

// The order of fields is the stored layout; a change here needs the same change in readTree and
// treeLength.
void COdbPart::writeTree(COdbTypedStream& stream) {
    const COdbFormat* format = stream.writeFormat();
    uint32_t v = Version(format);
    stream.writeLong(fCount, OdbFourCC("NPTc"));
    OdbWriteMark(stream, fRootMark, kOdbTagNull);
    if (!format || format->fLayoutFlagA)
        stream.writeID(uint32_t(fNodeClass), OdbFourCC("NPTl"));
    if (!format || format->fLayoutFlagB)
        stream.writeLong(fKeyTag, OdbFourCC("NPlt"));
    if (!format || format->fLayoutFlagC)
        stream.writeID(uint32_t(fMemberClass), OdbFourCC("NPTo"));
    if (v >= 0x500) {
        stream.writeBoolean(fFlags & kOdbPartInsertionOrder, OdbFourCC("NPrn"));
        stream.writeBoolean(fFlags & kOdbPartDuplicates, OdbFourCC("NPdu"));
    }
    if (v >= 0x501) {
        fLocation.refresh();
        stream.writeID(fLocation.fObjectID, kIDTag);
    }
}

void COdbPart::readTree(COdbTypedStream& stream) {
    const COdbFormat* format = stream.readFormat();
    uint32_t v = Version(format);
    uint32_t count = stream.readLong(OdbFourCC("NPTc"));
    uint32_t mark = OdbReadMark(stream, kOdbTagNull);
    // These values stand in for fields that the format does not store.
    int32_t nodeClass = kOdbIDListClass;
    OdbTag keyTag = kOdbTagNull;
    int32_t memberClass = 1;
    if (!format || format->fLayoutFlagA)
        nodeClass = int32_t(stream.readID(OdbFourCC("NPTl")));
    if (!format || format->fLayoutFlagB)
        keyTag = stream.readLong(OdbFourCC("NPlt"));
    if (!format || format->fLayoutFlagC)
        memberClass = int32_t(stream.readID(OdbFourCC("NPTo")));
    // Versions below 0x500 store no flags, so the part keeps its own order and duplicates
    // settings. The hold flag is dropped in either case, as it describes a running operation and
    // is not stored.
    uint32_t flags = fFlags & ~kOdbPartHold;
    if (v >= 0x500) {
        bool order = stream.readBoolean(OdbFourCC("NPrn"));
        bool duplicates = stream.readBoolean(OdbFourCC("NPdu"));
        flags = (order ? kOdbPartInsertionOrder : 0) | (duplicates ? kOdbPartDuplicates : 0);
    }
    uint32_t locationID = v >= 0x501 ? stream.readID(kIDTag) : fLocation.fObjectID;
    if (mark != 0)
        OdbCheckStoredMark(mark);
    // A mark of 0 with a count of 3 is rejected, while a tree with a count of 0 is accepted. The
    // checks come before the first assignment to the part, so a record that fails them leaves the
    // part unchanged.
    if (mark == 0 && count != 0)
        RaiseOdbError(kOdbErrCorrupt, "member count without a tree");
    // A stored node class must be an index node class of the registry.
    if (nodeClass != kOdbIDListClass && nodeClass != int32_t(kOdbIDIndexClass) && nodeClass != -7 &&
        nodeClass != -8)
        RaiseOdbError(kOdbErrCorrupt, "unknown node class of a tree part");
    // The old root belongs to the state being replaced. If it stayed, rootNode would answer it and
    // never load the tree behind the new mark.
    if (COdbNode* root = fRoot) {
        fRoot = nullptr;
        root->fParent = nullptr;
        root->release();
    }
    fCount = count;
    fRootMark = mark;
    fNodeClass = nodeClass;
    fKeyTag = keyTag; // formats before 0x400 leave "null", as stored parts of that time had
    fMemberClass = memberClass;
    fFlags = flags;
    // The old location object is dropped so that it cannot stand beside an ID read for another
    // one. Older versions store no location, so pointer and ID both stay.
    if (v >= 0x501) {
        COdbPersist* location = fLocation.fPointer;
        fLocation.fPointer = nullptr;
        if (location != nullptr)
            location->release();
    }
    fLocation.fObjectID = locationID;
}

// Commits the tree and answers whether anything changed. Without force, a tree that is not in
// memory is left alone; with force, its root is loaded first.
bool COdbPart::commitTree(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    COdbNode* root = fRoot;
    if (root == nullptr) {
        if (!force)
            return false;
        root = rootNode(false);
        if (root == nullptr)
            return false;
    }
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, fNodeClass);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, fKeyTag);
    OdbHold hold(root);
    uint32_t before = root->fMark;
    bool answer = root->commit(stream, force, relocate, deep);
    // Committing may give the root a new mark. The second test also catches a root that got its
    // record earlier, while fRootMark still held the old value. Either way the owner must be
    // written again, or its record would point at the wrong place.
    if (root->fMark != before || root->fMark != fRootMark) {
        fRootMark = root->fMark;
        ownerChanged();
        return true;
    }
    return answer;
}

void COdbPart::normaliseLocation() {
    if (fLocation.fPointer == nullptr && fLocation.fObjectID == 0)
        return;
    // Only a location that can be loaded is normalised; an ID that names nothing loadable is
    // kept as stored.
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, OwnerDatabase(fOwner));
    if (COdbPersist* location = fLocation.resolve()) {
        // setLocation may drop the part's own reference to this object, so it is held until the
        // call is over.
        OdbHold hold(location);
        setLocation(location);
    }
}

// Gives a tree that so far lives only in memory its record, once the owner has one. A root that
// already has a mark is left as it is.
void COdbPart::allocateTree() {
    if (fFlags & kOdbPartHold)
        return;
    if (fRoot != nullptr && fRoot->fMark == 0) {
        OdbPartContext context(*this);
        fRoot->allocateRecord();
        fRootMark = fRoot->fMark;
    }
    normaliseLocation();
}

void COdbPart::freeTree() {
    if (fFlags & kOdbPartHold)
        return;
    // The members' database is settled while the owner still has its record: a tree whose
    // members live in the current database records that database when it is another's.
    if (!fLocation.isSet()) {
        if (fCount > 0 && gOdbCurrentDatabase != nullptr &&
            gOdbCurrentDatabase != OwnerDatabase(fOwner))
            setLocation(gOdbCurrentDatabase->getLocation());
    } else {
        normaliseLocation();
    }
    COdbNode* root = rootNode(false);
    if (root == nullptr)
        return;
    OdbPartContext context(*this);
    OdbHold hold(root);
    if (root->fMark != 0)
        root->freeRecord();
    // Only the records are given up: unlike clearTree, the root stays in memory and fCount is
    // kept, so allocateTree can later store the same tree again.
    fRootMark = 0;
}

// Throws away the state in memory without freeing any record. fCount and fRootMark are not
// restored here.
bool COdbPart::revertTree() {
    COdbPersist* location = fLocation.fPointer;
    fLocation.fPointer = nullptr;
    if (location != nullptr)
        location->release();
    fLocation.fObjectID = 0;
    if (COdbNode* root = fRoot) {
        fRoot = nullptr;
        root->fParent = nullptr;
        root->release();
    }
    return true;
}

void COdbPart::copyTree(COdbPart& other) {
    clearTree();
    fNodeClass = other.fNodeClass;
    fMemberClass = other.fMemberClass;
    fKeyTag = other.fKeyTag;
    // The hold flag belongs to the operation running on this part, so it is kept; the other flags
    // come from the source.
    fFlags = (fFlags & kOdbPartHold) | (other.fFlags & ~kOdbPartHold);
    fLocation.fObjectID = other.fLocation.fObjectID;
    COdbNode* theirs = other.rootNode(false);
    if (theirs == nullptr) {
        fCount = 0;
        fRootMark = 0;
        return;
    }
    // The source is left empty here, so copying from an unstored part is really a move. The record
    // is allocated before replaceChild because install copies the root's mark.
    if (theirs->fMark == 0) {
        // A tree that lives only in memory moves over whole.
        other.fRoot = nullptr;
        uint32_t count = other.fCount;
        other.fCount = 0;
        other.fRootMark = 0;
        if (fOwner != nullptr && fOwner->fMark != 0) {
            OdbPartContext context(*this);
            theirs->allocateRecord();
        }
        fCount = count;
        replaceChild(nullptr, theirs);
        return;
    }
    // Entries are copied in order; the nodes hold IDs or objects of the same database.
    std::unique_ptr<COdbMemberIterator> it(other.newIterator(nullptr, true, true));
    OdbPartContext context(*this);
    COdbNode* root = rootNode(true);
    // Appending in the source's order keeps the entries sorted without a key search. The last leaf
    // is looked up from fRoot on each round because an insertion may have added a leaf or replaced
    // the root.
    for (void* entry = it->currentEntry(); entry != nullptr; entry = it->nextEntry()) {
        COdbNode* last = fRoot->lastLeaf();
        OdbHold holdLast(last);
        COdbNode* grown = nullptr;
        if (last->holdsObjects()) {
            COdbPersist* object = it->currentObject();
            grown = last->insertObject(last->entryCount(), object);
        } else {
            grown = last->insertEntry(last->entryCount(), entry, 0);
        }
        if (grown != nullptr)
            replaceChild(fRoot, grown);
        ++fCount;
    }
    (void)root;
    ownerChanged();
}

// Answers true when no root is left in memory. A busy or changed root is refused, since dropping
// it would lose work. fRootMark is kept, so rootNode can load the tree again later.
bool COdbPart::purgeTree(uint32_t& needed) {
    COdbNode* root = fRoot;
    if (root == nullptr)
        return true;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, fNodeClass);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, fKeyTag);
    if (root->fBusy || root->fDirty != 0)
        return false;
    // The part's reference is the root's last: a purged root is gone.
    if (root->purge(needed)) {
        fRoot = nullptr;
        return true;
    }
    return false;
}

void COdbPart::resizeTree(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    COdbNode* root = rootNode(false);
    if (root == nullptr)
        return;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, fNodeClass);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, fKeyTag);
    // A nonzero answer is the root's new mark, which the owner's record must then carry.
    if (uint32_t mark = root->resizeRecord(oldFormat, newFormat)) {
        fRootMark = mark;
        ownerChanged();
    }
}

// --- COdbPartMgr ---------------------------------------------------------------------------

COdbPersist* OdbMakePartMgr() {
    return new COdbPartMgr();
}

COdbPartMgr::COdbPartMgr() : fPart(this, kOdbIDListClass, kOdbTagNull, 1, false, false) {}

uint32_t COdbPartMgr::recordLength(const COdbFormat* format) const {
    return COdbPersist::recordLength(format) + fPart.treeLength(format);
}

bool COdbPartMgr::getField(OdbTag tag, OdbTag type, void* out, size_t capacity) {
    if (tag == OdbFourCC("part")) {
        // Hands out the address of the live part, not a copy, so it is valid only as long as this
        // object.
        COdbPart* part = &fPart;
        std::memcpy(out, &part, sizeof part);
        return true;
    }
    return COdbPersist::getField(tag, type, out, capacity);
}

// The tree goes first: it may change fRootMark and dirty this object, and the base commit that
// follows can then write the new mark. Both calls run whatever the first one answers.
bool COdbPartMgr::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    bool tree = fPart.commitTree(stream, force, relocate, deep);
    bool base = COdbPersist::commit(stream, force, relocate, deep);
    return tree || base;
}

void COdbPartMgr::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    fPart.readTree(stream);
}

void COdbPartMgr::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    fPart.writeTree(stream);
}

intptr_t COdbPartMgr::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    if (intptr_t r = fPart.applyToTree(fn, a, b, c))
        return r;
    return COdbPersist::apply(fn, a, b, c);
}

// Only forgets the root, without releasing it; fRootMark stays, so a stored root can be loaded
// again.
void COdbPartMgr::dropChild(COdbPersist* child) {
    if (child != nullptr && child == fPart.fRoot)
        fPart.fRoot = nullptr;
    COdbPersist::dropChild(child);
}

bool COdbPartMgr::replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) {
    return fPart.replaceChild(oldRoot, newRoot);
}

// The owner comes first here and last in freeRecord, so the tree's records are made and freed
// while the owner has its own.
void COdbPartMgr::allocateRecord() {
    COdbPersist::allocateRecord();
    fPart.allocateTree();
}

void COdbPartMgr::freeRecord() {
    fPart.freeTree();
    COdbPersist::freeRecord();
}

bool COdbPartMgr::revert() {
    fPart.revertTree();
    return COdbPersist::revert();
}

// The hold keeps the tree's records in place should the base class free and allocate this object's
// record while changing the ID. The earlier hold state is restored on an exception too, or later
// allocations and frees would skip the tree.
void COdbPartMgr::setID(uint32_t id) {
    bool stored = fMark != 0;
    bool old = stored ? fPart.setHold(true) : false;
    try {
        COdbPersist::setID(id);
    } catch (...) {
        if (stored)
            fPart.setHold(old);
        throw;
    }
    if (stored)
        fPart.setHold(old);
}

void COdbPartMgr::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    // The class test makes the cast valid; from an object of another class only the base fields
    // are copied.
    if (other.classID() == kOdbPartMgrClass)
        fPart.copyTree(static_cast<COdbPartMgr&>(other).fPart);
}

// The tree is resized first, so that a moved root's new mark is in place before this object's own
// record is handled.
uint32_t COdbPartMgr::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    fPart.resizeTree(oldFormat, newFormat);
    return COdbPersist::resizeRecord(oldFormat, newFormat);
}

bool COdbPartMgr::isPurgeable(uint32_t needed) {
    return fPart.fRoot == nullptr && COdbPersist::isPurgeable(needed);
}

// A root that cannot be purged keeps its owner in memory as well, since the root's parent link
// points at it.
bool COdbPartMgr::purge(uint32_t& needed) {
    if (!fPart.purgeTree(needed))
        return false;
    return COdbPersist::purge(needed);
}

// --- COdbMemberIterator --------------------------------------------------------------------

COdbMemberIterator::COdbMemberIterator(COdbDatabase* database, COdbPart* part,
                                       COdbSelectBase* select, bool forward, intptr_t ignored,
                                       bool start)
    : COdbIterator(database, part ? part->rootNode(false) : nullptr, select, forward, ignored,
                   false) {
    // The base is told not to start by itself, because restart needs the part and search database
    // that only setPart provides.
    setPart(part);
    if (start)
        restart();
}

COdbMemberIterator::~COdbMemberIterator() {
    setPart(nullptr);
}

// The iterator keeps the part's owner alive, not the part itself. The new owner is referenced
// before the old one is released, so setting a part of the same owner cannot drop its last
// reference in between.
void COdbMemberIterator::setPart(COdbPart* part) {
    COdbPersist* oldOwner = fPart ? fPart->fOwner : nullptr;
    fPart = part;
    fSearchDatabase = part ? part->objectDatabase() : nullptr;
    if (part != nullptr && part->fOwner != nullptr)
        part->fOwner->reference();
    if (oldOwner != nullptr)
        oldOwner->release();
}

namespace {

// The part's classes and key tag, and the iterator's databases, while the tree is worked on.
struct MemberScope {
    OdbValueGuard<COdbDatabase*> db, search;
    OdbValueGuard<int32_t> cls, indexClass;
    OdbValueGuard<OdbTag> key;
    explicit MemberScope(COdbMemberIterator& it)
        : db(gOdbCurrentDatabase, it.fHomeDatabase ? it.fHomeDatabase : gOdbCurrentDatabase),
          search(gOdbSearchDatabase, it.fSearchDatabase), cls(gOdbCurrentClass, it.iteratedClass()),
          indexClass(gOdbCurrentIndexClass, it.indexClass()),
          key(gOdbCurrentKeyTag, it.fPart ? it.fPart->fKeyTag : kOdbTagNull) {}
};

} // namespace

void COdbMemberIterator::restart() {
    if (fPart == nullptr) {
        attach(nullptr, 0);
        return;
    }
    MemberScope scope(*this);
    COdbSelectBase* select = currentSelect();
    // A key descent helps only if entries are in key order and the node class's key procedure can
    // serve the select. In all other cases, including a class without a key procedure, every entry
    // is tested.
    if (select == nullptr || (fPart->fFlags & kOdbPartInsertionOrder)) {
        fScanAll = 1;
    } else {
        COdbMetaClass* meta = COdbMetaClass::lookup(fPart->fNodeClass);
        intptr_t serves =
            meta && meta->fKeyProc
                ? meta->fKeyProc(OdbFourCC("ncsp"), reinterpret_cast<intptr_t>(select), 0, 0)
                : 0;
        fScanAll = serves == 0 ? 1 : 0;
    }
    // The root is fetched again because insertions and removals since the last start may have
    // replaced or dropped it.
    attach(fPart->rootNode(false), 0);
    COdbIterator::restart();
}

bool COdbMemberIterator::stepToMatch(int32_t dir) {
    if (fNode == nullptr) {
        fStepState = 3;
        return false;
    }
    MemberScope scope(*this);
    return COdbIterator::stepToMatch(dir);
}

int32_t COdbMemberIterator::move(int32_t n) {
    MemberScope scope(*this);
    return COdbIterator::move(n);
}

// Nodes that hold objects answer directly. For nodes that hold IDs, the entry's ID is looked up
// under the part's member class in the search database, or in the home database if there is none.
// A caller that keeps the object must take its own reference.
COdbPersist* COdbMemberIterator::currentObject() {
    MemberScope scope(*this);
    void* entry = currentEntry();
    if (entry == nullptr)
        return nullptr;
    if (fNode->holdsObjects())
        return fNode->entryObject(fEntryIndex);
    uint32_t id = 0;
    if (!fNode->getEntryField(fEntryIndex, OdbFourCC("ID  "), kOdbTypeLong, &id))
        return nullptr;
    COdbDatabase* db = fSearchDatabase ? fSearchDatabase : fHomeDatabase;
    COdbPersist* object = OdbFindObjectByID(db, fPart->fMemberClass, id, true);
    if (object != nullptr)
        object->release(); // the class index keeps it; the caller does not own it
    return object;
}

// Null can mean the end of the walk or an entry whose object was not found, so code that must tell
// them apart should use nextEntry.
COdbPersist* COdbMemberIterator::next() {
    return nextEntry() ? currentObject() : nullptr;
}

COdbPersist* COdbMemberIterator::previous() {
    return previousEntry() ? currentObject() : nullptr;
}

// The place is chosen by addMember, by key or at the end, and not by the iterator's position.
// After the first member of an empty part, the iterator restarts to get hold of the new root. The
// answer is null in every case.
COdbNode* COdbMemberIterator::insertAfter(COdbPersist* object) {
    if (fPart == nullptr)
        return nullptr;
    if (fNode != nullptr) {
        fPart->addMember(object);
    } else if (fPart->rootNode(false) == nullptr) {
        fPart->addMember(object);
        restart();
    }
    return nullptr;
}

void COdbMemberIterator::insertPart(COdbPersist* object, bool atCurrent) {
    if (fPart == nullptr)
        return;
    COdbNode* node = fNode;
    // With the iterator on entry 4, atCurrent inserts at 4, ahead of the current entry; otherwise
    // the new entry goes in at 5.
    int32_t index = fEntryIndex + (atCurrent ? 0 : 1);
    bool again = false;
    if (node == nullptr) {
        node = fPart->rootNode(true);
        index = 0;
        again = true;
    }
    // An entry in a stored tree of IDs needs an ID, so a new object is added to the members'
    // database first.
    if (object->fMark == 0 && object->fID == 0 && node->fMark != 0 && !node->holdsObjects()) {
        COdbDatabase* db = fSearchDatabase ? fSearchDatabase : fHomeDatabase;
        if (db != nullptr)
            db->addObject(object, 1, nullptr);
    }
    fPart->insertMemberAt(object, node, index);
    if (again)
        restart();
}

// Removes the entry the iterator stands on, and does nothing when there is none. The answer is
// null whether or not an entry was removed.
COdbNode* COdbMemberIterator::removeCurrent() {
    if (fPart == nullptr || fNode == nullptr || currentEntry() == nullptr)
        return nullptr;
    COdbNode* node = fNode;
    int32_t index = fEntryIndex;
    COdbPersist* object = node->holdsObjects() ? currentObject() : nullptr;
    fPart->removeMemberEntry(node, index, object);
    return nullptr;
}
