/*
 * Maps class ID and object ID to objects in memory, using an open-addressed hash table with linear
 * probing in each database. Entries hold no reference; instead an object counts the entries naming
 * it in fTableEntries, so whoever destroys an object must take it out first. ID-index leaves enter
 * and remove their objects through free functions that climb the tree to find the owning
 * database's table. A checker at the end compares the table with what the loaded indexes cache.
 */
#include "odb_object_table.h"

#include "odb_class.h"
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_database.h"
#include "odb_memory.h"
#include "odb_node.h"
#include "odb_persist.h"

#include <cstring>
#include <new>
#include <unordered_map>

namespace {

// Capacities must be powers of two, since slots are picked with capacity - 1 as a mask. Starting
// at 64 and growing or shrinking by four keeps them so.
constexpr size_t kMinimumCapacity = 64;
constexpr int32_t kIDIndexLeafClass = 7;

// The multiplication carries bits only upward, so the shifts bring high bits down into the low
// ones, which are all that the mask keeps.
size_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return size_t(key);
}

} // namespace

COdbObjectTable::~COdbObjectTable() {
    // The owner emptied the table; objects still named here may be gone, so none is touched.
    freeSlots(fSlots, fCapacity);
}

COdbObjectTable::Slot* COdbObjectTable::newSlots(size_t capacity) {
    void* block = OdbCachedAllocate(capacity * sizeof(Slot));
    if (block == nullptr)
        throw std::bad_alloc();
    // A null object marks a free slot, so zeroed memory is an empty table.
    std::memset(block, 0, capacity * sizeof(Slot));
    return static_cast<Slot*>(block);
}

void COdbObjectTable::freeSlots(Slot* slots, size_t capacity) {
    OdbCachedFree(slots, capacity * sizeof(Slot));
}

// Answers the slot holding key, or the free slot where it would go. Needs a nonzero capacity and
// at least one free slot to end the probe; enter's limit of three quarters full ensures the
// latter.
size_t COdbObjectTable::slotOf(uint64_t key) const {
    size_t mask = fCapacity - 1;
    size_t s = Mix(key) & mask;
    while (fSlots[s].object != nullptr && fSlots[s].key != key)
        s = (s + 1) & mask;
    return s;
}

// The count test also covers a table without slots, where slotOf has nothing to probe.
COdbPersist* COdbObjectTable::find(int32_t classID, uint32_t id) const {
    if (fCount == 0)
        return nullptr;
    return fSlots[slotOf(keyOf(classID, id))].object;
}

void COdbObjectTable::enter(int32_t classID, uint32_t id, COdbPersist* object) {
    if (object == nullptr)
        return;
    // Growing by four makes fewer passes over fresh memory, whose first touch costs more than
    // the rehash itself.
    if ((fCount + 1) * 4 > fCapacity * 3)
        resize(fCapacity == 0 ? kMinimumCapacity : fCapacity * 4);
    // Looked up only after any resize, which moves the slots. With 64 slots, the 48th entry still
    // fits (192 > 192 fails) and a 49th grows the table to 256 first.
    uint64_t key = keyOf(classID, id);
    Slot& slot = fSlots[slotOf(key)];
    if (slot.object == object)
        return;
    // Another object held this key: it loses one entry and the new one takes its place, so fCount
    // stays the same.
    if (slot.object != nullptr) {
        --slot.object->fTableEntries;
    } else {
        ++fCount;
    }
    slot.key = key;
    slot.object = object;
    ++object->fTableEntries;
}

bool COdbObjectTable::leave(int32_t classID, uint32_t id, COdbPersist* object) {
    if (fCount == 0)
        return false;
    size_t s = slotOf(keyOf(classID, id));
    // The key alone is not enough: when a different object has since taken the key, its entry must
    // stay.
    if (fSlots[s].object == nullptr || fSlots[s].object != object)
        return false;
    eraseAt(s);
    // Shrinks below one sixteenth full: 15 entries in 256 slots go to 64, well under the 48 that
    // fit there, so adding a few does not grow it straight back.
    if (fCapacity > kMinimumCapacity && fCount * 16 < fCapacity)
        resize(fCapacity / 4);
    return true;
}

// Scans all the slots instead of probing, because the object may be entered under a key that its
// present ID no longer gives. It does not shrink the table, so the capacity holds during the scan.
size_t COdbObjectTable::leaveObject(COdbPersist* object) {
    size_t n = 0;
    for (size_t s = 0; s < fCapacity;) {
        if (fSlots[s].object == object) {
            eraseAt(s); // a later entry may shift into s
            ++n;
        } else {
            ++s;
        }
    }
    return n;
}

