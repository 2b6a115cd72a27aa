/*
 * Walks a B-tree's leaf entries through two layers: step and move change position, while
 * stepToMatch and settle test entries against the select. The result lives in three fields:
 * fEntryIndex within fNode, fMatched for whether that entry was accepted, and fStepState, which is
 * 0 inside the tree, 1 past the end in iteration direction, 2 before its start and 3 without a
 * leaf. Running off an end leaves the iterator on its last entry, so a turn back can resume there.
 * restart finds the first match through searchStart, place and settle, or by testing from the edge
 * when the select cannot steer.
 */
#include "odb_iterator.h"

#include "odb_database.h"
#include "odb_select.h"

#include <algorithm>
#include <vector>

namespace {

uint32_t gIteratorSerial = 0;

// Makes the iterator's databases current for an operation that reaches the tree.
class IteratorScope {
public:
    // A database the iterator does not have leaves the matching global at its present value.
    explicit IteratorScope(COdbIterator& it)
        : fHome(gOdbCurrentDatabase, it.fHomeDatabase ? it.fHomeDatabase : gOdbCurrentDatabase),
          fSearch(gOdbSearchDatabase,
                  it.fSearchDatabase ? it.fSearchDatabase : gOdbSearchDatabase) {}

private:
    OdbValueGuard<COdbDatabase*> fHome;
    OdbValueGuard<COdbDatabase*> fSearch;
};

// Whether an entry the select did not accept, reached stepping in dir (> 0 ascending), lies
// beyond the select's range. An entry before the range (the walk started outside it, or on an
// equal key the mask excludes) is stepped over: only one past the range ends an ordered walk.
bool OdbBeyondRange(int32_t dir, int32_t status) {
    // Status 4 is an entry above the range and 1 an entry below it, so an ascending walk that
    // meets a 1 has yet to reach the range and goes on.
    return dir > 0 ? status == 4 : status == 1;
}

// Whether the relations the select reports grow with the key, so that a search finds its range
// and the first entry beyond the range ends the walk. A mask accepting below and above but not
// equal leaves a hole its relations cannot show, and a reversed select's relations run against
// the key order: such selects are tested on every entry.
bool OdbLeadSteers(COdbSelectBase* lead) {
    // Mask bits are 1 below, 2 equal and 4 above, so 5 is the mask with the hole. A select without
    // a lead passes.
    return lead == nullptr || (lead->fMask != 5 && !lead->isReversed());
}

} // namespace

bool OdbSelectSteers(COdbSelectBase* select) {
    if (select == nullptr)
        return false;
    if (select->fTag != kOdbSelectAnd)
        return OdbLeadSteers(select->leadSelect());
    auto* list = static_cast<COdbAndSelect*>(select);
    // At least one member is examined and no more than exist: a lead count of 0 with three members
    // checks the first, a lead count of 5 with two members checks both. An empty list passes, as
    // nothing contradicts it.
    int32_t steering =
        std::max<int32_t>(1, std::min<int32_t>(list->fLeadCount, list->fMemberCount));
    for (int32_t m = 0; m < list->fMemberCount && m < steering; ++m)
        if (!OdbLeadSteers(list->fMembers[m]->leadSelect()))
            return false;
    return true;
}

bool COdbIterator::steered() {
    // fScanAll starts at 1, so a walk is ordered only after something clears it.
    return fScanAll == 0 && OdbSelectSteers(fSelect);
}

COdbIterator::COdbIterator(COdbDatabase* database, COdbNode* node, COdbSelectBase* select,
                           bool forward, intptr_t, bool start)
    : fForward(forward ? 1 : 0), fIteratorNo(++gIteratorSerial), fSelect(select),
      fHomeDatabase(database) {
    attach(node, 0);
    if (fNode == nullptr)
        fStepState = 3;
    // Called from a constructor, the virtual restart runs this class's version, even while a
    // derived iterator is being built. fScanAll is still 1 here, so this start tests entries from
    // the edge and does not search.
    if (start)
        restart();
}

COdbIterator::~COdbIterator() {
    OdbValueGuard<COdbDatabase*> home(gOdbCurrentDatabase,
                                      fHomeDatabase ? fHomeDatabase : gOdbCurrentDatabase);
    // Drops the leaf's reference while the iterator's home database is current.
    attach(nullptr, 0);
}

