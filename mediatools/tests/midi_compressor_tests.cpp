/*
 * Compresses small MIDI files built in memory and checks the streams that come out. Smf and Track
 * assemble a file, Compress runs the export and cuts the output to its length, and Records unpacks
 * the MIDI blocks so that tests can compare the plain records. Other tests hold the blocks against
 * the one-shot coder, count heap allocations, and decode the built-in pictures that the streams
 * carry. The duration from the scan is compared with hand-computed values or with
 * MidiDurationReader.
 */
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "codec_formats.h"
#include "media_result.h"
#include "midi_records.h"
#include "picture_codec.h"
#include "vqae400_exports.h"
#include "heap_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a standard MIDI file with its numbers high byte first. The track count is taken from the
// vector; the header size is stored in one byte, so it must stay below 256.
Bytes Smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks,
          uint32_t headerSize = 6) {
    Bytes f = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               uint8_t(headerSize),
               0,
               uint8_t(format),
               uint8_t(tracks.size() >> 8),
               uint8_t(tracks.size()),
               uint8_t(division >> 8),
               uint8_t(division)};
    // A header longer than the standard six bytes is really that long, so the file stays
    // consistent and a refusal comes from the size itself.
    for (size_t i = 6; i < headerSize; ++i)
        f.push_back(0);
    for (const Bytes& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(t.size() >> 24), uint8_t(t.size() >> 16),
                           uint8_t(t.size() >> 8), uint8_t(t.size())});
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

// Delta time 0 and the end-of-track meta event.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Passing false for end leaves the track without its closing event, for files that stop short.
Bytes Track(Bytes events, bool end = true) {
    if (end)
        events.insert(events.end(), kEnd.begin(), kEnd.end());
    return events;
}

int Compress(const Bytes& file, Bytes* stream, uint32_t extra = 300) {
    stream->assign(2 * file.size() + extra, 0);
    // Starts at a value no refusal may leave: a failing call has to set the length to 0, which
    // also makes the stream empty below.
    uint32_t length = 99;
    int rc = VqAEMIDICompress(file.data(), uint32_t(file.size()), stream->data(),
                              uint32_t(stream->size()), &length);
    if (rc != 0) {
        EXPECT_EQ(length, 0u);
    }
    stream->resize(length);
    return rc;
}

// Record data of every type-62 block, decompressed.
Bytes Records(const Bytes& stream, size_t* blocks = nullptr) {
    Bytes all;
    void* handle = nullptr;
    VqLosslessDecompressCreate(&handle);
    BlockIterator it(stream.data(), stream.size(), true);
    XrtBlock b;
    size_t count = 0;
    while (it.Next(&b)) {
        if (b.type != kBlockMidi)
            continue;
        ++count;
        // Four fixed bytes stand ahead of the compressed data in a MIDI block, hence the + 4 and -
        // 4 below.
        EXPECT_EQ(Bytes(b.payload, b.payload + 4), Bytes({0x00, 0x04, 0x02, 0x00}));
        uint8_t out[7000];
        uint32_t n = 0;
        // Each block is compressed on its own, so nothing may carry over from the one before.
        VqLosslessDecompressReset(handle);
        EXPECT_EQ(VqLosslessDecompressBlock(handle, b.payload + 4, b.length - 4, out, 7000, &n), 0);
        // The buffer is larger than the limit of 5000, so an oversized block is reported here and
        // not as a decompression error.
        EXPECT_LE(n, 5000u);
        all.insert(all.end(), out, out + n);
    }
    VqLosslessDecompressDestroy(handle);
    if (blocks)
        *blocks = count;
    return all;
}

TEST(MidiCompressor, GoldenStream) {
    // A note on at tick 0 and its note off 0x60 = 96 ticks later, one quarter and so 500 ms at the
    // default tempo.
    Bytes file = Smf(0, 96, {Track({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40})});
    Bytes stream;
    ASSERT_EQ(Compress(file, &stream), 0);
    // Ends with the information block 0x07 0x00 0x38, six payload bytes of type 56. Its last
    // number is the duration: 0x83 0x74 = 3 * 128 + 116 = 500.
    Bytes head = {0x56, 0x51, 0x04, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x8C, 0x16, 0x00,
                  0x00, 0x29, 0x00, 0x25, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27,
                  0x07, 0x00, 0x38, 0x02, 0x08, 0x02, 0x00, 0x83, 0x74};
    ASSERT_GT(stream.size(), head.size() + 242 + 3);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + head.size()), head);
    EXPECT_EQ(Bytes(stream.begin() + head.size(), stream.begin() + head.size() + 242),
              Bytes(kMidiPictureTail, kMidiPictureTail + 242));
    // The stream closes with type 11 in the three-byte form, not with a single 0xCB.
    EXPECT_EQ(Bytes(stream.end() - 3, stream.end()), Bytes({0x01, 0x00, 0x0B}));
    // Each record is a payload length, a type and the payload: six bytes of settings, eight of
    // events, and an empty record of type 3 at the end. Event times are deltas with the top bit
    // set on their last byte, so 0xE0 stands for 96.
    EXPECT_EQ(Records(stream), Bytes({0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08, 0x02,
                                      0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40, 0x00, 0x03}));
    uint32_t words[8] = {};
    ASSERT_EQ(VqAEScanXrtStream(stream.data(), uint32_t(stream.size()), words, 32), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[7], 500u);
}

