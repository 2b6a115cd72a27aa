/*
 * Measures how faithfully SoundEncoder and DecodeSoundFrame carry a signal, and checks what
 * VqaDBlockQuery says about single sub-blocks. Tone and Sweep generate the signals, and
 * RoundTripSnr feeds them through frame by frame and compares the result with what went in. The
 * query tests use hand-built sub-blocks as well as the encoder's own, so both accepted and refused
 * shapes are covered.
 */
#include "codec_formats.h"
#include "sound_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mediacodec;

constexpr double kPi = 3.14159265358979323846;

namespace {

std::vector<int> Tone(uint32_t rate, double hz, size_t n) {
    std::vector<int> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int(12000 * std::sin(2 * kPi * hz * double(i) / rate));
    return s;
}

std::vector<int> Sweep(uint32_t rate, double from, double to, size_t n) {
    std::vector<int> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double hz = from + (to - from) * double(i) / double(n);
        // The phase is summed step by step because the frequency changes. Using hz * i / rate
        // directly would raise the pitch twice as fast, ending a sweep from 100 to 1000 Hz near
        // 1900 Hz.
        phase += 2 * kPi * hz / rate;
        s[i] = int(12000 * std::sin(phase));
    }
    return s;
}

// Encodes and decodes through sub-blocks; answers the signal-to-noise ratio in dB.
double RoundTripSnr(uint8_t rateCode, uint8_t quality, int width, const std::vector<int>& signal) {
    SoundEncoderSettings settings;
    settings.rateCode = rateCode;
    settings.quality = quality;
    settings.sampleWidth = uint8_t(width);
    SoundEncoder encoder(settings);
    std::vector<uint8_t> input;
    for (int s : signal) {
        // The encoder takes 16-bit samples high byte first, while the decoder's output below is
        // read low byte first.
        if (width == 16) {
            input.push_back(uint8_t(uint16_t(s) >> 8));
            input.push_back(uint8_t(s));
        } else {
            input.push_back(uint8_t(int8_t(s >> 8)));
        }
    }
    std::vector<int> decoded;
    size_t frame = encoder.InputBytesPerFrame();
    // The last piece may be shorter than a frame, hence the min; the size check after the loop
    // shows that no samples were added or lost.
    for (size_t at = 0; at < input.size(); at += frame) {
        uint8_t sub[kMaxSoundSubBlock];
        size_t n = encoder.EncodeFrame(input.data() + at, std::min(frame, input.size() - at), sub,
                                       sizeof sub);
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, kMaxSoundSubBlock);
        // Room for 441 samples of 16 bits, the largest sample count the query table accepts.
        uint8_t pcm[882];
        size_t written = 0;
        EXPECT_EQ(DecodeSoundFrame(sub, n, 16, pcm, sizeof pcm, &written), kCodecOk);
        for (size_t i = 0; i < written; i += 2)
            decoded.push_back(int16_t(uint16_t(pcm[i] | (pcm[i + 1] << 8))));
    }
    EXPECT_EQ(decoded.size(), signal.size());
    double sig = 0, noise = 0;
    for (size_t i = 0; i < signal.size() && i < decoded.size(); ++i) {
        // At 8 bits the low byte is gone before the codec sees it, so the reference is the value
        // really fed in: 12000 becomes 46 * 256 = 11776. Otherwise those 224 would count as codec
        // noise.
        double ref = width == 16 ? signal[i] : double((signal[i] >> 8) * 256);
        sig += ref * ref;
        noise += (ref - decoded[i]) * (ref - decoded[i]);
    }
    // The floor of 1 avoids dividing by zero when decoding is exact. A result of 20 dB means the
    // noise energy is a hundredth of the signal's.
    return 10 * std::log10(sig / std::max(noise, 1.0));
}

TEST(SoundCodec, RoundTripsKeepTwentyDecibelsAtEveryRateAndQualityRange) {
    for (uint8_t code : {0, 1, 2}) {
        uint32_t rate = SoundRateFromCode(code);
        for (uint8_t quality : {0, 3, 4, 9}) {
            for (int width : {16, 8}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz quality " << int(quality) << " width " << width);
                EXPECT_GE(RoundTripSnr(code, quality, width, Tone(rate, 440, rate)), 20.0);
                EXPECT_GE(RoundTripSnr(code, quality, width, Sweep(rate, 100, 1000, rate)), 20.0);
            }
        }
    }
}

