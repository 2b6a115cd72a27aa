// The node bases: record, field access, loading, the key procedure, leaf search and walks, and
// the generic insert (split, root growth) and remove (merge, collapse).
#include "odb_node.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_inode.h"
#include "odb_iterator.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_typed_stream.h"
#include "odb_win32_stream.h"

#include <cstring>
#include <vector>

int32_t gOdbCurrentClass = 0;
OdbTag gOdbCurrentKeyTag = kOdbTagNull;
COdbDatabase* gOdbSearchDatabase = nullptr;

namespace {

constexpr OdbTag kCountTag = OdbFourCC("NNcn");
constexpr OdbTag kEntryTag = OdbFourCC("NNet");

COdbDatabase* RequireDatabase() {
    if (gOdbCurrentDatabase == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    return gOdbCurrentDatabase;
}

} // namespace

// --- COdbNode --------------------------------------------------------------------------------

COdbNode::COdbNode(COdbPersist* parent) {
    fLocal = 1;
    fParent = parent;
}

// index is counted down from class to class: what is left after the base call picks one of the two
// fields here, and taking 2 off lets a derived class go on from 0.
OdbTag COdbNode::fieldTag(int32_t& index) const {
    OdbTag tag = COdbPersist::fieldTag(index);
    if (tag != kOdbTagNull)
        return tag;
    if (index == 0)
        return kCountTag;
    if (index == 1)
        return kEntryTag;
    index -= 2;
    return kOdbTagNull;
}

bool COdbNode::fieldName(OdbTag tag, char* name) const {
    if (tag == kCountTag) {
        std::strcpy(name, "fCount");
        return true;
    }
    if (tag == kEntryTag) {
        std::strcpy(name, "fEntry");
        return true;
    }
    return COdbPersist::fieldName(tag, name);
}

bool COdbNode::getField(OdbTag tag, OdbTag type, void* out, size_t capacity) {
    if (tag == kCountTag) {
        int32_t count = entryCount();
        if (type == kOdbTypeLong)
            std::memcpy(out, &count, 4);
        else
            convertValue(&count, kOdbTypeLong, out, type, capacity);
        return true;
    }
    if (tag == kEntryTag) {
        void* address = entryAt(0);
        if (type == kOdbTypePointer)
            std::memcpy(out, &address, sizeof address);
        else
            convertValue(&address, kOdbTypePointer, out, type, capacity);
        return true;
    }
    return COdbPersist::getField(tag, type, out, capacity);
}

bool COdbNode::setField(OdbTag tag, OdbTag type, const void* in) {
    if (tag == kCountTag) {
        int16_t value = 0;
        if (type == kOdbTypeShort)
            std::memcpy(&value, in, 2);
        else
            convertValue(in, type, &value, kOdbTypeShort);
        if (value < 0 || value > maxCount())
            RaiseOdbError(kOdbErrCorrupt);
        setCount(value);
        return true;
    }
    return COdbPersist::setField(tag, type, in);
}

// Visits the subtree before the node itself and stops at the first nonzero answer. The count is
// read again on every pass because fn may change the node.
intptr_t COdbNode::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    if (holdsObjects()) {
        for (int32_t i = 0; i < entryCount(); ++i) {
            COdbPersist* object = entryObject(i);
            if (object == nullptr)
                continue;
            OdbHold hold(object);
            if (intptr_t r = object->apply(fn, a, b, c))
                return r;
        }
    }
    return fn ? fn(this, a, b, c) : 0;
}

void COdbNode::dropChild(COdbPersist* child) {
    releaseEntry(indexOf(child));
}

void COdbNode::allocateRecord() {
    uint32_t id = fID;
    // The base call sees fID as 1; the real value is this node's position in its parent or, for a
    // root, its index class, so it has to come back on both paths.
    fID = 1;
    try {
        COdbPersist::allocateRecord();
    } catch (...) {
        fID = id;
        throw;
    }
    fID = id;
}

void COdbNode::moveRecord(uint32_t newMark) {
    COdbPersist::moveRecord(newMark);
    if (fParent == nullptr && fMark != 0 && gOdbCurrentDatabase != nullptr) {
        if (fID == uint32_t(kOdbFreeListRootID))
            gOdbCurrentDatabase->setFreeList(this);
        else if (fID == uint32_t(kOdbClassIndexRootID))
            gOdbCurrentDatabase->setClassRootMark(this);
    }
}

