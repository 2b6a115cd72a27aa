/*
 * Round-trips pictures through EncodePicture and DecodePicture, then tests damaged input, a
 * failing heap and VqGetImageInfo. IndexedThreeFrames supplies most of the input, ExpectedCanvas
 * composes the canvas on its own so the decoder isn't checked against itself, and ExpectSame
 * compares the decoded structure. The picture blocks are decoded both bare and behind an 8-byte
 * stream header.
 */
#include "codec_blocks.h"
#include "codec_formats.h"
#include "picture_codec.h"

#include "heap_failure.h"

#include <gtest/gtest.h>

#include <new>

#include <random>
#include <vector>

using namespace mediacodec;

namespace {

Picture IndexedThreeFrames() {
    std::mt19937 rng(3);
    Picture p;
    p.format = kPixelIndexed8;
    p.width = 40;
    p.height = 30;
    // In little-endian order these three words are the bytes 23 05 A0 88 10 27, which also end two
    // of the payloads in the image info test.
    p.carried[0] = 0x0523;
    p.carried[1] = 0x88A0;
    p.carried[2] = 10000;
    for (int i = 0; i < 16 * 3; ++i)
        p.palette.push_back(uint8_t(rng()));
    PictureFrame whole;
    whole.width = 40;
    whole.height = 30;
    for (int i = 0; i < 40 * 30; ++i)
        whole.pixels.push_back(uint8_t(i % 16));
    PictureFrame part;
    part.x = 5;
    part.y = 7;
    part.width = 10;
    part.height = 4;
    part.delay = 25;
    // The pixels below run from 0 to 4, so value 3 does occur and leaves holes through which the
    // first frame must show.
    part.transparent = 3;
    for (int i = 0; i < 40; ++i)
        part.pixels.push_back(uint8_t(rng() % 5));
    PictureFrame corner = part;
    // 30 + 10 = 40 and 26 + 4 = 30, so this frame ends exactly on the right and bottom edges. With
    // transparent at -1 no byte value can match, and the same pixels are drawn without holes.
    corner.x = 30;
    corner.y = 26;
    corner.transparent = -1;
    p.frames = {whole, part, corner};
    return p;
}

// Paints the frames in order onto a zeroed canvas, so a later frame wins where two overlap. The
// corner frame's first pixel lands at 26 * 40 + 30 = 1070, and its last at 29 * 40 + 39 = 1199,
// the end of the 1200-byte canvas.
std::vector<uint8_t> ExpectedCanvas(const Picture& p) {
    size_t bpp = PictureBytesPerPixel(p.format);
    std::vector<uint8_t> canvas(size_t(p.width) * p.height * bpp, 0);
    for (const auto& f : p.frames)
        for (size_t r = 0; r < f.height; ++r)
            for (size_t c = 0; c < f.width; ++c)
                for (size_t b = 0; b < bpp; ++b) {
                    uint8_t v = f.pixels[(r * f.width + c) * bpp + b];
                    // Transparency counts only at one byte per pixel; at three, a single matching
                    // byte says nothing about the whole pixel.
                    if (bpp == 1 && f.transparent == v)
                        continue;
                    canvas[((f.y + r) * p.width + f.x + c) * bpp + b] = v;
                }
    return canvas;
}

void ExpectSame(const Picture& a, const Picture& b) {
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.palette, b.palette);
    // Stops here on a mismatch, because the loop indexes both frame lists by the length of the
    // first. An ASSERT in a helper leaves only the helper, so the calling test goes on.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i].x, b.frames[i].x);
        EXPECT_EQ(a.frames[i].y, b.frames[i].y);
        EXPECT_EQ(a.frames[i].delay, b.frames[i].delay);
        EXPECT_EQ(a.frames[i].transparent, b.frames[i].transparent);
        EXPECT_EQ(a.frames[i].pixels, b.frames[i].pixels);
    }
}

TEST(PictureCodec, IndexedFramesWithTransparencyDecodePixelExact) {
    Picture p = IndexedThreeFrames();
    std::vector<uint8_t> blocks = EncodePicture(p, 64);
    Picture back;
    std::vector<uint8_t> canvas;
    ASSERT_EQ(DecodePicture(blocks.data(), blocks.size(), &back, &canvas), kCodecOk);
    ExpectSame(p, back);
    EXPECT_EQ(canvas, ExpectedCanvas(p));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.carried[i], p.carried[i]);
}

TEST(PictureCodec, BgrPictureDecodesPixelExactBehindAStreamHeader) {
    Picture p;
    p.format = kPixelBgr24;
    p.width = 17;
    // A row is 17 * 3 = 51 bytes, not a multiple of four, so row padding slipping into the pixels
    // would show in the comparison.
    p.height = 9;
    PictureFrame f;
    f.width = 17;
    f.height = 9;
    for (int i = 0; i < 17 * 9 * 3; ++i)
        f.pixels.push_back(uint8_t(i * 7));
    p.frames = {f};
    std::vector<uint8_t> stream = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    std::vector<uint8_t> blocks = EncodePicture(p, 30);
    stream.insert(stream.end(), blocks.begin(), blocks.end());
    stream.push_back(0xCB);
    Picture back;
    std::vector<uint8_t> canvas;
    ASSERT_EQ(DecodePicture(stream.data(), stream.size(), &back, &canvas), kCodecOk);
    ExpectSame(p, back);
    // The single frame covers the whole picture, so the canvas must equal its pixels byte for
    // byte.
    EXPECT_EQ(canvas, f.pixels);
}

