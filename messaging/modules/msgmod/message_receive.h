// Incoming family-4 SNACs (kind 1, id 4): errors, the parameter reply, incoming messages,
// warning replies, missed messages, client errors and host acknowledgements. Every length in
// the SNAC is checked against the data before use; a malformed body sends nothing.
#pragma once

#include "velocore.h"

#include <cstdint>

namespace msgmod {

uint32_t IcbmSnacHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data);

// The name of a family-4 error code, "unknown" when it has none.
const char* SnacErrorName(uint32_t code);

} // namespace msgmod
