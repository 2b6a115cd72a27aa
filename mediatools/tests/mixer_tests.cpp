// The stream mixer: set-up failures, the picture alone, the information block's fields and
// placement, delays, retries with a growing lead, events, memory failures, and the schedule's
// invariants; every mixed stream is checked for arrival times.
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "event_record.h"
#include "info_record.h"
#include "media_memory.h"
#include "media_result.h"
#include "mix_checker.h"
#include "mix_lists.h"
#include "mix_schedule.h"
#include "sound_codec.h"
#include "stream_mixer.h"
#include "vqae400_exports.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;
using testing_streams::Block;

// Each stream built below opens with these eight bytes, which is why the placement tests count
// offsets from 8. Changing the length would shift every such expectation.
const Bytes kHeader = {'V', 'Q', 4, 14, 0, 0, 0, 0};

// The encoder's header sub-block and `frames` frames of 50 ms, ten sub-blocks a block.
Bytes SoundStream(int frames) {
    // The payload is a run of sub-blocks, each a length byte followed by that many bytes. The
    // inner loop steps over whole sub-blocks, so a block boundary never splits one. For 20 frames
    // there are 21 sub-blocks with the header, giving blocks of 10, 10 and 1.
    Bytes s = kHeader;
    Bytes all = testing_streams::SoundPayload(frames, true);
    size_t at = 0;
    while (at < all.size()) {
        size_t from = at;
        for (int i = 0; i < 10 && at < all.size(); ++i)
            at += 1 + all[at];
        Block(s, kBlockSound, Bytes(all.begin() + long(from), all.begin() + long(at)));
    }
    // The end byte closes the stream and is the last byte pushed, so EndedSound can drop it with
    // one pop_back and go on appending blocks.
    s.push_back(0xCB);
    return s;
}

// `blocks` MIDI blocks of 500 ms each.
Bytes MidiStream(int blocks) {
    Bytes s = kHeader;
    Bytes first = testing_streams::MidiRecords500();
    first.resize(first.size() - 2); // without the end record
    Block(s, kBlockMidi, first);
    // The loop starts at 1 because the first block is already written, so a count of 0 would still
    // give one block. Callers that want no MIDI must leave the stream empty instead.
    for (int i = 1; i < blocks; ++i)
        Block(s, kBlockMidi, {0x04, 0x02, 0xE0, 0x90, 0x3E, 0x64});
    s.push_back(0xCB);
    return s;
}

// The built-in picture's blocks, then `padding` bytes of picture data, then the end byte.
Bytes PictureStream(size_t padding) {
    // Stops at 307 bytes so that more blocks can follow the picture. The end byte is added once,
    // after the padding.
    Bytes s(kBuiltinPictureStream, kBuiltinPictureStream + 307);
    for (size_t left = padding; left > 0;) {
        // A block is counted as n bytes but given a payload of n - 3, which leaves room for a
        // three-byte long-form header. Padding of 5000 becomes rounds of 4000 and 1000 with
        // payloads of 3997 and 997 bytes. The fill byte comes from what is left, so those two
        // blocks hold 0x88 and 0xE8 and a swap of them would show.
        size_t n = std::min<size_t>(left, 4000);
        Block(s, 30, Bytes(n > 3 ? n - 3 : 1, uint8_t(left)));
        left -= n > 3 ? n : n;
    }
    s.push_back(0xCB);
    return s;
}

// On success the stream is cut to the length the mixer reported; on failure it keeps the full size
// of the output buffer. The -1 keeps an unset result from passing for success.
struct MixResult {
    int rc = -1;
    Bytes stream;
    MixReport report;
};

