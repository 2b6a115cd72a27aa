// Numeric settings that the service keeps as records of the client database.
#pragma once

#include <cstdint>

// The record of database 1 read as a big-endian number of at most 4 bytes (the record's first
// min(length, 4) bytes); 0 when the record is missing or empty. User-interface thread only.
uint32_t ReadPreferenceValue(uint32_t recordId);