TEST(MidiCompressor, RefusedFiles) {
    Bytes one = Track({0x00, 0x90, 0x3C, 0x64});
    // Each file breaks one rule. The codes separate what is not supported, what is malformed, and
    // what ends too soon. 0xE728 has its top bit set, which in a MIDI header means time code and
    // not ticks per quarter; the leading data byte has no earlier status to run on.
    struct Case {
        const char* name;
        Bytes file;
        int rc;
    } cases[] = {
        {"format 3", Smf(3, 96, {one}), kMediaUnsupportedMidi},
        {"format 2", Smf(2, 96, {one}), kMediaMidiFormat2OrLongEvent},
        {"format 0, two tracks", Smf(0, 96, {one, one}), kMediaBadMidi},
        {"65 tracks", Smf(1, 96, std::vector<Bytes>(65, one)), kMediaUnsupportedMidi},
        {"header size 7", Smf(0, 96, {one}, 7), kMediaBadMidi},
        {"division 0", Smf(0, 0, {one}), kMediaUnsupportedMidi},
        {"division 1201", Smf(0, 1201, {one}), kMediaUnsupportedMidi},
        {"time code", Smf(0, 0xE728, {one}), kMediaUnsupportedMidi},
        {"other chunk", Bytes({'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}),
         kMediaUnsupportedMidi},
        {"leading data byte", Smf(0, 96, {Track({0x00, 0x3C, 0x64})}), kMediaBadMidi},
        {"0xF4", Smf(0, 96, {Track({0x00, 0xF4})}), kMediaBadMidi},
        {"cut event", Smf(0, 96, {Track({0x00, 0x90, 0x3C}, false)}), kMediaMidiCut},
        {"cut file", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}), kMediaMidiCut},
    };
    for (const auto& c : cases) {
        Bytes stream;
        EXPECT_EQ(Compress(c.file, &stream), c.rc) << c.name;
    }
    // 0x82 0x2C announces 300 bytes of text. The event is whole, so the refusal is for its length;
    // the two-byte text in EventRules passes.
    Bytes text = {0x00, 0xFF, 0x01, 0x82, 0x2C};
    text.resize(text.size() + 300, 'a');
    Bytes stream;
    EXPECT_EQ(Compress(Smf(0, 96, {Track(text)}), &stream), kMediaMidiFormat2OrLongEvent);
    Bytes ok = Smf(0, 96, {one});
    // One byte less than twice the file size plus 300 is refused, and exactly that much is
    // accepted.
    EXPECT_EQ(Compress(ok, &stream, 299), kMediaOutputTooSmall);
    EXPECT_EQ(Compress(ok, &stream, 300), 0);
}

TEST(MidiCompressor, EventRules) {
    // Running status across a meta event; a sysex, a text and a zero and a short tempo event
    // leave no trace; a chunk ending without 0x2F ends its track.
    Bytes events = {0x00, 0x90, 0x3C, 0x64,                   // note on
                    0x00, 0xFF, 0x01, 0x02, 'h',  'i',        // text
                    0x00, 0xF0, 0x02, 0x01, 0xF7,             // sysex
                    0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, // zero tempo
                    0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1,       // short tempo
                    0x10, 0x3E, 0x50};                        // running status
    Bytes stream;
    ASSERT_EQ(Compress(Smf(0, 96, {Track(events, false)}), &stream), 0);
    // The second note comes out with its status 0x90 written in full although the file left it
    // out, and its delta 0x10 becomes 0x90. The skipped events add nothing to the records.
    EXPECT_EQ(Records(stream), Bytes({0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08, 0x02,
                                      0x80, 0x90, 0x3C, 0x64, 0x90, 0x90, 0x3E, 0x50, 0x00, 0x03}));
    // A tempo of 500000 microseconds gives the item 120.
    Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64};
    ASSERT_EQ(Compress(Smf(0, 96, {Track(tempo)}), &stream), 0);
    Bytes records = Records(stream);
    // 60000000 / 500000 = 120 = 0x78. The tempo comes before the first note, so its three-byte
    // item joins the settings record, which grows from 6 to 9 bytes.
    EXPECT_EQ(Bytes(records.begin(), records.begin() + 10),
              Bytes({0x09, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x03, 0x78}));
}

