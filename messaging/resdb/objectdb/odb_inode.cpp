/*
 * Implements the inner nodes of the B-tree, whose entries pair a child's record mark with a
 * pointer that stays null until the child is loaded. A loaded child points back through fParent
 * and fID, its slot number, and structural changes must keep both sides in step. Searches try the
 * outer children, then halve the middle ones, steered where possible by copies of first keys that
 * count only while their stamp equals gOdbChangeStamp. Removal works upward: siblings merge, the
 * emptied slot goes, and a node left with one child gives it its place. Nodes are held meanwhile,
 * since loading may purge and removal releases.
 */
#include "odb_inode.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_iterator.h"
#include "odb_key_index.h"
#include "odb_select.h"
#include "odb_typed_stream.h"

#include <typeinfo>

namespace {

constexpr uint32_t kTakenOut = 0xFFFFFFFFu; // fID of a node that a collapse took out of its tree

// Formats up to 0x200 carry an extra long after each mark. recordLength, readRecord and
// writeRecord all ask here, so that size and contents agree; a null format counts as newer.
bool OldLayout(const COdbFormat* format) {
    return format != nullptr && format->fFormatVersion <= 0x200;
}

// A select that the first-key copies can steer: a plain value select on the key field of a key
// index, of the index's own signedness, whose mask keeps the relation codes from falling as
// keys rise (every mask but "below or above").
class KeySteer {
public:
    explicit KeySteer(COdbSelectBase* select) {
        if (!gOdbKeySearchCache || select == nullptr || gOdbCurrentKeyTag == kOdbTagNull ||
            select->fTag != gOdbCurrentKeyTag)
            return;
        // The exact type is demanded, so a class derived from either select falls back to the
        // plain probe.
        if (gOdbCurrentIndexClass == -8 && typeid(*select) == typeid(COdbULongSelect)) {
            fValue = static_cast<COdbULongSelect*>(select)->fValue;
        } else if (gOdbCurrentIndexClass == -7 && typeid(*select) == typeid(COdbLongSelect)) {
            fValue = uint32_t(static_cast<COdbLongSelect*>(select)->fValue);
            fSigned = true;
        } else {
            return;
        }
        fMatchAll = select->matchAll();
        fMask = select->fMask;
        // The relations below (1), equal (2) and above (4) go through the mask in key order.
        // searchWithin infers a whole subtree's answer from first keys, which holds only if these
        // codes never fall.
        int32_t below = OdbApplySelectMask(fMask, 1);
        int32_t equal = OdbApplySelectMask(fMask, 2);
        int32_t above = OdbApplySelectMask(fMask, 4);
        fUsable = below <= equal && equal <= above;
    }

    bool usable() const { return fUsable; }

    // The relation code the select answers for an entry with this key.
    int32_t status(uint32_t key) const {
        // A match-all select treats every key as equal, whatever its value.
        int32_t relation = 2;
        if (!fMatchAll) {
            // Signedness changes the order: 0xFFFFFFFF against 0 is below in the signed index, as
            // -1, but above in the unsigned one.
            bool less = fSigned ? int32_t(key) < int32_t(fValue) : key < fValue;
            relation = key == fValue ? 2 : (less ? 1 : 4);
        }
        return OdbApplySelectMask(fMask, relation);
    }

private:
    bool fUsable = false;
    bool fSigned = false;
    bool fMatchAll = false;
    uint32_t fValue = 0;
    uint32_t fMask = 2;
};

} // namespace

// Keeps the first long only. Where marks take more than 4 bytes the second long must still be
// consumed, or the next field would be read from the wrong place; OdbWriteMark writes a zero
// there.
uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag) {
    uint32_t value = stream.readLong(tag);
    if (OdbMarkSize(stream.readFormat()) > 4)
        stream.readLong(tag);
    return value;
}

void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag) {
    stream.writeLong(value, tag);
    if (OdbMarkSize(stream.writeFormat()) > 4)
        stream.writeLong(0, tag);
}

