// The stream mixer and the PCM encoder session against the bare sound codec on the same
// samples, in the same run:
//   - the mixer's time per block for a two-minute mix and one ten times longer: its growth
//     within 1.3 times that of the codec's time per sample over two and twenty minutes of the
//     samples (the schedule should grow with the block count, not faster);
//   - the session's time on the same samples at qualities 2 and 8: within 1.5 times the codec's
//     (its ring, conversion and block framing cost little over the coding itself).
// Every mix must succeed with about ten times the blocks at ten times the length, and the
// session must hand out at least what the codec made.
#include "bench_main.h"
#include "bench_report.h"
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "codec_formats.h"
#include "mix_lists.h"
#include "sound_codec.h"
#include "stream_mixer.h"
#include "vqae400_exports.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Minutes of 8000 Hz 16-bit WAV-style samples of speech-like gliding tones.
Bytes Samples(size_t minutes) {
    const size_t n = 8000 * 60 * minutes;
    Bytes b(2 * n);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / 8000;
        double v = (0.5 + 0.5 * std::sin(6.28318 * 3 * t)) *
                   (7000 * std::sin(6.28318 * (180 + 60 * std::sin(5 * t)) * t) +
                    2500 * std::sin(6.28318 * 1100 * t));
        auto s = uint16_t(int16_t(std::lround(v)));
        b[2 * i] = uint8_t(s);
        b[2 * i + 1] = uint8_t(s >> 8);
    }
    return b;
}

size_t Session(const Bytes& samples, uint32_t quality) {
    uint8_t format[24] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    uint32_t options[8] = {quality, 2, 0, 30000, 15000, 0, 2, 1};
    void* session = nullptr;
    if (VqAEPCMInitCompress(&session, format, sizeof format, options, sizeof options) != 0)
        return 0;
    static uint8_t out[32768];
    size_t total = 0;
    uint32_t at = 0, consumed = 0, ready = 0, copied = 0;
    while (at < samples.size()) {
        VqAEPCMInput(session, samples.data() + at, uint32_t(samples.size() - at), &consumed,
                     &ready);
        at += consumed;
        do {
            VqAEPCMGetXrt(session, out, sizeof out, &copied);
            total += copied;
        } while (copied != 0);
    }
    VqAEPCMFlush(session, &ready);
    do {
        VqAEPCMGetXrt(session, out, sizeof out, &copied);
        total += copied;
    } while (copied != 0);
    VqAEPCMFree(session);
    return total;
}

size_t Codec(const Bytes& samples, uint32_t quality) {
    mediacodec::SoundEncoderSettings settings;
    settings.quality = uint8_t(quality - 1);
    mediacodec::SoundEncoder encoder(settings);
    size_t perFrame = encoder.InputBytesPerFrame();
    Bytes frame(perFrame);
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    size_t total = 0;
    for (size_t at = 0; at < samples.size(); at += perFrame) {
        size_t n = std::min(perFrame, samples.size() - at);
        // The same byte order conversion the session makes, so both do the same work.
        for (size_t i = 0; i + 1 < n; i += 2) {
            frame[i] = samples[at + i + 1];
            frame[i + 1] = samples[at + i];
        }
        total += 1 + encoder.EncodeFrame(frame.data(), n, sub, sizeof sub);
    }
    return total;
}

// The session's whole stream for samples (8000 Hz, 16-bit, WAV order) at a quality.
Bytes Encode(const Bytes& samples, uint32_t quality) {
    uint8_t format[24] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    uint32_t options[8] = {quality, 2, 0, 30000, 15000, 0, 2, 1};
    void* session = nullptr;
    Bytes stream;
    if (VqAEPCMInitCompress(&session, format, sizeof format, options, sizeof options) != 0)
        return stream;
    static uint8_t out[32768];
    uint32_t at = 0, consumed = 0, ready = 0, copied = 0;
    auto drain = [&] {
        do {
            VqAEPCMGetXrt(session, out, sizeof out, &copied);
            stream.insert(stream.end(), out, out + copied);
        } while (copied != 0);
    };
    while (at < samples.size()) {
        VqAEPCMInput(session, samples.data() + at, uint32_t(samples.size() - at), &consumed,
                     &ready);
        at += consumed;
        drain();
    }
    VqAEPCMFlush(session, &ready);
    drain();
    VqAEPCMFree(session);
    return stream;
}

// A stream of the blocks of `type` in source, repeated until they last `ms` (durations from
// the scan), with the end byte.
Bytes Repeat(const Bytes& source, int type, uint32_t ms) {
    Bytes blocks;
    mediatools::BlockIterator it(source.data(), source.size(), true);
    mediatools::XrtBlock b;
    while (it.Next(&b))
        if (b.type == type)
            blocks.insert(blocks.end(), b.start, b.start + b.total);
    uint32_t words[8] = {};
    VqAEScanXrtStream(source.data(), uint32_t(source.size()), words, sizeof words);
    uint32_t once = type == mediatools::kBlockMidi ? words[7] : words[6];
    Bytes s(source.begin(), source.begin() + 8);
    for (uint32_t have = 0; have < ms && once != 0; have += once)
        s.insert(s.end(), blocks.begin(), blocks.end());
    s.push_back(0xCB);
    return s;
}

