// buddymod's entry points: open and close with their registrations, and the family events.
#pragma once

#include "nmx_records.h"

#include <cstdint>

namespace buddymod {

// Stores the context, allocates the list head, reads the maximum and registers every handler
// in the documented order. On any failure undoes what it did and answers 0; else 1.
uint32_t Open(nmx::NmxHostContext* context);

// Frees every entry, the head and every pending request, unregisters all; answers 1.
uint32_t Close();

} // namespace buddymod