// Leaves fStepState and fMatched alone, so an iterator carried to another leaf with its entry
// keeps its standing. For an inner node the given index is replaced by the edge entry from which
// the iteration direction starts.
void COdbIterator::attach(COdbNode* node, int32_t index) {
    if (node != nullptr && !node->leaf()) {
        // Descending may read children, and those are created as the class this global names.
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(node->root()->fID));
        if (fForward) {
            node = node->firstLeaf();
            index = 0;
        } else {
            node = node->lastLeaf();
            index = node ? node->entryCount() - 1 : 0;
        }
    }
    // An empty last leaf gives index -1, which becomes 0.
    if (index < 0)
        index = 0;
    if (node != fNode) {
        if (COdbNode* old = fNode) {
            // Without a predecessor this iterator is the list head, so the node's own pointer has
            // to move on. Unlinking comes before release, because afterwards the old node may be
            // gone.
            if (fPrevInNode)
                fPrevInNode->fNextInNode = fNextInNode;
            else
                old->fIterators = fNextInNode;
            if (fNextInNode)
                fNextInNode->fPrevInNode = fPrevInNode;
            fNextInNode = fPrevInNode = nullptr;
            fNode = nullptr;
            old->release();
        }
        if (node != nullptr) {
            node->reference();
            fNode = node;
            fPrevInNode = nullptr;
            fNextInNode = node->fIterators;
            if (fNextInNode)
                fNextInNode->fPrevInNode = this;
            node->fIterators = this;
        }
    }
    fEntryIndex = uint16_t(index);
}

// Moves one entry in key order without consulting the select, passing over empty leaves. At the
// edge only fStepState changes; the position stays on the last entry reached.
void COdbIterator::step(int32_t dir) {
    if (fNode == nullptr) {
        fStepState = 3;
        return;
    }
    if (dir > 0) {
        if (fEntryIndex + 1 < fNode->entryCount()) {
            ++fEntryIndex;
            return;
        }
        for (COdbNode* leaf = fNode->nextLeaf(); leaf != nullptr; leaf = leaf->nextLeaf()) {
            if (leaf->entryCount() > 0) {
                attach(leaf, 0);
                return;
            }
        }
        fStepState = fForward ? 1 : 2;
    } else {
        // An index equal to the entry count is accepted and steps back onto the last entry.
        if (fEntryIndex > 0 && fEntryIndex <= fNode->entryCount()) {
            --fEntryIndex;
            return;
        }
        for (COdbNode* leaf = fNode->previousLeaf(); leaf != nullptr; leaf = leaf->previousLeaf()) {
            if (leaf->entryCount() > 0) {
                attach(leaf, leaf->entryCount() - 1);
                return;
            }
        }
        fStepState = fForward ? 2 : 1;
    }
}

bool COdbIterator::stepToMatch(int32_t dir) {
    if (fNode == nullptr) {
        fStepState = 3;
        return false;
    }
    // The current entry is left before anything is tested, so a caller that wants it considered
    // must match it first, as settle does. If this step runs off the tree, the loop is skipped and
    // fMatched still describes the edge entry, which stepEntry relies on when turning back.
    if (fStepState == 0)
        step(dir);
    bool ordered = steered();
    while (fStepState == 0) {
        if (fNode == nullptr) {
            fStepState = 3;
            fMatched = 0;
            break;
        }
        if (fEntryIndex >= fNode->entryCount()) {
            // Only an empty root has no entry to stand on.
            fStepState = (dir > 0) == (fForward != 0) ? 1 : 2;
            fMatched = 0;
            break;
        }
        if (fSelect == nullptr) {
            fMatched = 1;
            break;
        }
        int32_t status = 0;
        if (fSelect->match(fNode, fEntryIndex, status) == 2) {
            fMatched = 1;
            break;
        }
        fMatched = 0;
        if (!ordered || !OdbBeyondRange(dir, status)) {
            step(dir);
            continue;
        }
        // State 1 means the end in iteration direction, whatever the key order: a reverse iterator
        // moving with dir -1 compares false with false and gets 1, while the same iterator moving
        // with dir 1 gets 2.
        fStepState = (dir > 0) == (fForward != 0) ? 1 : 2;
    }
    return fMatched && fStepState == 0;
}

void* COdbIterator::currentEntry() {
    // All conditions are needed: after running off an end fMatched can still be 1 for the edge
    // entry, and only fStepState tells that the walk has left it.
    if (fNode != nullptr && fMatched && fStepState == 0 && fEntryIndex < fNode->entryCount())
        return fNode->entryAt(fEntryIndex);
    return nullptr;
}

