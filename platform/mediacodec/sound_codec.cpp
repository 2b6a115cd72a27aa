/*
 * Turns PCM into 4-bit ADPCM frames and back, and tells how long a frame lasts. The encoder picks
 * a code with ChooseCode and runs ApplyCode on it; the decoder runs ApplyCode on the same codes,
 * so both hold the same predictor and step index. A frame's head carries the starting predictor
 * and index, so a frame decodes without the ones before it, while the encoder keeps only the index
 * between frames. CheckFrame guards both the decoder and the duration query.
 */
#include "sound_codec.h"

#include "codec_blocks.h"

#include <algorithm>

namespace mediacodec {

namespace {

// The 89 entries fix the step index range at 0 to 88; ApplyCode clamps to it and CheckFrame
// refuses a head outside it.
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Looked up by the low three bits of a code: small differences (0 to 3) shrink the step by one
// entry, larger ones widen it faster.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One ADPCM step shared by encoder and decoder, so both track the same predictor.
void ApplyCode(int code, int* predictor, int* index) {
    int step = kStepTable[*index];
    // At index 0 the step is 7, so code 7 moves the predictor by 0 + 7 + 3 + 1 = 11 and the index
    // to 8.
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    int p = (code & 8) ? *predictor - diff : *predictor + diff;
    *predictor = std::clamp(p, -32768, 32767);
    *index = std::clamp(*index + kIndexTable[code & 7], 0, 88);
}

// Splits the difference into a whole, half and quarter step, the parts ApplyCode adds up again.
// Sample 10 with predictor 0 and step 7 leaves 3 after the whole step and 0 after the half, giving
// code 6, which ApplyCode turns back into 10.
int ChooseCode(int sample, int predictor, int index) {
    int step = kStepTable[index];
    int diff = sample - predictor;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2)
        code |= 1;
    return code;
}

// The only effect quality has on the coded samples: 4 to 9 give identical frames.
bool HalvedQuality(uint8_t quality) {
    return quality <= 3;
}

// Checks a frame's head against its length; answers the sample count or 0.
uint32_t CheckFrame(const uint8_t* sub, size_t n, uint8_t* rateCode, bool* halved) {
    if (n < kSoundFrameHead || sub[0] != kSoundFrame)
        return 0;
    *rateCode = sub[1] & 0x7F;
    *halved = (sub[1] & kSoundHalvedFlag) != 0;
    uint32_t limit = SoundFrameSamples(*rateCode);
    uint32_t count = GetU16(sub + 2);
    // An unknown rate code shows as limit 0. The index byte is bounded here because the decoder
    // looks up kStepTable with it directly.
    if (limit == 0 || count == 0 || count > limit || sub[6] > 88)
        return 0;
    uint32_t coded = *halved ? (count + 1) / 2 : count;
    // The first sample sits in the head, so 400 coded samples leave 399 codes in 200 bytes, and a
    // single one needs no code bytes.
    if (n != kSoundFrameHead + coded / 2)
        return 0;
    return count;
}

} // namespace

uint32_t SoundRateFromCode(uint8_t code) {
    switch (code) {
    case 0:
        return 8000;
    case 1:
        return 22050;
    case 2:
        return 11025;
    default:
        return 0;
    }
}

uint32_t SoundFrameSamples(uint8_t code) {
    uint32_t rate = SoundRateFromCode(code);
    return rate == 0 ? 0 : rate == 8000 ? 400 : 441;
}

SoundEncoder::SoundEncoder(const SoundEncoderSettings& settings) : settings_(settings) {}

bool SoundEncoder::Valid(const SoundEncoderSettings& s) {
    return SoundRateFromCode(s.rateCode) != 0 && (s.sampleWidth == 8 || s.sampleWidth == 16) &&
           s.quality <= 9 && (s.secondQuality <= 9 || s.secondQuality == 0xFF);
}

size_t SoundEncoder::InputBytesPerFrame() const {
    return SoundFrameSamples(settings_.rateCode) * (settings_.sampleWidth / 8);
}

size_t SoundEncoder::WriteHeader(uint8_t* out, size_t cap) const {
    if (cap < kSoundHeaderBytes)
        return 0;
    out[0] = kSoundHeader;
    out[1] = settings_.rateCode;
    out[2] = settings_.sampleWidth;
    out[3] = settings_.quality;
    out[4] = settings_.secondQuality;
    PutU16(out + 5, settings_.modeFlags);
    PutU16(out + 7, uint16_t(SoundFrameSamples(settings_.rateCode)));
    return kSoundHeaderBytes;
}

