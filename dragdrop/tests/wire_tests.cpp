/*
 * Pins the byte layout of three drag blocks: a 36-byte record, a 28-byte mouse block and 16-byte
 * bounds. The layout tests encode a filled value into a zeroed buffer, compare it with a literal
 * byte table, then decode it and compare the result with the original. The last test feeds wrong
 * lengths to the decoders. A moved field thus fails here even when encoder and decoder still agree
 * with each other.
 */
#include "drag_wire.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace dnd;

namespace {

TEST(DragWire, ARecordWithEveryFieldSetHasItsDocumentedBytes) {
    DragRecord record{0x11223344, 0x55667788, 0x01020304, 0xA1B2C3D4, 0x0102,    0x0304,
                      0x0506,     0x0708,     0x54455854, 0xDEADBEEF, 0xCAFEF00D};
    // Little-endian: 0x11223344 begins as 44 33 22 11. Four 32-bit fields, four 16-bit and three
    // 32-bit ones make 16 + 8 + 12 = 36 bytes.
    const std::array<uint8_t, 36> expected = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x04,
                                              0x03, 0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1, 0x02, 0x01,
                                              0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x54, 0x58, 0x45,
                                              0x54, 0xEF, 0xBE, 0xAD, 0xDE, 0x0D, 0xF0, 0xFE, 0xCA};
    std::array<uint8_t, 36> bytes{};
    EncodeDragRecord(record, bytes);
    EXPECT_EQ(bytes, expected);
    DragRecord back;
    ASSERT_TRUE(DecodeDragRecord(bytes, &back));
    EXPECT_EQ(back, record);
}

TEST(DragWire, AMouseBlockWithANegativeXAndTheEndedBitHasItsDocumentedBytes) {
    DragMouseBlock block;
    block.originX = 1;
    block.originY = 2;
    // -3 is 0xFFFFFFFD in two's complement, so bytes 12 to 15 read FD FF FF FF.
    block.mouseX = -3;
    block.mouseY = 0x01020304;
    block.modifiers = 0x80;
    block.downModifiers = 0;
    block.upModifiers = 0x80;
    const std::array<uint8_t, 28> expected = {0,    0, 0,    0,    1,    0,    0, 0, 2, 0,
                                              0,    0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1,
                                              0x80, 0, 0,    0,    0x80, 0,    0, 0};
    std::array<uint8_t, 28> bytes{};
    EncodeMouseBlock(block, bytes);
    EXPECT_EQ(bytes, expected);
    DragMouseBlock back;
    ASSERT_TRUE(DecodeMouseBlock(bytes, &back));
    EXPECT_EQ(back, block);
}

TEST(DragWire, BoundsTravelAsLeftRightTopBottom) {
    // Right precedes top in the bytes: 10, 20, 110, 220 here travels as 10, 110, 20, 220.
    DragBounds bounds{10, 20, 110, 220};
    const std::array<uint8_t, 16> expected = {10, 0, 0, 0, 110, 0, 0, 0, 20, 0, 0, 0, 220, 0, 0, 0};
    std::array<uint8_t, 16> bytes{};
    EncodeBoundsBlock(bounds, bytes);
    EXPECT_EQ(bytes, expected);
    DragBounds back;
    ASSERT_TRUE(DecodeBoundsBlock(bytes, &back));
    EXPECT_EQ(back, bounds);
}

TEST(DragWire, DecodingRefusesEveryOtherLength) {
    std::vector<uint8_t> bytes(64, 0);
    // Apart from 0 and 64, the lengths sit one byte either side of 16, 28 and 36, so each
    // comparison below expects a refusal. 64 is the whole buffer, the longest span it can back.
    for (size_t length : {0u, 15u, 17u, 27u, 29u, 35u, 37u, 64u}) {
        DragRecord record;
        DragMouseBlock mouse;
        DragBounds bounds;
        std::span<const uint8_t> span(bytes.data(), length);
        EXPECT_EQ(DecodeDragRecord(span, &record), length == 36) << length;
        EXPECT_EQ(DecodeMouseBlock(span, &mouse), length == 28) << length;
        EXPECT_EQ(DecodeBoundsBlock(span, &bounds), length == 16) << length;
    }
}

} // namespace