COdbPersist* COdbIterator::currentObject() {
    IteratorScope scope(*this);
    if (currentEntry() == nullptr)
        return nullptr;
    return fNode->entryObject(fEntryIndex);
}

void* COdbIterator::nextEntry() {
    return stepEntry(fForward ? 1 : -1, 2);
}

void* COdbIterator::previousEntry() {
    return stepEntry(fForward ? -1 : 1, 1);
}

// pendingState names the end from which dir leads back into the tree. From the opposite end, or
// without a leaf, the answer is null and nothing moves.
void* COdbIterator::stepEntry(int32_t dir, uint16_t pendingState) {
    IteratorScope scope(*this);
    if (fStepState == 0)
        return stepToMatch(dir) ? currentEntry() : nullptr;
    if (fStepState == pendingState) {
        fStepState = 0;
        // Turning back first hands out the edge entry itself: with entries A and B, going past B
        // and then back answers B, not A.
        if (fMatched)
            return currentEntry();
        // The walk stopped on a rejected entry, so it goes back testing each one; with fScanAll
        // set, no rejection can end it before a match or the tree's edge.
        OdbValueGuard<uint32_t> scan(fScanAll, 1);
        return stepToMatch(dir) ? currentEntry() : nullptr;
    }
    return nullptr;
}

COdbPersist* COdbIterator::next() {
    return nextEntry() ? currentObject() : nullptr;
}

COdbPersist* COdbIterator::previous() {
    return previousEntry() ? currentObject() : nullptr;
}

COdbNode* COdbIterator::insertAfter(COdbPersist* object) {
    IteratorScope scope(*this);
    if (fNode == nullptr)
        return nullptr;
    // Needs a leaf but no match: the object goes behind whatever entry the iterator stands on.
    return fNode->insertObject(fEntryIndex + 1, object);
}

COdbNode* COdbIterator::removeCurrent() {
    IteratorScope scope(*this);
    if (fNode == nullptr || currentEntry() == nullptr)
        return nullptr;
    // Deleting settles the iterators on this entry, this one included, so fNode may change during
    // the call; the copy keeps the node it was made on.
    COdbNode* node = fNode;
    return node->deleteEntry(fEntryIndex);
}

intptr_t COdbIterator::applyToMatches(COdbNode::EntryVisitor visitor, intptr_t arg) {
    IteratorScope scope(*this);
    if (fNode == nullptr)
        return 0;
    if (fStepState == 2)
        nextEntry();
    intptr_t r = 0;
    while (fStepState == 0 && fNode != nullptr) {
        // A nonzero answer stops the walk with the iterator still on that entry and becomes the
        // result; otherwise the last visitor's 0 is returned.
        r = visitor(fNode, fEntryIndex, 0, arg);
        if (r != 0)
            break;
        stepToMatch(fForward ? 1 : -1);
    }
    return r;
}

bool COdbIterator::skipMatches(int32_t n) {
    IteratorScope scope(*this);
    if (fSelect != nullptr && !fSelect->matchAll()) {
        int32_t unit = n > 0 ? 1 : -1;
        // Coming in from beyond an end lands on the first match there and uses up none of n: from
        // before the start, skipping 1 ends on the second match.
        if (fStepState == 2 && n > 0)
            nextEntry();
        else if (fStepState == 1 && n < 0)
            previousEntry();
        // n counts in iteration direction, stepToMatch in key order, so a reverse iterator flips
        // the sign.
        int32_t keyUnit = fForward ? unit : -unit;
        while (n != 0 && fStepState == 0) {
            if (!stepToMatch(keyUnit))
                break;
            n -= unit;
        }
        return n == 0;
    }
    // Beyond an end, moving back in starts from the edge entry, as the select path re-enters
    // there; moving further out passes nothing.
    if ((fStepState == 2 && n > 0) || (fStepState == 1 && n < 0))
        fStepState = 0;
    else if (fStepState != 0)
        return n == 0;
    return move(fForward ? n : -n) == 0;
}