// Accepts marks from the header size up to, but not including, the file length. Without a current
// database there is nothing to compare with and the check passes.
void OdbCheckStoredMark(uint32_t mark) {
    COdbDatabase* db = gOdbCurrentDatabase;
    if (db == nullptr)
        return;
    const COdbFormat* format = db->getWriteFormat();
    uint32_t header = format ? format->fHeaderSize : kOdbMinimumFileLength;
    if (mark < header || mark >= db->getLength())
        RaiseOdbError(kOdbErrCorrupt, "mark outside the file");
}

COdbPersist* OdbMakeInode() {
    return new COdbInode();
}

// Both links are cut before the release, because a child that someone else still holds would
// otherwise keep a pointer to this destroyed parent.
COdbInode::~COdbInode() {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* child = fEntries[i].fChild;
        if (child == nullptr)
            continue;
        fEntries[i].fChild = nullptr;
        child->fParent = nullptr;
        child->release();
    }
}

// Room is counted for kOdbNodeCapacity entries, not fCount, so gaining an entry doesn't change the
// record's length. With 4-byte marks an entry takes 4 bytes, or 8 in the old layout.
uint32_t COdbInode::recordLength(const COdbFormat* format) const {
    return COdbIndex::recordLength(format) +
           kOdbNodeCapacity * (OdbMarkSize(format) + (OldLayout(format) ? 4 : 0));
}

bool COdbInode::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    // A busy node may be in the middle of a merge in rebalanceChild, and one taken out no longer
    // belongs to the tree; neither it nor its children are written.
    if (fBusy || fID == kTakenOut)
        return false;
    bool changed = false;
    // Children go first, so that marks changed by relocation are in the entries before this node's
    // own record is written.
    if (deep) {
        for (int32_t i = 0; i < fCount; ++i) {
            COdbNode* c = fEntries[i].fChild;
            if (c == nullptr) {
                // A child that isn't in memory has no changes to write; only a forced commit loads
                // it.
                if (!force)
                    continue;
                c = child(i);
            }
            OdbHold hold(c);
            uint32_t before = c->fMark;
            if (c->commit(stream, force, relocate, deep))
                changed = true;
            if (relocate && c->fMark != before) {
                changed = true;
                if (c->fMark != 0) {
                    // The slot is found through the child's own fParent and fID rather than this
                    // and i, so the new mark goes where the child hangs after its commit.
                    auto* parent = static_cast<COdbInode*>(c->fParent);
                    if (parent != nullptr && c->fID < uint32_t(parent->fCount)) {
                        parent->fEntries[c->fID].fMark = c->fMark;
                        parent->setDirty(2);
                    }
                } else {
                    setDirty(2);
                    // Cancels the loop's step, so that slot i is looked at again.
                    --i;
                }
            }
        }
    }
    if (COdbPersist::commit(stream, force, relocate, deep))
        changed = true;
    return changed;
}

void COdbInode::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::readRecord(stream, tag);
    bool old = OldLayout(stream.readFormat());
    for (int32_t i = 0; i < fCount; ++i) {
        uint32_t mark = OdbReadMark(stream, kOdbTagNull);
        if (old)
            stream.readLong(kOdbTagNull);
        // Marks are tested before anything follows them. A node naming itself as a child would
        // send every descent round without end.
        OdbCheckStoredMark(mark);
        if (mark == fMark)
            RaiseOdbError(kOdbErrCorrupt, "node is its own child");
        fEntries[i].fMark = mark;
        fEntries[i].fChild = nullptr;
    }
}

void COdbInode::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    bool old = OldLayout(stream.writeFormat());
    for (int32_t i = 0; i < fCount; ++i) {
        OdbWriteMark(stream, fEntries[i].fMark, kOdbTagNull);
        if (old)
            stream.writeLong(0, kOdbTagNull);
    }
}

// Visits children before the node itself and stops at the first nonzero answer. The low 16 bits of
// b decide about loading: with b = 1 absent children are loaded, with b = 0x10000 only those in
// memory are visited.
intptr_t COdbInode::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* node = fEntries[i].fChild;
        if (node == nullptr && (b & 0xFFFF) != 0)
            node = child(i);
        if (node == nullptr)
            continue;
        OdbHold hold(node);
        if (intptr_t r = node->apply(fn, a, b, c))
            return r;
    }
    return fn ? fn(this, a, b, c) : 0;
}

