/*
 * Holds the byte formats of the container to fixed layouts: block headers, the information record,
 * event records, MIDI timing and MIDI records. The tests mostly encode a value, compare chosen
 * bytes and decode the result again, so writer and reader must agree with each other and with the
 * golden bytes. Block checks go through ReadsBack, which puts the same bytes to both
 * ReadBlockHeader and SplitBlock. Hand-made payloads add what a round trip cannot show, such as
 * cut numbers, surplus bytes and blocks that run past the end, with the exact code expected for
 * them.
 */
#include "block_cursor.h"
#include "event_record.h"
#include "info_record.h"
#include "media_result.h"
#include "midi_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace mediatools;

namespace {

// Reads back the block at buffer[0 .. total) and checks it is one of type with length payload
// bytes behind a header of headerBytes; a block cut by one byte must read as truncated.
::testing::AssertionResult ReadsBack(const uint8_t* buffer, size_t headerBytes, int type,
                                     uint32_t length) {
    const size_t total = headerBytes + length;
    size_t offset = 0;
    XrtBlock block;
    if (ReadBlockHeader(buffer, total, &offset, &block) != kBlockRead || block.type != type ||
        block.length != length || block.total != total || offset != total)
        return ::testing::AssertionFailure() << "read type " << type << " length " << length;
    int t = 0;
    const uint8_t* payload = nullptr;
    uint32_t n = 0;
    // SplitBlock reports an empty payload as a null pointer, so a null payload and a zero length
    // must come together; otherwise the pointer must lead straight behind the header.
    if (!SplitBlock(buffer, total, &t, &payload, &n) || t != type || n != length ||
        (length == 0) != (payload == nullptr) ||
        (payload != nullptr && payload != buffer + headerBytes))
        return ::testing::AssertionFailure() << "split type " << type << " length " << length;
    offset = 0;
    // With a payload the cut takes its last byte and leaves the header whole. An empty block is
    // left out because a one-byte header cut by one leaves nothing, and that reads as the end of
    // the data.
    if (length > 0 && ReadBlockHeader(buffer, total - 1, &offset, &block) != kBlockTruncated)
        return ::testing::AssertionFailure() << "cut type " << type << " length " << length;
    return ::testing::AssertionSuccess();
}

TEST(BlockHeaders, EveryTypeAndLengthRoundTripsThroughTheHeaderWriter) {
    // Only the header is written; the reader never looks at the payload bytes.
    static uint8_t buffer[kMaxBlockPayload + 3];
    for (int type = 0; type < 256; ++type) {
        for (uint32_t length = 0; length <= kMaxBlockPayload; ++length) {
            size_t header = 0;
            // The header goes to the front of the buffer and its size comes back in header. The
            // spare 3 bytes of the buffer are room for the longest form, so the largest payload
            // still fits behind it.
            ASSERT_EQ(WriteBlockHeader(type, length, buffer, &header), 0);
            ASSERT_TRUE(ReadsBack(buffer, header, type, length));
        }
    }
}

TEST(BlockHeaders, WriteBlockCopiesThePayloadBehindEveryForm) {
    // The lengths around each form's limits, payloads from a buffer of their own.
    const uint32_t lengths[] = {0, 1, 63, 64, 509, 510, 511, 512, 513, 16383, kMaxBlockPayload};
    std::vector<uint8_t> payload(kMaxBlockPayload);
    // Neighbouring bytes differ, so a copy that starts one byte off fails the comparison below.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> buffer(kMaxBlockPayload + 3);
    for (int type = 0; type < 256; ++type) {
        for (uint32_t length : lengths) {
            uint8_t* cursor = buffer.data();
            ASSERT_EQ(
                WriteBlock(&cursor, buffer.data() + buffer.size(), payload.data(), type, length),
                0);
            // WriteBlock moves the cursor past header and payload; what is left after taking off
            // the payload is the header size. Type 5 gives 2 bytes for length 511 and 3 for 512,
            // type 40 gives 3 even for length 1, and type 70 gives 3 when empty.
            const size_t header = size_t(cursor - buffer.data()) - length;
            // The long form starts at 512 bytes here; short only for an empty payload.
            const size_t expected = length == 0 && type < 64      ? 1
                                    : length >= 512 || type >= 32 ? 3
                                                                  : 2;
            ASSERT_EQ(header, expected) << type << " " << length;
            ASSERT_TRUE(ReadsBack(buffer.data(), header, type, length));
            ASSERT_TRUE(std::equal(payload.begin(), payload.begin() + length,
                                   buffer.begin() + long(header)));
        }
    }
}

TEST(BlockHeaders, FixedForms) {
    uint8_t out[3];
    size_t n = 0;
    uint8_t buf[700];
    uint8_t* cursor = buf;
    std::vector<uint8_t> payload(600, 0);
    // The largest two-byte header: the first byte is 0x80 plus the low six length bits, the second
    // holds the type in its low five bits and the upper three length bits above them. 511 gives
    // 0x80 + 63 = 0xBF, and 7 * 32 + 31 = 0xFF.
    ASSERT_EQ(WriteBlock(&cursor, buf + sizeof buf, payload.data(), 31, 511), 0);
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0xFF);
    // The two writers differ here: WriteBlockHeader takes the three-byte form at 510 bytes, while
    // WriteBlock below still uses two, 2 + 510 = 512. Readers have to accept both forms for the
    // same length.
    ASSERT_EQ(WriteBlockHeader(5, 510, out, &n), 0);
    EXPECT_EQ(n, 3u);
    cursor = buf;
    ASSERT_EQ(WriteBlock(&cursor, buf + sizeof buf, payload.data(), 5, 510), 0);
    EXPECT_EQ(cursor - buf, 512);
    ASSERT_EQ(WriteBlockHeader(5, 512, out, &n), 0);
    EXPECT_EQ(n, 3u);
    cursor = buf;
    ASSERT_EQ(WriteBlock(&cursor, buf + sizeof buf, payload.data(), 5, 512), 0);
    EXPECT_EQ(cursor - buf, 515);
    // 32767 is one of the lengths refused, by both writers and with the same code.
    EXPECT_EQ(WriteBlockHeader(5, 32767, out, &n), kMediaBadArgument);
    cursor = buf;
    EXPECT_EQ(WriteBlock(&cursor, buf + sizeof buf, payload.data(), 5, 32767), kMediaBadArgument);
    // Header and payload need 2 + 20 = 22 bytes, and the end pointer leaves 10.
    EXPECT_EQ(WriteBlock(&cursor, buf + 10, payload.data(), 5, 20), kMediaOutputTooSmall);

