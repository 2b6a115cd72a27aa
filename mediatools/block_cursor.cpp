/*
 * Walks and writes the blocks of a media stream on top of the codec library's header functions.
 * ReadBlockHeader is the step that BlockIterator repeats, with the iterator keeping the offset
 * between calls. Reading turns the codec's end marker into kEndMarkerType; writing goes through
 * one helper, whose callers differ in the length at which the long form begins.
 */
#include "block_cursor.h"

#include "codec_blocks.h"
#include "media_result.h"

#include <cstring>

namespace mediatools {

namespace {

// The block headers themselves are read and written by the codec library's one reader and
// writer; this file gives them the container's types and result codes.
int WriteHeaderWith(int type, uint32_t length, uint32_t longFrom, uint8_t* out, size_t* bytes) {
    // Built in a local buffer, so a refused type or length leaves out and *bytes unchanged.
    uint8_t header[mediacodec::kMaxBlockHeader];
    size_t n = mediacodec::WriteCodecBlockHeader(type, length, longFrom, header);
    if (n == 0)
        return kMediaBadArgument;
    std::memcpy(out, header, n);
    *bytes = n;
    return kMediaOk;
}

int TypeOf(const mediacodec::CodecBlock& block) {
    return block.type == mediacodec::kCodecEndMarker ? kEndMarkerType : block.type;
}

} // namespace

static_assert(kMaxBlockPayload == mediacodec::kMaxCodecBlockPayload);

int ReadBlockHeader(const uint8_t* data, size_t length, size_t* offset, XrtBlock* block) {
    size_t at = *offset;
    if (at >= length)
        return kBlockDataEnd;
    mediacodec::CodecBlock b;
    if (!mediacodec::ReadCodecBlock(data + at, length - at, &b))
        return kBlockTruncated;
    block->start = data + at;
    block->type = TypeOf(b);
    block->total = uint32_t(b.total);
    block->payload = b.length == 0 ? nullptr : b.payload;
    block->length = uint32_t(b.length);
    *offset = at + b.total;
    return kBlockRead;
}

bool SplitBlock(const uint8_t* block, size_t available, int* type, const uint8_t** payload,
                uint32_t* length) {
    mediacodec::CodecBlock b;
    if (!mediacodec::ReadCodecBlock(block, available, &b))
        return false;
    *type = TypeOf(b);
    *payload = b.length == 0 ? nullptr : b.payload;
    *length = uint32_t(b.length);
    return true;
}

BlockIterator::BlockIterator(const uint8_t* data, size_t length, bool skipHeader)
    : data_(data), length_(length), offset_(0), valid_(true) {
    if (skipHeader) {
        valid_ = data != nullptr && length >= kStreamHeaderBytes;
        // Too short a stream puts the offset at its end, so no block is ever read from it.
        offset_ = valid_ ? kStreamHeaderBytes : length;
    }
}

bool BlockIterator::Next(XrtBlock* block) {
    if (!valid_ || data_ == nullptr)
        return false;
    // The end of data and a truncated block both end the walk. The offset moves past whole blocks
    // only, so a caller can tell them apart by comparing Offset() with the length.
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
    // For a type below 32, a payload of 510 or 511 bytes gets the long form here but the medium
    // form from WriteBlock.
    return WriteHeaderWith(type, length, 510, out, headerBytes);
}

int WriteBlock(uint8_t** cursor, const uint8_t* end, const uint8_t* payload, int type,
               uint32_t length) {
    uint8_t header[3];
    size_t bytes = 0;
    int rc = WriteHeaderWith(type, length, 512, header, &bytes);
    if (rc != kMediaOk)
        return rc;
    // Checked before either copy, so a block that does not fit leaves the buffer and the cursor as
    // they were.
    if (size_t(end - *cursor) < bytes + length)
        return kMediaOutputTooSmall;
    std::memcpy(*cursor, header, bytes);
    if (length != 0)
        std::memcpy(*cursor + bytes, payload, length);
    *cursor += bytes + length;
    return kMediaOk;
}

} // namespace mediatools
