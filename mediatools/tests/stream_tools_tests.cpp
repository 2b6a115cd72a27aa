/*
 * Builds small streams in memory, passes them to the exported validate, scan, remove and size
 * calls, and checks the results by walking the blocks again. Removal works inside the caller's
 * buffer and reports a new length, so a test resizes its vector to that length before using the
 * helpers that list block types or decode the information record. Buffers and lengths are preset
 * to marker values where a test must tell "written" from "left alone". Failure cases compare the
 * whole buffer with a copy, since a refused removal must not change a byte. The allocation test
 * installs a hook that makes a chosen allocation fail and removes it after the call under test.
 */
#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "media_memory.h"
#include "media_result.h"
#include "stream_tools.h"
#include "vqae400_exports.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mediatools;
using namespace testing_streams;

namespace {

// Puts a four-byte header before the losslessly packed records; byte 2 is the compression tag that
// the scan looks at. The buffer starts at the worst-case size and is cut to the packed length, and
// outCapacity leaves out the header bytes.
std::vector<uint8_t> CompressedMidi(const std::vector<uint8_t>& records) {
    std::vector<uint8_t> out(4 + VqLosslessBound(uint32_t(records.size())));
    out[1] = 4;
    out[2] = 2;
    VqLosslessParams params{};
    params.size = sizeof params;
    params.largestInput = 5000;
    params.outCapacity = uint32_t(out.size() - 4);
    EXPECT_EQ(VqLosslessCompress(records.data(), uint32_t(records.size()), out.data() + 4, &params),
              0);
    out.resize(4 + params.outLength);
    return out;
}

// The marker fill shows which words the call left untouched. The export clears size bytes before
// scanning, so size must not exceed the 32 bytes held here.
std::vector<uint32_t> Scan(const std::vector<uint8_t>& s, uint32_t size = 32) {
    std::vector<uint32_t> words(8, 0xEEEEEEEE);
    EXPECT_EQ(VqAEScanXrtStream(s.data(), uint32_t(s.size()), words.data(), size), 0);
    return words;
}

// The end marker is listed too: 0xCB is 0xC0 | 11, which is why the expected lists finish with 11.
std::vector<int> Types(const std::vector<uint8_t>& s) {
    std::vector<int> types;
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    while (it.Next(&b))
        types.push_back(b.type);
    return types;
}

// Returns a default-built record when the stream has no information block, so a zero field alone
// does not prove that the block exists.
XrtInfoRecord InfoOf(const std::vector<uint8_t>& s) {
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    XrtInfoRecord r;
    while (it.Next(&b))
        if (b.type == kBlockInfo) {
            EXPECT_EQ(DecodeInfoRecord(b.payload, b.length, &r), 0);
        }
    return r;
}

TEST(StreamTools, ValidationTable) {
    // The first entry has seven bytes, one short of the eight-byte stream header. The others are
    // full headers that differ in the second letter or the version byte, of which 3 and 4 are
    // accepted.
    struct Case {
        std::vector<uint8_t> bytes;
        int rc;
    } cases[] = {{{'V', 'Q', 4, 14, 0, 0, 0}, kMediaStreamTooShort},
                 {{'V', 'X', 4, 14, 0, 0, 0, 0}, kMediaBadData},
                 {{'V', 'Q', 5, 14, 0, 0, 0, 0}, kMediaBadVersion},
                 {{'V', 'Q', 3, 14, 0, 0, 0, 0}, kMediaOk},
                 {{'V', 'Q', 4, 14, 0, 0, 0, 0}, kMediaOk}};
    for (const auto& c : cases) {
        EXPECT_EQ(VqAEValidateXrtStream(c.bytes.data(), uint32_t(c.bytes.size())), c.rc);
        // The nonzero fill proves that a failed scan clears the summary and does not merely leave
        // it alone.
        std::vector<uint32_t> words(8, 7);
        EXPECT_EQ(VqAEScanXrtStream(c.bytes.data(), uint32_t(c.bytes.size()), words.data(), 32),
                  c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(words, std::vector<uint32_t>(8, 0));
        }
    }
}

TEST(StreamTools, SummaryOfAHandBuiltStreamWithPlainAndCompressedMidi) {
    // Word 6 is the sound duration, two frames of 50 ms, and word 7 the MIDI duration. Packing the
    // MIDI records must not change either.
    std::vector<uint32_t> expected = {1, 1, 1, 1, 0, 0, 100, 500};
    EXPECT_EQ(Scan(MixedStream(MidiRecords500())), expected);
    EXPECT_EQ(Scan(MixedStream(CompressedMidi(MidiRecords500()))), expected);
    // A 16-byte buffer receives words 0 to 3 only.
    std::vector<uint32_t> words = Scan(MixedStream(MidiRecords500()), 16);
    EXPECT_EQ(words,
              std::vector<uint32_t>({1, 1, 1, 1, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}));
    // An unknown compression tag stops the walk but the scan still answers 0.
    std::vector<uint8_t> tagged = CompressedMidi(MidiRecords500());
    tagged[2] = 3;
    EXPECT_EQ(Scan(MixedStream(tagged))[7], 0u);
}

TEST(StreamTools, RemovingSoundDropsSoundAndEventsKeepsMidiAndClearsTheInformation) {
    std::vector<uint8_t> s = MixedStream(MidiRecords500());
    uint32_t length = 0;
    ASSERT_EQ(VqAERemoveSound(s.data(), uint32_t(s.size()), &length), 0);
    s.resize(length);
    // The stream started as 22, 55, 57, 62, 56, 11. The event block 57 goes together with the
    // sound, while the information block stays and is rewritten.
    EXPECT_EQ(Types(s), std::vector<int>({22, 62, 56, 11}));
    XrtInfoRecord r = InfoOf(s);
    EXPECT_EQ(r.soundPresent, 0u);
    EXPECT_EQ(r.soundDuration, 0u);
    EXPECT_EQ(r.syncPresent, 0u);
    EXPECT_EQ(r.syncOffset, 0u);
    EXPECT_EQ(r.midiPresent, 1u);
    EXPECT_EQ(r.midiDuration, 500u);
    EXPECT_EQ(Scan(s), std::vector<uint32_t>({1, 0, 1, 1, 0, 0, 0, 500}));

    std::vector<uint8_t> m = MixedStream(MidiRecords500());
    ASSERT_EQ(VqAERemoveMIDI(m.data(), uint32_t(m.size()), &length), 0);
    m.resize(length);
    // Here only block 62 goes; events belong to the sound side and stay.
    EXPECT_EQ(Types(m), std::vector<int>({22, 55, 57, 56, 11}));
    EXPECT_EQ(InfoOf(m).midiPresent, 0u);
    EXPECT_EQ(InfoOf(m).soundDuration, 100u);
}

TEST(StreamTools, RemovingSoundDropsEverySoundBlockType) {
    std::vector<uint8_t> s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    for (int type : {58, 59, 60, 61})
        Block(s, type, {uint8_t(type), 0x01, 0x02});
    Block(s, 62, MidiRecords500());
    // Sound blocks stand on both sides of the MIDI block, so the survivor has to move down and
    // removal has to go on after it. The payloads are not real sound data: the type alone decides.
    for (int type : {61, 55})
        Block(s, type, {uint8_t(type)});
    s.push_back(0xCB);
    uint32_t length = 0;
    ASSERT_EQ(VqAERemoveSound(s.data(), uint32_t(s.size()), &length), 0);
    s.resize(length);
    EXPECT_EQ(Types(s), std::vector<int>({62, 11}));
}

TEST(StreamTools, NothingToRemoveLeavesLengthAlone) {
    std::vector<uint8_t> s = {'V', 'Q', 4, 14, 0, 0, 0, 0, 0xCB};
    // With nothing to remove the call succeeds without writing the length, so a caller should
    // preset it to the stream's own length.
    uint32_t length = 12345;
    EXPECT_EQ(VqAERemoveSound(s.data(), uint32_t(s.size()), &length), 0);
    EXPECT_EQ(length, 12345u);
}

TEST(StreamTools, VersionOneInformationBecomesVersionTwo) {
    std::vector<uint8_t> s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    // version 1: sound and MIDI, durations 100 and 500, before the sound. Sync enabled, which
    // version 1 implies, is not among the fields removal clears.
    Block(s, 56, {1, 0x0C, 0x64, 0x83, 0x74});
    Block(s, 55, SoundPayload(2, true));
    Block(s, 62, MidiRecords500());
    s.push_back(0xCB);
    uint32_t length = 0;
    ASSERT_EQ(VqAERemoveSound(s.data(), uint32_t(s.size()), &length), 0);
    s.resize(length);
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    // The information block stands ahead of the sound, so it must still be the first block after
    // removal.
    ASSERT_TRUE(it.Next(&b));
    ASSERT_EQ(b.type, 56);
    // The flags go from 0x0C to 0x08 as the sound bit clears, and the sound duration 0x64
    // disappears. The MIDI duration stays as 0x83 0x74, seven bits per byte: 3 * 128 + 116 = 500.
    // The payload grows from five bytes to seven, paid for by the removed sound.
    EXPECT_EQ(std::vector<uint8_t>(b.payload, b.payload + b.length),
              std::vector<uint8_t>({2, 0x08, 0x42, 0x9F, 0x20, 0x83, 0x74}));
}

TEST(StreamTools, FailuresLeaveTheBufferByteIdentical) {
    std::vector<std::vector<uint8_t>> streams;
    // Growth: removing a one-byte sound block while the version-1 information grows by two.
    std::vector<uint8_t> grow = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    Block(grow, 56, {1, 0x0C, 0x00, 0x00});
    // With both top bits set the block is a single byte without payload, 0xFA. Dropping it frees
    // one byte where the new information needs two, so the result cannot fit in place.
    grow.push_back(0xC0 | 58);
    streams.push_back(grow);
    // A malformed information block, one too long, and a cut block after the sound.
    std::vector<uint8_t> badInfo = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    // In this stream and the next two the sound comes before the fault, so an implementation that
    // moved bytes before checking everything would be caught.
    Block(badInfo, 55, SoundPayload(1, false));
    Block(badInfo, 56, {2, 0x20, 0x00, 9});
    streams.push_back(badInfo);
    std::vector<uint8_t> longInfo = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    Block(longInfo, 55, SoundPayload(1, false));
    Block(longInfo, 56, std::vector<uint8_t>(201, 0));
    streams.push_back(longInfo);
    std::vector<uint8_t> cut = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    Block(cut, 55, SoundPayload(1, false));
    cut.insert(cut.end(), {0x85, 0x05, 1});
    streams.push_back(cut);
    for (size_t i = 0; i < streams.size(); ++i) {
        std::vector<uint8_t> copy = streams[i];
        uint32_t length = 777;
        int rc = VqAERemoveSound(copy.data(), uint32_t(copy.size()), &length);
        // Only the first stream is well formed and fails for lack of room; the rest are refused as
        // bad data.
        EXPECT_EQ(rc, i == 0 ? kMediaOutputTooSmall : kMediaBadData) << i;
        EXPECT_EQ(copy, streams[i]) << i;
        EXPECT_EQ(length, 777u);
    }
}

// The size is the sum of whole blocks, headers included, and not of payloads. Information block 56
// falls in the range and counts; the picture start and end marker do not.
TEST(StreamTools, SoundSizeCountsTypes55To62) {
    std::vector<uint8_t> s = MixedStream(MidiRecords500());
    uint32_t expected = 0;
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    while (it.Next(&b))
        if (b.type >= 55 && b.type <= 62)
            expected += b.total;
    uint32_t size = 0;
    ASSERT_EQ(VqAEGetSoundSize(s.data(), uint32_t(s.size()), &size), 0);
    EXPECT_EQ(size, expected);
    EXPECT_GT(size, 0u);
    std::vector<uint8_t> bad = {'X', 'Q', 4, 14, 0, 0, 0, 0};
    EXPECT_EQ(VqAEGetSoundSize(bad.data(), uint32_t(bad.size()), &size), kMediaBadData);
}

// Fails the first, second and third allocation in turn. For n = 3 the call makes no third
// allocation, so it succeeds and the buffer may change.
TEST(StreamTools, FailingEachAllocationGivesAMemoryResult) {
    const std::vector<uint8_t> original = MixedStream(MidiRecords500());
    for (size_t n = 1; n <= 3; ++n) {
        MediaAllocHook hook;
        hook.failAt = n;
        MediaAllocHook::Install(&hook);
        std::vector<uint8_t> s = original;
        uint32_t length = 0;
        int rc = VqAERemoveSound(s.data(), uint32_t(s.size()), &length);
        uint32_t size = 0;
        MediaAllocHook::Remove();
        // The scan's MIDI buffer (1), the context (2), then success: the rewrite is in place.
        const int expected[] = {kMediaNoMemory, kMediaSetupFailed, 0};
        EXPECT_EQ(rc, expected[n - 1]) << n;
        if (rc != 0) {
            EXPECT_EQ(s, original);
        }
        // A fresh hook restarts the count, so failAt = 1 hits the first allocation of the size
        // call.
        MediaAllocHook sizeHook;
        sizeHook.failAt = 1;
        MediaAllocHook::Install(&sizeHook);
        EXPECT_EQ(VqAEGetSoundSize(s.data(), uint32_t(s.size()), &size), kMediaSetupFailed);
        MediaAllocHook::Remove();
    }
}

} // namespace