// Cuts the links both ways but leaves the child's reference count alone. The bound is the
// capacity, so slots past fCount can be cleared too.
void COdbInode::releaseEntry(int32_t i) {
    if (i < 0 || i >= kOdbNodeCapacity)
        return;
    if (COdbNode* c = fEntries[i].fChild) {
        c->fParent = nullptr;
        fEntries[i].fChild = nullptr;
    }
}

void COdbInode::allocateRecord() {
    COdbNode::allocateRecord();
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* c = fEntries[i].fChild;
        // A new record needs the mark of each child, and one without a mark can only get it while
        // in memory. Children that already have a record keep it.
        if (c == nullptr)
            RaiseOdbError(kOdbErrCorrupt, "child not in memory");
        if (c->fMark == 0)
            c->allocateRecord();
        fEntries[i].fMark = c->fMark;
    }
}

// Loads the whole subtree, because each child must free its own record. Every mark is cleared as
// soon as its space is given back, and this node's record goes last.
void COdbInode::freeRecord() {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* c = child(i);
        OdbHold hold(c);
        c->freeRecord();
        fEntries[i].fMark = 0;
    }
    COdbPersist::freeRecord();
}

bool COdbInode::revert() {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* c = fEntries[i].fChild;
        if (c == nullptr)
            continue;
        // readRecord overwrites fChild without releasing it, so the children's references have to
        // be dropped before the entries can be read anew.
        fEntries[i].fChild = nullptr;
        c->fParent = nullptr;
        c->release();
    }
    return COdbPersist::revert();
}

uint32_t COdbInode::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    bool changed = false;
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* c = child(i);
        OdbHold hold(c);
        // A nonzero answer is the child's mark after resizing and must be copied into the entry.
        // This node's own answer tells only of its own record, so changed children show up in the
        // dirty state instead.
        if (uint32_t mark = c->resizeRecord(oldFormat, newFormat)) {
            fEntries[i].fMark = mark;
            changed = true;
        }
    }
    uint32_t answer = COdbPersist::resizeRecord(oldFormat, newFormat);
    if (changed)
        setDirty(2);
    return answer;
}

bool COdbInode::purge(uint32_t& needed) {
    if (fBusy || fID == kTakenOut)
        return false;
    int32_t n = fCount;
    // Starts where the last purge stopped, so the same children don't always pay first: with four
    // entries and fPurgeFrom 2 the order is 2, 3, 0, 1.
    int32_t start = n > 0 ? fPurgeFrom % n : 0;
    bool all = true;
    for (int32_t k = 0; k < n; ++k) {
        int32_t j = (start + k) % n;
        COdbNode* c = fEntries[j].fChild;
        if (c == nullptr)
            continue;
        if (!c->purge(needed))
            all = false;
        if (needed == 0) {
            fPurgeFrom = uint8_t(j);
            return false;
        }
    }
    fPurgeFrom = uint8_t(start);
    // The node itself may go only after every loaded child agreed and the purge depth is above 2.
    if (all && gOdbPurgeDepth > 2)
        return COdbPersist::purge(needed);
    return false;
}

// When false, KeySteer is never usable and searches fall back to probeChildren.
bool gOdbKeySearchCache = true;
// fInner counts entries into searchWithin; fMisled counts predictions that a real search
// contradicted.
OdbSearchCounts gOdbSearchCounts;

COdbNode* COdbInode::search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code) {
    return searchWithin(select, i, status, code, 0);
}

// Finds the lowest key under child k from the stamped copy, or else by going down through first
// children to a leaf. Each level on the way stores its own copy, so the next search needs no
// loading. False means the key can't be told, not that an error occurred.
bool COdbInode::firstKey(int32_t k, uint32_t& key) {
    if (k < 0 || k >= fCount)
        return false;
    if (fEntries[k].fFirstStamp == gOdbChangeStamp) {
        key = fEntries[k].fFirstKey;
        return true;
    }
    if (gOdbCurrentIndexClass != -8 && gOdbCurrentIndexClass != -7)
        return false;
    OdbHold self(this);
    COdbNode* c = child(k);
    OdbHold hold(c);
    if (c->leaf()) {
        // Only a leaf of the current index class may be cast to COdbKeyIndex, and an empty one has
        // no entry 0 to read.
        if (c->classID() != gOdbCurrentIndexClass || c->entryCount() == 0)
            return false;
        key = static_cast<COdbKeyIndex*>(c)->fEntries[0].fKey;
    } else if (c->classID() != kOdbInodeClass || !static_cast<COdbInode*>(c)->firstKey(0, key)) {
        return false;
    }
    // Loading may have reached the purge; the entry itself stays where it is.
    if (k < fCount) {
        fEntries[k].fFirstKey = key;
        fEntries[k].fFirstStamp = gOdbChangeStamp;
    }
    return true;
}