// Runs the mixer on the same MixCall that is later handed to the checker, so the two cannot
// disagree about the input. Rate, sync offset and events are overwritten from the call, and values
// a test puts in those option fields have no effect. The event pointer refers into the call, which
// must outlive the mixing.
MixResult Mix(const mixcheck::MixCall& call, MixOptions o, size_t outSize = 0) {
    o.rate = call.rate;
    o.syncOffset = call.syncOffset;
    o.eventCount = uint32_t(call.events.size());
    o.events = call.events.empty() ? nullptr : call.events.data();
    // An output size of 0 asks for a generous estimate: room for the inputs, four times the sound,
    // 12 bytes an event and 2000 bytes for the heads and the built-in picture.
    if (outSize == 0)
        outSize = call.picture.size() + 4 * call.sound.size() + call.midi.size() +
                  12 * call.events.size() + 2000;
    MixResult r;
    r.stream.assign(outSize, 0xA5);
    uint32_t length = 0;
    // An empty vector is passed as a null pointer with length 0, which is how these tests say that
    // an input is absent.
    r.rc = MixStreams(call.picture.empty() ? nullptr : call.picture.data(), call.picture.size(),
                      call.sound.empty() ? nullptr : call.sound.data(), call.sound.size(),
                      call.midi.empty() ? nullptr : call.midi.data(), call.midi.size(), &o,
                      sizeof o, r.stream.data(), r.stream.size(), &length, &r.report);
    if (r.rc == 0)
        r.stream.resize(length);
    return r;
}

// Clears the whole structure, so a test sets just the fields it is about. Zero can carry a meaning
// of its own: a lead of 0, for example, stands for the default of 5000 ms.
MixOptions NoOptions() {
    MixOptions o;
    std::memset(&o, 0, sizeof o);
    return o;
}

// Looks at the first information block and no further. False means either that there is none or
// that it does not decode. The offset counts from the start of the stream and is stored before
// decoding, so it can be set even when the answer is false.
bool FindInfo(const Bytes& s, XrtInfoRecord* info, size_t* offset = nullptr) {
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    while (it.Next(&b))
        if (b.type == kBlockInfo) {
            if (offset != nullptr)
                *offset = size_t(b.start - s.data());
            return DecodeInfoRecord(b.payload, b.length, info) == 0;
        }
    return false;
}

Bytes Pattern(size_t n) {
    return Bytes(n, 0xA5);
}

// Goes through the exported VqAEMix instead of the Mix helper, because the rows need exact output
// sizes and a view of the buffer and length after a refusal.
TEST(StreamMixer, SetUpFailuresComeBeforeAnyWork) {
    const Bytes sound = SoundStream(20);
    const Bytes shortPicture = kHeader;
    Bytes truncatedPicture = kHeader;
    truncatedPicture.push_back(0x05); // a long header cut off
    Bytes notAStream = PictureStream(0);
    notAStream[0] = 'X';
    struct Row {
        const char* name;
        uint32_t rate;
        const Bytes* picture;
        const Bytes* soundIn;
        size_t outSize;
        int expected;
    } rows[] = {
        {"rate 60001", 60001, nullptr, &sound, 100000, kMediaBadArgument},
        {"output of 210 bytes", 8000, nullptr, &sound, 210, kMediaOutputTooSmall},
        {"output too small", 8000, nullptr, &sound, 600, kMediaOutputTooSmall},
        {"picture of 8 bytes", 8000, &shortPicture, &sound, 100000, kMediaBadData},
        {"picture without blocks", 8000, &truncatedPicture, &sound, 100000, kMediaBadData},
        {"picture not a stream", 8000, &notAStream, &sound, 100000, kMediaBadData},
        {"sound of 8 bytes", 8000, nullptr, &shortPicture, 100000, kMediaBadData},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The options carry no events and no delay, so a row differs from a workable call just in
        // its rate, its output size or one of its streams.
        MixOptions o = NoOptions();
        o.rate = row.rate;
        Bytes out = Pattern(row.outSize);
        // A value no mixing here would produce, so an untouched length can be told from one that
        // was set to 0.
        uint32_t length = 77;
        int rc = VqAEMix(row.picture ? row.picture->data() : nullptr,
                         row.picture ? uint32_t(row.picture->size()) : 0, row.soundIn->data(),
                         uint32_t(row.soundIn->size()), nullptr, 0, &o, sizeof o, out.data(),
                         uint32_t(out.size()), &length);
        EXPECT_EQ(rc, row.expected);
        // Only a bad argument is required to leave the output and the length as they were. For the
        // other failures the result code alone is checked, since the mixer may already have
        // written by then.
        if (row.expected == kMediaBadArgument) {
            EXPECT_EQ(out, Pattern(row.outSize));
            EXPECT_EQ(length, 77u);
        }
    }
    uint32_t length = 0;
    // Options and output are both null here, so this shows that the combination is refused and not
    // which of the two is noticed first.
    EXPECT_EQ(VqAEMix(nullptr, 0, sound.data(), uint32_t(sound.size()), nullptr, 0, nullptr, 0,
                      nullptr, 1000, &length),
              kMediaBadArgument);
}