bool COdbNode::readEntry(int32_t, COdbTypedStream&, OdbTag) {
    return false;
}

void COdbNode::writeEntry(int32_t, COdbTypedStream&) {}

bool COdbNode::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    COdbPersist* object = entryObject(i);
    if (object == nullptr)
        return false;
    OdbHold hold(object);
    return object->getField(tag, type, out);
}

// Settling the iterators that stand on entry i may rearrange the tree, so a marker iterator
// travels with the entry and afterwards names the node and index to remove from. The hold keeps
// this node alive while removeEntry may release it.
COdbNode* COdbNode::deleteEntry(int32_t i) {
    OdbHold hold(this);
    COdbNode* target = this;
    int32_t index = i;
    if (fIterators != nullptr) {
        COdbNodeIterator marker(gOdbCurrentDatabase, this, i);
        bool stuck = false;
        std::vector<COdbIterator*> standing;
        for (COdbIterator* it = fIterators; it != nullptr; it = it->fNextInNode)
            if (it != &marker && it->fEntryIndex == i)
                standing.push_back(it);
        for (COdbIterator* it : standing) {
            if (it->settleForRemoval()) {
                stuck = true;
                break;
            }
        }
        if (stuck) {
            OdbDetachIterators(this);
        } else if (marker.fNode != nullptr) {
            target = marker.fNode;
            index = marker.fEntryIndex;
        }
        // The target may be another node than the one held above, and removeEntry can drop a node
        // that runs empty, so it gets its own reference, given back even when the removal throws.
        target->reference();
        struct Release {
            COdbNode* node;
            ~Release() { node->release(); }
        } releaseTarget{target};
        marker.attach(nullptr, 0);
        return target->removeEntry(index);
    }
    return removeEntry(i);
}

int32_t COdbNode::placeEntry(const void*, int32_t hint) {
    int32_t n = entryCount();
    return hint < 0 ? 0 : (hint > n ? n : hint);
}

// Finds the entry that matches, or the place where it would go. From match, status 1 means the
// entry lies before the place, 4 that it lies after and 2 that it matches; both ends are tried
// first, then the range between them is halved. A hit is whichever match the probes meet first,
// not necessarily the lowest one, so forEachMatch walks both ways from it.
COdbNode* COdbNode::search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code) {
    ++gOdbSearchCounts.fLeaf;
    i = 0;
    int32_t n = entryCount();
    if (n == 0) {
        status = 1;
        code = 1;
        return nullptr;
    }
    if (select == nullptr) {
        status = 2;
        code = 2;
        return this;
    }
    code = select->match(this, 0, status);
    if (status != 1)
        return this;
    if (n == 1) {
        i = 1;
        return this;
    }
    i = n - 1;
    code = select->match(this, n - 1, status);
    if (status == 2)
        return this;
    if (status != 4) {
        i = n;
        return this;
    }
    status = 0;
    code = 0;
    if (n == 2) {
        i = 1;
        return this;
    }
    // With five entries and the place between 1 and 2, the range is 1 to 4: probe 2 answers 4 and
    // sets hi to 2, probe 1 answers 1 and sets lo to 2. The last probe lay before the place, so i
    // goes from 1 to 2.
    int32_t lo = 1, hi = n - 1, last = 0;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        i = mid;
        int32_t s = 0;
        int32_t c = select->match(this, mid, s);
        last = s;
        if (s == 0)
            return this;
        if (s == 1) {
            lo = mid + 1;
        } else if (s == 2) {
            status = 2;
            code = c;
            return this;
        } else {
            hi = mid;
        }
    }
    if (last == 1)
        ++i;
    return this;
}