TEST(SoundCodec, QueryTable) {
    struct Case {
        std::vector<uint8_t> sub;
        bool ok;
        uint32_t ms;
        uint32_t flags;
    };
    // Builds a frame of the length its head promises: 441 samples halved are 221 coded and 110
    // payload bytes. An extra of 1 or -1 makes it one byte too long or too short.
    auto frame = [](uint8_t code, uint16_t count, bool halved, int extra = 0) {
        uint32_t coded = halved ? (count + 1u) / 2 : count;
        std::vector<uint8_t> f(kSoundFrameHead + coded / 2 + extra, 0);
        f[0] = kSoundFrame;
        f[1] = uint8_t(code | (halved ? 0x80 : 0));
        f[2] = uint8_t(count);
        f[3] = uint8_t(count >> 8);
        return f;
    };
    // Durations round down: if 400 samples last 50 ms, 100 last 12.5, reported as 12. The refused
    // frames are one sample over 400, an unknown rate code, an empty frame and two wrong lengths.
    std::vector<Case> cases = {
        {frame(0, 400, false), true, 50, 0},
        {frame(2, 441, false), true, 40, 0},
        {frame(1, 441, true), true, 20, 0},
        {frame(0, 100, false), true, 12, 0},
        {{1, 0, 16, 4, 0xFF, 0, 0, 0x90, 0x01}, true, 0, 0x8000},
        {{3}, true, 0, 0},
        {{3, 0}, false, 0, 0},
        {{1, 0, 16, 4, 0xFF, 0, 0, 0x90}, false, 0, 0},
        {{1, 7, 16, 4, 0xFF, 0, 0, 0x90, 0x01}, false, 0, 0},
        {{4, 0, 0}, false, 0, 0},
        {{0}, false, 0, 0},
        {frame(0, 401, false), false, 0, 0},
        {frame(3, 100, false), false, 0, 0},
        {frame(0, 0, false), false, 0, 0},
        {frame(0, 100, false, 1), false, 0, 0},
        {frame(0, 100, true, -1), false, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Starting at 99 shows that a refused sub-block also sets both answers to 0.
        uint32_t ms = 99, flags = 99;
        int32_t rc =
            VqaDBlockQuery(cases[i].sub.data(), uint32_t(cases[i].sub.size()), &ms, &flags);
        EXPECT_EQ(rc == 0, cases[i].ok);
        EXPECT_EQ(ms, cases[i].ms);
        EXPECT_EQ(flags, cases[i].flags);
    }
    uint32_t ms = 0, flags = 0;
    EXPECT_NE(VqaDBlockQuery(nullptr, 0, &ms, &flags), 0);
}

TEST(SoundCodec, FullFramesAddUpToExactDurations) {
    for (uint8_t code : {0, 1, 2}) {
        SoundEncoderSettings settings;
        settings.rateCode = code;
        SoundEncoder encoder(settings);
        std::vector<uint8_t> input(encoder.InputBytesPerFrame(), 0);
        uint8_t sub[kMaxSoundSubBlock];
        size_t n = encoder.EncodeFrame(input.data(), input.size(), sub, sizeof sub);
        uint32_t ms = 0, flags = 0;
        ASSERT_EQ(VqaDBlockQuery(sub, uint32_t(n), &ms, &flags), 0);
        EXPECT_EQ(ms, code == 0 ? 50u : code == 1 ? 20u : 40u);
        n = encoder.WriteHeader(sub, sizeof sub);
        ASSERT_EQ(VqaDBlockQuery(sub, uint32_t(n), &ms, &flags), 0);
        EXPECT_EQ(flags, kSoundHeaderFlags);
        // Two bytes more than a full frame must yield 0, not a truncated frame.
        EXPECT_EQ(encoder.EncodeFrame(input.data(), input.size() + 2, sub, sizeof sub), 0u);
    }
}

} // namespace
