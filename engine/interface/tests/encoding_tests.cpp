// The wire encodings, byte for byte in both directions.
#include "archive_bytes.h"

#include "vq_archive_forms.h"
#include "vq_class_key.h"
#include "vq_date.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_stream_encoding.h"
#include "vq_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A number is stored as its value less the minimum, here -16, taken as unsigned 32 bits and cut
// into groups of 7 bits, lowest first, with bit 7 set while more follow. So 300 becomes 316, or
// 0x13C, and is written BC 02.
struct VarIntCase {
    int32_t value;
    // 0 takes as many bytes as the value needs; another width is an exact size, filled up with
    // zero bytes.
    uint8_t width;
    const char* bytes;
};

// A value below -16 wraps round to a large unsigned number and takes the longest form: -17 becomes
// 0xFFFFFFFF, five bytes. 111 is the last value to fit one byte, since 111 + 16 is 127.
TEST(Encoding, VarIntsWriteAndReadTheirGoldenBytes) {
    const VarIntCase cases[] = {
        {0, 0, "10"},        {-16, 0, "00"},          {111, 0, "7F"},
        {112, 0, "80 01"},   {-1, 0, "0F"},           {-17, 0, "FF FF FF FF 0F"},
        {1, 2, "11 00"},     {300, 4, "BC 02 00 00"}, {0, 4, "10 00 00 00"},
        {16367, 2, "FF 7F"}, {111, 2, "7F 00"},       {-17, 8, "FF FF FF FF 0F 00 00 00"},
    };
    for (const VarIntCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        VqMemoryStream stream;
        EXPECT_EQ(Hex(c.bytes).size(), stream.WriteVarInt(c.value, c.width, -16));
        EXPECT_EQ(Hex(c.bytes), Contents(stream));
        stream.Seek(0);
        EXPECT_EQ(c.value, stream.ReadVarInt(c.width, -16));
        EXPECT_EQ(stream.Length(), stream.Tell());
    }
}

// Each case needs one byte more than its width: 16368 + 16 is 16384, which takes three groups of 7
// bits. A refused write must leave no partial number behind.
TEST(Encoding, AValueLongerThanItsWidthWritesNothing) {
    const VarIntCase cases[] = {{16368, 2, ""}, {-17, 4, ""}, {112, 1, ""}};
    for (const VarIntCase& c : cases) {
        VqMemoryStream stream;
        EXPECT_THROW(stream.WriteVarInt(c.value, c.width, -16), VqStreamException);
        EXPECT_EQ(0u, stream.Length());
    }
}

// Malformed and missing data are told apart: an encoding that breaks the rules throws
// VqCorruptArchive, while one that merely stops, like a lone 80, throws VqStreamEmpty.
TEST(Encoding, CorruptVarIntsAreRefused) {
    const char* cases[] = {
        "FF FF FF FF FF 01", // six bytes: a fifth byte with bit 7 set
        "80 80 80 80 80",    // five continued bytes
    };
    for (const char* bytes : cases) {
        VqMemoryStream stream;
        Fill(stream, Hex(bytes));
        EXPECT_THROW(stream.ReadVarInt(0, -16), VqCorruptArchive) << bytes;
    }
    VqMemoryStream wide;
    Fill(wide, Hex("80 80 01 00"));
    EXPECT_THROW(wide.ReadVarInt(2, -16), VqCorruptArchive); // runs past width 2
    VqMemoryStream truncated;
    Fill(truncated, Hex("80"));
    EXPECT_THROW(truncated.ReadVarInt(0, -16), VqStreamEmpty);
}

TEST(Encoding, AFixedWidthReadSkipsItsPadding) {
    VqMemoryStream stream;
    Fill(stream, Hex("11 00 13"));
    EXPECT_EQ(1, stream.ReadVarInt(2, -16));
    EXPECT_EQ(2u, stream.Tell());
    EXPECT_EQ(3, stream.ReadVarInt(0, -16));
}

TEST(Encoding, AMemoryStreamReadsNumbersAsTheByteByByteFormDoes) {
    struct Case {
        const char* bytes;
        uint8_t width;
    } cases[] = {
        {"7F", 0},          {"80 01", 0},    {"FF FF FF FF 0F", 0}, {"FF FF FF FF FF 01", 0},
        {"80", 0},          {"", 0},         {"11 00 13", 2},       {"11", 2},
        {"80 80 01 00", 2}, {"BC 02 00", 4}, {"FF 7F", 2},
    };
    // Its own form decodes in place; the base form reads one byte at a time through Read. Both
    // answer the same value or failure and leave the stream at the same position.
    auto read = [](VqMemoryStream& stream, uint8_t width, bool base, uint32_t* position) {
        // Failures become text beside the values, so one comparison covers both. The position is
        // taken after the catch, because the two forms must also agree on how far a failed read
        // got.
        std::string outcome;
        try {
            int32_t value =
                base ? stream.VqStream::ReadVarInt(width, -16) : stream.ReadVarInt(width, -16);
            outcome = std::to_string(value);
        } catch (const VqCorruptArchive&) {
            outcome = "corrupt";
        } catch (const VqStreamEmpty&) {
            outcome = "empty";
        }
        *position = stream.Tell();
        return outcome;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        VqMemoryStream own, base;
        Fill(own, Hex(c.bytes));
        Fill(base, Hex(c.bytes));
        uint32_t ownAt = 0, baseAt = 0;
        EXPECT_EQ(read(own, c.width, false, &ownAt), read(base, c.width, true, &baseAt));
        EXPECT_EQ(ownAt, baseAt);
    }
}

