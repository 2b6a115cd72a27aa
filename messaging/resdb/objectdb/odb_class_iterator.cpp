/*
 * Walks a class, or its whole subclass tree, by flattening the tree into a list at restart and
 * then running the base iterator over one index at a time. restart fills fWalk and stands on its
 * first or last step. stepToMatch and move let the base work inside the current index and call
 * nextClass when it runs out. For each step iteratorClassVisitor picks the index, sets the class
 * restriction and places the base on a first match. The base reads its class context from globals,
 * so calls into it run with those globals set from the iterator's fields and put back afterwards.
 * restart must come first, since it fills the walk.
 */
#include "odb_class_iterator.h"

#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_meta_class.h"
#include "odb_share_counts.h"

#include <algorithm>

namespace {

// The class context of the index being walked while the base iterator works on it.
struct ClassScope {
    // Members are initialised in this order, so search, when the iterator has neither a search nor
    // a home database, keeps the global's present value. Leaving the scope puts all five globals
    // back, which is why callers close it before they call nextClass.
    OdbValueGuard<COdbDatabase*> db, search;
    OdbValueGuard<int32_t> cls, indexClass;
    OdbValueGuard<OdbTag> key;
    explicit ClassScope(COdbClassIterator& it)
        : db(gOdbCurrentDatabase, it.fHomeDatabase ? it.fHomeDatabase : gOdbCurrentDatabase),
          search(gOdbSearchDatabase, it.fSearchDatabase ? it.fSearchDatabase
                                     : it.fHomeDatabase ? it.fHomeDatabase
                                                        : gOdbSearchDatabase),
          cls(gOdbCurrentClass, it.fCurrentClass),
          indexClass(gOdbCurrentIndexClass, it.fCurrentIndexClass),
          key(gOdbCurrentKeyTag, it.fCurrentKeyTag) {}
};

} // namespace

COdbClassIterator::COdbClassIterator(COdbDatabase* database, int32_t classID,
                                     COdbSelectBase* select, bool deep, bool forward,
                                     intptr_t ignored, bool start)
    : COdbIterator(database, nullptr, select, forward, ignored, false), fTopClass(classID),
      fDeep(deep ? 1 : 0), fCurrentClass(classID) {
    fClassStack.reset(uint32_t(classID));
    // The base constructor is passed false for start because a virtual call made there could not
    // reach this class's restart, and the members restart uses would not be constructed yet.
    if (start)
        restart();
}

COdbClassIterator::~COdbClassIterator() {
    if (fOwnSelect != nullptr) {
        // The caller's select is not ours to delete.
        if (fOwnSelect->fMemberCount > 1)
            fOwnSelect->removeMember(0);
        delete fOwnSelect;
    }
}

COdbSelectBase* COdbClassIterator::callerSelect() const {
    // The own select holds the caller's select at 0 and the class select last. With a single
    // member there is no caller's select, so the answer is null.
    if (fOwnSelect != nullptr && fSelect == fOwnSelect)
        return fOwnSelect->fMemberCount > 1 ? fOwnSelect->fMembers[0] : nullptr;
    return fSelect;
}

COdbSelectBase* COdbClassIterator::currentSelect() {
    return callerSelect();
}

COdbSelectBase* COdbClassIterator::replaceSelect(COdbSelectBase* select) {
    if (fOwnSelect == nullptr || fSelect != fOwnSelect) {
        fSelect = select;
        return select;
    }
    // Taking member 0 out and inserting at 0 leaves the class select last, where
    // setClassRestriction and currentClassForIndex look for it. A null select leaves the class
    // select alone in the list.
    if (fOwnSelect->fMemberCount > 1)
        fOwnSelect->removeMember(0);
    if (select != nullptr)
        fOwnSelect->insertMember(select, 0);
    return select;
}

void COdbClassIterator::setClassRestriction(int32_t cls) {
    // Read before fSelect changes: callerSelect compares fSelect with fOwnSelect to decide where
    // the caller's select is found.
    COdbSelectBase* caller = callerSelect();
    if (cls == 0) {
        // The own select is kept for reuse, still holding the caller's select as member 0. That is
        // why the reuse branch below drops member 0 before inserting the present one.
        if (fOwnSelect != nullptr && fSelect == fOwnSelect)
            fSelect = caller;
        return;
    }
    if (caller == nullptr)
        return; // without a select every object of the walked index counts
    if (fOwnSelect == nullptr) {
        fOwnSelect = new COdbAndSelect(caller);
        fOwnSelect->insertMember(new COdbClassSelect(cls, fDeep));
    } else {
        if (fSelect != fOwnSelect) {
            // The caller's select may have been replaced meanwhile.
            if (fOwnSelect->fMemberCount > 1)
                fOwnSelect->removeMember(0);
            fOwnSelect->insertMember(caller, 0);
        }
        auto* classSelect =
            static_cast<COdbClassSelect*>(fOwnSelect->fMembers[fOwnSelect->fMemberCount - 1]);
        // The class select is reused across classes, so both of its fields are refreshed each time
        // a restriction is set.
        classSelect->fWantedClass = cls;
        classSelect->fSubclasses = fDeep;
    }
    fSelect = fOwnSelect;
}

