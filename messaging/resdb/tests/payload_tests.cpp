// Byte checks of strings, values, accelerators, packed bitmaps and icon images, and their
// conversion into Windows objects.
#include "rdb_data_stream.h"
#include "rdb_payloads.h"
#include "rdb_win_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits, low byte first, as the Windows bitmap and icon formats require; higher
// bits are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Builds a BITMAPINFOHEADER: 16 bytes up to the bit count, then six zero fields, 40 in all. The
// zeros mean uncompressed pixels and a colour table of full size. A negative height survives the
// cast as two's complement and marks a top-down image.
Bytes dibHeader(int32_t width, int32_t height, uint16_t bits, uint32_t headerSize = 40) {
    Bytes b;
    put32(b, headerSize);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bits);
    for (int i = 0; i < 6; ++i) {
        put32(b, 0);
    }
    b.resize(headerSize, 0);
    return b;
}

// A packed DIB with a grey-ramp colour table and a pattern of pixels.
Bytes packedDib(int32_t width, int32_t height, uint16_t bits) {
    Bytes b = dibHeader(width, height, bits);
    // Depths up to 8 bits carry a full table of 2^bits entries, 16 for 4 bits; deeper images have
    // none.
    uint32_t colours = bits > 8 ? 0 : (1u << bits);
    for (uint32_t i = 0; i < colours; ++i) {
        uint8_t v = uint8_t(i * 255 / (colours - 1));
        // Entries are stored as blue, green, red and a reserved byte. Blue rises, green falls and
        // red is half of blue, so swapped channels change the colours.
        b.insert(b.end(), {v, uint8_t(255 - v), uint8_t(v / 2), 0});
    }
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes.
    uint32_t stride = (uint32_t(width) * bits + 31) / 32 * 4;
    uint32_t rows = height < 0 ? uint32_t(-height) : uint32_t(height);
    for (uint32_t i = 0; i < stride * rows; ++i) {
        b.push_back(uint8_t(i * 37 + 11));
    }
    return b;
}

TEST(Payloads, StringsValuesAndAccelerators) {
    // The NUL is what makes a string valid: a lone NUL is an empty string, while text without one,
    // or no bytes at all, counts as missing.
    EXPECT_EQ(decodeString(Bytes{'H', 'i', 0}).value(), "Hi");
    EXPECT_EQ(decodeString(Bytes{0}).value(), "");
    EXPECT_FALSE(decodeString(Bytes{'H', 'i'}));
    EXPECT_FALSE(decodeString(Bytes{}));
    // A value needs all four bytes, low byte first: 2 + 1 * 256 = 258.
    EXPECT_EQ(decodeValue(Bytes{2, 1, 0, 0}).value(), 258u);
    EXPECT_FALSE(decodeValue(Bytes{2, 1, 0}));

    Bytes accels;
    put32(accels, 2);
    // Each entry takes 6 bytes: flags, key and command, 16 bits each.
    accels.insert(accels.end(), {0x09, 0, 'A', 0, 100, 0, 0x01, 0, 0x74, 0, 101, 0});
    auto table = decodeAccelerators(accels);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[1].key, 0x74);
    EXPECT_EQ((*table)[1].cmd, 101);
    // The prefixes that hold the first entry whole must fail too; a partial table is never
    // returned.
    for (size_t cut = 0; cut < accels.size(); ++cut) {
        EXPECT_FALSE(decodeAccelerators(std::span(accels.data(), cut))) << cut;
    }
    // The count claims entries that are not there. Six times this count does not fit in 32 bits,
    // so a size computed in that width would wrap.
    Bytes huge;
    put32(huge, 0xFFFFFFFF);
    EXPECT_FALSE(decodeAccelerators(huge));
}

TEST(Payloads, PackedDibChecks) {
    for (uint16_t bits : {1, 4, 8, 24}) {
        Bytes dib = packedDib(5, 3, bits);
        ASSERT_TRUE(checkPackedDib(dib)) << bits;
        // One byte less must fail, which pins the required size to the exact end of the last row.
        EXPECT_FALSE(checkPackedDib(std::span(dib.data(), dib.size() - 1))) << bits;
        ASSERT_TRUE(checkPackedDib(packedDib(5, -3, bits))) << bits;
    }
    // The pixel bytes are complete here, so the depth itself is the reason for the refusal.
    EXPECT_FALSE(checkPackedDib(packedDib(5, 3, 16)));
    EXPECT_FALSE(checkPackedDib(packedDib(5, 3, 32)));
    Bytes small = dibHeader(1, 1, 24, 40);
    small[0] = 12; // header below 40 bytes
    // 44 bytes leave 4 after a normal header, exactly one row of a 1 x 1 image at 24 bits. The
    // header size of 12 is thus what gets refused, not missing pixels.
    small.resize(44, 0);
    EXPECT_FALSE(checkPackedDib(small));
    // 3000 bytes per row times 100000 rows asks for 300,000,000 bytes, and only the header is
    // present.
    Bytes tall = dibHeader(1000, 100000, 24);
    EXPECT_FALSE(checkPackedDib(tall));
}

