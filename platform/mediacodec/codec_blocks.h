// Block headers of a media stream (forms in codec_formats.h): the one reader and writer of them,
// shared by the coders and the media stream tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediacodec {

constexpr size_t kMaxBlockHeader = 3;
constexpr uint32_t kMaxCodecBlockPayload = 32766; // the largest payload the long form carries
constexpr int kCodecEndMarker = -1;               // type of the end marker 00 00

// One block as read: type (kCodecEndMarker for 00 00), payload inside the caller's data.
struct CodecBlock {
    int type = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0; // payload bytes
    size_t total = 0;  // header and payload bytes
};

// Reads the block at data[0 .. available). False when the header or payload runs past the end.
bool ReadCodecBlock(const uint8_t* data, size_t available, CodecBlock* block);

// Writes the header of a block of type with length payload bytes to out and answers its size:
// the short form for an empty payload of a type below 64, the long form for a payload of at
// least longFrom bytes or a type of 32 or more, else the medium form. 0 (nothing written) for a
// payload over kMaxCodecBlockPayload or a type outside 0..255.
size_t WriteCodecBlockHeader(int type, size_t length, size_t longFrom,
                             uint8_t out[kMaxBlockHeader]);

// Appends a block, its header in the long form from 512 payload bytes. Requires
// length <= kMaxCodecBlockPayload and 0 <= type <= 255.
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
