// The class index's object search: the choice of the index that steers a select, share counts
// of indexes that a class shares with its subclasses, the class filter a shared index needs,
// and the search that the database's findObject runs.
#include "odb_class_index.h"

#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_iterator.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_share_counts.h"

#include <memory>

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

// The low byte of the index class's answer to "ncsp": how much of select its index steers.
int32_t ScoreDescriptor(const IndexDescriptor& d, COdbSelectBase* select) {
    // An index class that is not registered, or has no key proc, scores 0. chooseIndex takes a
    // descriptor only for a score above 0, so such an index cannot be chosen.
    COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(d.fIndexClass));
    if (meta == nullptr || meta->fKeyProc == nullptr)
        return 0;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass));
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, d.fKeyType);
    return int32_t(meta->fKeyProc(OdbFourCC("ncsp"), reinterpret_cast<intptr_t>(select), 0, 0) &
                   0xFF);
}

} // namespace

// Drops the entries above parent and puts cls in their place; pending counts the entries to drop.
// With 1, 5, 9 stacked and nothing pending, pushUnder(1, 7) passes 9 and 5, cuts depth to 1 and
// leaves 1, 7. A parent that is not stacked empties the stack, and cls then stands alone.
void OdbClassStack::pushUnder(uint32_t parent, uint32_t cls) {
    while (depth > pending && top() != parent)
        ++pending;
    // Tested on the depth that remains after the drop and before the append, so a full stack still
    // accepts a sibling of its top entry.
    if (depth - pending >= kOdbMaxClassDepth)
        RaiseOdbError(kOdbErrCorrupt, "class tree too deep");
    depth = uint8_t(depth - pending);
    pending = 0;
    classes[depth++] = cls;
}

void OdbClassStack::reset(uint32_t cls) {
    depth = cls != 0 ? 1 : 0;
    pending = 0;
    classes[0] = cls;
}

bool OdbOwnerTable::contains(uint32_t cls) const {
    for (int32_t n = 0; n < count; ++n)
        if (classes[n] == cls)
            return true;
    return false;
}

// Starts the class at a count of 1. Recording it again changes nothing; later visits are added
// through countClass.
void OdbOwnerTable::record(uint32_t cls) {
    if (contains(cls))
        return;
    if (count >= kOdbMaxClassDepth)
        RaiseOdbError(kOdbErrCorrupt, "too many shared indexes in one walk");
    classes[count] = cls;
    counts[count] = 1;
    ++count;
}

// Returns 0 while the class is still counted and 1 when it is not in the table or its last count
// has just gone. After record the count is 1; an up call makes it 2 and returns 0, a down call
// makes it 1 and returns 0, and a second down call removes the entry and returns 1.
int32_t OdbOwnerTable::countClass(uint32_t cls, bool up) {
    for (int32_t n = 0; n < count; ++n) {
        if (classes[n] != cls)
            continue;
        if (up) {
            ++counts[n];
            return 0;
        }
        if (--counts[n] > 0)
            return 0;
        // The later entries move down one place, so that 0 to count - 1 stays without gaps for the
        // loops that scan it.
        for (int32_t m = n + 1; m < count; ++m) {
            classes[m - 1] = classes[m];
            counts[m - 1] = counts[m];
        }
        --count;
        return 1;
    }
    return 1;
}

