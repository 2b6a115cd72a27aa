#include "odb_class_iterator.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_meta_class.h"

#include <algorithm>

namespace {

// The class context of one class's ID index while the base iterator works on it.
struct ClassScope {
    OdbValueGuard<COdbDatabase*> db, search;
    OdbValueGuard<int32_t> cls, indexClass;
    OdbValueGuard<OdbTag> key;
    explicit ClassScope(COdbClassIterator& it)
        : db(gOdbCurrentDatabase, it.fHomeDatabase ? it.fHomeDatabase : gOdbCurrentDatabase),
          search(gOdbSearchDatabase, it.fClassSearch    ? it.fClassSearch
                                     : it.fHomeDatabase ? it.fHomeDatabase
                                                        : gOdbSearchDatabase),
          cls(gOdbCurrentClass, it.fCurrentClass),
          indexClass(gOdbCurrentIndexClass, int32_t(kOdbIDIndexClass)),
          key(gOdbCurrentKeyTag, OdbFourCC("ID  ")) {}
};

} // namespace

COdbClassIterator::COdbClassIterator(COdbDatabase* database, int32_t classID,
                                     COdbSelectBase* select, bool deep, bool forward,
                                     intptr_t ignored, bool start)
    : COdbIterator(database, nullptr, select, forward, ignored, false), fTopClass(classID),
      fCurrentClass(classID), fDeep(deep) {
    if (start)
        restart();
}

bool COdbClassIterator::enterClass(int32_t pos, int32_t dir) {
    fPosition = pos;
    fCurrentClass = fClasses[size_t(pos)];
    fClassSearch = nullptr;
    ClassScope scope(*this);
    int16_t i = 0;
    COdbClass* node = findClassEntry(fCurrentClass, &i, false);
    if (node != nullptr) {
        fClassSearch = OdbHomeDatabase(node, i, nullptr);
        if (fClassSearch != nullptr)
            gOdbSearchDatabase = fClassSearch; // the scope puts the previous one back
    }
    COdbNode* root = nullptr;
    if (node != nullptr && node->fEntry[i].fDescriptorCount > 0 &&
        node->fEntry[i].fDescriptors[0].fIndexClass == kOdbIDIndexClass)
        root = indexRoot(node, i, 0, false);
    if (root == nullptr || root->entryCount() == 0) {
        attach(nullptr, 0);
        fMatched = 0;
        fStepState = 3;
        return false;
    }
    fScanAll = 1;
    fStepState = 0;
    if (dir > 0) {
        attach(root->firstLeaf(), 0);
    } else {
        COdbNode* last = root->lastLeaf();
        attach(last, last->entryCount() - 1);
    }
    int32_t status = 0;
    if (fSelect == nullptr || fSelect->match(fNode, fEntryIndex, status) == 2) {
        fMatched = 1;
        return true;
    }
    fMatched = 0;
    return COdbIterator::stepToMatch(dir);
}

void COdbClassIterator::restart() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase,
                                    fHomeDatabase ? fHomeDatabase : gOdbCurrentDatabase);
    fClasses.clear();
    attach(nullptr, 0);
    fMatched = 0;
    fStepState = 3;
    fPosition = -1;
    if (gOdbCurrentDatabase == nullptr)
        return;
    forEachClass(
        fTopClass, 0, true, fDeep,
        [](COdbClass* n, int32_t i, intptr_t, void* c) -> intptr_t {
            static_cast<std::vector<int32_t>*>(c)->push_back(int32_t(n->fEntry[i].fEntryClass));
            return 0;
        },
        &fClasses);
    if (!fForward)
        std::reverse(fClasses.begin(), fClasses.end());
    int32_t dir = fForward ? 1 : -1;
    for (int32_t pos = 0; pos < int32_t(fClasses.size()); ++pos)
        if (enterClass(pos, dir))
            return;
    fCurrentClass = 0;
}

int32_t COdbClassIterator::nextClass(bool forward) {
    // Onward in the walk steps in the iterator's key direction; back, against it.
    int32_t dir = (forward ? 1 : -1) * (fForward ? 1 : -1);
    int32_t onward = forward ? 1 : -1;
    for (int32_t pos = fPosition + onward; pos >= 0 && pos < int32_t(fClasses.size());
         pos += onward)
        if (enterClass(pos, dir))
            return 1;
    attach(nullptr, 0);
    fMatched = 0;
    fStepState = forward ? 1 : 2;
    fCurrentClass = 0;
    fPosition = forward ? int32_t(fClasses.size()) : -1;
    return 0;
}

bool COdbClassIterator::stepToMatch(int32_t dir) {
    bool onward = (dir > 0) == (fForward != 0);
    if (fNode != nullptr) {
        ClassScope scope(*this);
        if (COdbIterator::stepToMatch(dir))
            return true;
    }
    if (!fDeep && fNode == nullptr && fPosition >= 0)
        return false;
    if (nextClass(onward) == 0)
        return false;
    fStepState = 0;
    return fMatched != 0;
}

int32_t COdbClassIterator::move(int32_t n) {
    if (fNode == nullptr)
        return n;
    ClassScope scope(*this);
    return COdbIterator::move(n);
}

COdbPersist* COdbClassIterator::currentObject() {
    if (fNode == nullptr)
        return nullptr;
    ClassScope scope(*this);
    return COdbIterator::currentObject();
}