// Gives no picture at all, so ownPicture must read 0, and no MIDI, so the sync part must be absent
// too. The sync fields are expected once both kinds of audio are there.
TEST(StreamMixer, WithoutAPictureTheBuiltInOneIsUsedAndSaidSo) {
    mixcheck::MixCall call;
    call.rate = 16000;
    call.sound = SoundStream(40);
    MixResult r = Mix(call, NoOptions());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
    EXPECT_TRUE(std::equal(kHeader.begin(), kHeader.end(), r.stream.begin()));
    XrtInfoRecord info;
    ASSERT_TRUE(FindInfo(r.stream, &info));
    EXPECT_EQ(info.ownPicture, 0u);
    EXPECT_EQ(info.soundPresent, 1u);
    EXPECT_EQ(info.midiPresent, 0u);
    // 40 frames of 50 ms make 2000 ms. The lead has no fixed expectation; it must merely agree
    // with the one in the mixer's report.
    EXPECT_EQ(info.soundDuration, 40u * 50);
    EXPECT_EQ(info.soundLead, r.report.soundLead);
    EXPECT_EQ(info.syncPresent, 0u);
}

TEST(StreamMixer, APictureAloneIsCopiedWithANewEndByte) {
    Bytes picture = PictureStream(3000);
    // The short end byte is taken off, and the expected stream gets a new one. The input then
    // receives the three-byte end block, so the result must be two bytes shorter than the input
    // and otherwise the same.
    picture.pop_back();
    Bytes expected = picture;
    expected.push_back(0xCB);
    picture.insert(picture.end(), {0x01, 0x00, 0x0B}); // the end block in its long form
    mixcheck::MixCall call;
    call.rate = 8000;
    call.picture = picture;
    MixResult r = Mix(call, NoOptions());
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.stream, expected);
    XrtInfoRecord info;
    // With neither audio nor events there is nothing to announce, so no information block may be
    // added.
    EXPECT_FALSE(FindInfo(r.stream, &info));
}

// A positive offset holds back the sound, so the MIDI has to fill that time, and a negative one
// does the reverse. Exactly enough is accepted: 40 frames of 50 ms are 2000 ms, which just covers
// an offset of -2000, while 30 frames give 1500 ms and fail.
TEST(StreamMixer, ADelayNeedsAsMuchUndelayedAudio) {
    struct Row {
        int32_t offset;
        int frames;     // 50 ms each
        int midiBlocks; // 500 ms each
        int expected;
    } rows[] = {
        {2000, 60, 3, kMediaDelayTooLong}, // MIDI of 1500 ms cannot lead the sound by 2000
        {2000, 60, 5, kMediaOk},
        {-2000, 30, 8, kMediaDelayTooLong}, // sound of 1500 ms
        {-2000, 40, 8, kMediaOk},
        {1500, 60, 0, kMediaDelayTooLong}, // only one audio stream
        {-1500, 0, 6, kMediaDelayTooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.offset) + " " + std::to_string(row.frames));
        mixcheck::MixCall call;
        call.rate = 24000;
        call.syncOffset = row.offset;
        // A count of 0 leaves the stream empty, so the mixer sees one audio list. No delay can
        // then be covered, whichever sign it has.
        if (row.frames != 0)
            call.sound = SoundStream(row.frames);
        if (row.midiBlocks != 0)
            call.midi = MidiStream(row.midiBlocks);
        MixResult r = Mix(call, NoOptions());
        EXPECT_EQ(r.rc, row.expected);
        if (r.rc == 0) {
            EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        }
    }
}