// Scores the entry's descriptors against the select and keeps the best. It returns 1 when that
// index is to be searched, and 0 either when none fits or when the table already holds its owner
// class. In the second case k and owner are still set, which is how the caller tells the two
// apart. When nothing is chosen k is not written, so the caller must set it beforehand.
int32_t chooseIndex(COdbClass* node, int32_t i, OdbOwnerTable* table, COdbSelectBase* select,
                    int16_t* k, uint32_t* owner) {
    *owner = 0;
    if (select == nullptr)
        return 0;
    ClassEntry& e = node->fEntry[i];
    COdbAndSelect* andSelect =
        select->fTag == kOdbSelectAnd ? static_cast<COdbAndSelect*>(select) : nullptr;
    // The reorder flag is saved here because the first pass scores with it cleared and the second
    // with it set. The second pass runs just for an "and" select that allows reordering and whose
    // last score fell short of its lead count.
    uint32_t reorder = andSelect ? (select->fFlags & kOdbSelectReorder) : 0;
    int32_t leads = andSelect ? andSelect->fLeadCount : 0;
    int32_t best = -1, bestScore = 0, lastScore = 0;
    uint32_t bestOwner = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !(reorder && lastScore < leads))
            break;
        if (andSelect)
            select->fFlags =
                pass == 0 ? (select->fFlags & ~kOdbSelectReorder) : (select->fFlags | reorder);
        for (int32_t d = 0; d < e.fDescriptorCount && d < kOdbMaxDescriptors; ++d) {
            const IndexDescriptor& desc = e.fDescriptors[d];
            // During a deep walk a descriptor without an owner class is passed over unscored.
            // Without a table it is scored, which can change lastScore, but the test below keeps
            // it from winning.
            if (table != nullptr) {
                *owner = desc.fOwnerClass;
                if (desc.fOwnerClass == 0)
                    continue;
            }
            lastScore = ScoreDescriptor(desc, select);
            if (lastScore > bestScore && (table != nullptr || desc.fOwnerClass != 0)) {
                best = d;
                bestScore = lastScore;
                bestOwner = desc.fOwnerClass;
                // A score that covers the lead count ends the search early. With a lead count of 2
                // and scores 1, 2, 3 the second descriptor is taken and the third is not scored.
                // For other selects leads is 0, so the first score above 0 wins.
                if (bestScore >= leads)
                    break;
            }
        }
        if (best >= 0 && bestScore >= leads)
            break;
    }
    if (andSelect) {
        select->fFlags = (select->fFlags & ~kOdbSelectReorder) | reorder;
        andSelect->fLeadCount = uint16_t(leads);
        // The members stand in the order of the descriptor scored last: put them in the
        // chosen index's order again.
        if (best >= 0 && reorder) {
            ScoreDescriptor(e.fDescriptors[best], select);
            andSelect->fLeadCount = uint16_t(bestScore);
        }
    }
    // With a table, owner may still hold the class of the last descriptor looked at although
    // nothing was chosen. A caller must therefore test k before it relies on owner.
    if (best < 0) {
        if (table == nullptr)
            *owner = 0;
        return 0;
    }
    *k = int16_t(best);
    *owner = bestOwner;
    return table != nullptr && table->contains(bestOwner) ? 0 : 1;
}

// Finds where the index behind descriptor k is kept: in the entry itself when it is the owner,
// otherwise in the owner class's entry under the same index class and key type. On failure
// ownerNode and ownerIndex may already be overwritten, even with null, so the caller must reset
// them.
bool OdbOwnerDescriptor(COdbClass* node, int32_t i, int32_t k, COdbClass*& ownerNode,
                        int16_t& ownerIndex, int32_t& ownerK) {
    const IndexDescriptor& d = node->fEntry[i].fDescriptors[k];
    if (d.fOwnerClass == node->fEntry[i].fEntryClass) {
        ownerNode = node;
        ownerIndex = int16_t(i);
        ownerK = k;
        return true;
    }
    if (d.fOwnerClass == 0)
        return false;
    ownerNode = findClassEntry(int32_t(d.fOwnerClass), &ownerIndex, false);
    if (ownerNode == nullptr)
        return false;
    uint16_t found = findIndexDescriptor(ownerNode, ownerIndex, d.fIndexClass, d.fKeyType);
    if (found == 0xFFFF)
        return false;
    ownerK = found;
    return true;
}

