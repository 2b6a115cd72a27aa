// msgmod's entry points: open and close with their registrations, the requests of id 263 and
// the family-4 events.
#pragma once

#include "nmx_records.h"

#include <cstdint>

namespace msgmod {

// Registers (2, 4), (6, 263), (1, 4) and starts the channel table; on failure writes its text,
// undoes what it did and answers 0.
uint32_t Open(nmx::NmxHostContext* context);
// Frees the channel table, unregisters the three handlers; answers 1.
uint32_t Close();

} // namespace msgmod
