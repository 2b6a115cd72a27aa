// The packet coding of file transfers and the progress texts: plain functions, no tool state.
#include "transfer_codec.h"
#include "transfer_estimates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace transfer;

namespace {

using Bytes = std::vector<uint8_t>;

// A file in memory: blocks appended, bytes taken back from its end.
class MemorySink : public BlockSink {
public:
    // Records the size of the block as well as its bytes, so that a test can see how the decoder
    // wrote. With failAppend set it returns false before it changes anything.
    bool Append(const uint8_t* data, size_t size) override {
        if (failAppend)
            return false;
        bytes.insert(bytes.end(), data, data + size);
        blocks.push_back(size);
        return true;
    }
    // Copies the last count bytes out in file order and then shortens the file; the resize drops
    // them, so the copy comes first. A file shorter than count stays as it is, but the call is
    // still counted.
    bool TakeBack(size_t count, uint8_t* out) override {
        ++takeBacks;
        if (bytes.size() < count)
            return false;
        std::memcpy(out, bytes.data() + bytes.size() - count, count);
        bytes.resize(bytes.size() - count);
        return true;
    }
    Bytes bytes;
    std::vector<size_t> blocks;
    int takeBacks = 0;
    bool failAppend = false;
};

Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A packet: the coded bytes and the end byte the receiver does not decode.
Bytes Packet(Bytes coded) {
    // The decoder leaves out the last byte it is fed, whatever its value; without this one the
    // last coded byte would be lost.
    coded.push_back(kPacketEnd);
    return coded;
}

DecodeStatus Feed(PacketDecoder& decoder, MemorySink& sink, const Bytes& packet) {
    return decoder.Packet(packet.data(), packet.size(), sink);
}

TEST(TransferCodec, AOneBytePacketWritesNothing) {
    PacketDecoder decoder;
    MemorySink sink;
    // Start takes the bytes already in the file, whether an escape is pending, and whether the
    // file is marked.
    decoder.Start(0, false, false);
    EXPECT_EQ(Feed(decoder, sink, {'A'}), DecodeStatus::Ok);
    EXPECT_EQ(Feed(decoder, sink, {}), DecodeStatus::Ok);
    EXPECT_TRUE(sink.bytes.empty());
    EXPECT_TRUE(sink.blocks.empty());
    EXPECT_EQ(decoder.fileBytes(), 0u);
}

TEST(TransferCodec, AnEscapeAsAPacketsLastDecodedByteAppliesToTheNextPacket) {
    PacketDecoder decoder;
    MemorySink sink;
    decoder.Start(0, false, false);
    // An escaped byte travels as its value XOR 0x55: 0x58 ^ 0x55 = 0x0D, the carriage return. Its
    // ']' ends this packet, so the decoder has to remember it; otherwise the next packet would
    // write a plain 'X'.
    EXPECT_EQ(Feed(decoder, sink, Packet({'A', ']'})), DecodeStatus::Ok);
    EXPECT_TRUE(decoder.escapePending());
    EXPECT_EQ(sink.bytes, Of("A"));
    // The state also survives a restart through the stored record.
    PacketDecoder resumed;
    resumed.Start(decoder.fileBytes(), decoder.escapePending(), false);
    EXPECT_EQ(Feed(resumed, sink, Packet({0x58, 'B'})), DecodeStatus::Ok);
    EXPECT_FALSE(resumed.escapePending());
    EXPECT_EQ(sink.bytes, Of("A\rB"));
}

// A run is coded as value, count, '['. Value and count are first taken as ordinary bytes; the '['
// takes both back and writes the value count + 1 times, so 'Q', 3, '[' gives QQQQ.
TEST(TransferCodec, ARepeatTakesBackItsTwoBytesWhereverTheyAre) {
    struct Case {
        const char* name;
        std::vector<Bytes> packets; // fed in order; a packet of "R" resumes a new decoder
        Bytes expected;
    };
    // The filler leaves one place in the block: 'Q' takes it and the count 3 opens the next block,
    // so the two bytes to take back lie on both sides of the flush.
    Bytes filler(kBlockSize - 1, 'f');
    Bytes fullBlock = filler;
    fullBlock.insert(fullBlock.end(), {'Q', 3, '['});
    Bytes afterFlush = filler;
    afterFlush.insert(afterFlush.end(), {'Q', 'Q', 'Q', 'Q'});
    const std::vector<Case> cases = {
        {"in the buffer", {Packet({'x', 'Q', 3, '['})}, Of("xQQQQ")},
        {"after a packet end", {Packet({'x', 'Q', 3}), Packet({'['})}, Of("xQQQQ")},
        {"split between packets", {Packet({'x', 'Q'}), Packet({3, '['})}, Of("xQQQQ")},
        {"after a 16 KB flush", {Packet(fullBlock)}, afterFlush},
        {"after a resume", {Packet({'x', 'Q', 3}), Bytes{'R'}, Packet({'['})}, Of("xQQQQ")},
        {"escaped value and count", {Packet({']', 0x58, ']', 0x58, '['})}, Bytes(14, 13)},
        {"a count of 0 writes one", {Packet({'a', 'Q', 0, '[', 'z'})}, Of("aQz")},
        {"a run of 256", {Packet({'Z', 255, '['})}, Bytes(256, 'Z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        auto decoder = std::make_unique<PacketDecoder>();
        decoder->Start(0, false, false);
        for (const Bytes& packet : c.packets) {
            // A lone 'R' cannot be mistaken for one of the packets, which have two bytes or more
            // here. The new decoder knows the file's length alone and must get the two bytes back
            // from the sink.
            if (packet == Bytes{'R'}) {
                const uint64_t written = decoder->fileBytes();
                decoder = std::make_unique<PacketDecoder>();
                decoder->Start(written, false, false);
                continue;
            }
            ASSERT_EQ(Feed(*decoder, sink, packet), DecodeStatus::Ok);
        }
        EXPECT_EQ(sink.bytes, c.expected);
        // Bytes taken back must leave the count too: 'x', 'Q', 3, '[' ends at 5 bytes, not 7.
        EXPECT_EQ(decoder->fileBytes(), sink.bytes.size());
    }
}

TEST(TransferCodec, ARepeatWithoutTwoBytesWrittenIsRefused) {
    // Decoded bytes count, not coded ones: ']', 0x0E is the single byte '[', so the bare '[' after
    // it finds one byte where it needs two.
    for (const Bytes& packet : {Packet({'['}), Packet({'A', '['}), Packet({']', 0x0E, '['})}) {
        PacketDecoder decoder;
        MemorySink sink;
        decoder.Start(0, false, false);
        EXPECT_EQ(Feed(decoder, sink, packet), DecodeStatus::BadRepeat);
        EXPECT_TRUE(sink.bytes.empty());
    }
    // Bytes a marked file's first block lost cannot be taken back.
    PacketDecoder decoder;
    MemorySink sink;
    decoder.Start(0, false, true);
    EXPECT_EQ(Feed(decoder, sink, Packet({'a'})), DecodeStatus::Ok);
    EXPECT_EQ(Feed(decoder, sink, Packet({'b', '['})), DecodeStatus::BadRepeat);
}

TEST(TransferCodec, AMarkedFileLosesThe32BytesOfItsFirstBlock) {
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>('a' + i % 26);
    PacketDecoder decoder;
    MemorySink sink;
    decoder.Start(0, false, true);
    // 40 bytes less the 32 of the header leave 8, and the next packet keeps its 4 bytes: 12.
    ASSERT_EQ(Feed(decoder, sink, Packet(data)), DecodeStatus::Ok);
    ASSERT_EQ(Feed(decoder, sink, Packet(Of("tail"))), DecodeStatus::Ok);
    Bytes expected(data.begin() + 32, data.end());
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(decoder.fileBytes(), 12u);

    // A resumed marked file has had its header stripped already.
    PacketDecoder resumed;
    // The length of 12 tells the decoder that the header is gone; a second strip would leave the
    // file at 12 instead of 16.
    resumed.Start(sink.bytes.size(), false, true);
    ASSERT_EQ(Feed(resumed, sink, Packet(Of("more"))), DecodeStatus::Ok);
    EXPECT_EQ(sink.bytes.size(), 16u);
}

TEST(TransferCodec, AWriteErrorEndsTheDecode) {
    PacketDecoder decoder;
    MemorySink sink;
    sink.failAppend = true;
    decoder.Start(0, false, false);
    // Three bytes do not fill a block, so the error shows that the buffer goes to the sink at the
    // end of the packet, within the same call.
    EXPECT_EQ(Feed(decoder, sink, Packet(Of("abc"))), DecodeStatus::WriteError);
}

TEST(TransferCodec, EncodingEscapesAndCompressesRuns) {
    struct Case {
        Bytes input;
        bool compress;
        Bytes expected;
    };
    // Three 'A' stay plain because a coded run takes three bytes as well. 300 bytes are split at
    // 256, the most one count byte can express: 255 + 1 and 43 + 1. A value or count that is
    // itself a coded byte is escaped, as with 14 carriage returns, whose count is 13.
    const std::vector<Case> cases = {
        {Of("AAAAA\r"), true, {0x41, 0x04, 0x5B, 0x5D, 0x58}},
        {Of("AAAAA\r"), false, {'A', 'A', 'A', 'A', 'A', 0x5D, 0x58}},
        {Of("AAA"), true, Of("AAA")},
        {{'[', ']', 141, 13}, false, {']', 0x0E, ']', 0x08, ']', 0xD8, ']', 0x58}},
        {Bytes(14, 13), true, {']', 0x58, ']', 0x58, '['}},
        {Bytes(300, 'z'), true, {'z', 255, '[', 'z', 43, '['}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.input.data(), c.input.size(), c.compress), c.expected);
}

TEST(TransferCodec, EncodingStopsAtAWholeUnit) {
    const Bytes input = {'a', ']', 'b'};
    uint8_t out[8];
    size_t produced = 0;
    // The result is the input consumed, produced the output written. 'a' needs one byte and the
    // escaped ']' two, so room for 2 stops after 'a' and room for 3 after ']'.
    EXPECT_EQ(EncodeSome(input.data(), input.size(), false, out, 2, &produced), 1u);
    EXPECT_EQ(produced, 1u) << "the escaped ']' does not fit after 'a'";
    EXPECT_EQ(EncodeSome(input.data(), input.size(), false, out, 3, &produced), 2u);
    EXPECT_EQ(produced, 3u);
}

// 1 MB dense in the coded bytes and runs of 1 to 300, coded with and without compression, cut
// into packets at random places (escapes and runs across packets) and restarted now and then.
TEST(TransferCodec, RandomDataRoundTripsThroughPacketsAndResumes) {
    // The fixed seed repeats the same data, cuts and restarts; an added random() call changes
    // everything drawn after it.
    std::mt19937 random(1234);
    Bytes input;
    while (input.size() < (1u << 20)) {
        const uint8_t special[] = {13, '[', ']', 141};
        const uint8_t value =
            random() % 3 == 0 ? special[random() % 4] : static_cast<uint8_t>(random());
        const size_t run = random() % 4 == 0 ? 1 + random() % 300 : 1;
        input.insert(input.end(), run, value);
    }
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const Bytes coded = Encode(input.data(), input.size(), compress);
        MemorySink sink;
        auto decoder = std::make_unique<PacketDecoder>();
        decoder->Start(0, false, false);
        size_t at = 0;
        while (at < coded.size()) {
            const size_t size = std::min<size_t>(coded.size() - at, 1 + random() % 500);
            const Bytes packet = Packet(Bytes(coded.begin() + at, coded.begin() + at + size));
            ASSERT_EQ(Feed(*decoder, sink, packet), DecodeStatus::Ok);
            at += size;
            if (random() % 8 == 0) {
                // Length and pending escape are all that a restart hands on, while the sink keeps
                // its bytes like a file on disk.
                const uint64_t written = decoder->fileBytes();
                const bool escape = decoder->escapePending();
                decoder = std::make_unique<PacketDecoder>();
                decoder->Start(written, escape, false);
            }
        }
        EXPECT_FALSE(decoder->escapePending());
        ASSERT_EQ(sink.bytes.size(), input.size());
        EXPECT_TRUE(sink.bytes == input);
        if (compress) {
            EXPECT_GT(sink.takeBacks, 0) << "some runs spanned a flush";
        }
    }
}

TEST(TransferEstimates, MinutesAndTextsAtALineSpeed) {
    struct Case {
        uint32_t size;
        uint32_t speed;
        uint32_t minutes;
        const char* text;
    };
    // A speed of 0 still gives an estimate instead of a division by zero. 0 minutes selects the
    // text without a number, 1 the singular.
    const Case cases[] = {
        {50000, 28800, 0, "Less than a minute to transfer."},
        {100000, 28800, 1, "About 1 minute to transfer."},
        {1000000, 28800, 9, "About 9 minutes to transfer."},
        {0, 28800, 0, "Less than a minute to transfer."},
        {1000000, 0, 917, "About 917 minutes to transfer."},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, "Less than a minute to transfer."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinutesForSize(c.size, c.speed), c.minutes) << c.size;
        EXPECT_EQ(EstimateBefore(c.size, c.speed, "to transfer"), c.text) << c.size;
    }
}

TEST(TransferEstimates, DuringATransferTheMeasuredRateCounts) {
    struct Case {
        uint64_t done, length;
        uint32_t elapsed;
        const char* text;
    };
    // Elapsed time is in milliseconds. In the third row 1000 bytes took 3 s, so the 60000 left
    // need 180 s. No estimate is given before 3000 ms or while nothing has arrived.
    const Case cases[] = {
        {0, 1000, 60000, "Calculating Transfer Time"},   // a rate of 0
        {500, 1000, 2999, "Calculating Transfer Time"},  // too early
        {1000, 61000, 3000, "About 3 minutes left"},     // 180 s
        {1000, 11000, 3000, "Less than a minute left"},  // 30 s
        {1000, 11400, 3000, "About 1 minute left"},      // 31.2 s
        {1000, 1000, 3000, "Less than a minute left"},   // done
        {1000, 4101000, 3000, "About 206 minutes left"}, // 205 minutes, one more above 200
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateDuring(c.done, c.length, c.elapsed, "left"), c.text) << c.done;
}

TEST(TransferEstimates, PercentagesSizesAndTheSelectionLine) {
    // A length of 0 counts as finished, a done count beyond the length is held at 100, and
    // fractions are dropped.
    EXPECT_EQ(Percent(0, 0), 100u);
    EXPECT_EQ(Percent(5, 0), 100u);
    EXPECT_EQ(Percent(1, 3), 33u);
    EXPECT_EQ(Percent(7, 3), 100u);
    EXPECT_EQ(Percent(0xFFFFFFFFull, 0x1FFFFFFFEull), 50u);
    // Sizes are cut to whole kilobytes behind two spaces: 100000 / 1024 = 97.6 shows as 97K.
    EXPECT_EQ(SizeText(0), "  0K");
    EXPECT_EQ(SizeText(1023), "< 1K");
    EXPECT_EQ(SizeText(1024), "  1K");
    EXPECT_EQ(SizeText(0xFFFFFFFFu), "  4194303K");
    EXPECT_EQ(SelectionLine(0, 0, 28800), "No files selected.");
    EXPECT_EQ(SelectionLine(2, 100000, 28800),
              "Selected file size:   97K. About 1 minute to transfer.");
}

} // namespace