COdbNode* COdbInode::searchChild(int32_t k, COdbSelectBase* select, int32_t& i, int32_t& status,
                                 int32_t& code, int32_t after) {
    COdbNode* c = child(k);
    // Calling search on an inner child would start it with after = 0 and lose what is known about
    // the entry past its subtree.
    if (c->classID() == kOdbInodeClass && !c->leaf())
        return static_cast<COdbInode*>(c)->searchWithin(select, i, status, code, after);
    return c->search(select, i, status, code);
}

// Probes in the same order as probeChildren, but skips children whose answer the copies tell. A
// status of 1 means that all entries lie below the range, 4 that they lie above it, and 2 or 0
// ends the search. The caller passes in after the relation of the first entry beyond this subtree,
// or 0 when unknown.
COdbNode* COdbInode::searchWithin(COdbSelectBase* select, int32_t& i, int32_t& status,
                                  int32_t& code, int32_t after) {
    ++gOdbSearchCounts.fInner;
    i = 0;
    if (fCount == 0) {
        status = 1;
        code = 1;
        return nullptr;
    }
    KeySteer steer(select);
    if (!steer.usable())
        return probeChildren(select, i, status, code);
    // Loading a child may purge: this node must outlive the search that runs in it.
    OdbHold self(this);
    const int32_t m = fCount;
    // The relation of child k's first entry (of the entry after this subtree for k == m);
    // 0 when it cannot be told.
    auto first = [&](int32_t k) -> int32_t {
        if (k >= m)
            return after;
        uint32_t key = 0;
        return firstKey(k, key) ? steer.status(key) : 0;
    };
    // What a full search of child k answers as status, when the copies tell it; else 0.
    // Codes never fall as keys rise, so a subtree answers its first entry's code unless that
    // is 1, and it is all 1 when the entry after it is 1.
    auto predict = [&](int32_t k) -> int32_t {
        // Take a search for 50, a mask that leaves the codes unchanged, and children starting at
        // 10, 40 and 70. Child 0 is predicted 1, since child 1 starts below 50 too; child 2 is
        // predicted 4; child 1 gives 0, as 50 may lie inside it, and must be searched.
        int32_t f = first(k);
        if (f != 1)
            return f;
        return first(k + 1) == 1 ? 1 : 0;
    };
    auto real = [&](int32_t k, int32_t& ri, int32_t& rs, int32_t& rc) -> COdbNode* {
        return searchChild(k, select, ri, rs, rc, first(k + 1));
    };

    // The whole subtree lies below the range: the full search ends at the last leaf's end.
    if (after == 1) {
        COdbNode* leaf = lastLeaf();
        if (leaf != nullptr && leaf->leaf()) {
            OdbHold hold(leaf);
            COdbNode* r = leaf->search(select, i, status, code);
            // Any other status contradicts the hint, so the plain probe decides.
            if (status == 1)
                return r;
        }
        ++gOdbSearchCounts.fMisled;
        return probeChildren(select, i, status, code);
    }

    COdbNode* r = nullptr;
    // An only child is searched even when its answer is known, because the caller needs the node
    // and position as well as the status.
    if (m == 1 || predict(0) != 1) {
        r = real(0, i, status, code);
        if (status != 1 || m == 1)
            return r;
    }
    const int32_t last = m - 1;
    if (m < 3 || predict(last) != 4) {
        r = real(last, i, status, code);
        if (status == 2 || status == 0)
            return r;
        if (status != 4) {
            // Even the last child lies wholly below the range, so the position is just past the
            // final entry of the node it answered.
            i = r ? r->entryCount() : 0;
            return r;
        }
        // Two children leave no middle: the range falls between them, without a match.
        if (m < 3) {
            status = 0;
            code = 0;
            return r;
        }
    }
    // This answer stands if the halving runs out without a hit.
    status = 0;
    code = 0;
    // The binary search over the middle children; a child whose answer the copies tell is
    // searched only when the probing ends on it.
    int32_t lo = 1, hi = m - 2, pending = -1, pendingStatus = 0;
    while (lo <= hi) {
        // Rounds up: lo 1 and hi 4 give 3. probeChildren uses the same formula, so both end on the
        // same child.
        int32_t mid = lo + (hi - lo + 1) / 2;
        int32_t s = predict(mid);
        if (s == 1 || s == 4) {
            pending = mid;
            pendingStatus = s;
        } else {
            pending = -1;
            int32_t c = 0;
            s = 0;
            r = real(mid, i, s, c);
            if (s == 0) {
                status = 0;
                code = c;
                return r;
            }
            if (s == 2) {
                status = 2;
                return r;
            }
        }
        if (s == 1)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // The caller gets the node and position of the child probed last. If that child was only
    // predicted, it is searched now; a status other than the predicted one means the halving may
    // have turned the wrong way, and everything is probed again.
    if (pending >= 0) {
        int32_t s = 0, c = 0;
        r = real(pending, i, s, c);
        if (s != pendingStatus) {
            ++gOdbSearchCounts.fMisled;
            return probeChildren(select, i, status, code);
        }
    }
    return r;
}

// Decides by full searches alone, without the copies. The middle is tried only after the first
// child answered 1 and the last one 4.
COdbNode* COdbInode::probeChildren(COdbSelectBase* select, int32_t& i, int32_t& status,
                                   int32_t& code) {
    i = 0;
    if (fCount == 0) {
        status = 1;
        code = 1;
        return nullptr;
    }
    // Loading a child may purge: this node must outlive the search that runs in it.
    OdbHold self(this);
    COdbNode* r = child(0)->search(select, i, status, code);
    if (status != 1 || fCount == 1)
        return r;
    i = fCount - 1;
    r = child(fCount - 1)->search(select, i, status, code);
    if (status == 2 || status == 0)
        return r;
    if (status != 4) {
        i = r ? r->entryCount() : 0;
        return r;
    }
    status = 0;
    code = 0;
    if (fCount < 3)
        return r;
    int32_t lo = 1, hi = fCount - 2;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo + 1) / 2;
        int32_t s = 0, c = 0;
        r = child(mid)->search(select, i, s, c);
        if (s == 0) {
            status = 0;
            code = c;
            return r;
        }
        if (s == 1) {
            lo = mid + 1;
        } else if (s == 2) {
            status = 2;
            return r;
        } else {
            hi = mid - 1;
        }
    }
    return r;
}

