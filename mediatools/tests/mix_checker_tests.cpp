// The arrival-time checker accepts a hand-made stream whose blocks all arrive in time and
// rejects the same stream with one late block of each kind, or with content that differs from
// what the call was given.
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "event_record.h"
#include "info_record.h"
#include "mix_checker.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
using testing_streams::Block;

constexpr uint32_t kRate = 64000; // 8 bytes a millisecond

const Bytes kMidi1 = {0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08,
                      0x02, 0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40}; // 500 ms
const Bytes kMidi2 = {0x04, 0x02, 0xE0, 0x90, 0x3E, 0x64, 0x00, 0x03};       // 500 ms

struct Fixture {
    mixcheck::MixCall call;
    std::vector<Bytes> subs; // sound sub-blocks with their length bytes
    Bytes padding;           // the picture's last block, large enough to delay anything
    Bytes pictureBlocks;     // the built-in picture's blocks before its end byte

    explicit Fixture(size_t paddingBytes = 20000) {
        call.rate = kRate;
        Bytes payload = testing_streams::SoundPayload(4, true);
        for (size_t at = 0; at < payload.size(); at += 1 + payload[at])
            subs.emplace_back(payload.begin() + long(at),
                              payload.begin() + long(at) + 1 + payload[at]);
        call.sound = {'V', 'Q', 4, 14, 0, 0, 0, 0};
        Block(call.sound, 55, payload);
        call.sound.push_back(0xCB);
        call.midi = {'V', 'Q', 4, 14, 0, 0, 0, 0};
        Block(call.midi, 62, kMidi1);
        Block(call.midi, 62, kMidi2);
        call.midi.push_back(0xCB);
        mediatools::XrtEventRecord e;
        e.time = 400;
        e.flagA = 1;
        e.valueA = 771;
        call.events = {e};
        pictureBlocks.assign(mediatools::kBuiltinPictureStream + 8,
                             mediatools::kBuiltinPictureStream + 307);
        Block(padding, 30, Bytes(paddingBytes, 0x55));
        call.picture = {'V', 'Q', 4, 14, 0, 0, 0, 0};
        call.picture.insert(call.picture.end(), pictureBlocks.begin(), pictureBlocks.end());
        call.picture.insert(call.picture.end(), padding.begin(), padding.end());
        call.picture.push_back(0xCB);
    }

    Bytes Info(uint32_t syncMode = 1, uint32_t offset = 0) const {
        mediatools::XrtInfoRecord r;
        r.ownPicture = 1;
        r.soundPresent = r.midiPresent = 1;
        r.soundDuration = 200;
        r.midiDuration = 1000;
        r.syncPresent = 1;
        r.syncMode = syncMode;
        r.syncOffset = offset;
        r.syncEnabled = 1;
        r.soundLead = 100; // header and two frames
        r.midiLead = 500;  // the first MIDI block
        Bytes b;
        Block(b, 56, testing_streams::InfoPayload(r));
        return b;
    }

    // The stream with the padding placed before the block named `before` ("" = at the end).
    Bytes Stream(const std::string& before, const Bytes& info) const {
        Bytes s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
        s.insert(s.end(), pictureBlocks.begin(), pictureBlocks.end());
        s.insert(s.end(), info.begin(), info.end());
        auto sub = [&](size_t i) {
            if (before == "sound" && i == 3)
                s.insert(s.end(), padding.begin(), padding.end());
            Block(s, 55, subs[i]);
        };
        sub(0);
        sub(1);
        sub(2);
        Block(s, 62, kMidi1);
        sub(3);
        if (before == "event")
            s.insert(s.end(), padding.begin(), padding.end());
        uint8_t record[mediatools::kEventRecordBytes];
        mediatools::EncodeEventRecord(call.events[0], record);
        Block(s, 57, Bytes(record, record + sizeof record));
        sub(4);
        if (before == "midi")
            s.insert(s.end(), padding.begin(), padding.end());
        Block(s, 62, kMidi2);
        if (before.empty())
            s.insert(s.end(), padding.begin(), padding.end());
        s.push_back(0xCB);
        return s;
    }
};

TEST(MixChecker, AcceptsATimelyStreamAndRejectsOneLateBlockOfEachKind) {
    Fixture f;
    EXPECT_EQ(mixcheck::CheckMixedStream(f.Stream("", f.Info()), f.call), "");
    for (const char* kind : {"sound", "event", "midi"}) {
        std::string verdict = mixcheck::CheckMixedStream(f.Stream(kind, f.Info()), f.call);
        EXPECT_NE(verdict.find("ends at"), std::string::npos) << kind << ": " << verdict;
    }
}

TEST(MixChecker, TheDelayedListIsTimedFromItsOffset) {
    Fixture f(2000);
    // Sound delayed by 3000 ms: the padding before the fourth sound block is then in time.
    EXPECT_EQ(mixcheck::CheckMixedStream(f.Stream("sound", f.Info(3, 3000)), f.call), "");
    EXPECT_NE(mixcheck::CheckMixedStream(f.Stream("sound", f.Info(3, 10)), f.call), "");
}

TEST(MixChecker, RejectsContentThatDiffersFromTheCall) {
    Fixture f;
    Bytes good = f.Stream("", f.Info());
    Bytes noEnd(good.begin(), good.end() - 1);
    EXPECT_NE(mixcheck::CheckMixedStream(noEnd, f.call), "");
    mixcheck::MixCall twoEvents = f.call;
    twoEvents.events.push_back(f.call.events[0]);
    EXPECT_NE(mixcheck::CheckMixedStream(good, twoEvents), "");
    mixcheck::MixCall otherSound = f.call;
    otherSound.sound[otherSound.sound.size() - 2] ^= 1;
    EXPECT_NE(mixcheck::CheckMixedStream(good, otherSound), "");
    mixcheck::MixCall otherPicture = f.call;
    otherPicture.picture.clear();
    EXPECT_NE(mixcheck::CheckMixedStream(good, otherPicture), "");
    Bytes badLead = f.Stream("", f.Info());
    mixcheck::MixCall same = f.call;
    Bytes info;
    {
        mediatools::XrtInfoRecord r;
        r.soundPresent = r.midiPresent = 1;
        r.soundLead = 75; // no prefix of the sound blocks lasts 75 ms
        r.midiLead = 500;
        Block(info, 56, testing_streams::InfoPayload(r));
    }
    EXPECT_NE(mixcheck::CheckMixedStream(f.Stream("", info), same), "");
}

TEST(MixChecker, EventWordsInTheMixersOrderMakeTheDocumentedBlock) {
    // The caller's 20-byte records: time, flag B, value B, flag A, value A.
    const int32_t words[5] = {1000, 1, -514, 0, 771};
    mediatools::XrtEventRecord record;
    static_assert(sizeof record == sizeof words);
    std::memcpy(&record, words, sizeof words);
    EXPECT_EQ(record.flagB, 1u);
    EXPECT_EQ(record.valueB, -514);
    EXPECT_EQ(record.valueA, 771);
    uint8_t payload[mediatools::kEventRecordBytes];
    mediatools::EncodeEventRecord(record, payload);
    Bytes block;
    Block(block, mediatools::kBlockEvents, Bytes(payload, payload + sizeof payload));
    EXPECT_EQ(block, (Bytes{0x08, 0x00, 0x39, 0xC1, 0xE8, 0x03, 0x00, 0x00, 0x02, 0x03}));
}

} // namespace
