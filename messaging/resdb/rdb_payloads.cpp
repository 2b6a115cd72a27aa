/*
 * Turns raw resource bytes into text, numbers, accelerator records or the offsets of bitmap and
 * icon parts. The decoders compare sizes before they read, because rdbGetU16 and rdbGetU32 do not
 * check the offset they are given. Sizes built from stored numbers are worked out in 64 bits, so a
 * huge count cannot wrap round to a small one. checkIconImage builds on chooseIconEntry, which has
 * already checked the entry table.
 */
#include "rdb_payloads.h"

#include <cstring>

uint16_t rdbGetU16(std::span<const uint8_t> data, size_t offset) {
    return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

uint32_t rdbGetU32(std::span<const uint8_t> data, size_t offset) {
    return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
           (static_cast<uint32_t>(data[offset + 2]) << 16) |
           (static_cast<uint32_t>(data[offset + 3]) << 24);
}

std::optional<std::string_view> decodeString(std::span<const uint8_t> data) {
    const void* nul = data.empty() ? nullptr : std::memchr(data.data(), 0, data.size());
    if (!nul) {
        return std::nullopt;
    }
    // The view points into data and copies nothing, so the bytes must outlive it.
    return std::string_view(reinterpret_cast<const char*>(data.data()),
                            static_cast<const uint8_t*>(nul) - data.data());
}

std::optional<uint32_t> decodeValue(std::span<const uint8_t> data) {
    if (data.size() < 4) {
        return std::nullopt;
    }
    return rdbGetU32(data, 0);
}

std::optional<std::vector<RdbAccel>> decodeAccelerators(std::span<const uint8_t> data) {
    if (data.size() < 4) {
        return std::nullopt;
    }
    uint64_t count = rdbGetU32(data, 0);
    // In 32 bits a count of 0x2AAAAAAB times 6 would wrap to 2 and pass for a 6-byte resource.
    if (count * 6 + 4 > data.size()) {
        return std::nullopt;
    }
    std::vector<RdbAccel> table(static_cast<size_t>(count));
    for (size_t i = 0; i < table.size(); ++i) {
        // Byte 1 of each record is skipped. Record 2 starts at 16, with its key at 18 and its
        // command at 20.
        size_t at = 4 + i * 6;
        table[i].fVirt = data[at];
        table[i].key = rdbGetU16(data, at + 2);
        table[i].cmd = rdbGetU16(data, at + 4);
    }
    return table;
}

namespace {

int32_t asInt(uint32_t v) {
    return static_cast<int32_t>(v);
}

bool validBitCount(uint32_t n) {
    return n == 1 || n == 4 || n == 8 || n == 24;
}

uint64_t rowBytes(uint64_t width, uint32_t bitCount) {
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 16
    // bytes.
    return (width * bitCount + 31) / 32 * 4;
}

} // namespace

std::optional<RdbDibLayout> checkPackedDib(std::span<const uint8_t> data) {
    if (data.size() < 40) {
        return std::nullopt;
    }
    RdbDibLayout dib;
    dib.headerSize = rdbGetU32(data, 0);
    dib.width = asInt(rdbGetU32(data, 4));
    dib.height = asInt(rdbGetU32(data, 8));
    dib.bitCount = rdbGetU16(data, 14);
    uint32_t compression = rdbGetU32(data, 16);
    if (dib.headerSize < 40 || dib.headerSize > data.size() || !validBitCount(dib.bitCount) ||
        compression != 0 || dib.width <= 0 || dib.height == 0 || dib.height == INT32_MIN) {
        return std::nullopt;
    }
    // The table counts as full: at 8 bits it has 256 entries or 1024 bytes, so after a 40-byte
    // header the pixels start at 1064.
    dib.colours = dib.bitCount == 24 ? 0 : (1u << dib.bitCount);
    uint64_t bits = uint64_t(dib.headerSize) + uint64_t(dib.colours) * 4;
    uint64_t stride = rowBytes(static_cast<uint64_t>(dib.width), dib.bitCount);
    uint64_t rows = dib.height < 0 ? uint64_t(-int64_t(dib.height)) : uint64_t(dib.height);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (bits > data.size() || stride * rows > data.size() - bits) {
        return std::nullopt;
    }
    dib.bitsOffset = static_cast<uint32_t>(bits);
    dib.stride = static_cast<uint32_t>(stride);
    return dib;
}

std::optional<uint32_t> chooseIconEntry(std::span<const uint8_t> data) {
    if (data.size() < 6 || rdbGetU16(data, 0) != 0 || rdbGetU16(data, 2) != 1) {
        return std::nullopt;
    }
    uint32_t count = rdbGetU16(data, 4);
    if (count == 0 || 6 + uint64_t(count) * 16 > data.size()) {
        return std::nullopt;
    }
    auto area = [&](uint32_t i) { return uint32_t(data[6 + i * 16]) * data[6 + i * 16 + 1]; };
    auto colours = [&](uint32_t i) {
        uint32_t c = data[6 + i * 16 + 2];
        return c == 0 ? 256u : c;
    };
    uint32_t choice = 0;
    for (uint32_t i = 1; i < count; ++i) {
        // Both values must hold up: after 32x32 with 16 colours, a 16x16 entry with 256 colours is
        // passed over. On a full tie the later entry wins.
        if (area(i) >= area(choice) && colours(i) >= colours(choice)) {
            choice = i;
        }
    }
    return choice;
}

std::optional<RdbIconImage> checkIconImage(std::span<const uint8_t> data) {
    auto chosen = chooseIconEntry(data);
    if (!chosen) {
        return std::nullopt;
    }
    size_t entry = 6 + size_t(*chosen) * 16;
    uint64_t imageSize = rdbGetU32(data, entry + 8);
    uint64_t imageOffset = rdbGetU32(data, entry + 12);
    if (imageOffset + imageSize > data.size() || imageSize < 40) {
        return std::nullopt;
    }
    auto image = data.subspan(static_cast<size_t>(imageOffset), static_cast<size_t>(imageSize));
    // Only the plain 40-byte header is accepted, so an entry holding a PNG image ends here too.
    if (rdbGetU32(image, 0) != 40) {
        return std::nullopt;
    }
    RdbIconImage icon;
    icon.imageOffset = static_cast<uint32_t>(imageOffset);
    icon.width = asInt(rdbGetU32(image, 4));
    // The stored height covers the colour rows and the mask rows together: a 32-pixel icon says
    // 64, and an odd number is refused.
    int32_t fullHeight = asInt(rdbGetU32(image, 8));
    icon.planes = rdbGetU16(image, 12);
    icon.bitCount = rdbGetU16(image, 14);
    uint32_t used = rdbGetU32(image, 32);
    if (icon.width <= 0 || icon.width > 256 || fullHeight <= 0 || fullHeight > 512 ||
        fullHeight % 2 != 0 || icon.planes != 1 || !validBitCount(icon.bitCount)) {
        return std::nullopt;
    }
    icon.height = fullHeight / 2;
    icon.colours = used != 0 ? used : (icon.bitCount <= 8 ? (1u << icon.bitCount) : 0);
    if (icon.colours > 256) {
        return std::nullopt;
    }
    icon.xorStride = static_cast<uint32_t>(rowBytes(uint64_t(icon.width), icon.bitCount));
    // The mask has one bit per pixel, padded to 4 bytes: width 48 gives 79 >> 3 = 9, cut to 8.
    icon.andStride = ((uint32_t(icon.width) + 31) >> 3) & ~3u;
    // For 32x32 at 4 bits with 16 colours, the colour rows start at 104, the mask at 616, and the
    // image ends at 744.
    uint64_t xorAt = 40 + uint64_t(icon.colours) * 4;
    uint64_t andAt = xorAt + uint64_t(icon.xorStride) * uint64_t(icon.height);
    uint64_t end = andAt + uint64_t(icon.andStride) * uint64_t(icon.height);
    if (end > imageSize) {
        return std::nullopt;
    }
    // Offsets so far counted from the image header; the results count from the start of data.
    icon.xorOffset = static_cast<uint32_t>(imageOffset + xorAt);
    icon.andOffset = static_cast<uint32_t>(imageOffset + andAt);
    return icon;
}