int32_t COdbInode::indexOf(COdbPersist* c) {
    if (c == nullptr)
        return -1;
    // fID is tried as a shortcut and the scan covers a stale one. A taken-out node's ID turns into
    // -1 here and fails the range test. Only children in memory can be found.
    int32_t id = int32_t(c->fID);
    if (id >= 0 && id < fCount && fEntries[id].fChild == c)
        return id;
    for (int32_t i = 0; i < fCount; ++i)
        if (fEntries[i].fChild == c)
            return i;
    return -1;
}

COdbNode* COdbInode::firstLeaf() {
    if (fCount == 0)
        return nullptr;
    COdbNode* c = child(0);
    return c->leaf() ? c : c->firstLeaf();
}

COdbNode* COdbInode::lastLeaf() {
    if (fCount == 0)
        return nullptr;
    COdbNode* c = child(fCount - 1);
    return c->leaf() ? c : c->lastLeaf();
}

// Answers the node that follows entry i at the level of this node's children. Past the last entry
// it asks the parent for the node after this one and steps down into its child 0. For the last
// entry of the node in slot 2, that is the first child of slot 3. Null means that the tree ends
// here.
COdbNode* COdbInode::leafAfter(int32_t i) {
    int32_t j = i <= fCount ? i + 1 : 0;
    if (j >= 0 && j < fCount)
        return child(j);
    if (COdbPersist::root() || fParent == nullptr)
        return nullptr;
    COdbNode* n = static_cast<COdbNode*>(fParent)->leafAfter(int32_t(fID));
    if (n != nullptr && !n->leaf() && n->entryCount() > 0)
        return n->leafAfter(-1);
    return n;
}

