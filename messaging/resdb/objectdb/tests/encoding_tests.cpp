// The block stream's encodings, over memory.
#include "odb_byte_order.h"
#include "odb_crc32.h"
#include "odb_extended.h"
#include "odb_format.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Copies n bytes from offset from without any range check, so from + n must not exceed b.size().
Bytes Slice(const Bytes& b, size_t from, size_t n) {
    return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

// A bit-at-a-time CRC-32, the definition the table-driven one must agree with.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* p, size_t n) {
    // The inversions on entry and exit cancel between calls, so an earlier result can be passed
    // back in as crc to continue a run. An empty run returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // Each byte takes eight steps in reflected bit order: the lowest bit is shifted out, and
        // when it was 1 the reflected CRC-32 polynomial is folded in.
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(OdbEncodings, Crc32OfTheCheckStringAndOfRunsInAnyPiecesAndAlignment) {
    // 0xCBF43926 is the published CRC-32 check value for these nine digits. It ties the routine to
    // the standard, not just to the bitwise version above.
    EXPECT_EQ(OdbCrc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(OdbCrc32(0, "", 0), 0u);
    std::mt19937 rng(77);
    Bytes data(300);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    // Start offsets 0 to 8 reach each alignment within eight bytes, and the lengths sit on both
    // sides of an 8-byte step. The furthest byte touched is 8 + 200 = 208, inside the 300.
    for (size_t offset = 0; offset < 9; ++offset) {
        for (size_t n :
             {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), size_t(200)}) {
            uint32_t whole = BitwiseCrc32(0, data.data() + offset, n);
            EXPECT_EQ(OdbCrc32(0, data.data() + offset, n), whole) << offset << " " << n;
            // A third is an uneven cut: 200 splits into 66 and 134, while 1 splits into 0 and 1,
            // which also covers an empty first piece.
            size_t cut = n / 3;
            uint32_t pieces = OdbCrc32(OdbCrc32(0, data.data() + offset, cut),
                                       data.data() + offset + cut, n - cut);
            EXPECT_EQ(pieces, whole) << offset << " " << n;
        }
    }
}

TEST(OdbEncodings, DocumentedByteLayouts) {
    MemoryStream s;
    s.writeLong(0x01020304);
    uint16_t raw = 0x0102;
    s.writeShortRaw(&raw);
    double one = 1.0, zero = 0.0;
    s.writeExtended(&one);
    s.writeExtended(&zero);
    s.writeString("abc", 256);
    s.settle();
    EXPECT_EQ(Slice(s.bytes, 0, 4), (Bytes{1, 2, 3, 4}));
    // The raw short keeps the order it had in memory, so 0x0102 shows as 2, 1 on a little-endian
    // machine, unlike the long before it.
    EXPECT_EQ(Slice(s.bytes, 4, 2), (Bytes{2, 1}));
    // Sign and exponent come first, 0x3FFF being the bias for 2^0. The mantissa follows with its
    // leading one stored explicitly, hence 0x80.
    EXPECT_EQ(Slice(s.bytes, 6, 10), (Bytes{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}));
    // Zero gets no all-zero form. A double's exponent field 0 is rebiased to 0 - 1023 + 16383 =
    // 0x3C00 and the leading one is still set, so the reader must turn this pattern back into 0.0.
    EXPECT_EQ(Slice(s.bytes, 16, 10), (Bytes{0x3C, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(s.bytes, 26, 4), (Bytes{3, 'a', 'b', 'c'}));

    s.setMark(0);
    EXPECT_EQ(s.readLong(), 0x01020304u);
    uint32_t shortRaw = 0;
    s.readShortRaw(&shortRaw);
    // The short fills only part of a 32-bit variable, so the mask limits the check to the low 16
    // bits.
    EXPECT_EQ(shortRaw & 0xFFFF, 0x0102u);
    EXPECT_EQ(s.readExtended(), 1.0);
    double z = s.readExtended();
    EXPECT_EQ(z, 0.0);
    // 0.0 == -0.0 holds, so the comparison above can't notice a wrong sign; signbit can.
    EXPECT_FALSE(std::signbit(z));
    char text[256];
    EXPECT_EQ(s.readString(text, 256), 3u);
    EXPECT_STREQ(text, "abc");
}

TEST(OdbEncodings, NumbersAreBigEndian) {
    MemoryStream s;
    double d = -2.5;
    float f = 0.75f;
    s.writeDouble(&d);
    s.writeFloat(&f);
    s.writeShort(0xBEEF);
    s.writeBoolean(true);
    s.writeBoolean(false);
    s.settle();
    Bytes expected(8);
    std::memcpy(expected.data(), &d, 8);
    // The expected bytes come from reversing the host's own copy of the double, which gives
    // big-endian order on a little-endian host.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Slice(s.bytes, 0, 8), expected);
    // Offset 12 is past the 8-byte double and the 4-byte float. True is stored as 0xFF, not 1.
    EXPECT_EQ(Slice(s.bytes, 12, 4), (Bytes{0xBE, 0xEF, 0xFF, 0x00}));
    s.setMark(0);
    EXPECT_EQ(s.readDouble(), -2.5);
    EXPECT_EQ(s.readFloat(), 0.75f);
    EXPECT_EQ(s.readShort(), 0xBEEF);
    EXPECT_TRUE(s.readBoolean());
    EXPECT_FALSE(s.readBoolean());
}

TEST(OdbEncodings, LongStringsAreCutAndTheRestSkipped) {
    std::string longText(300, 'x');
    MemoryStream s;
    s.writeString(longText.c_str(), 256);
    std::string twoHundred(200, 'y');
    s.writeString(twoHundred.c_str(), 256);
    s.writeLong(0xCAFEF00D);
    s.settle();
    // With a limit of 256, at most 255 characters are kept, the largest number a single count byte
    // can state.
    EXPECT_EQ(s.bytes[0], 255);
    EXPECT_EQ(s.bytes.size(), 1u + 255 + 1 + 200 + 4);
    s.setMark(0);
    char text[256];
    EXPECT_EQ(s.readString(text, 256), 255u);
    // A 32-byte buffer takes 31 characters and the terminator. The long read afterwards comes out
    // right only if the mark has moved past the whole stored string.
    char small[32];
    EXPECT_EQ(s.readString(small, sizeof small), 31u);
    EXPECT_EQ(std::string(small), std::string(31, 'y'));
    EXPECT_EQ(s.readLong(), 0xCAFEF00Du); // the count byte's other 169 bytes were skipped
}

TEST(OdbEncodings, MarksFollowTheFormatsMarkSize) {
    COdbFormat wide(0x501, 0);
    wide.fMarkSize = 8;
    MemoryStream s;
    s.setWriteFormat(&wide);
    s.setReadFormat(&wide);
    s.writeMark(16);
    s.writeLong(77);
    s.settle();
    // An 8-byte mark puts its value in the first four bytes and zeros in the last four. It isn't a
    // 64-bit big-endian number, which would end in 0x10.
    EXPECT_EQ(Slice(s.bytes, 0, 8), (Bytes{0, 0, 0, 0x10, 0, 0, 0, 0}));
    s.setMark(0);
    EXPECT_EQ(s.readMark(), 16u);
    EXPECT_EQ(s.readLong(), 77u);
    COdbFormat narrow(0x501, 0);
    MemoryStream t;
    t.setWriteFormat(&narrow);
    t.writeMark(16);
    t.settle();
    EXPECT_EQ(t.bytes, (Bytes{0, 0, 0, 0x10}));
}

TEST(OdbEncodings, ListCountsCountNestedLists) {
    MemoryStream s;
    s.writeLong(0); // a write block must be present for the list to be written
    s.beginList(OdbFourCC("list"));
    s.writeLong(5); // values directly inside do not count
    for (int i = 0; i < 3; ++i) {
        s.beginList(OdbFourCC("list"));
        s.writeLong(uint32_t(100 + i));
        s.endList();
    }
    s.endList();
    s.beginList(OdbFourCC("list"));
    s.writeLong(9);
    s.endList();
    s.settle();
    EXPECT_EQ(Slice(s.bytes, 4, 2), (Bytes{0, 3}));
    // The second list starts after the leading long (4), the first list's count (2), its direct
    // value (4) and three nested lists of a 2-byte count and a long each: 28.
    size_t second = 4 + 2 + 4 + 3 * (2 + 4);
    EXPECT_EQ(Slice(s.bytes, second, 2), (Bytes{0, 0}));
    EXPECT_EQ(s.listDepth(), 0);

    s.setMark(4);
    s.beginList(OdbFourCC("list"));
    EXPECT_EQ(s.getListCount(), 3);
    EXPECT_TRUE(s.hasListElements());
    EXPECT_EQ(s.readLong(), 5u);
    int seen = 0;
    // The do loop enters the first element before asking for another, so it needs a list known to
    // have elements, which hasListElements has just confirmed.
    do {
        s.beginList(OdbFourCC("list"));
        EXPECT_EQ(s.readLong(), uint32_t(100 + seen));
        s.endList();
        ++seen;
    } while (s.nextListElement());
    s.endList();
    EXPECT_EQ(seen, 3);
}

TEST(OdbEncodings, ListNestingIsBounded) {
    MemoryStream s;
    // Each list opened for reading takes a 2-byte count, so 200 zero bytes serve all 100 levels.
    // The error must therefore come from the depth limit, not from running out of data.
    s.bytes.assign(200, 0);
    s.settle();
    try {
        for (int i = 0; i < 100; ++i)
            s.beginList(OdbFourCC("list"));
        FAIL() << "nesting was not bounded";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrCorrupt);
    }
}

TEST(OdbEncodings, SubstitutionTableIsSelfInverseAndMapsBitZeroToBitSeven) {
    // The substitution reverses the bits of a byte: 0x01 becomes 0x80 and 0x03 becomes 0xC0.
    // Reversing twice gives the byte back, so one table serves both reading and writing.
    EXPECT_EQ(OdbSubstituteByte(0x01), 0x80);
    EXPECT_EQ(OdbSubstituteByte(0x03), 0xC0);
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(OdbSubstituteByte(OdbSubstituteByte(uint8_t(b))), b);
    MemoryStream s;
    uint8_t flags[3] = {0x01, 0x02, 0xF0};
    s.writeChars(flags, 3);
    s.settle();
    EXPECT_EQ(s.bytes, (Bytes{0x80, 0x40, 0x0F}));
    s.setMark(0);
    uint8_t back[3];
    s.readChars(back, 3);
    EXPECT_EQ(Bytes(back, back + 3), Bytes(flags, flags + 3));
}

TEST(OdbEncodings, ExtendedMatchesTheEightyBitRealForRandomNormalDoubles) {
    static_assert(sizeof(long double) >= 10, "an 80-bit long double is needed for this check");
    std::mt19937_64 random(20240601);
    MemoryStream s;
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        // Exponent field 0 (zero and subnormals) and 2047 (infinity and NaN) are kept out. The
        // mask on the next line leaves the random sign and fraction bits alone.
        uint64_t exponent = 1 + (bits >> 12) % 2046; // normal: 1..2046
        bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
        double d;
        std::memcpy(&d, &bits, 8);
        values.push_back(d);
        uint8_t mine[10];
        OdbDoubleToExtended(d, mine);
        long double ld = d;
        uint8_t native[16] = {};
        // The x87 format uses ten bytes, lowest first. The rest of the long double is padding with
        // no defined content, so it is neither copied nor compared.
        std::memcpy(native, &ld, 10);
        uint8_t expected[10];
        OdbReverse10(native, expected);
        ASSERT_EQ(0, std::memcmp(mine, expected, 10)) << d;
        s.writeExtended(&d);
    }
    s.settle();
    s.setMark(0);
    // Equality can be exact because the 64-bit extended mantissa holds all 53 bits of a double's.
    for (double d : values)
        ASSERT_EQ(s.readExtended(), d);
}

} // namespace