int32_t COdbClassIterator::currentClassForIndex() const {
    // Under a restriction the wanted class may be an ancestor chosen for a shared index, not the
    // class on top of the stack.
    if (fOwnSelect != nullptr && fSelect == fOwnSelect)
        return static_cast<COdbClassSelect*>(fOwnSelect->fMembers[fOwnSelect->fMemberCount - 1])
            ->fWantedClass;
    return int32_t(fClassStack.top());
}

void COdbClassIterator::clearPosition() {
    attach(nullptr, 0);
    fMatched = 0;
    // Any non-zero value here makes the tests in enterStep and restart see no position. nextClass
    // overwrites it with 1 or 2 when the walk runs out.
    fStepState = 3;
}

// --- class-walk steps --------------------------------------------------------------------------

intptr_t iteratorClassVisitor(COdbClass* node, int32_t i, intptr_t parent, void* context) {
    auto* visit = static_cast<OdbIteratorVisit*>(context);
    COdbClassIterator* it = visit->iterator;
    ClassEntry& e = node->fEntry[i];
    uint32_t cls = e.fEntryClass;
    // Done before the early returns below, because a class skipped for lack of a usable index can
    // still be the parent of later steps. With A, B, D on the stack, visiting C under parent A
    // pops D and B and leaves A, C.
    if (it->fClassStack.top() != cls) {
        if (parent == 0)
            it->fClassStack.reset(cls);
        else
            it->fClassStack.pushUnder(uint32_t(parent), cls);
    }
    if (e.fDescriptorCount == 0)
        return 0;
    int16_t k = 0;
    uint32_t owner = 0;
    bool steer = false;
    COdbSelectBase* select = it->currentSelect();
    if (select != nullptr) {
        steer = chooseIndex(node, i, nullptr, select, &k, &owner) != 0;
        // A shared index walked already in this walk held this class's objects too.
        if (steer && k != 0 && it->fSharedIndexes &&
            it->fSharedIndexes->countClass(owner, visit->restartDirection) == 0)
            return 0;
    }
    COdbClass* ownerNode = node;
    int16_t oi = int16_t(i);
    int32_t ok = 0;
    // From here on ownerNode, oi and ok name the index really walked, which may belong to another
    // class than entry i. When steering is given up, steer is cleared and they name entry i's own
    // descriptor 0.
    OdbWalkedIndex(node, i, k, steer, ownerNode, oi, ok);
    OdbHold holdOwner(ownerNode);
    IndexDescriptor& d = ownerNode->fEntry[oi].fDescriptors[ok];
    // Without steering only an object-ID index is walked: a damaged descriptor 0 names none.
    if (!steer && d.fIndexClass != kOdbIDIndexClass)
        return 0;
    uint32_t ownerClass = ownerNode->fEntry[oi].fEntryClass;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass));
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, d.fKeyType);
    COdbNode* root = indexRoot(ownerNode, oi, ok, false);
    // An empty index counts as no index: answering 0 lets nextClass go on to the following step.
    if (root == nullptr || root->entryCount() == 0) {
        it->attach(nullptr, 0);
        return 0;
    }
    OdbHold holdRoot(root);
    it->fCurrentClass = int32_t(ownerClass);
    it->fCurrentKeyTag = d.fKeyType;
    it->fCurrentIndexClass = int32_t(d.fIndexClass);
    // Later classes of the walk may live in another database: found through their owner's
    // home location.
    if (COdbDatabase* home = OdbHomeDatabase(ownerNode, oi, nullptr))
        it->fSearchDatabase = home;
    // A shared index also holds objects of other classes, so it needs a class filter. A shallow
    // walk wants just cls. A deep walk takes its class from sharedIndexAncestor, so that one pass
    // serves the classes that share the index. Zero lifts an earlier restriction.
    int32_t restriction = 0;
    if (ok != 0 && int16_t(descriptorShareCount(ownerNode, oi, ok)) > 1)
        restriction = !it->fDeep ? int32_t(cls)
                                 : sharedIndexAncestor(it->fTopClass, int32_t(ownerClass),
                                                       d.fIndexClass, d.fKeyType, -1);
    it->setClassRestriction(restriction);
    // Placed by the base in the direction asked: steered to where the select leads, or at the
    // first (last) entry.
    OdbValueGuard<int32_t> current(gOdbCurrentClass, int32_t(ownerClass));
    // The direction of entry can differ from the iterator's own. A forward iterator stepping back
    // enters the previous class with dir -1, so fForward is 0 while the base places itself and 1
    // again on return.
    OdbValueGuard<uint32_t> forward(it->fForward, visit->dir > 0 ? 1 : 0);
    // The base settles on the first match by stepping: inside this class's index only.
    OdbValueGuard<bool> placing(it->fPlacing, true);
    it->fStepState = 0;
    it->fMatched = 0;
    if (!steer) {
        it->attach(root, 0);
        it->fScanAll = 1;
        it->COdbIterator::restart();
        return intptr_t(cls);
    }
    it->fScanAll = 0;
    if (!it->steered()) {
        // The select's relations cannot bound a walk: every entry of the index is tested.
        it->attach(root, 0);
        it->COdbIterator::restart();
        return intptr_t(cls);
    }
    // The search is steered by the caller's select alone: a class select cannot order the
    // inner nodes.
    int32_t index = 0, status = 0;
    COdbNode* leaf = nullptr;
    {
        // The swap covers the search alone. By the time place runs, fSelect is the restricted
        // select again.
        OdbValueGuard<COdbSelectBase*> lead(it->fSelect, select);
        leaf = it->searchStart(root, index, status);
    }
    // The class is still answered here although nothing matched, so a non-zero answer means that
    // an index was set up, not that a match was found. Callers also test fMatched and fStepState.
    if (leaf == nullptr) {
        it->attach(root, 0);
        it->fStepState = 1;
        return intptr_t(cls);
    }
    it->place(leaf, index, status);
    return intptr_t(cls);
}