COdbNode* COdbInode::leafBefore(int32_t i) {
    int32_t j = i - 1;
    if (j >= 0 && fCount > 0 && j < fCount)
        return child(j);
    if (COdbPersist::root() || fParent == nullptr)
        return nullptr;
    COdbNode* n = static_cast<COdbNode*>(fParent)->leafBefore(int32_t(fID));
    // Mirrors leafAfter: entering at entryCount() makes the step back land on the last child.
    if (n != nullptr && !n->leaf() && n->entryCount() > 0)
        return n->leafBefore(n->entryCount());
    return n;
}

COdbPersist* COdbInode::entryObject(int32_t i) {
    if (i < 0 || i >= fCount)
        return nullptr;
    if (fEntries[i].fChild == nullptr)
        fEntries[i].fChild = loadNode(gOdbCurrentIndexClass, fEntries[i].fMark, this, i);
    return fEntries[i].fChild;
}

COdbNode* COdbInode::insertObject(int32_t i, COdbPersist* object) {
    auto* c = static_cast<COdbNode*>(object);
    OdbInodeEntry entry{c->fMark, c};
    // A node hung below another is no longer a root, and root() steers how leafAfter and collapse
    // treat it.
    c->setFlag(kOdbRootFlag, false);
    return insertEntry(i, &entry, 0);
}

// Each child's answer replaces the one before, so the last child decides; an empty node answers 0.
int32_t COdbInode::visitLeaves(intptr_t arg) {
    int32_t answer = 0;
    for (int32_t i = 0; i < fCount; ++i) {
        COdbNode* c = child(i);
        OdbHold hold(c);
        answer = c->visitLeaves(arg);
    }
    return answer;
}

// Makes the child name this node and slot i as its place, which commit, leafAfter and collapse
// rely on to find its entry.
void COdbInode::adoptEntry(int32_t i) {
    COdbNode* c = child(i);
    if (c == nullptr)
        return;
    c->fParent = this;
    c->fID = uint32_t(i);
    c->setDirty(2);
}

// Copies the whole entry, first-key copy and stamp included, and takes no reference for the child
// pointer.
void COdbInode::putEntry(int32_t i, const void* entry, intptr_t) {
    fEntries[i] = *static_cast<const OdbInodeEntry*>(entry);
}

// Merges child i with its left neighbours and then its right ones while the entries of both fit in
// one node. With room for 10, counts of 4 and 5 merge, 4 and 7 don't. Answers a new root that the
// caller must install, or null.
COdbNode* COdbInode::rebalanceChild(int32_t i) {
    OdbHold holdThis(this);
    COdbNode* c = child(i);
    OdbHold holdChild(c);
    int32_t max = c->maxCount();
    i = int32_t(c->fID);
    COdbNode* r = nullptr;
    bool stop = false;
    for (int32_t d : {-1, +1}) {
        while (!stop && (d < 0 ? i > 0 : i <= fCount - 2)) {
            auto* sibling = static_cast<COdbIndex*>(child(i + d));
            if (sibling->classID() != c->classID() || sibling->fBusy ||
                c->entryCount() + sibling->entryCount() > max)
                break;
            // deleteEntry takes the sibling out of the tree, yet its record is still to be freed,
            // so an extra reference keeps it alive.
            sibling->reference();
            int32_t own = c->entryCount();
            int32_t theirs = sibling->entryCount();
            {
                OdbBusyGuard busyChild(*c);
                OdbBusyGuard busySibling(*sibling);
                c->setCount(own + theirs);
                if (d < 0) {
                    // The child's own entries move up before the left sibling's go in front, or
                    // they would be overwritten. With 4 of its own and 3 from the sibling, they
                    // land in slots 3 to 6 and the sibling's in 0 to 2.
                    c->moveEntries(0, c, theirs, own, -1);
                    sibling->moveEntries(0, c, 0, theirs, +1);
                } else {
                    sibling->moveEntries(0, c, own, theirs, +1);
                }
                // freeRecord and the destructor walk fCount entries, and the children that moved
                // must not be freed with the sibling.
                sibling->fCount = 0;
                c->setDirty(2);
                sibling->setDirty(2);
            }
            // Read before deleteEntry lowers the count. Once one of two entries is gone no sibling
            // is left to merge with.
            bool last = fCount <= 2;
            COdbNode* removed = nullptr;
            try {
                removed = deleteEntry(int32_t(c->fID) + d);
            } catch (...) {
                sibling->release();
                throw;
            }
            r = removed;
            // A free list root has no parent to hold it, so the database takes it here and the
            // caller is told of no new root.
            if (r != nullptr && r->fParent == nullptr && r->fID == uint32_t(kOdbFreeListRootID) &&
                gOdbCurrentDatabase != nullptr) {
                gOdbCurrentDatabase->setFreeList(r);
                r = nullptr;
            }
            sibling->fParent = nullptr;
            if (sibling->fMark != 0)
                sibling->freeRecord();
            sibling->release(); // the entry's reference
            sibling->release(); // ours: the sibling is deleted
            if (c->COdbPersist::root() || last)
                stop = true;
            else
                i = int32_t(c->fID);
        }
    }
    return r;
}

