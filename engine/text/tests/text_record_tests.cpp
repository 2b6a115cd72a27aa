// The text item's own fields byte for byte, read back, and damaged: columns, the column rule and
// the grow mode after the item's part of the record.
#include "text_item_fixture.h"

#include "archive_bytes.h"
#include "vq_archive.h"
#include "vq_container_attributes.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"

#include <chrono>

namespace {

// Separates the text's own bytes from those of its base item, so that tests can compare, replace
// or cut them without knowing how long the item's part is.
class TextRecord : public TextItemTest {
protected:
    // The bytes the text writes after the item's own.
    static Bytes OwnBytes(VqKitText& text) {
        // The qualified call writes the base item's part alone. The full record starts with the
        // same bytes, so dropping that many from its front leaves the text's own fields.
        const Bytes base = WriteBytes([&](VqArchive& a) { text.VqItem::SerializeFields(a, 0); });
        const Bytes all = WriteBytes([&](VqArchive& a) { text.SerializeFields(a, 0); });
        return Bytes(all.begin() + static_cast<ptrdiff_t>(base.size()), all.end());
    }
    // Reads the item's part of a plain text followed by own into read.
    static void ReadOwnInto(VqKitText& read, const Bytes& own) {
        // A plain text supplies a sound item part, so a failure to read comes from own and not
        // from what stands before it.
        VqKitText plain;
        Bytes bytes = WriteBytes([&](VqArchive& a) { plain.VqItem::SerializeFields(a, 0); });
        bytes.insert(bytes.end(), own.begin(), own.end());
        ReadBytes(bytes, [&](VqArchive& a) { read.SerializeFields(a, 0); });
    }
    // For reads that start from a fresh text; ReadOwnInto serves where the fields need values
    // beforehand.
    static std::unique_ptr<VqKitText> ReadOwn(const Bytes& own) {
        auto read = std::make_unique<VqKitText>();
        ReadOwnInto(*read, own);
        return read;
    }
    // Sets the eight stored fields in one call; the others keep what the record's constructor
    // gives them.
    static ColumnStyleRecord Rule(uint16_t kind, int32_t width, uint16_t pen, int32_t lines,
                                  uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
        ColumnStyleRecord style;
        style.ruleKind = kind;
        style.ruleWidth = width;
        style.penStyle = pen;
        style.lineCount = lines;
        style.color1 = c1;
        style.color2 = c2;
        style.color3 = c3;
        style.color4 = c4;
        return style;
    }
};

TEST_F(TextRecord, OwnFieldsOfOneColumnWithoutGrowAttribute) {
    VqKitText text;
    EXPECT_EQ(OwnBytes(text), Hex("12 10"));
}

TEST_F(TextRecord, EightColumnsAreStoredAsSeven) {
    VqKitText text;
    // One more than the largest count that a record keeps; the writer lowers it instead of
    // spilling into neighbouring bits.
    text.columnCount = 8;
    EXPECT_EQ(OwnBytes(text)[0], 0x1E);
    EXPECT_EQ(ReadOwn(OwnBytes(text))->columnCount, 7);
}

TEST_F(TextRecord, TwoColumnsWithARuleGolden) {
    VqKitText text;
    text.columnCount = 2;
    text.columnGap = 10;
    text.columnStyle =
        Rule(3, 2, 1, 1, RGB(0, 0, 0), RGB(255, 255, 255), RGB(128, 128, 128), NO_COLOR);
    const Bytes own = OwnBytes(text);
    // Fixed bytes catch a change of order or packing that writer and reader make together, which a
    // round trip alone would let through.
    EXPECT_EQ(own, Hex("D4 07 6A 13 12 11 11 10 10 10 8F 02 8F 02 8F 02 90 01 90 01 90 01"));

    std::unique_ptr<VqKitText> read = ReadOwn(own);
    EXPECT_EQ(read->columnCount, 2);
    EXPECT_EQ(read->columnGap, 10);
    const ColumnStyleRecord& style = read->columnStyle;
    EXPECT_EQ(style.ruleKind, 3);
    EXPECT_EQ(style.ruleWidth, 2);
    EXPECT_EQ(style.penStyle, 1);
    EXPECT_EQ(style.lineCount, 1);
    EXPECT_EQ(style.color1, RGB(0, 0, 0));
    EXPECT_EQ(style.color2, RGB(255, 255, 255));
    EXPECT_EQ(style.color3, RGB(128, 128, 128));
    EXPECT_EQ(style.color4, NO_COLOR); // not the default face colour back again
    // Writing the read text gives the same bytes again, so nothing stored was lost or altered on
    // the way.
    EXPECT_EQ(OwnBytes(*read), own);
}

TEST_F(TextRecord, AbsentColoursReadAsNoColourByTheRuleKind) {
    // The one expected value serves colours 2 and 3 alike; colours 1 and 4 read as no colour in
    // the four cases.
    struct Case {
        uint16_t kind;
        uint32_t color2;
    };
    // Kinds 2 and 7 never store colours 2 and 3: what the text had stays.
    for (const Case c :
         {Case{3, NO_COLOR}, Case{5, NO_COLOR}, Case{2, RGB(1, 2, 3)}, Case{7, RGB(1, 2, 3)}}) {
        VqKitText text;
        text.columnCount = 3;
        text.columnStyle = Rule(c.kind, 1, 0, 2, NO_COLOR, NO_COLOR, NO_COLOR, NO_COLOR);
        VqKitText plain;
        Bytes bytes = WriteBytes([&](VqArchive& a) { plain.VqItem::SerializeFields(a, 0); });
        const Bytes own = OwnBytes(text);
        bytes.insert(bytes.end(), own.begin(), own.end());
        VqKitText read;
        // Preset to a real colour, so that NO_COLOR afterwards can only have come from the
        // reading, and an untouched colour shows as RGB(1, 2, 3).
        read.columnStyle.color1 = read.columnStyle.color2 = read.columnStyle.color3 =
            read.columnStyle.color4 = RGB(1, 2, 3);
        ReadBytes(bytes, [&](VqArchive& a) { read.SerializeFields(a, 0); });
        EXPECT_EQ(read.columnStyle.color1, NO_COLOR) << c.kind;
        EXPECT_EQ(read.columnStyle.color2, c.color2) << c.kind;
        EXPECT_EQ(read.columnStyle.color3, c.color2) << c.kind;
        EXPECT_EQ(read.columnStyle.color4, NO_COLOR) << c.kind;
    }
}

TEST_F(TextRecord, OneColumnNeverWritesTheRuleBlock) {
    VqKitText text;
    // Kind 3 and width 4 would call for the block if there were more columns; the count of 1 alone
    // keeps it out.
    text.columnStyle = Rule(3, 4, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(OwnBytes(text), Hex("12 10"));
    // Nor does a rule of kind 1 or width 0 with columns.
    text.columnCount = 2;
    text.columnStyle.ruleKind = 1;
    // Two bytes is also the length of the record with one column, so there is no room for a rule.
    EXPECT_EQ(OwnBytes(text).size(), 2u);
    text.columnStyle.ruleKind = 3;
    text.columnStyle.ruleWidth = 0;
    EXPECT_EQ(OwnBytes(text).size(), 2u);
}

TEST_F(TextRecord, StoredWordsOfTheColumnCount) {
    // A word 0 is one column and no gap: the next byte is not read.
    std::unique_ptr<VqKitText> read = ReadOwn(Hex("10"));
    // The input ends after that byte, so a reader that went on to ask for a gap would raise
    // instead of answering.
    EXPECT_EQ(read->columnCount, 1);
    EXPECT_EQ(read->columnGap, 0);
    // 0x01: the count follows, kept to 1..7.
    EXPECT_EQ(ReadOwn(Hex("11 19 10"))->columnCount, 7);
    EXPECT_EQ(ReadOwn(Hex("11 00 10"))->columnCount, 1);
    // Grow mode 2 in bits 4 and 5.
    read = ReadOwn(Hex("32 10"));
    auto* grow = dynamic_cast<VqGrowTextAttribute*>(read->FindAttribute(VqGrowTextAttribute::kId));
    // Has to stop the test here, as the next line uses the pointer.
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->GetMode(), 2);
}

TEST_F(TextRecord, TheGrowModeIsWritten) {
    VqKitText text;
    text.SetAttribute(new VqGrowTextAttribute(2));
    // Against 12 for a text without the attribute, the first byte gains 0x20, which is the mode 2
    // shifted left by four.
    EXPECT_EQ(OwnBytes(text), Hex("32 10"));
}

TEST_F(TextRecord, FieldValuesAtTheirLimitsReadAtOnce) {
    // Width 2^30, line count 2^31 - 1, kind 99, gap 2^30 units.
    VqKitText text;
    text.columnCount = 2;
    text.columnStyle = Rule(99, 1 << 30, 0, 0x7FFFFFFF, NO_COLOR, NO_COLOR, NO_COLOR, NO_COLOR);
    Bytes own = OwnBytes(text);
    VqMemoryStream units;
    // The same stream encoding as in the record, made separately so that its bytes can be put in
    // place of the gap.
    units.WriteVarInt(1 << 30, 0, -16);
    Bytes gap = Contents(units);
    // Byte 0 is the word with the column count and byte 1 the gap, which is small enough here to
    // take a single byte. That byte is cut out and the long form goes in at the same place.
    own.erase(own.begin() + 1, own.begin() + 2);
    own.insert(own.begin() + 1, gap.begin(), gap.end());
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<VqKitText> read = ReadOwn(own);
    // The bound catches a reader that loops as often as the line count or width says.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(read->columnStyle.ruleKind, 99);
    EXPECT_EQ(read->columnStyle.ruleWidth, 1 << 30);
    EXPECT_EQ(read->columnStyle.lineCount, 0x7FFFFFFF);
    // The gap is brought into the range of item sizes, while width, kind and line count come back
    // as stored.
    EXPECT_GE(read->columnGap, 0);
    EXPECT_LE(read->columnGap, VqItem::kSizeLimit);
}

TEST_F(TextRecord, DamagedOwnFieldsRaiseAndChangeNothing) {
    VqKitText text;
    text.columnCount = 2;
    text.columnGap = 10;
    text.columnStyle = Rule(3, 2, 1, 1, 0, RGB(255, 255, 255), 0, 0);
    const Bytes own = OwnBytes(text);
    // Every cut of the own fields, and a colour part past 255.
    for (size_t cut = 0; cut < own.size(); ++cut) {
        VqKitText read;
        // These differ from the stored 2 and 10, so a reader that set its fields before the record
        // proved complete would be seen.
        read.columnCount = 5;
        read.columnGap = 9;
        EXPECT_THROW(
            ReadOwnInto(read, Bytes(own.begin(), own.begin() + static_cast<ptrdiff_t>(cut))),
            VqException)
            << cut;
        EXPECT_EQ(read.columnCount, 5);
        EXPECT_EQ(read.columnGap, 9);
    }
    Bytes bad = own;
    bad[bad.size() - 1] = 0x7F; // blue of colour 4 as 111: fine
    EXPECT_NO_THROW(ReadOwn(bad));
    Bytes wide = Hex("D4 07 6A 13 12 11 11 90 04 10 10");
    // A named class this time: the record is long enough to reach the colour, and its value is
    // what gets refused.
    EXPECT_THROW(ReadOwn(wide), VqCorruptArchive);
}

} // namespace
