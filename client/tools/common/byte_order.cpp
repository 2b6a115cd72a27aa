/*
 * Builds numbers from big-endian bytes and reverses byte order with shifts, so the results do not
 * depend on the machine's own byte order.
 */
#include "byte_order.h"

uint32_t ReadBigEndian(const uint8_t* bytes, uint16_t start, int count) {
    if (bytes == nullptr || count <= 0)
        return 0;
    if (count > 4)
        count = 4;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[start + i];
    return value;
}

uint32_t SwapLong(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The shift works on int, so the cast must drop the upper bits: 0x1234 gives 0x123412, then
// 0x3412.
uint16_t SwapShort(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}
