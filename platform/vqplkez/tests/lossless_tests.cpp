// Lossless data inside media streams: MIDI record data packed by the lossless coder (a type-62
// payload 00 04 02 00, then one zlib stream) is restored through the codec by the player and by
// the MIDI export, and plays and exports exactly as the same records stored plainly; damaged
// packed data fails with the documented codes and never plays more than it holds.
#include "codec_blocks.h"
#include "lossless_codec.h"
#include "medialib_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using namespace medialib;

constexpr int kMidiBlock = 62;
constexpr size_t kRestoredMax = 7000; // the most record data one packed payload restores to

// The stream with every MIDI payload replaced by change(payload); other blocks stay as they are.
Bytes RewriteMidi(const Bytes& stream, const std::function<Bytes(const Bytes&)>& change) {
    Bytes out(stream.begin(), stream.begin() + 8);
    size_t at = 8;
    mediacodec::CodecBlock b;
    while (at < stream.size() && mediacodec::ReadCodecBlock(&stream[at], stream.size() - at, &b)) {
        if (b.type == kMidiBlock) {
            const Bytes payload = change(Bytes(b.payload, b.payload + b.length));
            mediacodec::AppendCodecBlock(out, kMidiBlock, payload.data(), payload.size());
        } else {
            out.insert(out.end(), stream.begin() + ptrdiff_t(at),
                       stream.begin() + ptrdiff_t(at + b.total));
        }
        at += b.total;
    }
    out.insert(out.end(), stream.begin() + ptrdiff_t(at), stream.end());
    return out;
}

// The record data of a packed payload, restored by the codec.
Bytes Restore(const Bytes& payload) {
    mediacodec::LosslessDecompressor inflater;
    Bytes records(kRestoredMax);
    size_t n = 0;
    inflater.Reset();
    EXPECT_EQ(inflater.Decompress(payload.data() + 4, payload.size() - 4, records.data(),
                                  records.size(), &n),
              mediacodec::kCodecOk);
    records.resize(n);
    return records;
}

// records packed as the compressor packs them.
Bytes Pack(const Bytes& records) {
    Bytes payload = {0, 4, 2, 0};
    Bytes packed(mediacodec::LosslessBound(records.size()));
    size_t n = 0;
    EXPECT_EQ(mediacodec::LosslessCompress(records.data(), records.size(), packed.data(),
                                           packed.size(), &n),
              mediacodec::kCodecOk);
    payload.insert(payload.end(), packed.begin(), packed.begin() + ptrdiff_t(n));
    return payload;
}

Bytes MusicStream() {
    int32_t status = 0;
    Bytes stream =
        CompressMidiFile(ReadFile(std::string(MEDIA_MUSIC_DIR) + "/busy_schedule.mid"), &status);
    EXPECT_EQ(status, 0);
    return stream;
}

struct Played {
    std::vector<std::pair<uint32_t, uint32_t>> messages; // stream ms and short message
    std::set<int32_t> codes;                             // every answer of the player
};

// Plays the stream for ms milliseconds of the manual clock into the recording sink.
Played Play(const Bytes& stream, uint32_t ms) {
    Played p;
    VqpTestSetClock(1, 0);
    VqpTestRecordSink(1);
    VqpPlayerSetup setup = PlayerSetupFor();
    VqpHandle h = nullptr;
    p.codes.insert(VqpOpen(&h, &setup));
    if (h) {
        p.codes.insert(VqpInputStream(h, stream.data(), int32_t(stream.size())));
        p.codes.insert(VqpSetEOFMark(h));
        p.codes.insert(VqpHeartBeat(h));
        p.codes.insert(VqpStartPlay(h));
        for (uint32_t t = 10; t <= ms; t += 10) {
            VqpTestSetClock(1, t);
            p.codes.insert(VqpHeartBeat(h));
        }
        VqpClose(h);
    }
    std::vector<VqpSinkEvent> events(VqpTestSinkEvents(0, nullptr, 0));
    VqpTestSinkEvents(0, events.data(), uint32_t(events.size()));
    for (const VqpSinkEvent& e : events)
        if (e.kind == 2)
            p.messages.emplace_back(e.position, e.value);
    VqpTestRecordSink(0);
    VqpTestSetClock(0, 0);
    return p;
}