// Passes whole leaves by their entry counts and attaches only at the destination. fMatched is not
// updated, since the select is never asked.
int32_t COdbIterator::move(int32_t n) {
    if (fNode == nullptr) {
        fStepState = 3;
        return n;
    }
    if (n == 0)
        return 0;
    COdbNode* leaf = fNode;
    int32_t count = leaf->entryCount();
    int32_t index = fEntryIndex;
    if (count == 0 || index >= count) {
        // Only an empty root has no entry: nothing can be passed.
        fStepState = (n > 0) == (fForward != 0) ? 1 : 2;
        return n;
    }
    // Running off the tree leaves the iterator on the edge entry, so that stepping back in
    // finds it, and answers the steps beyond that entry.
    COdbNode* edge = leaf;
    if (n > 0) {
        if (n < count - index) {
            fEntryIndex = uint16_t(index + n);
            return 0;
        }
        // Example: at index 3 of 5 with n = 4, one step reaches the last entry and 3 remain, so
        // the next leaf is entered at index 2. If there is no next leaf, the answer is 3.
        n -= count - 1 - index; // steps beyond this leaf's last entry
        int32_t edgeIndex = count - 1;
        for (leaf = leaf->nextLeaf(); leaf != nullptr; leaf = leaf->nextLeaf()) {
            int32_t c = leaf->entryCount();
            if (n <= c) {
                attach(leaf, n - 1);
                return 0;
            }
            if (c > 0) {
                edge = leaf;
                edgeIndex = c - 1;
            }
            n -= c;
        }
        attach(edge, edgeIndex);
        fStepState = fForward ? 1 : 2;
        return n;
    }
    if (-n <= index) {
        fEntryIndex = uint16_t(index + n);
        return 0;
    }
    // Example: at index 2 with n = -5, two steps reach entry 0 and -3 remains; a previous leaf of
    // 4 entries is then entered at index 1.
    n += index; // steps before this leaf's first entry
    for (leaf = leaf->previousLeaf(); leaf != nullptr; leaf = leaf->previousLeaf()) {
        int32_t c = leaf->entryCount();
        if (-n <= c) {
            attach(leaf, c + n);
            return 0;
        }
        if (c > 0)
            edge = leaf;
        n += c;
    }
    attach(edge, 0);
    fStepState = fForward ? 2 : 1;
    return n;
}

COdbNode* COdbIterator::searchStart(COdbNode* root, int32_t& index, int32_t& status) {
    int32_t code = 0;
    COdbSelectBase* lead = fSelect ? fSelect->leadSelect() : nullptr;
    uint32_t saved = lead ? lead->fMask : 2;
    // The lead select is narrowed to equality so that the search aims at the boundary key itself.
    // The select belongs to the caller, so its mask is put back on the normal path and when the
    // search throws.
    if (lead)
        lead->fMask = 2;
    COdbNode* leaf = nullptr;
    try {
        leaf = root->search(fSelect, index, status, code);
    } catch (...) {
        if (lead)
            lead->fMask = saved;
        throw;
    }
    if (lead)
        lead->fMask = saved;
    // Applies the real mask to the answer: with mask 6 a status of 4 counts as found, while with
    // mask 2 it stays 4 and place ends the walk.
    if (status != 2 && (saved & uint32_t(status)) != 0)
        status = 2;
    // A position behind the last entry moves onto that entry; in an empty leaf this gives -1,
    // which the next check raises to 0.
    if (leaf != nullptr && index >= leaf->entryCount())
        index = leaf->entryCount() - 1;
    if (index < 0)
        index = 0;
    return leaf;
}

void COdbIterator::settle(bool forward) {
    if (fNode == nullptr) {
        fMatched = 0;
        return;
    }
    fStepState = 0;
    if (fEntryIndex >= fNode->entryCount()) {
        fMatched = 0;
        fStepState = 1;
        return;
    }
    int32_t onward = forward ? 1 : -1;
    int32_t status = 0;
    if (!steered()) {
        if (fSelect == nullptr || fSelect->match(fNode, fEntryIndex, status) == 2) {
            fMatched = 1;
        } else {
            fMatched = 0;
            stepToMatch(onward);
        }
        return;
    }
    // A search may land in the middle of a run of matches, so the walk first backs up to the run's
    // start. With keys 3 5 5 5 8 and a select for 5, landing on the middle 5 backs up to 3, which
    // is rejected, and the step onward then stands on the first 5.
    fMatched = (fSelect == nullptr || fSelect->match(fNode, fEntryIndex, status) == 2) ? 1 : 0;
    while (stepToMatch(-onward)) {
    }
    // Backing up may have ended at the tree's edge with fMatched still set; that edge entry is
    // then the first match, and only the state needs clearing.
    fStepState = 0;
    if (!fMatched) {
        OdbValueGuard<uint32_t> scan(fScanAll, 1);
        stepToMatch(onward);
    }
}