// With sync on, the mode follows the sign of the offset: 1 for zero, 2 for -700 and 3 for 700, and
// the offset itself is stored as a magnitude. With noSync set, all three sync fields are 0, even
// in the row whose offset of 700 still delays the sound.
TEST(StreamMixer, TheInformationBlockFollowsWordsFourToNine) {
    struct Row {
        uint32_t noSync;
        int32_t offset;
        uint32_t midiParameter, e1, e2, e3;
        uint32_t mode, syncOffset, syncEnabled;
    } rows[] = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0},       {1, 700, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 9, 0, 0, 0, 1, 0, 1},       {0, -700, 0, 5, 0, 0, 2, 700, 1},
        {0, 700, 300, 1, 2, 3, 3, 700, 1}, {0, 0, 0, 0, 0, 70000, 1, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.noSync) + " " + std::to_string(row.offset));
        mixcheck::MixCall call;
        call.rate = 30000;
        call.syncOffset = row.offset;
        call.sound = SoundStream(60);
        call.midi = MidiStream(8);
        MixOptions o = NoOptions();
        o.noSync = row.noSync;
        o.midiParameter = row.midiParameter;
        o.extra1 = row.e1;
        o.extra2 = row.e2;
        o.extra3 = row.e3;
        MixResult r = Mix(call, o);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        XrtInfoRecord info;
        ASSERT_TRUE(FindInfo(r.stream, &info));
        // The sync part is present in all rows because each has both sound and MIDI; noSync clears
        // its values and does not remove it.
        EXPECT_EQ(info.syncPresent, 1u);
        EXPECT_EQ(info.syncMode, row.mode);
        EXPECT_EQ(info.syncOffset, row.syncOffset);
        EXPECT_EQ(info.syncEnabled, row.syncEnabled);
        EXPECT_EQ(info.midiParameterPresent, row.midiParameter != 0 ? 1u : 0u);
        EXPECT_EQ(info.midiParameter, row.midiParameter); // an absent one is not written
        // One nonzero extra is enough for the whole group to be written, so the row with just
        // 70000 in the third place must also give zeros for the first two. That value also needs
        // more than 16 bits.
        bool extras = row.e1 != 0 || row.e2 != 0 || row.e3 != 0;
        EXPECT_EQ(info.soundExtrasPresent, extras ? 1u : 0u);
        EXPECT_EQ(info.extraValue1, row.e1);
        EXPECT_EQ(info.extraValue2, row.e2);
        EXPECT_EQ(info.extraValue3, row.e3);
        EXPECT_EQ(info.extraFlag, 0u);
        // 60 frames of 50 ms and 8 blocks of 500 ms. The durations are those of the inputs and
        // stay the same in the rows that delay one of them.
        EXPECT_EQ(info.soundDuration, 3000u);
        EXPECT_EQ(info.midiDuration, 4000u);
        EXPECT_EQ(info.soundLead, r.report.soundLead);
        EXPECT_EQ(info.midiLead, r.report.midiLead);
        EXPECT_EQ(info.ownPicture, 0u);
    }
}

TEST(StreamMixer, TheInformationBlockGoesAfterAnEarlyPictureStartElseAfterTheHeader) {
    // A picture-data block of `first` bytes before the built-in picture's start block.
    for (size_t first : {size_t(20), size_t(92), size_t(93), size_t(200)}) {
        SCOPED_TRACE(first);
        Bytes picture = kHeader;
        // The payload is two bytes short of the wanted size because the block header takes two.
        // The next assertion guards this, since the placement limit depends on the exact byte
        // count.
        Block(picture, 30, Bytes(first - 2, 0x11));
        ASSERT_EQ(picture.size(), 8 + first);
        // Skips the built-in stream's own header and takes one byte more than PictureStream does,
        // so no end byte has to be pushed here.
        picture.insert(picture.end(), kBuiltinPictureStream + 8, kBuiltinPictureStream + 308);
        mixcheck::MixCall call;
        call.rate = 20000;
        call.picture = picture;
        call.sound = SoundStream(30);
        MixResult r = Mix(call, NoOptions());
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        size_t at = 0;
        XrtInfoRecord info;
        ASSERT_TRUE(FindInfo(r.stream, &info, &at));
        EXPECT_EQ(info.ownPicture, 1u);
        // 8 + first < 101: after the 14-byte start block.
        EXPECT_EQ(at, 8 + first < 101 ? 8 + first + 14 : 8);
    }
}