COdbNode* COdbNode::loadNode(int32_t leafClassID, uint32_t mark, COdbPersist* parent, int32_t id) {
    COdbDatabase* db = RequireDatabase();
    COdbWin32Stream* stream = db->stream();
    if (stream == nullptr)
        RaiseOdbError(kOdbErrCorrupt);
    const COdbFormat* format = db->getWriteFormat();
    uint32_t header = format ? format->fHeaderSize : kOdbMinimumFileLength;
    uint32_t length = db->getLength();
    // The order matters: length - mark is unsigned and is only taken once mark is known to be
    // below length.
    if (mark < header || mark >= length || length - mark < 2)
        RaiseOdbError(kOdbErrCorrupt, "node mark outside the file");
    // A child mark that leads back to an ancestor would recurse without end.
    bool underInode = parent != nullptr && parent->classID() == kOdbInodeClass;
    if (underInode) {
        int32_t depth = 1;
        for (COdbPersist* p = parent; p != nullptr && p->classID() == kOdbInodeClass;
             p = p->root() ? nullptr : p->fParent) {
            if (p->fMark == mark || ++depth > kOdbMaxTreeDepth)
                RaiseOdbError(kOdbErrCorrupt, "tree too deep");
        }
    }
    int32_t cls = COdbPersist::isLeafRecordAt(mark) ? leafClassID : kOdbInodeClass;
    COdbMetaClass* meta = COdbMetaClass::lookup(cls);
    if (meta == nullptr || meta->fFactory == nullptr)
        RaiseOdbError(kOdbErrProtection);
    COdbPersist* object = meta->fFactory();
    FailIfNull(object);
    auto* node = static_cast<COdbNode*>(object);
    node->fMark = mark;
    node->fParent = parent;
    node->fID = uint32_t(id);
    try {
        // The record length depends on the class, so this bound can only be tested once the object
        // exists; the sum is taken in 64 bits so that it cannot wrap.
        if (uint64_t(mark) + node->recordLength(format) > length)
            RaiseOdbError(kOdbErrCorrupt, "node record past the end");
        node->readRecord(*stream, OdbFourCC("obj "));
    } catch (...) {
        node->fParent = nullptr;
        node->fMark = 0;
        node->release();
        throw;
    }
    // A root may have a parent that is not an inner node, namely the object that holds the index,
    // so the flag and not fParent marks the top of a tree.
    node->setFlag(kOdbRootFlag, !underInode);
    return node;
}

COdbNode* COdbNode::root() {
    COdbNode* node = this;
    for (int32_t steps = 0; steps <= 64; ++steps) {
        // The flag is tested before fParent is followed: above a root there may be a holder that
        // is not a node, and the cast would be wrong. The step count ends the climb on a chain
        // that loops.
        if (node->COdbPersist::root() || node->fParent == nullptr)
            return node;
        node = static_cast<COdbNode*>(node->fParent);
    }
    return node;
}

int32_t COdbNode::depth() {
    int32_t d = 0;
    for (COdbNode* node = this; !node->COdbPersist::root() && node->fParent != nullptr && d < 64;
         node = static_cast<COdbNode*>(node->fParent))
        ++d;
    return d;
}

// The select made for "ngky" belongs to the caller, which deletes it. For "ncsp" the members of an
// AND select are matched to the index's key tags in order, and the answer is how many members at
// the front the index can serve.
intptr_t COdbNode::indexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t) {
    if (command == OdbFourCC("ngky")) {
        auto* object = reinterpret_cast<COdbPersist*>(a);
        if (object == nullptr)
            return 0;
        return reinterpret_cast<intptr_t>(new COdbIDSelect(object->fID));
    }
    if (command != OdbFourCC("ncsp"))
        return intptr_t(command);
    auto* select = reinterpret_cast<COdbSelectBase*>(a);
    auto* tags = reinterpret_cast<const OdbTag*>(b);
    if (select == nullptr || select->fTag != kOdbSelectAnd || tags == nullptr)
        return 0;
    auto* list = static_cast<COdbAndSelect*>(select);
    int32_t lead = 0;
    list->fLeadCount = 0;
    for (const OdbTag* t = tags; *t != kOdbTagNull; ++t) {
        int32_t before = lead;
        while (lead < list->fMemberCount) {
            int32_t found = -1;
            for (int32_t m = lead; m < list->fMemberCount; ++m) {
                COdbSelectBase* member = list->fMembers[m];
                bool qualifies = member->fTag == *t;
                // A nested AND counts as one member when it can serve at least the current tag; it
                // is given the tag list from this point on.
                if (!qualifies && member->fTag == kOdbSelectAnd)
                    qualifies = indexKeyProc(command, reinterpret_cast<intptr_t>(member),
                                             reinterpret_cast<intptr_t>(t), 0) != 0;
                if (qualifies) {
                    found = m;
                    break;
                }
            }
            if (found < 0)
                break;
            // With tags A, B and members B, A, tag A finds member 1 while lead is 0. With
            // kOdbSelectReorder the two are exchanged and both tags are served, answer 2; without
            // it the order has to stand and the answer is 0.
            if (found != lead) {
                if (!(list->fFlags & kOdbSelectReorder))
                    break;
                list->exchangeMembers(found, lead);
            }
            ++lead;
        }
        if (lead == before)
            break;
        list->fLeadCount = uint16_t(lead);
    }
    return lead;
}