TEST(Payloads, BitmapsArePixelEqualToTheirDib) {
    for (uint16_t bits : {1, 4, 8, 24}) {
        Bytes dib = packedDib(7, 5, bits);
        HBITMAP bitmap = rdbMakeBitmap(dib);
        ASSERT_NE(bitmap, nullptr) << bits;
        // Read both back as 32-bpp through GDI: the bitmap, and the DIB drawn directly.
        BITMAPINFO out{};
        out.bmiHeader.biSize = sizeof(out.bmiHeader);
        out.bmiHeader.biWidth = 7;
        out.bmiHeader.biHeight = 5;
        out.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding, so 7 x 5 pixels fill exactly 35 integers.
        out.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> got(35), want(35);
        HDC dc = GetDC(nullptr);
        ASSERT_EQ(GetDIBits(dc, bitmap, 0, 5, got.data(), &out, DIB_RGB_COLORS), 5);
        auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
        auto layout = checkPackedDib(dib);
        // The reference bitmap takes its pixels from bitsOffset, so a wrong offset from
        // checkPackedDib would show up as a difference in colours.
        HBITMAP direct = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT,
                                        dib.data() + layout->bitsOffset, info, DIB_RGB_COLORS);
        ASSERT_EQ(GetDIBits(dc, direct, 0, 5, want.data(), &out, DIB_RGB_COLORS), 5);
        ReleaseDC(nullptr, dc);
        EXPECT_EQ(got, want) << bits;
        DeleteObject(bitmap);
        DeleteObject(direct);
    }
    EXPECT_EQ(rdbMakeBitmap(Bytes(39, 0)), nullptr);
}

// An icon file image with the given entries (width, height, colour count, bit count).
struct Entry {
    // These go into the directory entry. The size of the image's colour table comes from bits, so
    // colours can be 0 for 8-bit images.
    uint8_t width, height, colours;
    uint16_t bits;
};
// Builds the 6-byte file header, a 16-byte directory entry for each image, then the images. They
// are collected apart because the directory comes first and needs each image's length and offset.
// Two entries put the first image at 6 + 2 * 16 = 38.
Bytes iconFile(const std::vector<Entry>& entries) {
    Bytes head, images;
    put16(head, 0);
    put16(head, 1);
    put16(head, uint16_t(entries.size()));
    uint32_t offset = 6 + uint32_t(entries.size()) * 16;
    for (const auto& e : entries) {
        // The height is doubled because an icon's bitmap holds the colour rows and the mask rows.
        Bytes image = dibHeader(e.width, e.height * 2, e.bits);
        uint32_t colours = e.bits <= 8 ? (1u << e.bits) : 0;
        for (uint32_t i = 0; i < colours * 4; ++i) {
            image.push_back(uint8_t(i * 13));
        }
        uint32_t xorStride = (uint32_t(e.width) * e.bits + 31) / 32 * 4;
        // The mask has one bit per pixel, padded to 4 bytes. A 16 x 16 icon at 4 bits takes 40 for
        // the header, 64 for colours and (8 + 4) * 16 = 192 for rows, 296 in all.
        uint32_t andStride = ((uint32_t(e.width) + 31) >> 3) & ~3u;
        for (uint32_t i = 0; i < (xorStride + andStride) * e.height; ++i) {
            image.push_back(uint8_t(i * 29 + 3));
        }
        head.insert(head.end(), {e.width, e.height, e.colours, 0});
        put16(head, 1);
        put16(head, e.bits);
        put32(head, uint32_t(image.size()));
        // images.size() is read before this image is appended, so it is the image's own start.
        put32(head, offset + uint32_t(images.size()));
        images.insert(images.end(), image.begin(), image.end());
    }
    head.insert(head.end(), images.begin(), images.end());
    return head;
}

