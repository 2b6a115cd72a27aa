// Seeded random mixes of real content: speech encoded by the PCM session at low and high
// quality, music compressed from MIDI files, pictures of none, 1 KB and 100 KB, rates, leads,
// offsets and events. Every mixed stream passes the arrival-time checker; every refusal is a
// scheduling one; a mix whose audio needs at most half the rate, with events over the sound
// and an offset shorter than the undelayed audio, always succeeds.
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "media_result.h"
#include "mix_checker.h"
#include "mix_lists.h"
#include "pcm_encoder_session.h"
#include "stream_mixer.h"
#include "vqae400_exports.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, which the callers test for.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The speech file through the session in one piece, drained after the flush.
Bytes EncodeSpeech(const Bytes& wav, uint32_t quality) {
    uint32_t offset = 0;
    SoundFormatInfo format;
    if (VqAEReadWAVHeader(wav.data(), uint32_t(wav.size()), &offset, &format, sizeof format) != 0)
        return {};
    PcmEncoderOptions o;
    o.quality = quality;
    o.mode = 2;
    o.ringSize = 30000;
    o.blockSize = 15000;
    o.headerKind = 2;
    o.convert = 1;
    void* session = nullptr;
    if (VqAEPCMInitCompress(&session, &format, sizeof format, &o, sizeof o) != 0)
        return {};
    Bytes out;
    uint8_t buffer[32768];
    uint32_t copied = 0, consumed = 0, ready = 0;
    auto drain = [&] {
        // Reads until a call copies nothing, since one buffer may not hold all that is ready.
        do {
            VqAEPCMGetXrt(session, buffer, sizeof buffer, &copied);
            out.insert(out.end(), buffer, buffer + copied);
        } while (copied != 0);
    };
    // The smaller end wins, so a header that claims more data than the file holds cannot lead to a
    // read past the buffer.
    size_t at = offset, end = std::min<size_t>(wav.size(), offset + format.dataSize);
    // Input goes on while at least two bytes remain; a single odd byte at the end is not fed.
    while (at + 1 < end) {
        VqAEPCMInput(session, wav.data() + at, uint32_t(end - at), &consumed, &ready);
        at += consumed;
        drain();
        // Without this stop, a session that takes no input even after a drain would loop forever.
        if (consumed == 0)
            break;
    }
    // A flush that lacks output room is repeated after each drain. The drain after the loop
    // collects what the last flush produced.
    while (VqAEPCMFlush(session, &ready) == kMediaOutputTooSmall)
        drain();
    drain();
    VqAEPCMFree(session);
    return out;
}

Bytes CompressMidi(const std::string& name) {
    Bytes file = ReadAll(std::string(MEDIA_MUSIC_DIR) + "/" + name);
    Bytes stream(2 * file.size() + 300);
    uint32_t length = 0;
    if (file.empty() || VqAEMIDICompress(file.data(), uint32_t(file.size()), stream.data(),
                                         uint32_t(stream.size()), &length) != 0)
        return {};
    stream.resize(length);
    return stream;
}

// The built-in picture's blocks and picture data up to about `size` bytes.
Bytes Picture(size_t size, std::mt19937& rng) {
    Bytes s(kBuiltinPictureStream, kBuiltinPictureStream + 307);
    // The size is approximate because block headers and the end byte come on top. For 1024 the
    // first payload is at most 1024 - 307 = 717 bytes, and its header then takes the stream past
    // the target.
    while (s.size() + 1 < size) {
        size_t n = std::min<size_t>(size - s.size(), 3000 + rng() % 20000);
        Bytes payload(n, 0);
        for (uint8_t& b : payload)
            b = uint8_t(rng());
        // Types 24 to 31 stay clear of 55 to 62, which the checker does not count as picture
        // blocks.
        testing_streams::Block(s, 24 + int(rng() % 8), payload);
    }
    s.push_back(0xCB);
    return s;
}

struct Audio {
    Bytes stream;
    uint32_t durationMs = 0;
    size_t bytes = 0; // of its audio blocks
};