TEST(MidiCompressor, TiesGoToTheTrackReadLast) {
    // Track 1 is read at tick 5, so at tick 10 it keeps the tie against the lower track 0.
    Bytes t0 = Track({0x0A, 0x90, 0x3C, 0x64});
    // Notes at ticks 5 and 10, the second meeting the note of track 0.
    Bytes t1 = Track({0x05, 0x91, 0x40, 0x64, 0x05, 0x91, 0x41, 0x64});
    Bytes stream;
    ASSERT_EQ(Compress(Smf(1, 96, {t0, t1}), &stream), 0);
    Bytes records = Records(stream);
    // Twelve bytes of events: delta 5, delta 5 again, then delta 0 for the note of track 0 that
    // lost the tie.
    Bytes expected = {0x0C, 0x02, 0x85, 0x91, 0x40, 0x64, 0x85,
                      0x91, 0x41, 0x64, 0x80, 0x90, 0x3C, 0x64};
    ASSERT_GE(records.size(), 8 + expected.size());
    // The first 8 bytes are the settings record, 2 + 6.
    EXPECT_EQ(Bytes(records.begin() + 8, records.begin() + 8 + expected.size()), expected);
}

TEST(MidiCompressor, LongMusicTakesSeveralBlocksOfWholeRecords) {
    Bytes events;
    for (int i = 0; i < 4000; ++i)
        events.insert(events.end(), {0x01, 0x90, uint8_t(i % 128), 0x40});
    Bytes stream;
    ASSERT_EQ(Compress(Smf(0, 96, {Track(events)}), &stream), 0);
    size_t blocks = 0;
    Bytes records = Records(stream, &blocks);
    // 4000 events of four bytes make 16000 bytes, more than three blocks of at most 5000 can hold.
    EXPECT_GE(blocks, 4u);
    MidiDurationReader reader;
    EXPECT_EQ(reader.Feed(records.data(), records.size()), 0);
    uint32_t words[8] = {};
    ASSERT_EQ(VqAEScanXrtStream(stream.data(), uint32_t(stream.size()), words, 32), 0);
    EXPECT_EQ(words[7], reader.DurationMs());
    // 4000 ticks at a rate of 96 * 120 = 11520 give 20833 ms, rounded down once at the end;
    // rounding tick by tick would drift away from it.
    EXPECT_EQ(words[7], 4000u * 60000 / 11520);
}

// Heap allocations made by compressing file (counted through the failing allocator, armed far
// beyond what the call takes).
uint64_t AllocationsToCompress(const Bytes& file) {
    const uint64_t far = uint64_t(1) << 40;
    // Made before the counter is armed, so the test's own buffer is not counted.
    Bytes stream(2 * file.size() + 300);
    uint32_t length = 0;
    folio::FailHeapAllocation(far);
    int rc = VqAEMIDICompress(file.data(), uint32_t(file.size()), stream.data(),
                              uint32_t(stream.size()), &length);
    // The counter drops by one for each allocation, so the difference is what the call took. It
    // has to be read before the counter is cleared.
    uint64_t taken = far - folio::HeapFailurePending();
    folio::FailHeapAllocation(0);
    EXPECT_EQ(rc, 0);
    return taken;
}

// The remainder of 128 keeps note and velocity below 0x80, where a byte would be taken for a
// status.
Bytes NoteTrack(int notes) {
    Bytes events;
    for (int i = 0; i < notes; ++i)
        events.insert(events.end(), {0x01, 0x90, uint8_t(i % 128), uint8_t(i * 7 % 128)});
    return Track(events);
}

