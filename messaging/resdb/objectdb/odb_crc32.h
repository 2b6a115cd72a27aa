// CRC-32 (the common reflected polynomial 0xEDB88320) over byte runs, continued run by run.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc (start with 0) over n bytes.
uint32_t OdbCrc32(uint32_t crc, const void* data, size_t n);
