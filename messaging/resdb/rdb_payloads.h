// Checks and decoders for the stored bytes of strings, values, accelerator tables, packed
// bitmaps and icon file images. Plain C++ over byte spans (little-endian, as Windows keeps
// them in memory); the Windows layer turns the results into handles.
//
// Every decoder treats data that does not fit its layout as a missing resource: it answers
// nothing rather than reading past the span.
#ifndef RDB_PAYLOADS_H
#define RDB_PAYLOADS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

uint16_t rdbGetU16(std::span<const uint8_t> data, size_t offset);
uint32_t rdbGetU32(std::span<const uint8_t> data, size_t offset);

// The text before the first NUL; nothing when no NUL lies inside the data.
std::optional<std::string_view> decodeString(std::span<const uint8_t> data);

// The first 32-bit word; nothing when the data holds fewer than 4 bytes.
std::optional<uint32_t> decodeValue(std::span<const uint8_t> data);

// One record in the layout CreateAcceleratorTableA takes.
struct RdbAccel {
    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
};
// A u32 count, then count 6-byte records; nothing unless count * 6 + 4 <= size.
std::optional<std::vector<RdbAccel>> decodeAccelerators(std::span<const uint8_t> data);

// Where the parts of a packed device-independent bitmap lie.
struct RdbDibLayout {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // negative: top-down
    uint16_t bitCount = 0;
    uint32_t colours = 0; // colour table entries: 2^n, none for 24 bits
    uint32_t bitsOffset = 0;
    uint32_t stride = 0; // bytes per row, DWORD-aligned
};
// Header of at least 40 bytes, bit count 1, 4, 8 or 24, positive width, nonzero height, and
// the colour table and stride x |height| inside the data.
std::optional<RdbDibLayout> checkPackedDib(std::span<const uint8_t> data);

// The chosen image of an icon file image.
struct RdbIconImage {
    uint32_t imageOffset = 0; // the 40-byte header
    int32_t width = 0;
    int32_t height = 0; // the icon's (half the header's)
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t colours = 0;
    uint32_t xorOffset = 0;
    uint32_t xorStride = 0;
    uint32_t andOffset = 0;
    uint32_t andStride = 0;
};
// Index of the entry the choice rule picks: the first, replaced by each later one whose
// width x height and colour count (0 meaning 256) are both at least the choice's. Nothing when
// the header is invalid or the entry table does not fit.
std::optional<uint32_t> chooseIconEntry(std::span<const uint8_t> data);
// The chosen image with every part checked to lie inside the data and inside the entry's own
// size.
std::optional<RdbIconImage> checkIconImage(std::span<const uint8_t> data);

#endif