// Settles which descriptor the search walks. If the search is unsteered, the owner cannot be found
// or the owner's index is suspended, it falls back to descriptor 0 of the class itself; the last
// two also clear steer. Afterwards a nonzero k implies that steer is true.
void OdbWalkedIndex(COdbClass* node, int32_t i, int16_t& k, bool& steer, COdbClass*& ownerNode,
                    int16_t& ownerIndex, int32_t& ownerK) {
    if (!steer)
        k = 0;
    ownerNode = node;
    ownerIndex = int16_t(i);
    ownerK = k;
    // The order of the test matters: the owner's descriptor may be read only after the lookup has
    // succeeded.
    if (!OdbOwnerDescriptor(node, i, k, ownerNode, ownerIndex, ownerK) ||
        ownerNode->fEntry[ownerIndex].fDescriptors[ownerK].fSuspended) {
        ownerNode = node;
        ownerIndex = int16_t(i);
        ownerK = k = 0;
        steer = false;
    }
}

// Looks an ID up in one class, without its subclasses, and needs the object-ID index as descriptor
// 0. No reference is added here; EntryObjectOf adds it for the search.
COdbPersist* OdbObjectInClass(COdbClass* node, int32_t i, uint32_t id) {
    ClassEntry& e = node->fEntry[i];
    if (e.fDescriptorCount == 0 || e.fDescriptors[0].fIndexClass != kOdbIDIndexClass)
        return nullptr;
    // A loaded object is answered from the database's table without descending the index.
    if (COdbDatabase* db = node->fOwnerDatabase)
        if (COdbPersist* cached = db->fObjectTable.find(int32_t(e.fEntryClass), id))
            return cached;
    // The lookup below runs with the globals describing this entry's ID index. The guards matter
    // because this can be called in the middle of a search of another index, which needs its own
    // values back.
    OdbValueGuard<COdbDatabase*> search(gOdbSearchDatabase,
                                        OdbHomeDatabase(node, i, gOdbSearchDatabase));
    OdbValueGuard<int32_t> current(gOdbCurrentClass, int32_t(e.fEntryClass));
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(kOdbIDIndexClass));
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kIDTag);
    COdbNode* root = indexRoot(node, i, 0, false);
    if (root == nullptr)
        return nullptr;
    OdbHold hold(root);
    COdbIDSelect select(id);
    int32_t position = 0;
    COdbNode* leaf = root->findExact(&select, position);
    if (leaf == nullptr)
        return nullptr;
    return leaf->entryObject(position);
}

// --- the search ------------------------------------------------------------------------------

