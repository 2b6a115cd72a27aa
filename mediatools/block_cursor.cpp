#include "block_cursor.h"

#include "media_result.h"

#include <cstring>

namespace mediatools {

namespace {

int WriteHeaderWith(int type, uint32_t length, uint32_t longFrom, uint8_t* out, size_t* bytes) {
    if (length > kMaxBlockPayload || type < 0 || type > 255)
        return kMediaBadArgument;
    if (length == 0 && type < 64) {
        out[0] = uint8_t(0xC0 | type);
        *bytes = 1;
    } else if (length >= longFrom || type >= 32) {
        uint32_t count = length + 1;
        out[0] = uint8_t(count & 0x7F);
        out[1] = uint8_t(count >> 7);
        out[2] = uint8_t(type);
        *bytes = 3;
    } else {
        out[0] = uint8_t((length & 0x3F) | 0x80);
        out[1] = uint8_t((type & 0x1F) | (((length >> 6) & 7) << 5));
        *bytes = 2;
    }
    return kMediaOk;
}

} // namespace

int ReadBlockHeader(const uint8_t* data, size_t length, size_t* offset, XrtBlock* block) {
    size_t at = *offset;
    if (at >= length)
        return kBlockDataEnd;
    size_t available = length - at;
    const uint8_t* p = data + at;
    int type = 0;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    uint32_t total = 0;
    uint8_t a = p[0];
    if (a < 0x80 && available >= 2 && p[1] == 0 && a == 0) {
        type = kEndMarkerType;
        total = 2;
    } else {
        if (!SplitBlock(p, available, &type, &payload, &payloadLength))
            return kBlockTruncated;
        uint32_t header = a >= 0xC0 ? 1 : a >= 0x80 ? 2 : 3;
        total = header + payloadLength;
    }
    block->start = p;
    block->type = type;
    block->total = total;
    block->payload = payload;
    block->length = payloadLength;
    *offset = at + total;
    return kBlockRead;
}

bool SplitBlock(const uint8_t* block, size_t available, int* type, const uint8_t** payload,
                uint32_t* length) {
    if (available == 0)
        return false;
    uint8_t a = block[0];
    uint32_t header = 0;
    uint32_t n = 0;
    if (a >= 0xC0) {
        *type = a & 0x3F;
        header = 1;
    } else if (a >= 0x80) {
        if (available < 2)
            return false;
        *type = block[1] & 0x1F;
        n = uint32_t(a & 0x3F) | (uint32_t(block[1] >> 5) << 6);
        header = 2;
    } else {
        if (available < 2)
            return false;
        uint32_t count = uint32_t(a) + 128 * uint32_t(block[1]);
        if (count == 0) {
            *type = kEndMarkerType;
            *payload = nullptr;
            *length = 0;
            return true;
        }
        if (available < 3)
            return false;
        *type = block[2];
        n = count - 1;
        header = 3;
    }
    if (n > available - header)
        return false;
    *payload = n == 0 ? nullptr : block + header;
    *length = n;
    return true;
}

BlockIterator::BlockIterator(const uint8_t* data, size_t length, bool skipHeader)
    : data_(data), length_(length), offset_(0), valid_(true) {
    if (skipHeader) {
        valid_ = data != nullptr && length >= kStreamHeaderBytes;
        offset_ = valid_ ? kStreamHeaderBytes : length;
    }
}

bool BlockIterator::Next(XrtBlock* block) {
    if (!valid_ || data_ == nullptr)
        return false;
    return ReadBlockHeader(data_, length_, &offset_, block) == kBlockRead;
}

size_t CountBlocks(const uint8_t* data, size_t length) {
    BlockIterator it(data, length, true);
    XrtBlock block;
    size_t count = 0;
    while (it.Next(&block))
        ++count;
    return count;
}

int WriteBlockHeader(int type, uint32_t length, uint8_t* out, size_t* headerBytes) {
    return WriteHeaderWith(type, length, 510, out, headerBytes);
}

int WriteBlock(uint8_t** cursor, const uint8_t* end, const uint8_t* payload, int type,
               uint32_t length) {
    uint8_t header[3];
    size_t bytes = 0;
    int rc = WriteHeaderWith(type, length, 512, header, &bytes);
    if (rc != kMediaOk)
        return rc;
    if (size_t(end - *cursor) < bytes + length)
        return kMediaOutputTooSmall;
    std::memcpy(*cursor, header, bytes);
    if (length != 0)
        std::memcpy(*cursor + bytes, payload, length);
    *cursor += bytes + length;
    return kMediaOk;
}

} // namespace mediatools