TEST(MidiCompressor, BlocksShareOneDeflateStateAndCodeAsAlone) {
    Bytes stream;
    ASSERT_EQ(Compress(Smf(0, 96, {NoteTrack(4000)}), &stream), 0);
    // Each block holds exactly what the one-shot coder makes of its records.
    BlockIterator it(stream.data(), stream.size(), true);
    XrtBlock b;
    void* inflater = nullptr;
    ASSERT_EQ(VqLosslessDecompressCreate(&inflater), 0);
    size_t blocks = 0;
    while (it.Next(&b)) {
        if (b.type != kBlockMidi)
            continue;
        ++blocks;
        uint8_t records[7000];
        uint32_t n = 0;
        VqLosslessDecompressReset(inflater);
        ASSERT_EQ(VqLosslessDecompressBlock(inflater, b.payload + 4, b.length - 4, records,
                                            sizeof records, &n),
                  0);
        Bytes alone(VqLosslessBound(5000));
        VqLosslessParams params{};
        // The coder's parameters carry their own size, and largestInput is the 5000 bytes a block
        // may hold; both are set before the call, which returns the packed length in outLength.
        params.size = sizeof params;
        params.largestInput = 5000;
        ASSERT_EQ(VqLosslessCompress(records, n, alone.data(), &params), 0);
        alone.resize(params.outLength);
        // Byte for byte equality shows that reusing the state between blocks leaves no trace in
        // the output.
        EXPECT_EQ(Bytes(b.payload + 4, b.payload + b.length), alone) << "block " << blocks;
    }
    VqLosslessDecompressDestroy(inflater);
    EXPECT_GE(blocks, 4u);
    // Four times the blocks take no more heap blocks: the deflate state is made once per call.
    EXPECT_EQ(AllocationsToCompress(Smf(0, 96, {NoteTrack(4000)})),
              AllocationsToCompress(Smf(0, 96, {NoteTrack(100)})));
}

TEST(BuiltinPictures, BlockListsSizesAndPictures) {
    auto types = [](const uint8_t* d, size_t n) {
        std::vector<int> t;
        size_t offset = 0;
        XrtBlock b;
        while (ReadBlockHeader(d, n, &offset, &b) == kBlockRead)
            t.push_back(b.type);
        // The walk must stop exactly at the end; a damaged block would stop it earlier with a
        // plausible list of types.
        EXPECT_EQ(offset, n);
        return t;
    };
    EXPECT_EQ(types(kBuiltinPictureStream + 8, 300),
              std::vector<int>({22, 23, 28, 29, 30, 31, 24, 25, 25, 25, 15, 7, 11}));
    // The tail lacks the leading type 22 and the closing type 11 of the full picture. The
    // compressor writes a type 22 block of its own in front of it.
    EXPECT_EQ(types(kMidiPictureTail, 242),
              std::vector<int>({23, 28, 29, 30, 31, 24, 25, 25, 25, 15, 7}));
    EXPECT_EQ(types(kPcmPictureTail26, 26), std::vector<int>({23, 24, 25, 15, 7}));
    EXPECT_EQ(types(kPcmPictureTail204, 204), std::vector<int>({23, 24, 25, 25, 15, 7}));
    // Each start is a type 22 block of 12 bytes, 0x8C 0x16. Its third and fifth payload bytes are
    // the width and height: 0x29 and 0x25 give 41 by 37.
    struct Case {
        Bytes start;
        const uint8_t* tail;
        size_t size;
        uint16_t width, height;
    } cases[] = {
        {{0x8C, 0x16, 0, 0, 0x29, 0, 0x25, 0, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27},
         kMidiPictureTail,
         242,
         41,
         37},
        {{0x8C, 0x16, 0, 0, 0x01, 0, 0x08, 0, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27},
         kPcmPictureTail26,
         26,
         1,
         8},
        {{0x8C, 0x16, 0, 0, 0x20, 0, 0x25, 0, 0x23, 0x05, 0xA0, 0x88, 0x88, 0x13},
         kPcmPictureTail204,
         204,
         32,
         37},
    };
    for (const auto& c : cases) {
        Bytes blocks = c.start;
        blocks.insert(blocks.end(), c.tail, c.tail + c.size);
        mediacodec::Picture p;
        // Decodes bare blocks, with neither stream header nor end block; the call below gets a
        // full stream of 8 + 300 bytes.
        ASSERT_EQ(mediacodec::DecodePicture(blocks.data(), blocks.size(), &p, nullptr), 0);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.frames.size(), 1u);
    }
    mediacodec::Picture own;
    ASSERT_EQ(mediacodec::DecodePicture(kBuiltinPictureStream, 308, &own, nullptr), 0);
    EXPECT_EQ(own.frames.size(), 1u);
    EXPECT_EQ(kBuiltinPictureStream[2], 4);
}

} // namespace