    // Three blocks without payload: the two-byte end marker, the one-byte form (0xC0 + type 11)
    // and the three-byte form, whose stored length of 1 counts the type byte itself.
    struct Case {
        std::vector<uint8_t> bytes;
        int type;
        uint32_t total;
    } cases[] = {{{0x00, 0x00}, kEndMarkerType, 2}, {{0xCB}, 11, 1}, {{0x01, 0x00, 0x0B}, 11, 3}};
    for (const auto& c : cases) {
        size_t offset = 0;
        XrtBlock block;
        ASSERT_EQ(ReadBlockHeader(c.bytes.data(), c.bytes.size(), &offset, &block), kBlockRead);
        EXPECT_EQ(block.type, c.type);
        EXPECT_EQ(block.total, c.total);
        EXPECT_EQ(block.length, 0u);
    }
    // A block that runs past the end ends iteration.
    std::vector<uint8_t> stream = {'V', 'Q', 4, 14, 0, 0, 0, 0, 0xCB, 0x85, 0x05, 1, 2};
    // The iterator starts behind the eight-byte stream header. 0xCB is a whole block; 0x85 0x05
    // then announces 5 payload bytes of type 5, but two are left.
    BlockIterator it(stream.data(), stream.size(), true);
    XrtBlock block;
    ASSERT_TRUE(it.Next(&block));
    EXPECT_EQ(block.type, 11);
    EXPECT_FALSE(it.Next(&block));
    size_t offset = 9;
    EXPECT_EQ(ReadBlockHeader(stream.data(), stream.size(), &offset, &block), kBlockTruncated);
    // Standing exactly at the end is a clean finish and has a code of its own, apart from the
    // truncated block above.
    offset = stream.size();
    EXPECT_EQ(ReadBlockHeader(stream.data(), stream.size(), &offset, &block), kBlockDataEnd);
    EXPECT_EQ(CountBlocks(stream.data(), stream.size()), 1u);
    // Seven bytes cannot hold the stream header.
    BlockIterator shortData(stream.data(), 7, true);
    EXPECT_FALSE(shortData.Valid());
}

