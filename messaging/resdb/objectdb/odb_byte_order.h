// Byte order of the big-endian file encoding, and the byte-substitution table of character
// arrays. Plain functions over bytes; nothing here touches a file.
//
// The substitution table maps each byte to the byte with its 8 bits in reverse order. It is its
// own inverse, so one table serves writing and reading, and it keeps bit 7 of a stored flag byte
// in step with the leaf flag (bit 0 in memory), which the node loader reads from the raw file.
#pragma once

#include <cstdint>

// Reverse the order of 4, 8 or 10 bytes from source to destination (they may not overlap).
void OdbReverse4(const void* source, void* destination);
void OdbReverse8(const void* source, void* destination);
void OdbReverse10(const void* source, void* destination);

// Big-endian stores and loads of 16- and 32-bit values.
inline void OdbStoreBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void OdbStoreBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline uint16_t OdbLoadBE16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t OdbLoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The substitution of one byte of a character array (memory to file and file to memory).
uint8_t OdbSubstituteByte(uint8_t value);