struct FloatCase {
    double value;
    const char* bytes;
    double readBack;
};

// The bytes fit a packed word with the sign in bit 0, a 7-bit exponent biased by 63 above it and
// the fraction from bit 8 up. 1.0 has exponent 63, so it packs to 126 and is written as 142, or 8E
// 01. -2.5 is -1.25 * 2: sign 1, exponent 64 and fraction 0.25 give 0x20000081.
TEST(Encoding, FloatsWriteAndReadTheirGoldenBytes) {
    const FloatCase cases[] = {
        {1.0, "8E 01", 1.0},
        {0.5, "8C 01", 0.5},
        {-2.5, "91 81 80 80 02", -2.5},
        {0.0, "90 01", 2.0}, // stored files hold 0.0 in the form of 2.0
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        VqMemoryStream stream;
        stream.WriteFloat(c.value);
        EXPECT_EQ(Hex(c.bytes), Contents(stream));
        stream.Seek(0);
        EXPECT_EQ(c.readBack, stream.ReadFloat());
    }
}

// Seven exponent bits biased by 63 reach from 2^-63 to 2^64, and both ends must survive. The
// expected value goes through float first because only float precision is kept: -3.75e10 needs 28
// significant bits and is rounded.
TEST(Encoding, FloatRangeEndsBelowTwoToTheSixtyFifth) {
    const double survivors[] = {std::ldexp(1.0, 64), std::ldexp(1.0, -63), 123456.0, -3.75e10};
    for (double value : survivors)
        EXPECT_EQ(static_cast<double>(static_cast<float>(value)),
                  VqUnpackFloat(VqPackFloat(value)));
    EXPECT_NE(std::ldexp(1.0, 65), VqUnpackFloat(VqPackFloat(std::ldexp(1.0, 65))));
    EXPECT_NE(std::ldexp(1.0, -64), VqUnpackFloat(VqPackFloat(std::ldexp(1.0, -64))));
}

// The length goes first as a number, so 3 is written 13, and no terminator follows the text. A
// null pointer is written like an empty string and reads back as one.
TEST(Encoding, StringsWriteTheirGoldenBytes) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {{"abc", "13 61 62 63"}, {"", "10"}, {nullptr, "10"}};
    for (const Case& c : cases) {
        VqMemoryStream stream;
        stream.WriteString(c.text, 0);
        EXPECT_EQ(Hex(c.bytes), Contents(stream)) << c.bytes;
        stream.Seek(0);
        // Filled with x so that the comparison below passes only if ReadString writes the
        // terminator itself, even for an empty string.
        char buffer[8] = "xxxxxxx";
        EXPECT_EQ(c.text ? std::strlen(c.text) : 0u, stream.ReadString(buffer, sizeof buffer));
        EXPECT_STREQ(c.text ? c.text : "", buffer);
    }
}

// "abc" needs 4 bytes with its terminator. With room for 3 the read throws, but only after passing
// the length byte and the text, so the stream stands at the next item, 14.
TEST(Encoding, AStringTooLongForItsBufferIsSkippedAndRefused) {
    VqMemoryStream stream;
    Fill(stream, Hex("13 61 62 63 14"));
    char buffer[4];
    EXPECT_THROW(stream.ReadString(buffer, 3), VqException);
    EXPECT_EQ(4u, stream.Tell());
    stream.Seek(0);
    EXPECT_EQ(3u, stream.ReadString(buffer, 4));
    EXPECT_STREQ("abc", buffer);
}

TEST(Encoding, AStringLengthPastTheEndIsCorruptAndDoesNotGrowTheStream) {
    VqMemoryStream stream;
    Fill(stream, Hex("8F FF FF FF 0F 61")); // a length near 2^32
    char buffer[4];
    EXPECT_THROW(stream.ReadString(buffer, sizeof buffer), VqCorruptArchive);
    EXPECT_EQ(6u, stream.Length());
}

// Forms written through a VqArchive over a memory stream; its second argument is 0 to write and 1
// to read. The tests look at the stream while the archive still exists, so they rely on its bytes
// being neither held back nor read ahead.
class ArchiveForms : public ::testing::Test {
protected:
    VqMemoryStream stream;
};