std::vector<uint8_t> Varint(uint32_t v) {
    // Five groups of seven bits cover 32 bits. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    uint8_t out[5];
    size_t pos = 0;
    EXPECT_EQ(WriteInfoVarint(v, out, sizeof out, &pos), 0);
    return std::vector<uint8_t>(out, out + pos);
}

TEST(InfoRecord, Varints) {
    EXPECT_EQ(Varint(0), std::vector<uint8_t>({0x00}));
    // Groups of seven bits, highest first, with the top bit set on all but the last byte: 300 = 2
    // * 128 + 44 gives 0x82 0x2C.
    EXPECT_EQ(Varint(300), std::vector<uint8_t>({0x82, 0x2C}));
    EXPECT_EQ(Varint(4294967295u), std::vector<uint8_t>({0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
    // Refused are a number still going on after five bytes, one cut after its first byte, an empty
    // one, and one whose first byte 0x9F would need a 33rd bit. 0x8F, as in the largest value
    // above, is the most that fits there.
    struct Case {
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {{{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, kMediaBadInfoNumber},
                 {{0x82}, kMediaBadInfoNumber},
                 {{}, kMediaBadInfoNumber},
                 {{0x9F, 0xFF, 0xFF, 0xFF, 0x7F}, kMediaBadInfoNumber},
                 {{0x82, 0x2C}, kMediaOk}};
    for (const auto& c : cases) {
        size_t pos = 0;
        uint32_t v = 0;
        EXPECT_EQ(ReadInfoVarint(c.bytes.data(), c.bytes.size(), &pos, &v), c.rc);
    }
}

TEST(InfoRecord, DecodeCases) {
    XrtInfoRecord r;
    // version 2, sync present mode 2 with offset 300; then mode 1 without offset.
    std::vector<uint8_t> mode2 = {2, 0x20, 0x00, 2, 0x82, 0x2C};
    // After the version come two flag bytes, 0x20 in the first marking the sync fields. The mode
    // follows, and modes 2 and 3 carry an offset behind it.
    ASSERT_EQ(DecodeInfoRecord(mode2.data(), mode2.size(), &r), 0);
    EXPECT_EQ(r.syncMode, 2u);
    EXPECT_EQ(r.syncOffset, 300u);
    std::vector<uint8_t> mode1 = {2, 0x20, 0x00, 1};
    ASSERT_EQ(DecodeInfoRecord(mode1.data(), mode1.size(), &r), 0);
    EXPECT_EQ(r.syncMode, 1u);
    // The payload must be used up exactly: mode 1 takes no offset, so the extra zero is an error
    // and not ignored.
    std::vector<uint8_t> mode1Extra = {2, 0x20, 0x00, 1, 0};
    EXPECT_EQ(DecodeInfoRecord(mode1Extra.data(), mode1Extra.size(), &r), kMediaBadData);
    std::vector<uint8_t> mode4 = {2, 0x20, 0x00, 4};
    EXPECT_EQ(DecodeInfoRecord(mode4.data(), mode4.size(), &r), kMediaBadData);
    std::vector<uint8_t> one = {2};
    EXPECT_EQ(DecodeInfoRecord(one.data(), one.size(), &r), kMediaBadData);
    std::vector<uint8_t> v3 = {3, 0};
    EXPECT_EQ(DecodeInfoRecord(v3.data(), v3.size(), &r), kMediaBadData);
    // Version 2 ends here before its second flag byte.
    std::vector<uint8_t> missing = {2, 0x20};
    EXPECT_EQ(DecodeInfoRecord(missing.data(), missing.size(), &r), kMediaBadData);
    // version 1 with sound and MIDI: leads 4000 each and sync enabled.
    std::vector<uint8_t> v1 = {1, 0x0C, 0x64, 0x82, 0x2C};
    // Version 1 has a single flag byte, here sound 0x04 and MIDI 0x08, followed by the durations
    // 100 and 300. The leads and the sync setting are not in the payload; the decoder supplies
    // them.
    ASSERT_EQ(DecodeInfoRecord(v1.data(), v1.size(), &r), 0);
    EXPECT_EQ(r.soundLead, 4000u);
    EXPECT_EQ(r.midiLead, 4000u);
    EXPECT_EQ(r.syncEnabled, 1u);
    EXPECT_EQ(r.soundDuration, 100u);
    EXPECT_EQ(r.midiDuration, 300u);
    // extras come in the order 2, 1, 3.
    std::vector<uint8_t> extras = {2, 0x44, 0x01, 0, 5, 1, 7, 8, 9};
    // 0x44 joins sound 0x04 with 0x40 for the extras. The last four bytes are the flag 1 and then
    // 7, 8 and 9, so 7 lands in extraValue2 and 8 in extraValue1.
    ASSERT_EQ(DecodeInfoRecord(extras.data(), extras.size(), &r), 0);
    EXPECT_EQ(r.extraFlag, 1u);
    EXPECT_EQ(r.extraValue2, 7u);
    EXPECT_EQ(r.extraValue1, 8u);
    EXPECT_EQ(r.extraValue3, 9u);
    // A broken number inside the record keeps its own error code and is not turned into
    // kMediaBadData.
    std::vector<uint8_t> badNumber = {2, 0x08, 0x02, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    EXPECT_EQ(DecodeInfoRecord(badNumber.data(), badNumber.size(), &r), kMediaBadInfoNumber);
}

TEST(InfoRecord, RandomRecordsRoundTrip) {
    std::mt19937 rng(5);
    auto bit = [&] { return uint32_t(rng() & 1); };
    // The random shift spreads the values over all magnitudes, so numbers of one to five bytes
    // occur.
    auto num = [&] { return uint32_t(rng() >> (rng() % 32)); };
    for (int i = 0; i < 5000; ++i) {
        XrtInfoRecord r;
        r.noDurations = bit();
        r.ownPicture = bit();
        r.soundPresent = bit();
        r.midiPresent = bit();
        r.midiParameterPresent = bit();
        // A field whose flag is off has to stay zero, here and below: the payload does not carry
        // it, so the decoder cannot bring back another value and the memcmp would fail.
        r.midiParameter = r.midiParameterPresent ? num() : 0;
        r.syncPresent = bit();
        r.syncMode = r.syncPresent ? rng() % 4 : 0;
        r.syncOffset = (r.syncMode >= 2) ? num() : 0;
        r.soundExtrasPresent = bit();
        if (r.soundExtrasPresent) {
            r.extraFlag = bit();
            r.extraValue1 = num();
            r.extraValue2 = num();
            r.extraValue3 = num();
        }
        r.soundDuration = r.soundPresent && !r.noDurations ? num() : 0;
        r.midiDuration = r.midiPresent && !r.noDurations ? num() : 0;
        r.syncEnabled = bit();
        r.soundLead = r.soundPresent ? num() : 0;
        r.midiLead = r.midiPresent ? num() : 0;
        uint8_t payload[kMaxInfoPayload];
        size_t n = 0;
        ASSERT_EQ(EncodeInfoRecord(r, payload, sizeof payload, &n), 0);
        XrtInfoRecord back;
        ASSERT_EQ(DecodeInfoRecord(payload, n, &back), 0);
        // Compares the whole structure, so a field added to XrtInfoRecord is checked here without
        // further work, provided the setup above fills it by the same rule.
        ASSERT_EQ(std::memcmp(&r, &back, sizeof r), 0) << i;
    }
}

TEST(EventRecord, EncodingAndReading) {
    uint8_t out[7];
    XrtEventRecord r;
    r.time = 0x01020304;
    // One byte of magnitude is kept for each value and reads back times 257, so only multiples of
    // 257 survive unchanged: 65535 = 255 * 257 and 514 = 2 * 257. The signs travel in the first
    // byte, and the time follows it with the low byte first.
    r.valueA = -65535;
    r.flagA = 1;
    r.valueB = 514;
    EncodeEventRecord(r, out);
    EXPECT_EQ(out[0], 0x31);
    EXPECT_EQ(out[1], 0x04);
    EXPECT_EQ(out[4], 0x01);
    EXPECT_EQ(out[5], 2);
    EXPECT_EQ(out[6], 255);
    XrtEventRecord back;
    ASSERT_TRUE(DecodeEventRecord(out, 7, &back));
    EXPECT_EQ(back.valueA, -65535);
    EXPECT_EQ(back.valueB, 514);
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.flagA, 1u);
    // The clamp, and the most negative value.
    r.valueA = 70000;
    // This value has no positive counterpart in 32 bits, so its magnitude cannot come from a plain
    // negation; it must still clamp to 255 with the sign bit 0x80 set.
    r.valueB = INT32_MIN;
    EncodeEventRecord(r, out);
    EXPECT_EQ(out[6], 255);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[0] & 0x80, 0x80);
    out[0] = 0x32;
    EXPECT_FALSE(DecodeEventRecord(out, 7, &back));
    out[0] = 0x01;
    // A record is exactly seven bytes; one less and one more are both refused.
    EXPECT_FALSE(DecodeEventRecord(out, 6, &back));
    EXPECT_FALSE(DecodeEventRecord(out, 8, &back));
}

TEST(MidiTiming, GoldenTable) {
    // 96 ticks per quarter at 120 bpm: rate 11520; 7 ticks = 36 ms, remainder 5280.
    MidiTiming t;
    // The tempo is not set here, so the rate shows the default of 120: 96 * 120 = 11520. A tick
    // adds 60000 to the remainder and each full rate is a millisecond: 7 * 60000 = 420000 = 36 *
    // 11520 + 5280.
    t.SetTicksPerQuarter(96);
    EXPECT_EQ(t.Rate(), 11520u);
    t.AddTicks(7);
    EXPECT_EQ(t.Milliseconds(), 36u);
    EXPECT_EQ(t.Remainder(), 5280u);
    // To 100 bpm: rate 9600, remainder 9600 * (5280000 / 11520) / 1000 = 4396.
    t.SetBeatsPerMinute(100);
    EXPECT_EQ(t.Rate(), 9600u);
    EXPECT_EQ(t.Remainder(), 4396u);
    t.AddTicks(1); // 60000 + 4396 = 64396 -> 6 ms, remainder 6796
    EXPECT_EQ(t.Milliseconds(), 42u);
    EXPECT_EQ(t.Remainder(), 6796u);
    t.SetBeatsPerMinute(0); // zero leaves the setting
    EXPECT_EQ(t.Rate(), 9600u);
    // RescaleRemainder takes the remainder, the old rate and the new one, and goes through whole
    // thousandths: 7200 * 1000 / 9600 = 750, and 9600 * 750 / 1000 = 7200.
    EXPECT_EQ(RescaleRemainder(7200, 9600, 9600), 7200u);
    EXPECT_EQ(RescaleRemainder(30000, 14400, 11520), 0u); // beyond the new rate: 0
    // The division rounds down first: 1000 / 3 = 333 thousandths of 1000.
    EXPECT_EQ(RescaleRemainder(1, 3, 1000), 333u);
}

TEST(MidiRecords, WriterClosesOnTypeChangeAndFullRecords) {
    uint8_t area[1000];
    MidiRecordWriter w(area, sizeof area);
    uint8_t item[3] = {2, 96, 0};
    ASSERT_EQ(w.AppendMidiRecord(1, item, 3), 0);
    uint8_t ev[4] = {0x80, 0x90, 60, 100};
    // A record holds its payload length in one byte, so a 64th event of four bytes, making 256,
    // cannot join the first 63.
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(w.AppendMidiRecord(2, ev, 4), 0);
    w.Close();
    // settings record, then 63 events (252 bytes + type = 253), then 7 events.
    EXPECT_EQ(area[0], 3);
    EXPECT_EQ(area[5], 252);
    EXPECT_EQ(area[5 + 254], 28);
    EXPECT_EQ(w.Length(), 5u + 254 + 30);
    MidiDurationReader reader;
    EXPECT_EQ(reader.Feed(area, w.Length()), 0);
    // One event needs 2 + 4 = 6 bytes with its length and type, one more than the area has.
    MidiRecordWriter small(area, 5);
    EXPECT_EQ(small.AppendMidiRecord(2, ev, 4), kMediaMidiCut);
}

} // namespace