TEST(StreamMixer, AnInformationBlockAmongTheScheduledBlocksKeepsThemOnTime) {
    // The picture begins with a part marker, so the head is that one byte and the picture start
    // is scheduled. A one-block MIDI lead-in keeps it within the first 101 bytes, so the
    // information block follows it, among events whose need times leave gaps that the start
    // block alone would fill exactly.
    Bytes picture = kHeader;
    picture.push_back(0xC0 | 7);
    picture.insert(picture.end(), kBuiltinPictureStream + 8, kBuiltinPictureStream + 307);
    // Forty small blocks give the scheduler picture data that it can fit between the events.
    for (int i = 0; i < 40; ++i)
        Block(picture, 30, Bytes(11, uint8_t(i)));
    picture.push_back(0xCB);
    for (uint32_t rate : {4000u, 8000u, 16000u}) {
        SCOPED_TRACE(rate);
        mixcheck::MixCall call;
        call.rate = rate;
        call.picture = picture;
        call.midi = MidiStream(1);
        // Need times in bytes after the lead-in: 24 leaves 14 bytes before the first event.
        for (uint32_t need : {24u, 48u, 62u, 86u, 100u}) {
            XrtEventRecord e;
            // Turns a need in bytes into milliseconds at the row's rate, so the byte layout is the
            // same for all three. A need of 24 bytes is 48 ms at 4000 bits/s, 24 ms at 8000 and 12
            // ms at 16000, with no rounding. With events of 10 bytes, the gaps before them are 14,
            // 14, 4, 14 and 4 bytes.
            e.time = need * 8000 / rate;
            e.flagA = 1;
            e.valueA = int32_t(need);
            call.events.push_back(e);
        }
        MixResult r = Mix(call, NoOptions());
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        size_t at = 0;
        XrtInfoRecord info;
        ASSERT_TRUE(FindInfo(r.stream, &info, &at));
        // An offset of 8 would mean the block took its other place, right after the header, and
        // the test would not exercise the scheduled case. The check also keeps the index below
        // from going under the start of the stream.
        ASSERT_GT(at, 8u);
        // Right after the picture's 14-byte start block.
        EXPECT_EQ(r.stream[at - 14], kBuiltinPictureStream[8]);
        // The only MIDI block lasts 500 ms, so the whole list is its own lead-in.
        EXPECT_EQ(info.midiLead, 500u);
    }
}

// The sound is too dense for the rate, so the first lead cannot work and the mixer has to try
// again. A lead of 0 starts at 5000 ms, so success on the third attempt must report 5000 + 2 *
// 1000 = 7000.
TEST(StreamMixer, RetriesRaiseTheLeadBy1000MsAndWord2StopsThem) {
    for (uint32_t lead : {0u, 2000u}) {
        SCOPED_TRACE(lead);
        mixcheck::MixCall call;
        call.rate = 8000;
        call.sound = SoundStream(200); // about four times the rate
        MixOptions o = NoOptions();
        o.lead = lead;
        MixResult r = Mix(call, o);
        ASSERT_EQ(r.rc, 0);
        EXPECT_GT(r.report.attempts, 1u);
        EXPECT_EQ(r.report.lead, (lead == 0 ? 5000 : lead) + 1000 * (r.report.attempts - 1));
        EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        XrtInfoRecord info;
        ASSERT_TRUE(FindInfo(r.stream, &info));
        // The stated lead may exceed the one asked for, so this is a lower bound and not an
        // equality.
        EXPECT_GE(info.soundLead, r.report.lead);
        // The same options without retries must stop at the first lead, which the run above has
        // just shown to fail. The report is still filled in when the call fails.
        o.noRetry = 1;
        MixResult once = Mix(call, o);
        EXPECT_EQ(once.rc, kMediaCannotPlace);
        EXPECT_EQ(once.report.attempts, 1u);
    }
}