void COdbNode::moveEntries(int32_t from, COdbNode* dest, int32_t to, int32_t n, int32_t step) {
    if (n <= 0)
        return;
    // Copies of first keys taken before the move no longer hold.
    ++gOdbChangeStamp;
    // Within one node the ranges can overlap, so the direction decides whether entries survive.
    // Opening a gap at 1 among four entries moves 3 to 4, 2 to 3 and 1 to 2; going upward would
    // write over entry 2 before it was read.
    if (step >= 0) {
        for (int32_t k = 0; k < n; ++k) {
            dest->putEntry(to + k, entryAt(from + k), 0);
            dest->adoptEntry(to + k);
        }
    } else {
        for (int32_t k = n - 1; k >= 0; --k) {
            dest->putEntry(to + k, entryAt(from + k), 0);
            dest->adoptEntry(to + k);
        }
    }
    OdbMoveIterators(this, from, dest, to, n);
}

COdbNode* COdbNode::findExact(COdbSelectBase* select, int32_t& i) {
    int32_t status = 0, code = 0;
    COdbNode* leaf = search(select, i, status, code);
    return status == 2 ? leaf : nullptr;
}

COdbNode* COdbNode::nextLeaf() {
    if (COdbPersist::root() || fParent == nullptr)
        return nullptr;
    COdbNode* next = static_cast<COdbNode*>(fParent)->leafAfter(int32_t(fID));
    if (next != nullptr && !next->leaf())
        next = next->firstLeaf();
    return next;
}

COdbNode* COdbNode::previousLeaf() {
    if (COdbPersist::root() || fParent == nullptr)
        return nullptr;
    COdbNode* previous = static_cast<COdbNode*>(fParent)->leafBefore(int32_t(fID));
    if (previous != nullptr && !previous->leaf())
        previous = previous->lastLeaf();
    return previous;
}

// Shortcut for keys that arrive in ascending order: one comparison with the last entry of the tree
// replaces the search. Null means only that the key does not belong at the end, or that there is
// no entry to compare with, and the caller searches as usual.
COdbNode* COdbNode::appendPlace(COdbNode* root, COdbSelectBase* key, int32_t& i) {
    COdbNode* last = root->leaf() ? root : root->lastLeaf();
    if (last == nullptr || !last->leaf())
        return nullptr;
    int32_t n = last->entryCount();
    if (n == 0)
        return nullptr;
    int32_t status = 0;
    key->match(last, n - 1, status);
    if (status != 1)
        return nullptr;
    i = n;
    return last;
}

// gOdbCurrentIndexClass has to be set beforehand, as it selects the key procedure. Null comes back
// when no key can be made for the object; otherwise the answer is that of insertObject.
COdbNode* COdbNode::addObjectToIndex(COdbNode* root, COdbPersist* object) {
    OdbValueGuard<int32_t> currentClass(gOdbCurrentClass, object->classID());
    COdbMetaClass* meta = COdbMetaClass::lookup(gOdbCurrentIndexClass);
    if (meta == nullptr || meta->fKeyProc == nullptr)
        return nullptr;
    auto* key = reinterpret_cast<COdbSelectBase*>(
        meta->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(object), 0, 0));
    if (key == nullptr)
        return nullptr;
    int32_t i = 0, status = 0, code = 0;
    COdbNode* leaf = nullptr;
    try {
        leaf = appendPlace(root, key, i);
        if (leaf == nullptr)
            leaf = root->search(key, i, status, code);
    } catch (...) {
        delete key;
        throw;
    }
    delete key;
    // search answers null for an empty leaf, and then the entry becomes the first one of the root.
    if (leaf == nullptr) {
        leaf = root;
        i = 0;
    }
    return leaf->insertObject(i, object);
}