// Takes this node out of the tree. Child 0 moves into its place, root or slot; without a child,
// the holder is told or the parent's entry is deleted. The answer is a root that nobody here could
// take over, left to the caller, or null.
COdbNode* COdbInode::collapse() {
    COdbNode* answer = nullptr;
    COdbNode* replacement = nullptr;
    OdbHold holdThis(this);
    if (COdbPersist::root()) {
        if (fCount >= 1) {
            COdbNode* c = child(0);
            COdbPersist* owner = fParent;
            c->fParent = owner;
            c->fID = fID;
            c->setFlag(kOdbRootFlag, true);
            c->setDirty(2);
            // Emptied so that the freeRecord and release at the end leave the child and its
            // subtree alone.
            fEntries[0].fChild = nullptr;
            fCount = 0;
            fID = kTakenOut;
            fParent = nullptr;
            if (owner != nullptr)
                owner->replaceChild(this, c);
            else if (c->fID == uint32_t(kOdbFreeListRootID) && gOdbCurrentDatabase != nullptr)
                gOdbCurrentDatabase->setFreeList(c);
            else if (c->fID == uint32_t(kOdbClassIndexRootID) && gOdbCurrentDatabase != nullptr)
                gOdbCurrentDatabase->setClassRootMark(c);
            else
                answer = c;
            // The new root may itself have a single child, in which case it collapses next; a
            // chain of such nodes shrinks level by level.
            if (!c->leaf() && c->entryCount() == 1)
                replacement = c;
        } else {
            tellHolder(nullptr);
            fParent = nullptr;
        }
    } else {
        auto* parent = static_cast<COdbInode*>(fParent);
        if (fCount >= 1) {
            COdbNode* c = child(0);
            int32_t index = int32_t(fID);
            c->fParent = parent;
            c->fID = fID;
            c->setDirty(2);
            parent->fEntries[index] = OdbInodeEntry{c->fMark, c};
            parent->setDirty(2);
            fEntries[0].fChild = nullptr;
            fCount = 0;
            fID = kTakenOut;
            fParent = nullptr;
            if (parent->fCount == 1)
                replacement = parent;
        } else {
            // Deleting its entry may collapse the parent too, so it is held. fID still names the
            // slot at this point and is overwritten only afterwards.
            OdbHold holdParent(parent);
            answer = parent->deleteEntry(int32_t(fID));
            fID = kTakenOut;
            fParent = nullptr;
        }
    }
    if (replacement != nullptr) {
        OdbHold holdReplacement(replacement);
        // A root from the further collapse supersedes the one found above, which has just left the
        // tree.
        if (COdbNode* r = static_cast<COdbInode*>(replacement)->collapse())
            answer = r;
    }
    // holdThis keeps the node alive through these last steps, although its former holder's
    // reference ends here.
    if (fMark != 0)
        freeRecord();
    release(); // the former holder's reference
    return answer;
}
