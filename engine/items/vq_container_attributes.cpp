/*
 * Packs the border and line attributes into one archive word each, followed by extra numbers for
 * the values that do not fit, and unpacks them again. Flag bits in the word tell the reader which
 * extras follow, so the writer's and the reader's tests and their order must stay in step. The
 * font token and the hyperlink style are plain single numbers.
 */
#include "vq_container_attributes.h"

#include "vq_archive.h"

namespace {
// Kind and variant travel in three bits each as value - 1: a kind outside 1 to 8 is written as
// 8 (the simple tool, which any other kind means too) and a variant outside 1 to 8 as 1.
uint32_t KindBits(int32_t kind) {
    return kind >= 1 && kind <= 8 ? static_cast<uint32_t>(kind - 1) : 7u;
}
uint32_t VariantBits(int32_t variant) {
    return variant >= 1 && variant <= 8 ? static_cast<uint32_t>(variant - 1) : 0u;
}
} // namespace

void VqBorderStyleAttribute::Serialize(VqArchive& archive) {
    if (!archive.IsLoading()) {
        // The default border (kind 1, variant 1, thickness 1, one line, sides 0x1111) sets bits 6,
        // 9 and 13, giving 0x2240 with no extras.
        uint32_t word = KindBits(kind) | VariantBits(variant) << 3;
        // Sides are kept for kind 1 only. Another kind sets bit 6 alone, so its sides come back as
        // 0x1111 whatever they were.
        if (kind == 1) {
            if (sides != 0) {
                word |= 1u << 6;
                if (sides != 0x1111)
                    word |= 1u << 7;
            }
        } else {
            word |= 1u << 6;
        }
        // Thickness 0 to 7 fits in bits 9 to 11. A larger or negative one leaves those bits 0 and
        // sets bit 8, and the full number follows the word.
        if (thickness >= 0 && thickness <= 7)
            word |= static_cast<uint32_t>(thickness) << 9;
        else
            word |= 1u << 8;
        if (lineCount >= 0 && lineCount <= 7)
            word |= static_cast<uint32_t>(lineCount) << 13;
        else
            word |= 1u << 12;
        archive.WriteVarInt(static_cast<int32_t>(word), 0);
        if (word & (1u << 7))
            archive.WriteVarInt(sides, 0);
        if (word & (1u << 8))
            archive.WriteVarInt(thickness, 0);
        if (word & (1u << 12))
            archive.WriteVarInt(lineCount, 0);
        return;
    }
    uint32_t word = static_cast<uint32_t>(archive.ReadVarInt(0));
    const int32_t readKind = static_cast<int32_t>(word & 7) + 1;
    variant = static_cast<int32_t>((word >> 3) & 7) + 1;
    // Bit 6 is implied for every kind but 1, and for kind 1 when the sides held before reading
    // are not 0 (a fresh attribute holds 0x1111). Bit 7 comes only from the word: implying it
    // would read a number the writer never wrote.
    if (readKind != 1 || sides != 0)
        word |= 1u << 6;
    kind = readKind;
    // Cleared only now, because the test above needs the sides held before reading.
    sides = 0;
    if (word & (1u << 6))
        sides = word & (1u << 7) ? archive.ReadVarInt(0) : 0x1111;
    thickness = word & (1u << 8) ? archive.ReadVarInt(0) : static_cast<int32_t>((word >> 9) & 7);
    lineCount = word & (1u << 12) ? archive.ReadVarInt(0) : static_cast<int32_t>((word >> 13) & 7);
}

void VqLineStyleAttribute::Serialize(VqArchive& archive) {
    if (!archive.IsLoading()) {
        // The default line (kind 2, variant 1, thickness 2, one line) packs to 1 + (2 << 7) + (1
        // << 11) = 0x901.
        uint32_t word = KindBits(kind) | VariantBits(variant) << 3;
        if (thickness >= 0 && thickness <= 7)
            word |= static_cast<uint32_t>(thickness) << 7;
        else
            word |= 1u << 6;
        // The line count has two bits here, against three in the border word, so a count of 4
        // already travels as an extra.
        if (lineCount >= 0 && lineCount <= 3)
            word |= static_cast<uint32_t>(lineCount) << 11;
        else
            word |= 1u << 10;
        // Values equal to 1, 1 and 100 are left out of the archive. The reader puts the same
        // constants back, so changing one here means changing it there, and would alter what
        // existing data means.
        if (valueA != 1)
            word |= 1u << 13;
        if (valueB != 1)
            word |= 1u << 14;
        if (extent != 100)
            word |= 1u << 15;
        archive.WriteVarInt(static_cast<int32_t>(word), 0);
        if (word & (1u << 6))
            archive.WriteVarInt(thickness, 0);
        if (word & (1u << 10))
            archive.WriteVarInt(lineCount, 0);
        if (word & (1u << 13))
            archive.WriteVarInt(valueA, 0);
        if (word & (1u << 14))
            archive.WriteVarInt(valueB, 0);
        if (word & (1u << 15))
            archive.WriteVarInt(extent, 0);
        return;
    }
    // Every field is assigned from the word or an extra, so the result does not depend on what the
    // attribute held before.
    const uint32_t word = static_cast<uint32_t>(archive.ReadVarInt(0));
    kind = static_cast<int32_t>(word & 7) + 1;
    variant = static_cast<int32_t>((word >> 3) & 7) + 1;
    thickness = word & (1u << 6) ? archive.ReadVarInt(0) : static_cast<int32_t>((word >> 7) & 7);
    lineCount = word & (1u << 10) ? archive.ReadVarInt(0) : static_cast<int32_t>((word >> 11) & 3);
    valueA = word & (1u << 13) ? archive.ReadVarInt(0) : 1;
    valueB = word & (1u << 14) ? archive.ReadVarInt(0) : 1;
    extent = word & (1u << 15) ? archive.ReadVarInt(0) : 100;
}

void foIPFontTokenAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        token = archive.ReadVarInt(0);
    else
        archive.WriteVarInt(token, 0);
}

void VqHyperLinkStyleAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        style = archive.ReadVarInt(0);
    else
        archive.WriteVarInt(style, 0);
}