namespace {

// One context lives for a whole searchClasses call and reaches the visitors as a plain pointer.
// The searched table and the combined select carry over from class to class, while the last three
// fields are set again for each index.
struct SearchContext {
    COdbSelectBase* select; // the caller's
    intptr_t arg;
    // The visitor takes precedence over the list. With both null, the first object found is itself
    // the answer.
    COdbNode::EntryVisitor fn;
    std::vector<COdbPersist*>* list;
    int32_t startClass;
    bool deep;
    OdbOwnerTable searched;
    std::unique_ptr<COdbAndSelect> combined; // caller's select and a class select, once made
    // While one index is searched:
    COdbSelectBase* current;
    COdbClass* ownerNode;
    int16_t ownerIndex;
};

// The object of an index entry, referenced: the leaf's own, or found by the entry's ID in the
// owner class that the index belongs to (directly) or, for a shared index, in its subtree.
COdbPersist* EntryObjectOf(SearchContext* search, COdbNode* leaf, int32_t i) {
    COdbPersist* object = nullptr;
    if (leaf->holdsObjects()) {
        object = leaf->entryObject(i);
    } else {
        uint32_t id = 0;
        // An entry without a readable ID gives no object and is passed over by TakeEntry.
        if (!leaf->getEntryField(i, kIDTag, kOdbTypeLong, &id))
            return nullptr;
        object = OdbObjectInClass(search->ownerNode, search->ownerIndex, id);
        if (object == nullptr) {
            ClassEntry& e = search->ownerNode->fEntry[search->ownerIndex];
            // A class without a subclass mark or list has no subtree to look in, so the ID is
            // simply not there.
            if (e.fSubclassMark == 0 && e.fSubclassList == nullptr)
                return nullptr;
            return OdbFindObjectByID(gOdbCurrentDatabase, int32_t(e.fEntryClass), id, true);
        }
    }
    if (object != nullptr)
        object->reference();
    return object;
}

// Takes a matching entry: to the caller's visitor, the list, or as the answer.
intptr_t TakeEntry(SearchContext* search, COdbNode* leaf, int32_t i) {
    if (search->fn != nullptr)
        return search->fn(leaf, i, search->arg, reinterpret_cast<intptr_t>(search->list));
    COdbPersist* object = EntryObjectOf(search, leaf, i);
    if (object == nullptr)
        return 0;
    // Objects put in the list carry the reference taken by EntryObjectOf, so whoever receives the
    // list has to release them. Returning 0 lets the walk go on.
    if (search->list != nullptr) {
        search->list->push_back(object);
        return 0;
    }
    return reinterpret_cast<intptr_t>(object);
}

intptr_t matchEntryVisitor(COdbNode* leaf, int32_t i, intptr_t, intptr_t context) {
    auto* search = reinterpret_cast<SearchContext*>(context);
    if (search->current != nullptr) {
        int32_t status = 2;
        // An answer of 2 is the one that counts as a match; a null select takes every entry.
        if (search->current->match(leaf, i, status) != 2)
            return 0;
    }
    return TakeEntry(search, leaf, i);
}

// Makes no test of its own, since forEachMatch was given the select. The context arrives in the
// third argument here but in the fourth for matchEntryVisitor, so the two visitors are not
// interchangeable.
intptr_t SteeredEntry(COdbNode* leaf, int32_t i, intptr_t context, intptr_t) {
    return TakeEntry(reinterpret_cast<SearchContext*>(context), leaf, i);
}

// Searches the index that serves one class: it chooses the index, finds its owner, sets the
// globals, adds a class filter if the index is shared, and then walks either from the first match
// or over all entries. A nonzero result is passed straight back to the walk.
intptr_t searchClassVisitor(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* search = static_cast<SearchContext*>(context);
    OdbHold hold(node);
    ClassEntry& e = node->fEntry[i];
    if (e.fDescriptorCount == 0)
        return 0;
    int16_t k = 0;
    uint32_t owner = 0;
    bool steer = false;
    if (search->select != nullptr) {
        steer = chooseIndex(node, i, &search->searched, search->select, &k, &owner) != 0;
        // A shared index already searched in this walk holds this class's objects too.
        if (!steer && owner != 0 && k != 0 && search->searched.countClass(owner, true) == 0)
            return 0;
    }
    COdbClass* ownerNode = node;
    int16_t oi = int16_t(i);
    int32_t ok = 0;
    OdbWalkedIndex(node, i, k, steer, ownerNode, oi, ok);
    OdbHold holdOwner(ownerNode);
    const IndexDescriptor& d = ownerNode->fEntry[oi].fDescriptors[ok];
    // Without steering only an object-ID index is walked: a damaged descriptor 0 names none.
    if (!steer && d.fIndexClass != kOdbIDIndexClass)
        return 0;
    uint32_t cls = e.fEntryClass;
    // The current class is the index owner's class, which can differ from the class being visited.
    OdbValueGuard<int32_t> current(gOdbCurrentClass, int32_t(ownerNode->fEntry[oi].fEntryClass));
    OdbValueGuard<COdbDatabase*> searchDb(gOdbSearchDatabase,
                                          k == 0 ? OdbHomeDatabase(node, i, gOdbSearchDatabase)
                                                 : gOdbSearchDatabase);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass));
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, d.fKeyType);
    COdbNode* root = indexRoot(ownerNode, oi, ok, false);
    if (root == nullptr)
        return 0;
    OdbHold holdRoot(root);
    // A shared index holds the objects of several classes: only those of the classes
    // searched are taken.
    int32_t filter = 0;
    // Suppose a deep search from class 5 chooses an index owned by class 3. Class 3 is recorded
    // and, as it is not 5, a filter is worked out. When the walk reaches a subclass choosing the
    // same index, chooseIndex returns 0 with owner 3 and that class is skipped, so no object is
    // taken twice.
    if (k != 0 && int16_t(descriptorShareCount(ownerNode, oi, ok)) > 1) {
        int32_t ownerClass = int32_t(ownerNode->fEntry[oi].fEntryClass);
        if (!search->deep) {
            filter = int32_t(cls);
        } else {
            search->searched.record(uint32_t(ownerClass));
            if (ownerClass != int32_t(cls))
                filter = sharedIndexAncestor(search->startClass, ownerClass, d.fIndexClass,
                                             d.fKeyType, -1);
        }
    }
    search->current = search->select;
    // A filter implies a nonzero k, hence a steered search, so the caller's select is not null
    // when it becomes the first member here.
    if (filter != 0) {
        if (!search->combined) {
            search->combined = std::make_unique<COdbAndSelect>(search->select);
            search->combined->insertMember(new COdbClassSelect(filter, search->deep));
        } else {
            // The class select was inserted last, so it is the last member; a later index needs
            // just its wanted class changed.
            auto* classSelect = static_cast<COdbClassSelect*>(
                search->combined->fMembers[search->combined->fMemberCount - 1]);
            classSelect->fWantedClass = filter;
        }
        search->current = search->combined.get();
    }
    search->ownerNode = ownerNode;
    search->ownerIndex = oi;
    intptr_t answer = 0;
    if (steer && OdbSelectSteers(search->select)) {
        int32_t position = 0;
        // The position is found with the caller's select alone. The class filter takes part in the
        // matching but not in the descent.
        COdbNode* leaf = root->findExact(search->select, position);
        if (leaf != nullptr) {
            OdbHold holdLeaf(leaf);
            // The first match is wanted and the entry found matches: taken at once.
            int32_t status = 2;
            if (search->fn == nullptr && search->list == nullptr &&
                search->current->match(leaf, position, status) == 2)
                if (intptr_t taken = TakeEntry(search, leaf, position))
                    return taken;
            answer = leaf->forEachMatch(position, search->current, &SteeredEntry, nullptr,
                                        reinterpret_cast<intptr_t>(search));
        }
    } else {
        // Unsteered, or the select's relations cannot bound a search of the chosen index:
        // every entry is tested.
        answer = COdbNode::forEachEntry(root, nullptr, &matchEntryVisitor,
                                        reinterpret_cast<intptr_t>(search));
    }
    return answer;
}

} // namespace

