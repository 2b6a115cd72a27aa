// The process-wide table of attribute classes: identifier to creator.
//
// The table holds at most 64 records. It is built on first use from the engine's one list of
// 34 classes (no static initialisers that depend on each other); further classes register with
// AttributeRegistration, and a registration beyond 64 raises VqException to its caller.
// Records are never removed. Lookups compare identifiers as 16-bit values and take the first
// match in registration order. Threads: the user-interface thread; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

class VqAttribute;

using AttributeCreator = VqAttribute* (*)();

class AttributeRegistration {
public:
    static constexpr size_t kTableSize = 64;
    // Stores both and appends the record to the table; VqException when it is full. The record
    // must outlive the process's use of the table (a static object).
    AttributeRegistration(int16_t id, AttributeCreator creator);
    AttributeRegistration(const AttributeRegistration&) = delete;
    AttributeRegistration& operator=(const AttributeRegistration&) = delete;

    int16_t Id() const { return id_; }
    AttributeCreator Creator() const { return creator_; }

private:
    friend void BuildAttributeClassTable();
    struct Builtin {};
    // A record of the engine's own list; the table appends it itself.
    AttributeRegistration(int16_t id, AttributeCreator creator, Builtin)
        : id_(id), creator_(creator) {}
    int16_t id_ = 0;
    AttributeCreator creator_ = nullptr;
};

// The first record with the identifier, or null.
const AttributeRegistration* FindAttributeClass(int16_t id);
// The number of records in the table.
size_t AttributeClassCount();
// A new attribute of the identifier's class, or null when no class (or no creator) is known.
VqAttribute* CreateAttribute(int16_t id);