TEST(Payloads, IconChoiceRule) {
    // In these cases a later entry wins when it is neither smaller nor shallower than the earlier
    // one. A deeper but smaller entry loses, a larger but shallower one loses, one that is both
    // larger and deeper wins, and a tie goes to the later.
    struct Case {
        std::vector<Entry> entries;
        uint32_t chosen;
    } cases[] = {
        {{{32, 32, 16, 4}, {16, 16, 0, 8}}, 0},
        {{{16, 16, 0, 8}, {32, 32, 16, 4}}, 0},
        {{{16, 16, 16, 4}, {32, 32, 0, 8}}, 1},
        {{{16, 16, 16, 4}, {16, 16, 16, 4}}, 1},
    };
    for (const auto& c : cases) {
        Bytes icon = iconFile(c.entries);
        EXPECT_EQ(chooseIconEntry(icon).value(), c.chosen);
        EXPECT_TRUE(checkIconImage(icon));
    }
}

TEST(Payloads, IconsFromEveryBitDepthAndTruncatedOnesFail) {
    for (uint16_t bits : {1, 4, 8, 24}) {
        // The directory's colour count is a single byte, so 256 colours do not fit and 0 is stored
        // from 8 bits up.
        Bytes icon = iconFile({{16, 16, uint8_t(bits <= 4 ? (1u << bits) : 0), bits}});
        HICON handle = rdbMakeIcon(icon, nullptr);
        ASSERT_NE(handle, nullptr) << bits;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(handle, &info));
        BITMAP shape{};
        GetObjectA(info.hbmMask, sizeof(shape), &shape);
        EXPECT_EQ(shape.bmWidth, 16);
        // GetIconInfo hands out new bitmaps that the caller must delete in addition to the icon.
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
        DestroyIcon(handle);
        for (size_t cut = 0; cut < icon.size(); cut += 7) {
            EXPECT_FALSE(checkIconImage(std::span(icon.data(), cut))) << bits << "/" << cut;
        }
    }
    Bytes bad = iconFile({{16, 16, 16, 4}});
    // Byte 2 is the low byte of the type field, which must be 1 for an icon.
    bad[2] = 2; // not an icon
    EXPECT_EQ(rdbMakeIcon(bad, nullptr), nullptr);
}

TEST(DataStream, ReadsAndRefusesPastTheEnd) {
    const uint8_t bytes[] = {1, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 'z'};
    CDataStream reader(bytes, sizeof bytes);
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_TRUE(reader.readU16(w));
    EXPECT_EQ(w, 1);
    ASSERT_TRUE(reader.readU32(d));
    EXPECT_EQ(d, 2u);
    uint32_t length = 9;
    std::unique_ptr<char[]> text;
    ASSERT_TRUE(reader.readText(length, text));
    EXPECT_EQ(length, 2u);
    EXPECT_STREQ(text.get(), "ab");
    // An empty text is a success with length 0 and a null pointer, so callers cannot rely on the
    // pointer after a true result.
    ASSERT_TRUE(reader.readText(length, text));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(reader.readText(length, text)) << "text without NUL";
    EXPECT_FALSE(reader.readU16(w));
    // Both failed reads leave the position at 10 (2 + 4 + 3 + 1 bytes used), so the last byte can
    // still be read.
    EXPECT_EQ(reader.position(), 10u);
    uint8_t one = 0;
    ASSERT_TRUE(reader.read(&one, 1));
    EXPECT_TRUE(reader.atEnd());
    // At the very end a text read succeeds as empty, unlike the read above that found bytes but no
    // NUL.
    ASSERT_TRUE(reader.readText(length, text));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(CMenuStreamError().code(), -1);
}

// The result counts copied characters without the NUL, and the size includes it: room for 3 gives
// "He" and 2. Size 0 leaves the buffer untouched, whereas a source without a NUL empties it.
TEST(Payloads, StringCopyTruncatesAndTerminates) {
    Bytes hello{'H', 'e', 'l', 'l', 'o', 0};
    char buffer[8] = "junkjun";
    EXPECT_EQ(rdbCopyString(hello, buffer, 8), 5);
    EXPECT_STREQ(buffer, "Hello");
    EXPECT_EQ(rdbCopyString(hello, buffer, 3), 2);
    EXPECT_STREQ(buffer, "He");
    EXPECT_EQ(rdbCopyString(hello, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(rdbCopyString(hello, nullptr, 8), 0);
    strcpy(buffer, "keep");
    EXPECT_EQ(rdbCopyString(hello, buffer, 0), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(rdbCopyString(Bytes{'x'}, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
}

} // namespace