Bytes Picture(size_t size) {
    Bytes s(mediatools::kBuiltinPictureStream, mediatools::kBuiltinPictureStream + 307);
    uint32_t x = 1;
    while (s.size() + 1 < size) {
        size_t n = std::min<size_t>(size - s.size() - 1, 20000);
        Bytes payload(n > 3 ? n - 3 : 1);
        for (uint8_t& b : payload)
            b = uint8_t(x = x * 1103515245u + 12345u);
        uint8_t block[20003];
        uint8_t* cursor = block;
        mediatools::WriteBlock(&cursor, block + sizeof block, payload.data(), 30,
                               uint32_t(payload.size()));
        s.insert(s.end(), block, cursor);
    }
    s.push_back(0xCB);
    return s;
}

struct MixFigure {
    size_t blocks = 0;
    bench::Sample perBlock;
    int rc = -1;
};

// Mixes `scale` times two minutes of speech, as much music, 100 events and 10 KB of picture.
MixFigure MixOf(const Bytes& speech, const Bytes& music, uint32_t scale) {
    const uint32_t ms = 120000 * scale;
    Bytes sound = Repeat(speech, mediatools::kBlockSound, ms);
    Bytes midi = Repeat(music, mediatools::kBlockMidi, ms);
    Bytes picture = Picture(10240 * scale);
    std::vector<mediatools::XrtEventRecord> events(100 * scale);
    for (size_t i = 0; i < events.size(); ++i)
        events[i].time = uint32_t(i * ms / events.size());
    mediatools::MixOptions o;
    std::memset(&o, 0, sizeof o);
    o.rate = 60000;
    o.eventCount = uint32_t(events.size());
    o.events = events.data();
    Bytes out(2 * sound.size() + midi.size() + picture.size() + 12 * events.size() + 4000);
    MixFigure f;
    // A two-minute mix takes a fraction of a millisecond: each timed run mixes the same number
    // of blocks at both lengths, so neither figure is lost in the timer's noise.
    const uint32_t mixes = 20 / scale;
    bench::Sample whole = bench::Measure([&] {
        for (uint32_t i = 0; i < mixes; ++i) {
            uint32_t length = 0;
            mediatools::MixReport report;
            f.rc = mediatools::MixStreams(picture.data(), picture.size(), sound.data(),
                                          sound.size(), midi.data(), midi.size(), &o, sizeof o,
                                          out.data(), out.size(), &length, &report);
            f.blocks = report.blocks;
        }
    });
    f.perBlock = bench::PerUnit(whole, double(f.blocks ? f.blocks : 1) * mixes);
    char name[64];
    std::snprintf(name, sizeof name, "mix of %u minutes per block", 2 * scale);
    bench::PrintSample(name, f.perBlock, 1e9, "ns/block");
    return f;
}

Bytes ReadMusic() {
    std::ifstream in(std::string(MEDIA_MUSIC_FILE), std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes stream(2 * file.size() + 300);
    uint32_t length = 0;
    if (file.empty() || VqAEMIDICompress(file.data(), uint32_t(file.size()), stream.data(),
                                         uint32_t(stream.size()), &length) != 0)
        return {};
    stream.resize(length);
    return stream;
}

volatile size_t gSink;

// The bare codec's time per sample over samples.
bench::Sample CodecPerSample(const Bytes& samples, uint32_t quality) {
    bench::Sample s = bench::Measure([&] { gSink = Codec(samples, quality); });
    return bench::PerUnit(s, double(samples.size() / 2));
}

} // namespace

static void RunBenchmark() {
    Bytes samples = Samples(2);
    Bytes speech = Encode(samples, 2);
    Bytes music = ReadMusic();
    bench::Check("speech encoded and music compressed", !speech.empty() && !music.empty());
    if (speech.empty() || music.empty())
        return;

    MixFigure small = MixOf(speech, music, 1);
    MixFigure large = MixOf(speech, music, 10);
    bench::Check("both mixes succeed, ten times the blocks at ten times the length",
                 small.rc == 0 && large.rc == 0 && small.blocks > 0 &&
                     large.blocks >= 9 * small.blocks && large.blocks <= 11 * small.blocks);
    Bytes longSamples = Samples(20);
    bench::Sample codec2 = CodecPerSample(samples, 2);
    bench::Sample codec20 = CodecPerSample(longSamples, 2);
    bench::CheckGrowth("mix per block 2 to 20 minutes / codec per sample", small.perBlock,
                       large.perBlock, codec2, codec20);

    for (uint32_t quality : {2u, 8u}) {
        size_t sessionBytes = 0, codecBytes = 0;
        bench::Sample session = bench::Measure([&] { sessionBytes = Session(samples, quality); });
        bench::Sample codec = bench::Measure([&] { codecBytes = Codec(samples, quality); });
        char name[80];
        std::snprintf(name, sizeof name, "session hands out at least the codec's bytes, quality %u",
                      quality);
        bench::Check(name, codecBytes > 0 && sessionBytes >= codecBytes);
        std::snprintf(name, sizeof name, "PCM session / bare codec, quality %u", quality);
        bench::CheckRatio(name, session, codec, 1.5, 1000.0, "ms");
    }
}

int main() {
    return bench::Main(RunBenchmark);
}