intptr_t searchClasses(int32_t classID, COdbSelectBase* select, bool deep,
                       COdbNode::EntryVisitor fn, std::vector<COdbPersist*>* list, intptr_t arg) {
    // The values follow the order of the fields in SearchContext, so a field added or moved there
    // has to be matched here.
    SearchContext search{select, arg, fn, list, classID, deep, {}, nullptr, nullptr, nullptr, 0};
    struct GiveBack {
        SearchContext& search;
        // The caller's select is the combined select's first member: taken out so that it
        // survives the combined select.
        ~GiveBack() {
            // The guard is declared after the context and so runs before it is destroyed, on
            // errors too. Otherwise the combined select would still hold the caller's select when
            // it goes.
            if (search.combined && search.combined->fMemberCount > 1)
                search.combined->removeMember(0);
        }
    } giveBack{search};
    // Given no new value, this guard just restores the current class when the search ends.
    OdbValueGuard<int32_t> current(gOdbCurrentClass);
    // Class 0 takes the walk below even when deep is false.
    if (classID != 0 && !deep) {
        // One class: no walk to set up.
        int16_t i = 0;
        COdbClass* node = findClassEntry(classID, &i, false);
        if (node == nullptr)
            return 0;
        gOdbCurrentClass = classID;
        return searchClassVisitor(node, i, 0, &search);
    }
    return forEachClass(classID, 0, true, deep, &searchClassVisitor, &search);
}
