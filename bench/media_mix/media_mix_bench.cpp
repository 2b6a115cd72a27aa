// The PCM encoder session's throughput beside the bare sound codec's on the same samples: the
// session's ring, conversion and block framing should cost little over the coding itself.
#include "CodecFormats.h"
#include "SoundCodec.h"
#include "VqAEExports.h"
#include "bench_timer.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Two minutes of 8000 Hz 16-bit WAV-style samples of speech-like gliding tones.
Bytes Samples() {
    const size_t n = 8000 * 120;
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

} // namespace

int main() {
    Bytes samples = Samples();
    double mb = double(samples.size()) / double(1 << 20);
    bool met = true;
    for (uint32_t quality : {2u, 8u}) {
        size_t sessionBytes = 0, codecBytes = 0;
        double session = bench::BestOfFive([&] { sessionBytes = Session(samples, quality); });
        double codec = bench::BestOfFive([&] { codecBytes = Codec(samples, quality); });
        char name[80];
        std::snprintf(name, sizeof name, "PCM session, quality %u", quality);
        bench::PrintFigure(name, mb / session, "MB/s");
        std::snprintf(name, sizeof name, "bare codec, quality %u", quality);
        bench::PrintFigure(name, mb / codec, "MB/s");
        std::printf("stream %zu bytes, codec sub-blocks %zu bytes\n", sessionBytes, codecBytes);
        std::snprintf(name, sizeof name, "session time per MB over codec's, quality %u", quality);
        met &= bench::PrintRatio(name, session / codec, 1.50);
    }
    return met ? 0 : 1;
}
