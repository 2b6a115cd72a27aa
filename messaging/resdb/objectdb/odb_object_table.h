// COdbObjectTable: a database's table of the objects its class ID indexes hold in memory,
// keyed by (class, ID), so that a lookup by ID of a loaded object costs one hash probe
// instead of a descent through the class's ID index.
//
// Invariant (checked by OdbCheckObjectTables against the indexes): for a database D the table
// maps (c, i) to o exactly when a leaf of class c's ID index in D has an entry with ID i whose
// cached object is o. The table holds no reference: the index entry does. Entries come and go
// with the leaves' cached objects (load, insert, purge, release, revert, node deletion), so a
// purge that frees an object also drops it here. An object counts its table entries in
// fTableEntries; one destroyed while still counted is taken out of every table, so the table
// never keeps a freed pointer even if an index path forgot to tell it.
//
// Cost: open addressing with linear probing at a load of at most three quarters; find, enter and
// leave are O(1) expected. Storage grows and shrinks by four with the entries; its blocks are
// kept for reuse (odb_memory.h), since fresh pages cost more to touch than a rehash.
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class COdbDatabase;
class COdbIDIndex;
class COdbPersist;

class COdbObjectTable {
public:
    COdbObjectTable() = default;
    ~COdbObjectTable();
    COdbObjectTable(const COdbObjectTable&) = delete;
    COdbObjectTable& operator=(const COdbObjectTable&) = delete;

    // The object entered under (classID, id), or null. No reference is taken.
    COdbPersist* find(int32_t classID, uint32_t id) const;
    // Maps (classID, id) to object, replacing any earlier object there (whose count drops).
    void enter(int32_t classID, uint32_t id, COdbPersist* object);
    // Takes (classID, id) out when it maps to object; answers whether it did.
    bool leave(int32_t classID, uint32_t id, COdbPersist* object);
    // Takes out every key that maps to object (a full scan); answers how many.
    size_t leaveObject(COdbPersist* object);
    // Empties the table (each object's count drops).
    void clear();
    size_t size() const { return fCount; }

    struct Slot {
        uint64_t key = 0;
        COdbPersist* object = nullptr; // null: empty
    };
    // Every entry, for checkers.
    template <typename Visit> void forEach(Visit visit) const {
        for (size_t i = 0; i < fCapacity; ++i)
            if (const Slot& s = fSlots[i]; s.object != nullptr)
                visit(int32_t(uint32_t(s.key >> 32)), uint32_t(s.key), s.object);
    }

private:
    static uint64_t keyOf(int32_t classID, uint32_t id) {
        return (uint64_t(uint32_t(classID)) << 32) | id;
    }
    size_t slotOf(uint64_t key) const;
    void resize(size_t capacity);
    void eraseAt(size_t slot);

    // Answers fCapacity zeroed slots, or raises std::bad_alloc.
    static Slot* newSlots(size_t capacity);
    static void freeSlots(Slot* slots, size_t capacity);

    Slot* fSlots = nullptr; // fCapacity slots (a power of two), or null
    size_t fCapacity = 0;
    size_t fCount = 0;
};

// The table of the database whose class index holds leaf, or null for a leaf of an object's
// tree part or one not yet attached. Found once through the leaf's parents while it is
// attached and kept in the leaf (fTable), so that a leaf cut loose while its tree is taken
// down still reaches its own table; a table whose database is gone is never answered.
COdbObjectTable* OdbObjectTableOf(COdbIDIndex* leaf);
// Enters the cached object of a leaf's entry in the leaf's table (if any).
void OdbObjectTableEnter(COdbIDIndex* leaf, uint32_t id, COdbPersist* object);
// Takes (object's class, id) -> object out of the leaf's table (if any). Another database
// whose index holds the same object keeps its own entry.
void OdbObjectTableLeave(COdbIDIndex* leaf, uint32_t id, COdbPersist* object);
// Takes object out of every table whatever its key (used when a counted object is destroyed).
void OdbObjectTableForget(COdbPersist* object);

// Checks the table invariant of db against the index nodes that are in memory (nothing is
// loaded): every cached object of a class ID-index leaf is in the table under (class, entry
// ID), is of that class, and the table holds nothing else; every object's fTableEntries
// equals its number of table entries over the open databases. "" when sound, else what is
// wrong.
std::string OdbCheckObjectTable(COdbDatabase* db);