void COdbIterator::restart() {
    IteratorScope scope(*this);
    if (fNode == nullptr) {
        fScanAll = 0;
        return;
    }
    COdbNode* root = fNode->root();
    // Leaving the leaf below gives up this iterator's only counted reference, so the root is held
    // until the new position is taken. releaseRoot is destroyed before scope, so the root is
    // released with the home database still current, also on an exception.
    root->reference();
    struct Release {
        COdbNode* node;
        ~Release() { node->release(); }
    } releaseRoot{root};
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(root->fID));
    attach(nullptr, 0);
    fStepState = 0;
    if (!steered()) {
        if (fForward) {
            attach(root->firstLeaf(), 0);
        } else {
            COdbNode* last = root->lastLeaf();
            attach(last, last ? last->entryCount() - 1 : 0);
        }
        settle(fForward != 0);
        return;
    }
    int32_t index = 0, status = 0;
    COdbNode* leaf = searchStart(root, index, status);
    if (leaf == nullptr) {
        // Keeps a node even when the search found no leaf, so that a later restart can still reach
        // the root.
        attach(root, 0);
        fMatched = 0;
        fStepState = 1;
        return;
    }
    place(leaf, index, status);
}

void COdbIterator::place(COdbNode* leaf, int32_t index, int32_t status) {
    attach(leaf, index);
    fMatched = 0;
    fStepState = 0;
    // Status 0, where the search reported no relation, is settled like a hit: testing the entries
    // decides.
    if (status == 2 || status == 0) {
        settle(fForward != 0);
        return;
    }
    // The whole tree lies on one side of a range the lead select rejects: nothing is ahead,
    // and nothing is visited from here.
    fStepState = 1;
}

bool COdbIterator::settleForRemoval() {
    uint32_t hadMatch = fMatched;
    COdbNode* node = fNode;
    uint16_t index = fEntryIndex;
    bool hadCurrent = currentEntry() != nullptr;
    auto same = [&] { return fNode == node && fEntryIndex == index; };
    nextEntry();
    // No match ahead: the first previousEntry only returns to the entry being removed, and the
    // second leaves it for the match before. With A and B and the iterator on B, it ends on A.
    if (same() || fStepState != 0) {
        if (fStepState != 0 && hadCurrent)
            previousEntry();
        previousEntry();
    }
    if (same()) {
        // No other match was reached, so any neighbour will do, tried onward first and then
        // backward. It is taken unmatched, so currentEntry answers null there.
        fStepState = 0;
        step(fForward ? 1 : -1);
        if (same()) {
            fStepState = 0;
            step(fForward ? -1 : 1);
        }
        if (same()) {
            fMatched = 0;
            return true;
        }
        fStepState = 0;
        fMatched = 0;
        return false;
    }
    // An iterator that had no current entry before the removal must not gain one by being moved.
    if (!(hadMatch && hadCurrent))
        fMatched = 0;
    return false;
}

COdbNodeIterator::COdbNodeIterator(COdbDatabase* database, COdbNode* node, int32_t index)
    : COdbIterator(database, node, nullptr, true, 0, false) {
    // The base constructor has already attached to a leaf at 0, so this only sets the index. No
    // select is tested, hence fMatched is set by hand to make the entry current.
    attach(node, index);
    fMatched = 1;
}

void OdbMoveIterators(COdbNode* source, int32_t from, COdbNode* dest, int32_t to, int32_t n) {
    // Collect first: re-attaching to another node changes the list being walked.
    std::vector<COdbIterator*> moving;
    for (COdbIterator* it = source->fIterators; it != nullptr; it = it->fNextInNode)
        if (it->fEntryIndex >= from && it->fEntryIndex < from + n)
            moving.push_back(it);
    // Offsets are kept: with from 4 and to 0, an iterator on entry 6 lands on entry 2. Each attach
    // to a different node drops a reference on source, which is not touched again here.
    for (COdbIterator* it : moving)
        it->attach(dest, it->fEntryIndex - from + to);
}

void OdbDetachIterators(COdbNode* node) {
    // Each attach unlinks the list head, which is what ends the loop. node must outlive the last
    // detach, since the condition reads it once more.
    while (COdbIterator* it = node->fIterators) {
        it->attach(nullptr, 0);
        it->fStepState = 3;
        it->fMatched = 0;
    }
}
