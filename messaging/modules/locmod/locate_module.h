// locmod: the user-information service (SNAC family 2). Stores the user's own profile on the
// server, fetches other users' information and reports errors. One instance per process; all
// calls on the program's thread.
#pragma once

#include "nmx_records.h"

#include <cstdint>

namespace locmod {

// Registers (2, 2), (6, 266) and (1, 2); on failure undoes what it did and answers 0.
uint32_t Open(nmx::NmxHostContext* context);
// Unregisters the three handlers and forgets the context; answers 1.
uint32_t Close();

// The maximum profile length now in force (1024 until the rights reply).
uint16_t MaxProfileLength();

} // namespace locmod