// `frames` frames as SoundStream has them, then the end sub-block in a block of its own, as the
// encoder session writes a sound when it is flushed.
Bytes EndedSound(int frames) {
    // Reopens the finished stream by removing its end byte, adds the block with the end sub-block
    // and closes it again.
    Bytes s = SoundStream(frames);
    s.pop_back();
    mediacodec::SoundEncoderSettings settings;
    mediacodec::SoundEncoder enc(settings);
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    size_t n = enc.WriteEnd(sub, sizeof sub);
    // Braces make a vector of one byte that holds the length; parentheses would make n zero bytes.
    // That byte is the prefix by which a reader walks the sub-blocks.
    Bytes payload{uint8_t(n)};
    payload.insert(payload.end(), sub, sub + n);
    Block(s, kBlockSound, payload);
    s.push_back(0xCB);
    return s;
}

TEST(StreamMixer, ASoundShorterThanTheAllowanceLiesWhollyInItsLeadIn) {
    // The block of the end sub-block lasts nothing and follows the last frame: a reader needs it
    // before the lead has played, not the allowance before, which no lead gives a sound this
    // short.
    for (uint32_t rate : {0u, 8000u, 48000u})
        for (int frames : {1, 10, 60}) {
            SCOPED_TRACE(::testing::Message() << rate << " bits/s, " << frames << " frames");
            mixcheck::MixCall call;
            call.rate = rate;
            call.sound = EndedSound(frames);
            MixResult r = Mix(call, NoOptions());
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(r.report.attempts, 1u);
            EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
            XrtInfoRecord info;
            ASSERT_TRUE(FindInfo(r.stream, &info));
            // Even the longest sound, 60 frames or 3000 ms, is below the default lead of 5000, so
            // the lead-in is the whole sound. The end block adds no time to it.
            EXPECT_EQ(info.soundLead, uint32_t(50 * frames));
        }
}

// A stream whose blocks last nothing: a sound stream of the encoder's header and end
// sub-blocks, or MIDI blocks holding only settings.
Bytes SilentSound() {
    // Both sub-blocks come from a real encoder and each gets its length byte in front, so the
    // payload has the normal form of a sound block but holds no frames.
    Bytes s = kHeader;
    mediacodec::SoundEncoderSettings settings;
    mediacodec::SoundEncoder enc(settings);
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    Bytes payload;
    size_t n = enc.WriteHeader(sub, sizeof sub);
    payload.push_back(uint8_t(n));
    payload.insert(payload.end(), sub, sub + n);
    n = enc.WriteEnd(sub, sizeof sub);
    payload.push_back(uint8_t(n));
    payload.insert(payload.end(), sub, sub + n);
    Block(s, kBlockSound, payload);
    s.push_back(0xCB);
    return s;
}
Bytes SettingsOnlyMidi(int blocks) {
    Bytes s = kHeader;
    for (int i = 0; i < blocks; ++i)
        Block(s, kBlockMidi, {0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00});
    s.push_back(0xCB);
    return s;
}