COdbNode* COdbNode::removeObjectEntry(int32_t i, COdbPersist* object) {
    OdbHold hold(this);
    if (holdsObjects() && object != nullptr) {
        releaseEntry(i);
        // Tested after releaseEntry, so file space goes back only for an object that has a record
        // and, once the entry has let go, no parent.
        if (object->fMark != 0 && object->fParent == nullptr)
            object->freeRecord();
        object->release();
    }
    return deleteEntry(i);
}

COdbInode* COdbNode::newInode(int32_t count, bool allocate) {
    auto* node = new COdbInode();
    node->fCount = uint8_t(count);
    if (allocate) {
        try {
            node->allocateRecord();
        } catch (...) {
            node->release();
            throw;
        }
    }
    return node;
}

intptr_t COdbNode::forEachEntry(COdbNode* root, COdbPersist* object, EntryVisitor visitor,
                                intptr_t arg) {
    if (root == nullptr || visitor == nullptr)
        return 0;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(root->fID));
    COdbNode* leaf = nullptr;
    int32_t i = 0;
    // With an object the walk starts at an entry matching its key and runs to the end of the tree;
    // if no entry matches, leaf stays null and the answer is 0. Without one it starts at the first
    // leaf.
    if (object != nullptr) {
        COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(root->fID));
        if (meta == nullptr || meta->fKeyProc == nullptr)
            return 0;
        auto* key = reinterpret_cast<COdbSelectBase*>(
            meta->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(object), 0, 0));
        if (key == nullptr)
            return 0;
        try {
            leaf = root->findExact(key, i);
        } catch (...) {
            delete key;
            throw;
        }
        delete key;
    } else {
        leaf = root->firstLeaf();
    }
    intptr_t answer = 0;
    for (; leaf != nullptr; leaf = leaf->nextLeaf(), i = 0) {
        OdbHold hold(leaf);
        for (; i < leaf->entryCount(); ++i) {
            answer = visitor(leaf, i, 0, arg);
            if (answer != 0)
                return answer;
        }
    }
    return answer;
}

intptr_t COdbNode::forEachMatch(int32_t i, COdbSelectBase* select, EntryVisitor visitor,
                                std::vector<COdbPersist*>* list, intptr_t context) {
    intptr_t answer = 0;
    // Answers true when the walk ends here.
    auto visit = [&](COdbNode* leaf, int32_t index, bool& inRange) {
        int32_t status = 2;
        int32_t code = select ? select->match(leaf, index, status) : 2;
        // Status 2 keeps the walk in range, and only code 2 with it counts as a match, so an entry
        // in range can be passed over without ending the walk.
        inRange = status == 2;
        if (!(status == 2 && code == 2))
            return false;
        if (visitor != nullptr) {
            answer = visitor(leaf, index, context, reinterpret_cast<intptr_t>(list));
            return answer != 0;
        }
        COdbPersist* object = leaf->entryObject(index);
        if (object == nullptr)
            return false;
        // Whoever receives the object, through the list or as the answer, has to release this
        // reference.
        object->reference();
        if (list != nullptr) {
            list->push_back(object);
            return false;
        }
        answer = reinterpret_cast<intptr_t>(object);
        return true;
    };
    // Goes back from i first, then forward from i + 1, so the result is not in key order: with
    // matches at 2, 3 and 4 and a start at 3 the list receives 3, 2, 4. A start equal to the entry
    // count is stepped over.
    bool inRange = true;
    COdbNode* leaf = this;
    int32_t index = i;
    while (leaf != nullptr && inRange) {
        if (index < 0) {
            leaf = leaf->previousLeaf();
            index = leaf ? leaf->entryCount() - 1 : 0;
            continue;
        }
        if (index < leaf->entryCount() && visit(leaf, index, inRange))
            return answer;
        --index;
    }
    leaf = this;
    index = i + 1;
    inRange = true;
    while (leaf != nullptr && inRange) {
        if (index >= leaf->entryCount()) {
            leaf = leaf->nextLeaf();
            index = 0;
            continue;
        }
        if (visit(leaf, index, inRange))
            return answer;
        ++index;
    }
    return answer;
}

