// Outgoing family-4 SNACs that the program asks for: messages (4/6), warnings (4/8) and client
// errors (4/11). No half-built SNAC is ever sent.
#pragma once

#include "nmx_records.h"

#include <cstdint>

namespace msgmod {

// Largest message body sent; longer ones are cut.
constexpr uint32_t kMaxMessageBytes = 8192;

// Request 7: the send result; 3 for a bad record, an invalid nickname or a SNAC that cannot be
// built; 0 when out of memory. size is the record's size as given.
uint32_t SendMessageSnac(uint32_t size, const void* record);
// Request 8: the send result, 0 on failure.
uint32_t SendWarningSnac(uint32_t size, const void* record);
// Request 9: the send result, 0 on failure.
uint32_t SendClientErrorSnac(uint32_t size, const void* record);

} // namespace msgmod