TEST(StreamMixer, AudioThatLastsNothingIsThereWhenPlayingStarts) {
    // A reader counts a stated lead of 0 ms in no blocks and needs such a list's blocks when
    // the other list's lead-in has arrived; with no lead-in at all they cannot be in time.
    struct Row {
        const char* name;
        Bytes sound, midi;
        uint32_t rate;
        int result;
    } rows[] = {
        {"MIDI of settings after a sound lead-in", SoundStream(60), SettingsOnlyMidi(3), 8000, 0},
        {"the same at a low rate", SoundStream(60), SettingsOnlyMidi(3), 2000, 0},
        {"silent sound with MIDI", SilentSound(), MidiStream(12), 8000, 0},
        {"silent sound alone", SilentSound(), {}, 8000, kMediaCannotPlace},
        {"MIDI of settings alone", {}, SettingsOnlyMidi(2), 8000, kMediaCannotPlace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mixcheck::MixCall call;
        call.rate = row.rate;
        call.sound = row.sound;
        call.midi = row.midi;
        // Rows with two lists also get an event 100 ms in, so the blocks without duration have to
        // share the schedule with something that has a deadline. The rows with a single list stay
        // without events.
        if (!row.sound.empty() && !row.midi.empty()) {
            XrtEventRecord e;
            e.time = 100;
            call.events.push_back(e);
        }
        MixResult r = Mix(call, NoOptions());
        ASSERT_EQ(r.rc, row.result);
        if (r.rc == 0) {
            EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
        }
    }
}

TEST(StreamMixer, EventsArriveByTheirTimesEvenWhenCrowded) {
    struct Row {
        uint32_t rate;
        size_t count;
        uint32_t spacing; // ms between events
        bool sound;
    } rows[] = {
        {8000, 20, 250, true},  {2000, 200, 0, true},    {60000, 200, 7, true},
        {2000, 50, 100, false}, {16000, 5, 1000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " " + std::to_string(row.count));
        mixcheck::MixCall call;
        call.rate = row.rate;
        if (row.sound)
            call.sound = SoundStream(20);
        call.picture = PictureStream(5000);
        for (size_t i = 0; i < row.count; ++i) {
            XrtEventRecord e;
            // With 20 events 250 ms apart the times run from 5000 down to 250, so the mixer has to
            // sort them. A spacing of 0 makes all 200 events due at time 0.
            e.time = uint32_t((row.count - i) * row.spacing); // given out of order
            e.flagA = uint32_t(i & 1);
            // For indexes below 256, multiplying by 257 repeats the index in both low bytes, so
            // each event carries a recognisable value. The second value is zero or negative, which
            // exercises the sign.
            e.valueA = int32_t(i * 257);
            e.valueB = -int32_t(i);
            call.events.push_back(e);
        }
        MixResult r = Mix(call, NoOptions());
        // Failing to place the blocks is tolerated only in rows without sound; with sound there is
        // a lead-in ahead of time 0, and the mixing must succeed.
        if (!row.sound && r.rc == kMediaCannotPlace)
            continue; // without audio, events due before the picture head can be late
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
    }
}

TEST(StreamMixer, EveryRefusedAllocationIsReportedAndNothingLeaks) {
    mixcheck::MixCall call;
    call.rate = 8000;
    call.sound = SoundStream(30);
    call.midi = MidiStream(4);
    call.events.resize(3);
    // A call with the chunk cache empty, then every call with it as the calls before left it:
    // a chunk taken from the cache is a request like any other, so the requests are the same.
    MixArena::ReleaseCachedChunks();
    MediaAllocHook cold;
    MediaAllocHook::Install(&cold);
    ASSERT_EQ(Mix(call, NoOptions()).rc, 0);
    MediaAllocHook::Remove();
    // Memory still held by the chunk cache would show up here as granted but not released, so this
    // also covers the cached chunks.
    EXPECT_EQ(cold.granted, cold.released);
    // Refuses the first request, then the second and so on, with one fresh hook a round. The loop
    // ends at the first round that succeeds, which should happen once failAt lies beyond the last
    // request.
    for (size_t failAt = 1;; ++failAt) {
        MediaAllocHook hook;
        hook.failAt = failAt;
        MediaAllocHook::Install(&hook);
        MixResult r = Mix(call, NoOptions());
        MediaAllocHook::Remove();
        EXPECT_EQ(hook.granted, hook.released) << failAt;
        if (r.rc == 0) {
            // A success with failAt within the requests made would mean that a refusal was
            // ignored.
            EXPECT_GT(failAt, hook.requests) << "a refused allocation went unnoticed";
            EXPECT_EQ(hook.requests, cold.requests);
            EXPECT_EQ(mixcheck::CheckMixedStream(r.stream, call), "");
            break;
        }
        EXPECT_EQ(r.rc, kMediaNoMemory) << failAt;
        // Bounds the loop, which would otherwise run for ever if the calls kept failing for
        // another reason.
        ASSERT_LT(failAt, 200u);
    }
    MixArena::ReleaseCachedChunks();
}

TEST(StreamMixer, RandomListsKeepTheScheduleInvariants) {
    // The fixed seed makes a failing round repeatable; the round number is part of the failure
    // message.
    std::mt19937 rng(12);
    std::vector<Bytes> storage;
    for (int round = 0; round < 300; ++round) {
        // A fresh arena for each round holds the lists and the schedule, so it has to stay alive
        // until the schedule has been checked.
        MixArena arena;
        MixBlockList lists[4];
        // The sound list has at least one block, while the other three can be empty, so sound
        // alone is among the cases.
        size_t counts[4] = {rng() % 40, rng() % 40 + 1, rng() % 15, rng() % 30};
        int kinds[4] = {kMixPicture, kMixSound, kMixMidi, kMixEvents};
        static const uint8_t bytes[600] = {};
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(NewMixBlockList(arena, counts[k], kinds[k], &lists[k]));
            lists[k].allowance = (k == 1 || k == 2) ? kMixAudioAllowance : 0;
            uint32_t time = 0;
            for (size_t i = 0; i < counts[k]; ++i) {
                MixBlockEntry& e = lists[k].At(lists[k].count++);
                e.bytes = bytes;
                // A size reaches 501 at most, so each entry stays inside the shared 600-byte array
                // that all of them point to.
                e.total = 2 + rng() % 500;
                e.kind = kinds[k];
                e.index = uint32_t(i);
                if (k == 1 || k == 2) {
                    // A duration of 0 can occur, which brings in blocks that take no playing time.
                    e.duration = rng() % 600;
                    lists[k].totalDuration += e.duration;
                }
                if (k == 3) {
                    // Steps from 0 to 399 keep the events in time order, as the list is handed
                    // over directly without the mixer's sorting, and allow several at the same
                    // time.
                    time += rng() % 400;
                    e.eventTime = time;
                    e.total = 10;
                }
            }
        }
        // Yields a sign of -1, 0 or 1 times 0 to 2999 ms. A positive result delays the sound and a
        // negative one the MIDI, so at most one of the two lists has a start delay.
        int32_t offset = int32_t(rng() % 3) - 1;
        offset *= int32_t(rng() % 3000);
        lists[1].startDelay = offset > 0 ? offset : 0;
        lists[2].startDelay = offset < 0 ? -offset : 0;
        MixListSet set;
        set.picture = &lists[0];
        // The guard avoids a remainder by zero for an empty picture list. That list is passed even
        // when empty, whereas empty MIDI and event lists are passed as null.
        set.pictureFirst = counts[0] != 0 ? rng() % counts[0] : 0;
        set.sound = &lists[1];
        set.midi = counts[2] != 0 ? &lists[2] : nullptr;
        set.events = counts[3] != 0 ? &lists[3] : nullptr;
        MixAttempt attempt;
        attempt.rate = 2000 + rng() % 58000;
        attempt.lead = 5000 + 1000 * (rng() % 10);
        attempt.eventOrigin = 300;
        MixSchedule schedule;
        int rc = ScheduleBlocks(set, attempt, arena, &schedule);
        // A negative offset delays only the MIDI. Without a MIDI list the sound starts undelayed,
        // so the scheduler has no ground for refusing.
        if (offset < 0 && set.midi == nullptr) {
            EXPECT_EQ(rc, 0); // nothing is delayed
        }
        if (rc != 0) {
            // Random lists may be impossible to place, so these two results are accepted and the
            // round ends there; any other code is an error.
            EXPECT_TRUE(rc == kMediaCannotPlace || rc == kMediaDelayTooLong) << rc;
            continue;
        }
        EXPECT_EQ(CheckSchedule(set, schedule), "") << "round " << round;
    }
}

} // namespace