// The stream exported as a Standard MIDI File; the status when the export fails.
Bytes ExportMidi(const Bytes& stream, int32_t* status) {
    VqmHandle h = nullptr;
    Bytes file;
    *status = VqmOpenExport(&h, stream.data(), int32_t(stream.size()), VQM_TYPE_MIDI, nullptr);
    void* global = nullptr;
    int32_t size = 0;
    if (*status == 0)
        *status = VqmExport(h, &global, &size);
    VqmClose(h);
    if (*status == 0 && global) {
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(global));
        file.assign(bytes, bytes + size);
        GlobalUnlock(global);
        GlobalFree(global);
    }
    return file;
}

TEST(LosslessData, PackedMidiRecordsPlayAndExportAsTheirPlainForm) {
    const Bytes packed = MusicStream();
    ASSERT_FALSE(packed.empty());
    size_t packedBlocks = 0, blocks = 0;
    const Bytes plain = RewriteMidi(packed, [&](const Bytes& payload) {
        ++blocks;
        if (payload.size() < 4 || payload[0] != 0 || payload[1] != 4)
            return payload;
        ++packedBlocks;
        return Restore(payload);
    });
    ASSERT_GT(blocks, 1u);
    EXPECT_EQ(packedBlocks, blocks) << "the compressor packs every MIDI payload";
    ASSERT_NE(plain, packed);

    const Played fromPacked = Play(packed, 3000);
    const Played fromPlain = Play(plain, 3000);
    EXPECT_GT(fromPacked.messages.size(), 20u);
    EXPECT_EQ(fromPacked.messages, fromPlain.messages);
    EXPECT_EQ(fromPacked.codes, std::set<int32_t>{VQP_OK});

    int32_t packedStatus = -1, plainStatus = -1;
    const Bytes packedFile = ExportMidi(packed, &packedStatus);
    const Bytes plainFile = ExportMidi(plain, &plainStatus);
    EXPECT_EQ(packedStatus, 0);
    EXPECT_EQ(plainStatus, 0);
    EXPECT_GT(packedFile.size(), 22u);
    EXPECT_EQ(packedFile, plainFile);
}

// Damage to the first packed payload: the player answers only its documented codes and plays
// less, never anything the payloads do not hold; the export refuses the stream.
TEST(LosslessData, DamagedPackedPayloadsFailCleanly) {
    const Bytes stream = MusicStream();
    ASSERT_FALSE(stream.empty());
    const Played whole = Play(stream, 2000);
    ASSERT_FALSE(whole.messages.empty());

    Bytes firstRecords;
    RewriteMidi(stream, [&](const Bytes& payload) {
        if (firstRecords.empty())
            firstRecords = Restore(payload);
        return payload;
    });
    ASSERT_FALSE(firstRecords.empty());
    Bytes oversized = firstRecords;
    while (oversized.size() <= kRestoredMax)
        oversized.insert(oversized.end(), firstRecords.begin(), firstRecords.end());
    Bytes noise(3000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + (i >> 3));

    struct Case {
        const char* name;
        std::function<Bytes(const Bytes&)> damage;
    } cases[] = {
        {"cut short", [](Bytes p) { return Bytes(p.begin(), p.end() - 6); }},
        {"flipped", [](Bytes p) { return p[p.size() / 2] ^= 0x5A, p; }},
        {"bytes after the zlib stream", [](Bytes p) { return p.push_back(7), p; }},
        {"wrong coder byte", [](Bytes p) { return p[2] = 3, p; }},
        {"nonzero fourth byte", [](Bytes p) { return p[3] = 1, p; }},
        {"head only",
         [](const Bytes&) {
             return Bytes{0, 4, 2, 0};
         }},
        {"three bytes",
         [](const Bytes&) {
             return Bytes{0, 4, 2};
         }},
        {"restores beyond 7000 bytes", [&](const Bytes&) { return Pack(oversized); }},
        {"restores to noise", [&](const Bytes&) { return Pack(noise); }},
    };
    const std::set<int32_t> playerCodes = {VQP_OK, VQP_ERR_CORRUPT};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool first = true;
        const Bytes damaged = RewriteMidi(stream, [&](const Bytes& payload) {
            if (!first)
                return payload;
            first = false;
            return c.damage(payload);
        });
        const Played played = Play(damaged, 2000);
        for (int32_t code : played.codes)
            EXPECT_TRUE(playerCodes.count(code)) << code;
        // What plays is what the undamaged stream plays up to the damage, and less of it.
        EXPECT_LT(played.messages.size(), whole.messages.size());
        EXPECT_TRUE(
            std::equal(played.messages.begin(), played.messages.end(), whole.messages.begin()));
        int32_t status = 0;
        const Bytes file = ExportMidi(damaged, &status);
        EXPECT_EQ(status, VQM_ERR_STREAM);
        EXPECT_TRUE(file.empty());
    }
}

} // namespace