size_t SoundEncoder::EncodeFrame(const uint8_t* input, size_t bytes, uint8_t* out, size_t cap) {
    size_t width = settings_.sampleWidth / 8;
    size_t count = bytes / width;
    if (count == 0 || count > SoundFrameSamples(settings_.rateCode))
        return 0;
    bool halved = HalvedQuality(settings_.quality);
    size_t stride = halved ? 2 : 1;
    size_t coded = halved ? (count + 1) / 2 : count;
    size_t length = kSoundFrameHead + coded / 2;
    // Tested before anything is written, so a refused call leaves out and stepIndex_ as they were.
    if (cap < length)
        return 0;
    auto sample = [&](size_t i) -> int {
        const uint8_t* p = input + i * width;
        if (width == 2)
            return int16_t(uint16_t((p[0] << 8) | p[1]));
        // Scales 8-bit samples to the 16-bit range the coder works in: -128 becomes -32768.
        return int(int8_t(p[0])) * 256;
    };
    // The first sample goes into the head uncoded, so coding error does not build up from frame to
    // frame.
    int predictor = sample(0);
    int index = stepIndex_;
    out[0] = kSoundFrame;
    out[1] = uint8_t(settings_.rateCode | (halved ? kSoundHalvedFlag : 0));
    PutU16(out + 2, uint16_t(count));
    PutU16(out + 4, uint16_t(int16_t(predictor)));
    out[6] = uint8_t(index);
    // The codes are OR-ed in below, low nibble first, so the bytes must start at zero; an even
    // coded count leaves the last high nibble unused.
    std::fill(out + kSoundFrameHead, out + length, uint8_t(0));
    for (size_t k = 1; k < coded; ++k) {
        int code = ChooseCode(sample(k * stride), predictor, index);
        ApplyCode(code, &predictor, &index);
        size_t slot = k - 1;
        out[kSoundFrameHead + slot / 2] |= uint8_t(code << ((slot & 1) * 4));
    }
    stepIndex_ = uint8_t(index);
    return length;
}

size_t SoundEncoder::WriteEnd(uint8_t* out, size_t cap) const {
    if (cap == 0)
        return 0;
    out[0] = kSoundEnd;
    return 1;
}

CodecResult DecodeSoundFrame(const uint8_t* sub, size_t n, int width, uint8_t* out, size_t cap,
                             size_t* written) {
    *written = 0;
    uint8_t rateCode = 0;
    bool halved = false;
    uint32_t count = CheckFrame(sub, n, &rateCode, &halved);
    if (count == 0 || (width != 8 && width != 16))
        return kCodecBadData;
    size_t bytes = size_t(count) * size_t(width / 8);
    if (cap < bytes)
        return kCodecNoRoom;
    uint32_t coded = halved ? (count + 1) / 2 : count;
    int codedSamples[441];
    int predictor = int16_t(GetU16(sub + 4));
    int index = sub[6];
    codedSamples[0] = predictor;
    for (uint32_t k = 1; k < coded; ++k) {
        uint32_t slot = k - 1;
        int code = (sub[kSoundFrameHead + slot / 2] >> ((slot & 1) * 4)) & 0x0F;
        ApplyCode(code, &predictor, &index);
        codedSamples[k] = predictor;
    }
    auto put = [&](uint32_t i, int value) {
        // Interpolated values can overshoot: two samples at 32767 between two at -32768 give
        // 40958.
        value = std::clamp(value, -32768, 32767);
        if (width == 16) {
            PutU16(out + 2 * i, uint16_t(int16_t(value)));
        } else {
            out[i] = uint8_t((value >> 8) + 128);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (!halved) {
            put(i, codedSamples[i]);
            continue;
        }
        uint32_t k = i / 2;
        if ((i & 1) == 0) {
            put(i, codedSamples[k]);
        } else if (k + 1 >= coded) {
            // With an even count the last sample has no coded one after it and repeats the one
            // before: of 400 samples, number 399 copies coded sample 199.
            put(i, codedSamples[k]);
        } else {
            // Four-point (Catmull-Rom) midpoint keeps tones well below the coded rate's limit
            // far cleaner than a straight line would.
            int p0 = codedSamples[k == 0 ? 0 : k - 1];
            int p1 = codedSamples[k];
            int p2 = codedSamples[k + 1];
            // At either end the missing outer neighbour is replaced by the nearest coded sample,
            // which keeps the reads inside the decoded range.
            int p3 = codedSamples[k + 2 < coded ? k + 2 : k + 1];
            put(i, (-p0 + 9 * p1 + 9 * p2 - p3) / 16);
        }
    }
    *written = bytes;
    return kCodecOk;
}

bool QuerySoundSubBlock(const uint8_t* sub, size_t n, uint32_t* durationMs, uint32_t* flags) {
    *durationMs = 0;
    *flags = 0;
    if (sub == nullptr || n == 0)
        return false;
    switch (sub[0]) {
    case kSoundHeader:
        if (n != kSoundHeaderBytes || SoundRateFromCode(sub[1]) == 0)
            return false;
        *flags = kSoundHeaderFlags;
        return true;
    case kSoundEnd:
        return n == 1;
    case kSoundFrame: {
        uint8_t rateCode = 0;
        bool halved = false;
        // Counts output samples, also for a halved frame: 441 at 11025 Hz give 40 ms. Fractions of
        // a millisecond are dropped.
        uint32_t count = CheckFrame(sub, n, &rateCode, &halved);
        if (count == 0)
            return false;
        *durationMs = uint32_t(uint64_t(count) * 1000 / SoundRateFromCode(rateCode));
        return true;
    }
    default:
        return false;
    }
}

} // namespace mediacodec