// Touches the objects to lower their counts, so they must still exist here, unlike in the
// destructor. The next enter allocates slots afresh.
void COdbObjectTable::clear() {
    for (size_t i = 0; i < fCapacity; ++i)
        if (fSlots[i].object != nullptr)
            --fSlots[i].object->fTableEntries;
    freeSlots(fSlots, fCapacity);
    fSlots = nullptr;
    fCapacity = 0;
    fCount = 0;
}

void COdbObjectTable::resize(size_t capacity) {
    // Allocated before anything changes, so a failure here leaves the old table whole.
    Slot* slots = newSlots(capacity);
    size_t mask = capacity - 1;
    for (size_t i = 0; i < fCapacity; ++i) {
        const Slot& s = fSlots[i];
        if (s.object == nullptr)
            continue;
        size_t t = Mix(s.key) & mask;
        // Keys are already unique, so the first free slot will do without comparing keys. Objects'
        // counts and fCount do not change in a move.
        while (slots[t].object != nullptr)
            t = (t + 1) & mask;
        slots[t] = s;
    }
    freeSlots(fSlots, fCapacity);
    fSlots = slots;
    fCapacity = capacity;
}

void COdbObjectTable::eraseAt(size_t slot) {
    --fSlots[slot].object->fTableEntries;
    fSlots[slot] = Slot{};
    --fCount;
    // Backward shift: entries after the hole that probed past it move up, so no probe stops
    // early at the hole.
    size_t mask = fCapacity - 1;
    size_t hole = slot;
    for (size_t s = (slot + 1) & mask; fSlots[s].object != nullptr; s = (s + 1) & mask) {
        size_t home = Mix(fSlots[s].key) & mask;
        // An entry may fill the hole only if its probe passed over it. With 64 slots, hole 63 and
        // s 0, a home of 62 gives 2 >= 1 and the entry moves; a home of 0 gives 0 >= 1 and it
        // stays, since a probe starting at 0 would miss it in 63.
        if (((s - home) & mask) >= ((s - hole) & mask)) {
            fSlots[hole] = fSlots[s];
            fSlots[s] = Slot{};
            hole = s;
        }
    }
}

namespace {

// Compares addresses only and never reads through table, so a pointer left from a closed database
// can be tested.
bool TableAlive(const COdbObjectTable* table) {
    COdbDatabase* db = gOdbDatabaseRing;
    if (db == nullptr)
        return false;
    do {
        if (&db->fObjectTable == table)
            return true;
        db = db->fNext;
    } while (db != gOdbDatabaseRing);
    return false;
}

} // namespace

COdbObjectTable* OdbObjectTableOf(COdbIDIndex* leaf) {
    if (leaf->fTable == nullptr) {
        // Only a class index's tree ends at a class node; a tree part ends at its owner object.
        COdbPersist* p = leaf;
        while (p != nullptr &&
               (p->classID() == kIDIndexLeafClass || p->classID() == kOdbInodeClass))
            p = p->fParent;
        if (p == nullptr || p->classID() != kOdbClassNodeClass)
            return nullptr;
        COdbDatabase* db = static_cast<COdbClass*>(p)->fOwnerDatabase;
        if (db == nullptr)
            return nullptr;
        leaf->fTable = &db->fObjectTable;
    }
    // Tested on every call, as the database may have closed since the leaf remembered its table.
    // Forgetting the pointer makes the next call climb again.
    if (!TableAlive(leaf->fTable)) {
        leaf->fTable = nullptr;
        return nullptr;
    }
    return leaf->fTable;
}

void OdbObjectTableEnter(COdbIDIndex* leaf, uint32_t id, COdbPersist* object) {
    if (object == nullptr)
        return;
    if (COdbObjectTable* table = OdbObjectTableOf(leaf))
        table->enter(object->classID(), id, object);
}

void OdbObjectTableLeave(COdbIDIndex* leaf, uint32_t id, COdbPersist* object) {
    // The count test spares objects without entries the climb and the probe.
    if (object == nullptr || object->fTableEntries == 0)
        return;
    if (COdbObjectTable* table = OdbObjectTableOf(leaf))
        table->leave(object->classID(), id, object);
}

