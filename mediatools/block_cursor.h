// Reading and writing the blocks of a media stream: the 8-byte stream header, then blocks back
// to back in three header forms (short, medium, long) and the two-byte end marker 00 00.
// Plain functions over byte spans; nothing here allocates.
#pragma once

#include "codec_formats.h"

#include <cstddef>
#include <cstdint>

namespace mediatools {

constexpr size_t kStreamHeaderBytes = 8;
constexpr uint32_t kMaxBlockPayload = 32766; // the largest payload any header form carries
constexpr int kEndMarkerType = 999;          // internal type of the end marker 00 00

// Block types the tools treat specially.
constexpr int kBlockEnd = 11;
constexpr int kBlockSound = 55;
constexpr int kBlockInfo = 56;
constexpr int kBlockEvents = 57;
constexpr int kBlockMidi = 62;
inline bool IsSoundType(int type) {
    return type == kBlockSound || (type >= 57 && type <= 61);
}
inline bool IsPictureStartType(int type) {
    return mediacodec::IsPictureStart(type);
}

// One block inside the caller's data.
struct XrtBlock {
    const uint8_t* start = nullptr;   // first header byte
    int type = 0;                     // kEndMarkerType for 00 00
    uint32_t total = 0;               // header and payload bytes
    const uint8_t* payload = nullptr; // null for an empty payload
    uint32_t length = 0;              // payload bytes
};

// Results of ReadBlockHeader.
constexpr int kBlockRead = 0;
constexpr int kBlockTruncated = 2;
constexpr int kBlockDataEnd = 6;

// Reads the block at data[*offset] within data[0 .. length): kBlockRead and *offset moved past
// it, kBlockDataEnd when no data is left, kBlockTruncated when the header or payload runs past
// the end (the offset then stays).
int ReadBlockHeader(const uint8_t* data, size_t length, size_t* offset, XrtBlock* block);

// Type, payload (null when empty) and payload length of the block at block[0 .. available);
// false when it runs past available.
bool SplitBlock(const uint8_t* block, size_t available, int* type, const uint8_t** payload,
                uint32_t* length);

// Cursor over the blocks of data. With skipHeader the 8-byte stream header is passed first
// (Valid() is false when there are fewer than 8 bytes). Next fails at the end of data and at a
// block that runs past it; it never reads outside data.
class BlockIterator {
public:
    BlockIterator(const uint8_t* data, size_t length, bool skipHeader);
    bool Valid() const { return valid_; }
    bool Next(XrtBlock* block);
    size_t Offset() const { return offset_; } // of the next block

private:
    const uint8_t* data_;
    size_t length_;
    size_t offset_;
    bool valid_;
};

// Number of whole blocks after the stream header (end markers included); 0 for data shorter
// than the header.
size_t CountBlocks(const uint8_t* data, size_t length);

// Header of a block: short form for an empty payload of a type below 64; long form for a
// payload of at least 510 bytes or a type of at least 32; else medium. Writes 1 to 3 bytes to
// out and sets *headerBytes. 17888 for a payload over 32766 or a type over 255.
int WriteBlockHeader(int type, uint32_t length, uint8_t* out, size_t* headerBytes);

// Writes header and payload at *cursor (not past end) and moves the cursor; the long form
// starts at 512 bytes here. 17888 as above, 17889 when the block does not fit. payload may be
// null when length is 0; it may not overlap the destination.
int WriteBlock(uint8_t** cursor, const uint8_t* end, const uint8_t* payload, int type,
               uint32_t length);

} // namespace mediatools