TEST_F(ArchiveForms, StringsCarryTheirLengthTwice) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {{"abc", "13 13 61 62 63"}, {"", "10 10"}};
    for (const Case& c : cases) {
        stream.SetLength(0);
        VqArchive writer(&stream, 0, 0);
        ArchiveWriteString(writer, VqString(c.text));
        EXPECT_EQ(Hex(c.bytes), Contents(stream));
        // A byte after the string, which the reader must leave unread; the position check below
        // would show it taken.
        stream.Write("\x7F", 1);
        stream.Seek(0);
        VqArchive reader(&stream, 1, 0);
        VqString read("old contents");
        ArchiveReadString(reader, read);
        EXPECT_EQ(VqString(c.text), read);
        EXPECT_EQ(Hex(c.bytes).size(), stream.Tell());
        EXPECT_EQ(nullptr, read.CheckInvariants());
    }
}

// In turn: a length near 2^32, a length of -1 (0F is 15, less 16), and two lengths that disagree,
// 3 and 4. None of them may make the stream grow.
TEST_F(ArchiveForms, StringLengthsFromDataAreChecked) {
    const char* cases[] = {"8F FF FF FF 0F 10", "0F", "13 14 61 62 63 64"};
    for (const char* bytes : cases) {
        Fill(stream, Hex(bytes));
        VqArchive reader(&stream, 1, 0);
        VqString read;
        EXPECT_THROW(ArchiveReadString(reader, read), VqException) << bytes;
        EXPECT_LE(stream.Length(), Hex(bytes).size());
    }
}

// The path is stored as a block of fixed size whatever its length: 93 02 decodes to 275, less 16
// is 259, and 2 + 259 makes 261. The bytes after the path must be zero, not leftovers of memory.
TEST_F(ArchiveForms, AFileSpecTakes261Bytes) {
    VqArchive writer(&stream, 0, 0);
    ArchiveWriteFileSpec(writer, VqFileSpec("C:\\a"));
    Bytes bytes = Contents(stream);
    ASSERT_EQ(261u, bytes.size());
    EXPECT_EQ(Hex("93 02 43 3A 5C 61 00"), Bytes(bytes.begin(), bytes.begin() + 7));
    for (size_t i = 6; i < bytes.size(); ++i)
        ASSERT_EQ(0, bytes[i]);
    stream.Seek(0);
    VqArchive reader(&stream, 1, 0);
    VqFileSpec read("other");
    ArchiveReadFileSpec(reader, read);
    EXPECT_STREQ("C:\\a", read.Path());
    EXPECT_EQ(261u, stream.Tell());
}

TEST_F(ArchiveForms, ADateIsAFloatAndAnOffset) {
    VqDate date(VqDate::kZero);
    date.SetSeconds(1.0);
    VqArchive writer(&stream, 0, 0);
    ArchiveWriteDate(writer, date);
    EXPECT_EQ(Hex("8E 01 10"), Contents(stream));

    stream.SetLength(0);
    VqDate stamp(VqDate::kZero);
    stamp.SetSeconds(851212800.0);
    stamp.SetOffset(-3600);
    ArchiveWriteDate(writer, stamp);
    stream.Seek(0);
    VqArchive reader(&stream, 1, 0);
    VqDate read(VqDate::kZero);
    ArchiveReadDate(reader, read);
    EXPECT_EQ(-3600, read.Offset());
    // Seconds pass through a float, which steps by 64 between 2^29 and 2^30. 851212800 is 64 *
    // 13300200, so this stamp survives exactly, but a time between two steps would be rounded.
    EXPECT_EQ(static_cast<double>(static_cast<float>(stamp.Seconds())), read.Seconds());
    EXPECT_LT(std::fabs(read.Seconds() - stamp.Seconds()), 64.0);
}

// The leading number decides whether the 8 key bytes follow: 0 and 2 carry them, while 0x1040 is
// written alone, as 0x1050 in two bytes, D0 20.
TEST_F(ArchiveForms, ClassKeysCarryKeyBytesOnlyBelowFour) {
    const uint8_t keyBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        ClassKey key;
        const char* bytes;
    } cases[] = {{ClassKey(2, keyBytes), "12 01 02 03 04 05 06 07 08"},
                 {ClassKey(0x1040), "D0 20"},
                 {ClassKey(0, keyBytes), "10 01 02 03 04 05 06 07 08"}};
    for (const Case& c : cases) {
        stream.SetLength(0);
        VqArchive writer(&stream, 0, 0);
        ArchiveWriteClassKey(writer, c.key);
        EXPECT_EQ(Hex(c.bytes), Contents(stream)) << c.bytes;
        stream.Seek(0);
        VqArchive reader(&stream, 1, 0);
        ClassKey read;
        ArchiveReadClassKey(reader, read);
        EXPECT_TRUE(read == c.key);
        // Compared apart from ==, so the bytes are checked whatever that operator looks at. For
        // 0x1040 they are not in the stream and must still match.
        EXPECT_EQ(0, std::memcmp(read.keyBytes, c.key.keyBytes, 8));
    }
}

} // namespace