// With the heap failing at each allocation in turn, encoding either raises std::bad_alloc or
// gives the whole picture: never a frame whose rows went missing.
TEST(PictureCodec, EncodingUnderAFailingHeapRaisesOrIsWhole) {
    const Picture p = IndexedThreeFrames();
    // Each round makes a later allocation fail. A round that succeeds without the failure having
    // struck shows that n has passed the last allocation, which ends the loop; the bound of 1000
    // keeps it from running forever.
    for (uint64_t n = 1;; ++n) {
        ASSERT_LT(n, 1000u);
        folio::FailHeapAllocation(n);
        std::vector<uint8_t> blocks;
        bool raised = false;
        try {
            blocks = EncodePicture(p, 64, 5);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        // Must be read before the next line disarms the failure. Disarming comes ahead of the
        // checks so that decoding and the test's own allocations run on a working heap.
        const bool failed = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        if (raised) {
            EXPECT_TRUE(failed) << n;
            continue;
        }
        Picture back;
        ASSERT_EQ(DecodePicture(blocks.data(), blocks.size(), &back, nullptr), kCodecOk) << n;
        ExpectSame(p, back);
        // A round may succeed although an allocation failed; its output has just been checked as
        // whole, and the search goes on with the next n.
        if (!failed)
            break;
    }
}

// Every level codes the rows as a fresh zlib stream at that level would.
TEST(PictureCodec, RowsAtEveryLevelDecode) {
    const Picture p = IndexedThreeFrames();
    for (int level : {1, 5, 9}) {
        std::vector<uint8_t> blocks = EncodePicture(p, 64, level);
        Picture back;
        ASSERT_EQ(DecodePicture(blocks.data(), blocks.size(), &back, nullptr), kCodecOk) << level;
        ExpectSame(p, back);
    }
}

TEST(PictureCodec, DamagedPicturesAreRefused) {
    Picture p = IndexedThreeFrames();
    std::vector<uint8_t> blocks = EncodePicture(p, 64);
    Picture back;
    // The cut stays below the full size, so at least the last byte is always missing.
    for (size_t cut = 1; cut < blocks.size(); cut += 7) {
        std::vector<uint8_t> part(blocks.begin(), blocks.begin() + cut);
        // A cut picture either fails or yields only the frames it holds whole.
        if (DecodePicture(part.data(), part.size(), &back, nullptr) == kCodecOk) {
            EXPECT_LT(back.frames.size(), 3u);
        }
    }
    // The claimed canvas would need 65535 * 65535 * 3 = 12,884,508,675 bytes, more than 32 bits
    // can count. The stream holds nothing but the start block.
    Picture huge;
    huge.width = 65535;
    huge.height = 65535;
    huge.format = kPixelBgr24;
    std::vector<uint8_t> start = PictureStartPayload(huge), bad;
    AppendCodecBlock(bad, 22, start.data(), start.size());
    EXPECT_EQ(DecodePicture(bad.data(), bad.size(), &back, nullptr), kCodecBadData);
    std::vector<uint8_t> none = {0xCB};
    EXPECT_EQ(DecodePicture(none.data(), none.size(), &back, nullptr), kCodecBadData);
}

TEST(PictureCodec, ImageInfoReadsTheFixedPictureStarts) {
    struct Case {
        std::vector<uint8_t> payload;
        uint32_t width, height;
    } cases[] = {
        {{0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27}, 1, 8},
        {{0x00, 0x00, 0x20, 0x00, 0x25, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x88, 0x13}, 32, 37},
        {{0x00, 0x00, 0x29, 0x00, 0x25, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27}, 41, 37},
    };
    // Width and height are little-endian at payload bytes 2 and 4: 29 00 and 25 00 give 41 by 37.
    for (const auto& c : cases) {
        std::vector<uint8_t> stream = {'V', 'Q', 4, 14, 0, 0, 0, 0};
        AppendCodecBlock(stream, 22, c.payload.data(), c.payload.size());
        VqImageInfo info{};
        info.words[0] = 56;
        ASSERT_EQ(VqGetImageInfo(stream.data(), uint32_t(stream.size()), &info), 0);
        EXPECT_EQ(info.words[4], c.width);
        EXPECT_EQ(info.words[5], c.height);
    }
    std::vector<uint8_t> noPicture = {'V', 'Q', 4, 14, 0, 0, 0, 0, 0xCB};
    VqImageInfo info{};
    info.words[0] = 56;
    // A stream without a picture is still a success, with a width of 0. Changing words[0] from 56
    // to 55 is what makes the same stream fail below.
    ASSERT_EQ(VqGetImageInfo(noPicture.data(), uint32_t(noPicture.size()), &info), 0);
    EXPECT_EQ(info.words[4], 0u);
    info.words[0] = 55;
    EXPECT_NE(VqGetImageInfo(noPicture.data(), uint32_t(noPicture.size()), &info), 0);
}

} // namespace
