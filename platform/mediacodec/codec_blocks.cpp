/*
 * Reads and writes the one- to three-byte headers before each block's payload. ReadCodecBlock
 * points into the caller's data without copying, so that data must outlive the block; adding total
 * to the position reaches the next one. AppendCodecBlock builds on WriteCodecBlockHeader.
 */
#include "codec_blocks.h"

namespace mediacodec {

// On failure type and length may already be changed, but payload and total are not.
bool ReadCodecBlock(const uint8_t* data, size_t available, CodecBlock* block) {
    if (available == 0)
        return false;
    uint8_t a = data[0];
    size_t header = 0;
    if (a >= 0xC0) {
        block->type = a & 0x3F;
        block->length = 0;
        header = 1;
    } else if (a >= 0x80) {
        if (available < 2)
            return false;
        uint8_t b = data[1];
        block->type = b & 0x1F;
        // Nine bits of length, at most 511: for 300, a is 0xAC (low bits 44) and the top bits of b
        // hold 4.
        block->length = size_t(a & 0x3F) | (size_t(b >> 5) << 6);
        header = 2;
    } else {
        if (available < 2)
            return false;
        size_t count = size_t(a) + 128 * size_t(data[1]);
        if (count == 0) {
            block->type = kCodecEndMarker;
            block->length = 0;
            header = 2;
        } else {
            if (available < 3)
                return false;
            block->type = data[2];
            block->length = count - 1;
            header = 3;
        }
    }
    // available is at least header here, so the subtraction cannot wrap.
    if (block->length > available - header)
        return false;
    block->payload = data + header;
    block->total = header + block->length;
    return true;
}

size_t WriteCodecBlockHeader(int type, size_t length, size_t longFrom,
                             uint8_t out[kMaxBlockHeader]) {
    if (length > kMaxCodecBlockPayload || type < 0 || type > 255)
        return 0;
    if (length == 0 && type < 64) {
        out[0] = uint8_t(0xC0 | type);
        return 1;
    }
    // The medium form cannot hold 512, so longFrom must not exceed that. Storing length + 1 keeps
    // an empty payload distinct from the end marker.
    if (length >= longFrom || type >= 32) {
        size_t count = length + 1;
        out[0] = uint8_t(count & 0x7F);
        out[1] = uint8_t(count >> 7);
        out[2] = uint8_t(type);
        return 3;
    }
    out[0] = uint8_t((length & 0x3F) | 0x80);
    out[1] = uint8_t((type & 0x1F) | (((length >> 6) & 7) << 5));
    return 2;
}

void AppendCodecBlock(std::vector<uint8_t>& out, int type, const uint8_t* payload, size_t length) {
    uint8_t header[kMaxBlockHeader];
    size_t bytes = WriteCodecBlockHeader(type, length, 512, header);
    out.insert(out.end(), header, header + bytes);
    if (length != 0)
        out.insert(out.end(), payload, payload + length);
}

} // namespace mediacodec