// A root is held either by an object, through fParent, or by the database; newRoot is null when
// the tree has become empty.
void COdbNode::tellHolder(COdbNode* newRoot) {
    if (fParent != nullptr) {
        fParent->replaceChild(this, newRoot);
        return;
    }
    COdbDatabase* db = gOdbCurrentDatabase;
    if (db == nullptr)
        return;
    if (fID == uint32_t(kOdbFreeListRootID))
        db->setFreeList(newRoot);
    else if (fID == uint32_t(kOdbClassIndexRootID))
        db->setClassRootMark(newRoot);
}

// --- COdbIndex -------------------------------------------------------------------------------

COdbIndex::COdbIndex(int32_t count, bool leaf, COdbPersist* parent) : COdbNode(parent) {
    fCount = uint8_t(count);
    fPurgeFrom = 0;
    setFlag(kOdbLeafFlag, leaf);
}

uint32_t COdbIndex::recordLength(const COdbFormat* format) const {
    return COdbPersist::recordLength(format) + 2;
}

void COdbIndex::readCount(COdbTypedStream& stream) {
    uint16_t stored = stream.readShort(kCountTag);
    // Only the low byte is the count, so 0x0103 reads as 3. A count above the capacity would send
    // later loops past the entries.
    int32_t count = stored & 0xFF;
    if (count > maxCount())
        RaiseOdbError(kOdbErrCorrupt, "node count above capacity");
    fCount = uint8_t(count);
    fPurgeFrom = 0;
}

void COdbIndex::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    readCount(stream);
}

void COdbIndex::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    stream.writeShort(uint16_t(fCount), kCountTag);
}

void COdbIndex::setCount(int32_t n) {
    // fPurgeFrom has to stay below the count, or go back to 0.
    if (fPurgeFrom >= n)
        fPurgeFrom = 0;
    fCount = uint8_t(n);
    setDirty(2);
}

// Puts the entry at i; a full node is split first, and a full root gets a new inner node above it.
// The answer is the new root when the tree has grown, else null, and the caller has to take it
// over.
COdbNode* COdbIndex::insertEntry(int32_t i, const void* entry, intptr_t flag) {
    int32_t max = maxCount();
    COdbIndex* target = this;
    int32_t index = i;
    COdbNode* answer = nullptr;
    OdbHold hold(this);
    OdbBusyGuard busy(*this);
    if (fCount >= max) {
        // Taking file space for the split may change this node (a free-list node can lose an
        // entry to the allocation); the neighbours the entry was to sit between tell where it
        // belongs then.
        COdbPersist* before = nullptr;
        COdbPersist* after = nullptr;
        if (classID() == kOdbInodeClass) {
            auto* inner = static_cast<COdbInode*>(static_cast<COdbNode*>(this));
            before = i > 0 ? inner->fEntries[i - 1].fChild : nullptr;
            after = i < fCount ? inner->fEntries[i].fChild : nullptr;
        }
        bool stored = fMark != 0;
        COdbInode* grown = nullptr;
        uint32_t rootID = fID;
        COdbPersist* owner = fParent;
        if (COdbPersist::root()) {
            grown = newInode(0, stored);
            // The new root takes over the index class and the holder of the old one, which becomes
            // child 0.
            grown->fParent = owner;
            grown->fID = rootID;
            grown->setDirty(2);
            fID = 0;
            setFlag(kOdbRootFlag, false);
            COdbNode* r = grown->insertObject(0, this);
            grown->setFlag(kOdbRootFlag, true);
            answer = r ? r : grown;
        }
        auto* sibling = static_cast<COdbIndex*>(newOfSameClass(stored));
        if (fCount < max) {
            // Taking file space changed this node: the split is no longer needed.
            sibling->fCount = 0;
            if (sibling->fMark != 0)
                sibling->freeRecord();
            sibling->release();
            if (grown != nullptr) {
                // Undoes the growth: the new inner node lets go of this one before it is released,
                // and this node gets its holder, id and root flag back.
                grown->releaseEntry(0);
                grown->fCount = 0;
                grown->fParent = nullptr;
                if (grown->fMark != 0)
                    grown->freeRecord();
                grown->release();
                fParent = owner;
                fID = rootID;
                setFlag(kOdbRootFlag, true);
                answer = nullptr;
            }
            int32_t k = -1;
            if (before != nullptr && (k = indexOf(before)) >= 0)
                index = k + 1;
            else if (after != nullptr && (k = indexOf(after)) >= 0)
                index = k;
            else
                index = placeEntry(entry, i);
        } else {
            int32_t count = fCount;
            // A split in the middle of five entries keeps three and moves two. An entry for the
            // end moves none: the old node stays full and the sibling starts with the new entry
            // alone, so ascending inserts leave full nodes behind.
            int32_t half = (i == count) ? count : (count + 1) / 2;
            auto* parent = static_cast<COdbNode*>(fParent);
            {
                OdbHold holdParent(parent);
                // Entered right behind this node before entries move, so an insert that throws
                // leaves them all here. The parent may split in turn, and its answer is then the
                // newer root.
                COdbNode* r = parent->insertObject(int32_t(fID) + 1, sibling);
                if (r != nullptr)
                    answer = r;
            }
            OdbBusyGuard busySibling(*sibling);
            sibling->setCount(count - half);
            moveEntries(half, sibling, 0, count - half, +1);
            sibling->setDirty(2);
            setCount(half);
            if (i >= half) {
                setDirty(2);
                target = sibling;
                index = i - half;
            } else {
                sibling->setDirty(2);
            }
        }
    }
    OdbBusyGuard busyTarget(*target);
    int32_t newCount = target->fCount + 1;
    target->setCount(newCount);
    if (index < newCount - 1)
        target->moveEntries(index, target, index + 1, newCount - index - 1, -1);
    target->putEntry(index, entry, flag);
    target->adoptEntry(index);
    // Keeps fPurgeFrom on the same entry when the insert shifts it: 2 becomes 3 after an insert at
    // 1.
    if (newCount > 1 && target->fPurgeFrom >= index && target->fPurgeFrom < newCount - 1)
        ++target->fPurgeFrom;
    target->setDirty(2);
    return answer;
}

