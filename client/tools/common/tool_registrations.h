// A module's handler registrations: a fixed list of (kind, id, handler, owner, option),
// registered in order at ToolInit and unregistered at ToolEnd. User-interface thread only.
#pragma once

#include "kezcore_contract.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

class ToolRegistrations {
public:
    enum class Owner {
        None,   // a null owner
        Record, // the registration block of the stored tool record
    };
    struct Entry {
        int kind;
        int id;
        ToolHandler handler;
        Owner owner;
        int option;
    };

    ToolRegistrations(std::initializer_list<Entry> entries) : entries_(entries) {}
    ToolRegistrations(const ToolRegistrations&) = delete;
    ToolRegistrations& operator=(const ToolRegistrations&) = delete;

    // Registers every entry in order. When one fails, the ones registered before it are
    // unregistered again, so no handler is left pointing into a module that may be unloaded,
    // and false is returned. Registering again while registered does nothing and answers true.
    bool Register();
    // Unregisters every entry that Register registered, with the same kind, id and handler.
    void Unregister();
    bool registered() const { return registered_ != 0; }

private:
    std::vector<Entry> entries_;
    size_t registered_ = 0; // entries registered, a prefix of entries_
};