// Clears an object from the tables of all open databases, whatever keys it stands under. Each
// table costs a full scan, so the walk stops once the count reaches zero.
void OdbObjectTableForget(COdbPersist* object) {
    if (object == nullptr || object->fTableEntries == 0 || gOdbDatabaseRing == nullptr)
        return;
    COdbDatabase* db = gOdbDatabaseRing;
    do {
        db->fObjectTable.leaveObject(object);
        db = db->fNext;
    } while (db != gOdbDatabaseRing && object->fTableEntries != 0);
}

namespace {

struct Expected {
    int32_t classID;
    uint32_t id;
    COdbPersist* object;
};

// Collects the cached objects of the ID-index tree under node (only nodes in memory).
void CollectIDTree(COdbPersist* node, int32_t classID, std::vector<Expected>& out, int depth) {
    // The depth limit ends the recursion if damaged links form a loop; it lies well above
    // kOdbMaxTreeDepth.
    if (node == nullptr || depth > 64)
        return;
    if (node->classID() == kOdbInodeClass) {
        auto* inode = static_cast<COdbInode*>(static_cast<COdbNode*>(node));
        for (int32_t k = 0; k < inode->entryCount(); ++k)
            CollectIDTree(inode->fEntries[k].fChild, classID, out, depth + 1);
        return;
    }
    if (node->classID() != kIDIndexLeafClass)
        return;
    auto* leaf = static_cast<COdbIDIndex*>(static_cast<COdbNode*>(node));
    for (int32_t k = 0; k < leaf->entryCount(); ++k)
        if (leaf->fEntries[k].fObject != nullptr)
            out.push_back({classID, leaf->fEntries[k].fID, leaf->fEntries[k].fObject});
}

// Walks the class index nodes in memory and collects every class's ID-index objects.
void CollectClassTree(COdbPersist* node, std::vector<Expected>& out, int depth) {
    if (node == nullptr || depth > 64)
        return;
    if (node->classID() == kOdbInodeClass) {
        auto* inode = static_cast<COdbInode*>(static_cast<COdbNode*>(node));
        for (int32_t k = 0; k < inode->entryCount(); ++k)
            CollectClassTree(inode->fEntries[k].fChild, out, depth + 1);
        return;
    }
    if (node->classID() != kOdbClassNodeClass)
        return;
    auto* classes = static_cast<COdbClass*>(node);
    for (int32_t i = 0; i < classes->entryCount(); ++i) {
        const ClassEntry& e = classes->fEntry[i];
        // Only a class whose first descriptor is an ID index has objects to compare.
        if (e.fDescriptorCount == 0 || e.fDescriptors[0].fIndexClass != uint32_t(kIDIndexLeafClass))
            continue;
        CollectIDTree(e.fDescriptors[0].fRootNode, int32_t(e.fEntryClass), out, 0);
    }
}

} // namespace

std::string OdbCheckObjectTable(COdbDatabase* db) {
    if (db == nullptr)
        return "";
    std::vector<Expected> expected;
    CollectClassTree(db->fClassRoot, expected, 0);
    const COdbObjectTable& table = db->fObjectTable;
    size_t matched = 0;
    for (const Expected& x : expected) {
        // Tested first because entries are keyed by the object's own class, so a misplaced object
        // would otherwise be reported as missing.
        if (x.object->classID() != x.classID)
            return "an object of class " + std::to_string(x.object->classID()) +
                   " is cached in the ID index of class " + std::to_string(x.classID);
        if (table.find(x.classID, x.id) != x.object)
            return "class " + std::to_string(x.classID) + " ID " + std::to_string(x.id) +
                   " is cached in its index but not in the table";
        ++matched;
    }
    // The loop showed that the indexes' objects are all in the table; a differing total reveals
    // entries that no loaded index accounts for, such as 4 in the table against 3 matched.
    if (matched != table.size())
        return "the table holds " + std::to_string(table.size()) + " objects, the indexes " +
               std::to_string(matched);
    // Every object's count equals its entries over all open databases.
    std::unordered_map<const COdbPersist*, size_t> counts;
    COdbDatabase* d = gOdbDatabaseRing;
    do {
        d->fObjectTable.forEach([&](int32_t, uint32_t, COdbPersist* o) { ++counts[o]; });
        d = d->fNext;
    } while (d != gOdbDatabaseRing);
    std::string answer;
    table.forEach([&](int32_t, uint32_t, COdbPersist* object) {
        // The first mismatch is kept, as forEach runs on through the remaining entries.
        if (counts[object] != object->fTableEntries && answer.empty())
            answer = "an object counts " + std::to_string(object->fTableEntries) +
                     " table entries but has " + std::to_string(counts[object]);
    });
    return answer;
}