// Takes entry i out, then repairs the tree: a node less than half full is rebalanced, an inner
// node with one child or none collapses, and an empty leaf leaves the tree. The node may be
// released before the return, so callers hold it; the answer is the new root or null.
COdbNode* COdbIndex::removeEntry(int32_t i) {
    COdbNode* answer = nullptr;
    {
        OdbBusyGuard busy(*this);
        releaseEntry(i);
        int32_t count = fCount;
        if (i < count - 1)
            moveEntries(i + 1, this, i, count - i - 1, +1);
        setCount(count - 1);
        if (i <= fPurgeFrom && fPurgeFrom != 0)
            --fPurgeFrom;
    }
    // With a capacity of 5 the limit is 3, so two entries trigger it; an empty node is left to the
    // code below. A busy parent is in the middle of its own change and is not touched.
    if (!COdbPersist::root() && fCount != 0 && fCount < (maxCount() + 1) / 2 &&
        fParent != nullptr && !fParent->fBusy) {
        if (COdbNode* r = static_cast<COdbInode*>(fParent)->rebalanceChild(int32_t(fID)))
            answer = r;
    }
    if (fCount <= 1 && !leaf()) {
        if (COdbNode* r = static_cast<COdbInode*>(static_cast<COdbNode*>(this))->collapse())
            answer = r;
        return answer;
    }
    if (fCount == 0) {
        if (COdbPersist::root()) {
            tellHolder(nullptr);
            fParent = nullptr;
            if (fMark != 0)
                freeRecord();
            release();
            return answer;
        }
        auto* parent = static_cast<COdbNode*>(fParent);
        COdbNode* r = nullptr;
        try {
            // Removing the entry may shrink the parent out of the tree as well, so it is held.
            OdbHold holdParent(parent);
            r = parent->deleteEntry(int32_t(fID));
        } catch (...) {
            fParent = nullptr;
            if (fMark != 0)
                freeRecord();
            release();
            throw;
        }
        if (r != nullptr) {
            answer = r;
            // A new free-list root reaches the database before freeRecord below, which would
            // otherwise run with the old root still set.
            if (r->fParent == nullptr && r->fID == uint32_t(kOdbFreeListRootID) &&
                gOdbCurrentDatabase != nullptr)
                gOdbCurrentDatabase->setFreeList(r);
        }
        fParent = nullptr;
        if (fMark != 0)
            freeRecord();
        release();
        return answer;
    }
    setDirty(2);
    return answer;
}
