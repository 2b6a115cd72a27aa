// The handler registrations of a messaging module with the object manager: each module keeps
// them in one table, registers the whole table when it opens and removes it when it closes.
#pragma once

#include "velocore.h"

#include <cstdint>
#include <span>

namespace nmx {

struct Registration {
    uint32_t kind;
    uint32_t id;
    OMHandler handler;
};

// Registers the entries in table order. When one is refused, removes those already registered,
// so a module that fails to open leaves no handler behind, and answers false.
bool RegisterAll(std::span<const Registration> table);

// Removes every entry of the table, last first.
void UnregisterAll(std::span<const Registration> table);

} // namespace nmx