int32_t positionIterator(COdbClassIterator* iterator) {
    int32_t pos = iterator->fPosition;
    // After a walk has run out, fPosition is -1 or the size of fWalk, and neither is a step.
    if (pos < 0 || pos >= int32_t(iterator->fWalk.size()))
        return 0;
    const COdbClassIterator::WalkStep& step = iterator->fWalk[size_t(pos)];
    int16_t i = 0;
    COdbClass* node = findClassEntry(int32_t(step.cls), &i, false);
    if (node == nullptr)
        return 0;
    OdbHold hold(node);
    OdbIteratorVisit visit{iterator, true, iterator->fForward ? 1 : -1};
    return iteratorClassVisitor(node, i, intptr_t(step.parent), &visit) != 0 ? 1 : 0;
}

// --- the iterator's walk ------------------------------------------------------------------------

bool COdbClassIterator::enterStep(int32_t pos, int32_t dir, bool restartDirection) {
    fPosition = pos;
    const WalkStep& step = fWalk[size_t(pos)];
    // Class entries are looked up in the current database, so the iterator's own must be current
    // before findClassEntry.
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase,
                                    fHomeDatabase ? fHomeDatabase : gOdbCurrentDatabase);
    int16_t i = 0;
    COdbClass* node = findClassEntry(int32_t(step.cls), &i, false);
    if (node == nullptr) {
        clearPosition();
        return false;
    }
    OdbHold hold(node);
    OdbIteratorVisit visit{this, restartDirection, dir};
    if (iteratorClassVisitor(node, i, intptr_t(step.parent), &visit) == 0) {
        clearPosition();
        return false;
    }
    return fNode != nullptr && fMatched && fStepState == 0;
}

void COdbClassIterator::restart() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase,
                                    fHomeDatabase ? fHomeDatabase : gOdbCurrentDatabase);
    fForwardAtRestart = fForward;
    fClassStack.reset(uint32_t(fTopClass));
    fSharedIndexes.reset();
    fCurrentKeyTag = kOdbTagNull;
    // Hands fSelect back to the caller's select, so the first class is not filtered by a
    // restriction left from the previous walk.
    setClassRestriction(0);
    fWalk.clear();
    clearPosition();
    fPosition = -1;
    fCurrentClass = 0;
    if (gOdbCurrentDatabase == nullptr)
        return;
    // The list is taken in forward order even for a backward iterator, which starts at the last
    // step and counts down. The visitor answers 0 because any other value would stop the
    // collection.
    forEachClass(
        fTopClass, 0, true, fDeep != 0,
        [](COdbClass* n, int32_t i, intptr_t parent, void* c) -> intptr_t {
            static_cast<std::vector<WalkStep>*>(c)->push_back(
                {n->fEntry[i].fEntryClass, uint32_t(parent)});
            return 0;
        },
        &fWalk);
    if (fWalk.empty())
        return;
    int32_t first = fForward ? 0 : int32_t(fWalk.size()) - 1;
    fPosition = first;
    if (positionIterator(this) && fNode != nullptr && fMatched && fStepState == 0)
        return;
    // The first class has no match: later ones are taken only by a deep walk.
    if (fDeep) {
        nextClass(true);
        return;
    }
    fPosition = first;
}