namespace {

// The abstract stream's defaults over plain memory: values as they lie in memory, strings in
// fixed fields.
class RawStream : public COdbTypedStream {
public:
    OdbTag getStreamKind() override { return OdbFourCC("raw "); }
    void readBytes(void* destination, uint32_t count, OdbTag) override {
        // The range is checked before copying, so a failed read leaves both the destination and
        // the mark as they were.
        if (fMark + count > bytes.size())
            RaiseOdbError(38, "File read failed!");
        std::memcpy(destination, bytes.data() + fMark, count);
        fMark += count;
    }
    void writeBytes(const void* source, uint32_t count, OdbTag) override {
        // The buffer grows only when a write passes its end; writing at an earlier mark overwrites
        // in place and keeps the size.
        if (bytes.size() < fMark + count)
            bytes.resize(fMark + count);
        std::memcpy(bytes.data() + fMark, source, count);
        fMark += count;
    }
    Bytes bytes;
};

TEST(OdbEncodings, TheAbstractStreamsDefaults) {
    RawStream s;
    EXPECT_EQ(s.getFileCode(), 0u);
    EXPECT_EQ(s.getFileType(), 0u);
    EXPECT_FALSE(s.isBuffered());
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.getListCount(), 0);
    EXPECT_FALSE(s.hasListElements());
    EXPECT_EQ(s.getElementTag(), kOdbTagNull);
    EXPECT_EQ(s.peekElementTag(), kOdbTagNull);
    EXPECT_FALSE(s.nextListElement());
    EXPECT_EQ(s.readSelect(kOdbTagNull), nullptr);
    s.writeLong(0x01020304);
    s.writeBoolean(true);
    s.writeString("abc", 8);
    double d = 3.25;
    s.writeExtended(&d); // 8 bytes as stored
    uint32_t little = 0x01020304;
    EXPECT_EQ(Slice(s.bytes, 0, 4),
              Bytes(reinterpret_cast<uint8_t*>(&little), reinterpret_cast<uint8_t*>(&little) + 4));
    EXPECT_EQ(s.bytes[4], 0xFF);
    EXPECT_EQ(Slice(s.bytes, 5, 4), (Bytes{3, 'a', 'b', 'c'}));
    // The string takes its full field of 8 bytes, though the count and "abc" need only 4. With the
    // long, the boolean and the 8-byte double that makes 21.
    EXPECT_EQ(s.bytes.size(), 4u + 1 + 8 + 8);
    s.setMark(0);
    EXPECT_EQ(s.readLong(), 0x01020304u);
    EXPECT_TRUE(s.readBoolean());
    // The buffer is filled with z so that the string comparison also proves that readString put
    // the terminator in.
    char text[8] = "zzzzzzz";
    EXPECT_EQ(s.readString(text, 8), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(s.readExtended(), 3.25);
    EXPECT_EQ(s.getMark(), uint32_t(s.bytes.size()));
    uint32_t size = 4;
    uint8_t* block = s.readBlockAt(0, size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0x04);
    // The block belongs to the caller and is released with free, not delete.
    std::free(block);
    EXPECT_EQ(s.getMark(), uint32_t(s.bytes.size())); // the mark came back
}

} // namespace