Audio Measure(Bytes stream) {
    Audio a;
    a.stream = std::move(stream);
    uint32_t words[8] = {};
    VqAEScanXrtStream(a.stream.data(), uint32_t(a.stream.size()), words, sizeof words);
    a.durationMs = words[6] + words[7];
    BlockIterator it(a.stream.data(), a.stream.size(), true);
    XrtBlock b;
    // Whole blocks are counted, headers included, since the headers use up the rate as well.
    while (it.Next(&b))
        if (b.type == kBlockSound || b.type == kBlockMidi)
            a.bytes += b.total;
    return a;
}

// Bits per second an audio stream needs.
double Needs(const Audio& a) {
    // For example, 5000 bytes over 4000 ms need 10000 bits per second. A stream without duration
    // needs 0, which also avoids dividing by zero.
    return a.durationMs == 0 ? 0 : double(a.bytes) * 8000.0 / a.durationMs;
}

TEST(MixMatrix, FiveHundredSeededMixesArriveInTime) {
    Bytes wav = ReadAll(std::string(SOUND_REFERENCE_DIR) + "/r8000.wav");
    ASSERT_FALSE(wav.empty()) << "no speech at 8000 Hz";
    std::vector<Audio> sounds;
    for (uint32_t quality : {2u, 9u}) {
        sounds.push_back(Measure(EncodeSpeech(wav, quality)));
        ASSERT_GT(sounds.back().durationMs, 1000u);
    }
    std::vector<Audio> musics;
    std::ifstream index(std::string(MEDIA_REFERENCE_DIR) + "/index.txt");
    std::string name;
    // Files that fail to compress are skipped, so the first three usable names in the index are
    // taken. The rounds pick with rng() % 3 and rely on there being exactly three.
    while (musics.size() < 3 && std::getline(index, name)) {
        Bytes m = CompressMidi(name);
        if (!m.empty())
            musics.push_back(Measure(std::move(m)));
    }
    ASSERT_EQ(musics.size(), 3u);

    // The pictures and all rounds draw from this one generator, so adding, removing or reordering
    // a draw changes every later mix.
    std::mt19937 rng(20261217);
    std::vector<Bytes> pictures = {{}, Picture(1024, rng), Picture(100 * 1024, rng)};
    int successes = 0, mustSucceed = 0, delays = 0, refused = 0;
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        mixcheck::MixCall call;
        call.rate = 2000 + rng() % 58001;
        const Audio* sound = rng() % 4 != 0 ? &sounds[rng() % 2] : nullptr;
        const Audio* music = rng() % 3 != 0 ? &musics[rng() % 3] : nullptr;
        // Half of the rounds that drew no audio get the first sound, which leaves about one round
        // in 24 (1/4 * 1/3 * 1/2) with pictures and events alone.
        if (sound == nullptr && music == nullptr && rng() % 2 == 0)
            sound = &sounds[0];
        if (sound != nullptr)
            call.sound = sound->stream;
        if (music != nullptr)
            call.midi = music->stream;
        call.picture = pictures[rng() % 3];
        MixOptions o;
        std::memset(&o, 0, sizeof o);
        o.lead = rng() % 2 == 0 ? 0 : 1000 + rng() % 9000;
        o.headAtPictureStart = rng() % 4 == 0;
        o.noSync = rng() % 8 == 0;
        o.midiParameter = rng() % 3 == 0 ? rng() % 1000 : 0;
        o.extra1 = rng() % 4 == 0 ? rng() % 50 : 0;
        // Offsets mostly shorter than the audio they wait for, sometimes longer.
        uint32_t span = sound != nullptr && music != nullptr
                            ? std::min(sound->durationMs, music->durationMs) + 3000
                            : 4000;
        // With audio of 5000 and 20000 ms the span is 8000, so the offset lies between -7999 and
        // 7999. Those beyond the shorter audio can provoke the refusal for too long a delay.
        int32_t offset = rng() % 3 == 0 ? 0 : int32_t(rng() % span);
        if (rng() % 2 == 0)
            offset = -offset;
        call.syncOffset = offset;
        uint32_t over =
            sound != nullptr ? sound->durationMs : (music != nullptr ? music->durationMs : 10000);
        size_t events = rng() % 201;
        for (size_t i = 0; i < events; ++i) {
            XrtEventRecord e;
            // Times run from 0 to over inclusive and are left unsorted, so the mixer has to order
            // them.
            e.time = uint32_t(rng() % (over + 1));
            e.flagA = rng() % 2;
            // The cast comes before the subtraction to keep it signed; values run from -65535 to
            // 65535.
            e.valueA = int32_t(rng() % 131071) - 65535;
            e.flagB = rng() % 2;
            e.valueB = int32_t(rng() % 131071) - 65535;
            call.events.push_back(e);
        }
        o.rate = call.rate;
        o.syncOffset = offset;
        o.eventCount = uint32_t(events);
        // Taken only after the loop, since push_back may move the events; the list must not change
        // before the mix returns.
        o.events = call.events.empty() ? nullptr : call.events.data();
        // Sound counts twice because each sub-block ends up in a block of its own, with its own
        // header. An event block takes 10 bytes, so 12 leaves room. The spare 1000 must also hold
        // the built-in picture when the call gives none.
        Bytes out(call.picture.size() + 2 * call.sound.size() + call.midi.size() + 12 * events +
                  1000);
        uint32_t length = 0;
        int rc = VqAEMix(
            call.picture.empty() ? nullptr : call.picture.data(), uint32_t(call.picture.size()),
            call.sound.empty() ? nullptr : call.sound.data(), uint32_t(call.sound.size()),
            call.midi.empty() ? nullptr : call.midi.data(), uint32_t(call.midi.size()), &o,
            sizeof o, out.data(), uint32_t(out.size()), &length);
        double needs = (sound ? Needs(*sound) : 0) + (music ? Needs(*music) : 0);
        // A positive offset delays the sound, so the music is then the undelayed list. With noSync
        // the offset plays no part in the forecast.
        int64_t delayed = o.noSync ? 0 : offset;
        // With one audio stream the other, undelayed one lasts nothing.
        uint32_t undelayed = sound == nullptr || music == nullptr ? 0
                             : delayed > 0                        ? music->durationMs
                                                                  : sound->durationMs;
        // With only one audio stream undelayed is 0, so a nonzero offset makes the round not easy.
        // Such rounds may succeed or be refused; only easy ones have a fixed outcome.
        bool easy = (sound != nullptr || music != nullptr) && needs <= call.rate / 2.0 &&
                    (delayed == 0 || int64_t(undelayed) > std::abs(delayed));
        if (easy) {
            ++mustSucceed;
            EXPECT_EQ(rc, 0) << "rate " << call.rate << " needs " << needs << " offset " << offset;
        }
        if (rc == 0) {
            ++successes;
            // Cut to the written length first, because the checker expects 0xCB as the very last
            // byte.
            out.resize(length);
            EXPECT_EQ(mixcheck::CheckMixedStream(out, call), "")
                << "rate " << call.rate << " offset " << offset << " events " << events;
        } else {
            // Any other code, such as one for bad input or too small a buffer, fails the test.
            EXPECT_TRUE(rc == kMediaCannotPlace || rc == kMediaDelayTooLong) << rc;
            (rc == kMediaDelayTooLong ? delays : refused)++;
        }
    }
    // The table covers every outcome.
    EXPECT_GT(successes, 250);
    // These floors keep the test from passing emptily: if a changed seed or changed odds left few
    // easy rounds, the strict expectation above would hardly be tried.
    EXPECT_GT(mustSucceed, 100);
    EXPECT_GT(delays, 0);
    std::printf("mixes: %d mixed (%d required), %d delays refused, %d not placeable\n", successes,
                mustSucceed, delays, refused);
}

} // namespace
