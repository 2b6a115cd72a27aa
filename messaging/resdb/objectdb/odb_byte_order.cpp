/*
 * Reverses runs of 4, 8 or 10 bytes and mirrors the bits within one byte, keeping no state between
 * calls.
 */
#include "odb_byte_order.h"

namespace {

void Reverse(const void* source, void* destination, int n) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    for (int i = 0; i < n; ++i)
        d[i] = s[n - 1 - i];
}

} // namespace

void OdbReverse4(const void* source, void* destination) {
    Reverse(source, destination, 4);
}
void OdbReverse8(const void* source, void* destination) {
    Reverse(source, destination, 8);
}
void OdbReverse10(const void* source, void* destination) {
    Reverse(source, destination, 10);
}

uint8_t OdbSubstituteByte(uint8_t value) {
    uint8_t r = 0;
    // Bit 0 goes to bit 7, bit 1 to bit 6 and so on: 0x06 becomes 0x60.
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1u << bit))
            r = uint8_t(r | (0x80u >> bit));
    return r;
}