int32_t COdbClassIterator::nextClass(bool forward) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase,
                                    fHomeDatabase ? fHomeDatabase : gOdbCurrentDatabase);
    // Onward in the walk steps in the iterator's key direction; back, against it.
    int32_t dir = (forward ? 1 : -1) * (fForward ? 1 : -1);
    // True when the list is crossed the same way as at restart. If the iterator started forward
    // and fForward is now 0, going back (forward false) moves up the list again, and false ==
    // false gives true.
    bool restartDirection = forward == (fForward == fForwardAtRestart);
    // Leaving a shared index in the restart direction: later classes that feed it are not
    // walked again.
    if (restartDirection && fCurrentClass != 0 && fCurrentIndexClass != 0 &&
        classIndexShareCount(fCurrentClass, uint32_t(fCurrentIndexClass), fCurrentKeyTag) > 1) {
        if (!fSharedIndexes)
            fSharedIndexes = std::make_unique<OdbOwnerTable>();
        // The table's count lets the walk be retraced. Leaving owner A records 1, and skipping B
        // and C, which share its index, raises it to 3. Going back, C and B lower it to 2 and 1
        // and are skipped; A lowers it to 0, is dropped from the table and is walked again.
        fSharedIndexes->record(uint32_t(fCurrentClass));
    }
    int32_t walkStep = (fForward ? 1 : -1) * (forward ? 1 : -1);
    for (int32_t pos = fPosition + walkStep; pos >= 0 && pos < int32_t(fWalk.size());
         pos += walkStep)
        if (enterStep(pos, dir, restartDirection))
            return 1;
    // Parks just outside the list, so a call in the opposite direction begins with the end step:
    // with three steps, position 3 leads back to 2.
    clearPosition();
    fStepState = forward ? 1 : 2;
    fCurrentClass = 0;
    fPosition = walkStep > 0 ? int32_t(fWalk.size()) : -1;
    return 0;
}

bool COdbClassIterator::stepToMatch(int32_t dir) {
    if (fPlacing)
        return COdbIterator::stepToMatch(dir);
    bool onward = (dir > 0) == (fForward != 0);
    // The scope ends before nextClass is called, since that call changes the class fields the
    // scope was built from.
    if (fNode != nullptr) {
        ClassScope scope(*this);
        if (COdbIterator::stepToMatch(dir))
            return true;
    }
    if (!fDeep && fPosition >= 0)
        return false;
    // nextClass has already placed the iterator on a match of the new class, so no further step is
    // taken here.
    if (nextClass(onward) == 0)
        return false;
    fStepState = 0;
    return fMatched != 0;
}

int32_t COdbClassIterator::move(int32_t n) {
    bool onward = (n > 0) == (fForward != 0);
    if (fNode == nullptr) {
        if (!fDeep || n == 0 || nextClass(onward) == 0)
            return n;
    }
    for (;;) {
        fStepState = 0;
        {
            ClassScope scope(*this);
            n = COdbIterator::move(n);
        }
        if (fStepState == 0 || !fDeep)
            return n;
        // Ran off the end of this class's index: the step onto the next class's first entry
        // is one of the steps left.
        if (nextClass(onward) == 0)
            return n;
        // With 3 steps left when an index ends, landing in the next class uses one and the base is
        // asked for the other 2. For backward moves -3 becomes -2.
        n -= n > 0 ? 1 : -1;
        if (n == 0)
            return 0;
    }
}

COdbPersist* COdbClassIterator::currentObject() {
    if (fNode == nullptr)
        return nullptr;
    // The object is fetched under the walked index's databases and class, which may differ from
    // what the calling code has current.
    ClassScope scope(*this);
    return COdbIterator::currentObject();
}

COdbNode* COdbClassIterator::insertAfter(COdbPersist* object) {
    if (fHomeDatabase != nullptr && object != nullptr)
        fHomeDatabase->addObject(object, 1, nullptr);
    return nullptr;
}

COdbNode* COdbClassIterator::removeCurrent() {
    COdbPersist* object = currentObject();
    if (object == nullptr || fHomeDatabase == nullptr)
        return nullptr;
    // Keeps the object alive until removeObject has returned, even if the indexes held the last
    // other references.
    OdbHold hold(object);
    fHomeDatabase->removeObject(object, 1);
    if (!hasCurrent())
        next();
    return nullptr;
}
