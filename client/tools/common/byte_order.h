// Byte order of data that arrives from the service: big-endian numbers inside atom data and
// packets. Plain functions over bytes.
#pragma once

#include <cstdint>

// Reads count bytes (at most 4; a larger count reads 4) from bytes[start], the first byte the
// most significant. Count 0 or null bytes give 0. Requires start + min(count, 4) readable bytes.
uint32_t ReadBigEndian(const uint8_t* bytes, uint16_t start, int count);

// The value with its bytes in reverse order.
uint32_t SwapLong(uint32_t value);
uint16_t SwapShort(uint16_t value);
