// The coders' own minimal reader and writer of block headers (forms in codec_formats.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediacodec {

// One block as read: type (-1 for the end marker), payload inside the caller's data.
struct CodecBlock {
    int type = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0; // payload bytes
    size_t total = 0;  // header and payload bytes
};

// Reads the block at data[0 .. available). False when the header or payload runs past the end.
bool ReadCodecBlock(const uint8_t* data, size_t available, CodecBlock* block);

// Appends a block with the smallest header form that carries it. Requires length <= 32766 and
// type <= 255 (short form only for types below 64, medium only for types below 32).
void AppendCodecBlock(std::vector<uint8_t>& out, int type, const uint8_t* payload, size_t length);

// Little-endian helpers.
inline uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace mediacodec
