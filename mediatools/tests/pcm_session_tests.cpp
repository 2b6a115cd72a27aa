// The PCM encoder session: options, stream heads, drain schedules, the coded sound, encoder
// failures and clean set-up failures.
#include "block_cursor.h"
#include "codec_formats.h"
#include "encoder_test_hook.h"
#include "media_memory.h"
#include "media_result.h"
#include "pcm_encoder_session.h"
#include "sound_codec.h"
#include "stream_tools.h"
#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <cstring>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// Describes mono PCM with the derived fields kept consistent: at 22050 Hz and 16 bits the block
// align is 2 and the byte rate 44100.
SoundFormatInfo Format(uint32_t rate, uint16_t bits) {
    SoundFormatInfo f;
    f.formatTag = 1;
    f.channels = 1;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.blockAlign = uint16_t(bits / 8);
    f.bytesPerSecond = rate * bits / 8;
    return f;
}

// Speech-like test signal: WAV-style 16-bit little-endian samples of gliding, swelling tones.
Bytes SpeechLike(uint32_t rate, double seconds) {
    size_t n = size_t(rate * seconds);
    Bytes b(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // The swell stays between 0 and 1 and the three amplitudes add up to 10500, so the rounded
        // sum fits a 16-bit sample without clipping.
        double t = double(i) / rate;
        double env = 0.5 + 0.5 * std::sin(2 * kPi * 3 * t);
        double v = env * (6000 * std::sin(2 * kPi * (180 + 60 * std::sin(t * 5)) * t) +
                          3000 * std::sin(2 * kPi * 900 * t) + 1500 * std::sin(2 * kPi * 2400 * t));
        auto s = int16_t(std::lround(v));
        // Goes through uint16_t so that the shift for the high byte works on an unsigned value
        // when the sample is negative. The low byte comes first.
        b[2 * i] = uint8_t(uint16_t(s));
        b[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
    }
    return b;
}

// Ring and block have the sizes that the limits test expects for requests that are too small, so
// sessions with these options soon fill up and the drain schedules matter.
PcmEncoderOptions Options(uint32_t headerKind) {
    PcmEncoderOptions o;
    o.quality = 6;
    o.ringSize = 2879;
    o.blockSize = 262;
    o.headerKind = headerKind;
    o.convert = 1;
    return o;
}

// How the output is taken between inputs. The first three take a little after each input, while
// kWhenStalled lets the ring fill and then empties it.
enum class Drain { kByte, kHundred, kSegment, kWhenStalled };

// Takes output once by the given mode, or, when all is set, ignores the mode and reads whole
// buffers until nothing more comes. Bytes are added to the end of out, so repeated calls build up
// the stream in order.
void DrainOnce(void* session, Drain mode, Bytes& out, bool all) {
    // Larger than 30000, the highest ring size the limits test expects, so the size of the buffer
    // does not limit a full read.
    uint8_t buffer[40000];
    uint32_t copied = 0;
    do {
        switch (all ? Drain::kWhenStalled : mode) {
        case Drain::kByte:
            VqAEPCMGetXrt(session, buffer, 1, &copied);
            break;
        case Drain::kHundred:
            VqAEPCMGetXrt(session, buffer, 100, &copied);
            break;
        case Drain::kSegment: {
            uint32_t segments = 0;
            // At most one segment is asked for, and the check below makes sure that the session
            // keeps to it even though the buffer has room for more.
            VqAEPCMGetXrtSegment(session, buffer, sizeof buffer, &copied, 1, &segments);
            EXPECT_LE(segments, 1u);
            break;
        }
        case Drain::kWhenStalled:
            VqAEPCMGetXrt(session, buffer, sizeof buffer, &copied);
            break;
        }
        out.insert(out.end(), buffer, buffer + copied);
    } while (all && copied != 0);
}

// Encodes samples offered in pieces and drained by a schedule; answers the whole stream.
Bytes EncodeWith(const Bytes& samples, size_t piece, Drain mode, PcmEncoderOptions options,
                 SoundFormatInfo format = Format(22050, 16)) {
    // Options and format are parameters by value because opening a session writes adjusted limits
    // back into the options. The caller's copy stays as it was and can be used again.
    void* session = nullptr;
    EXPECT_EQ(VqAEPCMInitCompress(&session, &format, sizeof format, &options, sizeof options), 0);
    if (session == nullptr)
        return {};
    auto* s = static_cast<PcmEncoderSession*>(session);
    Bytes out;
    size_t at = 0, arrived = 0;
    int stalls = 0;
    while (at < samples.size()) {
        // A new piece arrives; what the session left unconsumed is offered again with it.
        arrived = std::min(samples.size(), arrived + piece);
        uint32_t consumed = 0, ready = 0;
        size_t n = arrived - at;
        EXPECT_EQ(VqAEPCMInput(session, samples.data() + at, uint32_t(n), &consumed, &ready), 0);
        EXPECT_TRUE(s->CheckInvariants());
        at += consumed;
        bool stalled = consumed < n;
        // Counts the steps that took nothing and never resets. One-byte pieces need a high limit:
        // a single byte waits for the other half of its sample, so the two-second signal of 88200
        // bytes has about 44100 such steps in normal running.
        if (stalled && consumed == 0 && ++stalls > 100000) {
            ADD_FAILURE() << "input never taken";
            break;
        }
        // In the stalled mode output is taken only when input was refused, and then all of it. In
        // the other modes each step drains once, stalled or not.
        if (mode != Drain::kWhenStalled || stalled)
            DrainOnce(session, mode, out, mode == Drain::kWhenStalled);
    }
    uint32_t ready = 0;
    int rc = 0;
    // A flush that lacks room answers kMediaOutputTooSmall and can be repeated. Emptying the ring
    // between tries lets it finish.
    while ((rc = VqAEPCMFlush(session, &ready)) == kMediaOutputTooSmall)
        DrainOnce(session, mode, out, true);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(s->CheckInvariants());
    // Starts at a nonzero value so that the 0 expected below proves that the refused call wrote
    // it.
    uint32_t consumed = 7;
    EXPECT_EQ(VqAEPCMInput(session, samples.data(), 2, &consumed, &ready), kMediaBadArgument);
    EXPECT_EQ(consumed, 0u);
    // The flush leaves the tail of the stream in the ring, so this last drain is needed before the
    // session is freed.
    DrainOnce(session, mode, out, true);
    EXPECT_EQ(s->Ready(), 0u);
    VqAEPCMFree(session);
    return out;
}

// Sub-blocks of every type-55 block, in order.
std::vector<Bytes> SubBlocks(const Bytes& stream) {
    std::vector<Bytes> subs;
    BlockIterator it(stream.data(), stream.size(), true);
    XrtBlock block;
    while (it.Next(&block)) {
        if (block.type != kBlockSound)
            continue;
        // Each sub-block is stored as a length byte and its content. The copies leave out the
        // length byte, so index 0 of a result is the sub-block's type.
        for (size_t at = 0; at < block.length;) {
            size_t n = block.payload[at];
            subs.emplace_back(block.payload + at + 1, block.payload + at + 1 + n);
            at += 1 + n;
        }
    }
    return subs;
}

// A quality of 0 becomes 5 and one of 12 becomes 10. Ring and block depend on each other: a ring
// of 0 becomes 10259 with a block of 5000, but 30000 with a block that was itself cut from 20000
// to 15000.
TEST(PcmOptions, LimitsAreAppliedAndWrittenBack) {
    struct Case {
        uint32_t quality, ring, block;
        uint32_t wantQuality, wantRing, wantBlock;
    } cases[] = {
        {0, 100, 100, 5, 2879, 262},    {12, 100, 100, 10, 2879, 262},
        {3, 0, 20000, 3, 30000, 15000}, {5, 0, 5000, 5, 10259, 5000},
        {9, 50000, 300, 9, 30000, 300}, {1, 4000, 1000, 1, 4000, 1000},
    };
    for (const Case& c : cases) {
        PcmEncoderOptions o = Options(2);
        o.quality = c.quality;
        o.ringSize = c.ring;
        o.blockSize = c.block;
        SoundFormatInfo f = Format(8000, 16);
        void* session = nullptr;
        ASSERT_EQ(VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o), 0);
        EXPECT_EQ(o.quality, c.wantQuality);
        EXPECT_EQ(o.ringSize, c.wantRing);
        EXPECT_EQ(o.blockSize, c.wantBlock);
        // 400 samples of 2 bytes give 800, which at 8000 Hz is 50 ms of sound.
        EXPECT_EQ(o.inputBytesPerBlock, 800u); // one 400-sample frame of 16-bit samples
        VqAEPCMFree(session);
    }
}

// Qualities are stored one lower than given, after the limits: 12 becomes 10 and is written as 9,
// and 0 becomes 5 and is written as 4. A second quality of 3 is written as 2 and sets flag 0x100,
// while 0 and 11 are written as 0xFF without the flag.
TEST(PcmOptions, EncoderHeaderRecordsTheParameters) {
    struct Case {
        uint32_t quality, second, mode;
        uint8_t wantQuality, wantSecond;
        uint16_t wantFlags;
        uint16_t bits;
    } cases[] = {
        {0, 0, 2, 4, 0xFF, 0, 16}, {12, 0, 2, 9, 0xFF, 0, 16}, {5, 3, 2, 4, 2, 0x100, 16},
        {5, 0, 1, 4, 0xFF, 1, 16}, {5, 0, 7, 4, 0xFF, 2, 16},  {5, 11, 0, 4, 0xFF, 2, 8},
    };
    for (const Case& c : cases) {
        PcmEncoderOptions o = Options(2);
        o.quality = c.quality;
        o.secondQuality = c.second;
        o.mode = c.mode;
        SoundFormatInfo f = Format(11025, c.bits);
        void* session = nullptr;
        ASSERT_EQ(VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o), 0);
        uint32_t ready = 0;
        // No samples are given, so the flush alone has to produce the whole stream. It is small
        // enough to fit the ring in one go, and ready then tells how many bytes to fetch.
        ASSERT_EQ(VqAEPCMFlush(session, &ready), 0);
        Bytes stream(ready);
        uint32_t copied = 0;
        VqAEPCMGetXrt(session, stream.data(), ready, &copied);
        VqAEPCMFree(session);
        std::vector<Bytes> subs = SubBlocks(stream);
        ASSERT_GE(subs.size(), 2u);
        const Bytes& h = subs[0];
        ASSERT_EQ(h.size(), mediacodec::kSoundHeaderBytes);
        EXPECT_EQ(h[0], mediacodec::kSoundHeader);
        EXPECT_EQ(h[1], 2); // 11025 Hz
        EXPECT_EQ(h[2], c.bits);
        EXPECT_EQ(h[3], c.wantQuality);
        EXPECT_EQ(h[4], c.wantSecond);
        // The flags are stored low byte first. Input of 8 bits adds 0x2000 to the mode's flags, so
        // the last row expects 0x2002.
        uint16_t flags = uint16_t(h[5] | (h[6] << 8));
        EXPECT_EQ(flags, c.wantFlags | (c.bits == 8 ? 0x2000 : 0));
        EXPECT_EQ(subs.back(), Bytes{mediacodec::kSoundEnd});
    }
}

TEST(PcmHeaders, EachKindBeginsAsDocumentedAndScans) {
    const Bytes kind2 = {0x56, 0x51, 0x03, 0x0E, 0x00, 0x00, 0x00, 0x00,
                         0x05, 0x00, 0x38, 0x02, 0x05, 0x01, 0x00};
    const Bytes kind1 = {0x56, 0x51, 0x03, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x8C, 0x16,
                         0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x23, 0x05, 0xA0, 0x88,
                         0x10, 0x27, 0x05, 0x00, 0x38, 0x02, 0x05, 0x01, 0x00};
    const Bytes other = {0x8C, 0x16, 0x00, 0x00, 0x20, 0x00, 0x25,
                         0x00, 0x23, 0x05, 0xA0, 0x88, 0x88, 0x13};
    Bytes samples = SpeechLike(22050, 0.5);
    // Kinds 0 and 9 have the same expectation: any value other than 1 and 2 gets the head of the
    // last branch.
    for (uint32_t kind : {1u, 2u, 0u, 9u}) {
        Bytes stream = EncodeWith(samples, samples.size(), Drain::kWhenStalled, Options(kind));
        ASSERT_GT(stream.size(), 300u);
        size_t head = 0;
        if (kind == 2) {
            EXPECT_TRUE(std::equal(kind2.begin(), kind2.end(), stream.begin()));
            head = kind2.size();
        } else if (kind == 1) {
            EXPECT_TRUE(std::equal(kind1.begin(), kind1.end(), stream.begin()));
            // Only the first 29 bytes are compared; the 26 that follow are skipped, so the sound
            // block is looked for at offset 55.
            head = kind1.size() + 26;
        } else {
            EXPECT_TRUE(std::equal(other.begin(), other.end(), stream.begin() + 8));
            EXPECT_TRUE(std::equal(kind2.begin() + 8, kind2.end(), stream.begin() + 22));
            // Eight bytes of stream header, the 14 compared above, the 7 taken from the tail of
            // kind2, and 204 more that are not compared: the sound starts at offset 233.
            head = 8 + 14 + 7 + 204;
        }
        // Then a long-form type-55 block whose first sub-block is the encoder's header.
        EXPECT_LT(stream[head], 0x80);
        EXPECT_EQ(stream[head + 2], kBlockSound);
        EXPECT_EQ(stream[head + 3], mediacodec::kSoundHeaderBytes);
        EXPECT_EQ(stream[head + 4], mediacodec::kSoundHeader);
        EXPECT_EQ(stream.back(), 0xCB);

        XrtStreamSummary summary;
        ASSERT_EQ(ScanXrtStream(stream.data(), stream.size(), &summary), 0);
        EXPECT_EQ(summary.picturePresent, kind == 2 ? 0u : 1u);
        EXPECT_EQ(summary.soundPresent, 1u);
        EXPECT_EQ(summary.infoPresent, 1u);
        // Adds up the time of each sub-block as the block query reports it, which checks the
        // scanner's total by a second route. The input lasts 500 ms; the tolerance of 20 leaves
        // room for rounding.
        uint32_t sum = 0;
        for (const Bytes& sub : SubBlocks(stream)) {
            uint32_t ms = 0, flags = 0;
            ASSERT_EQ(VqaDBlockQuery(sub.data(), uint32_t(sub.size()), &ms, &flags), 0);
            sum += ms;
        }
        EXPECT_EQ(summary.soundDuration, sum);
        EXPECT_NEAR(double(sum), 500.0, 20.0);
    }
}

// Neither the size of the pieces nor the way of draining may change a byte. The reference offers
// all samples at once and drains only when stalled.
TEST(PcmSession, EveryInputAndDrainScheduleGivesOneStream) {
    Bytes samples = SpeechLike(22050, 2.0);
    Bytes reference = EncodeWith(samples, samples.size(), Drain::kWhenStalled, Options(0));
    ASSERT_GT(reference.size(), 5000u);
    for (size_t piece : {size_t(1), size_t(7), size_t(1000), samples.size()}) {
        for (Drain mode : {Drain::kByte, Drain::kHundred, Drain::kSegment, Drain::kWhenStalled}) {
            if (piece == 1 && mode == Drain::kByte)
                continue; // the slowest pairing adds nothing the others miss
            Bytes stream = EncodeWith(samples, piece, mode, Options(0));
            EXPECT_EQ(stream, reference) << "piece " << piece << " drain " << int(mode);
        }
    }
}

TEST(PcmSession, RandomSchedulesKeepTheRingSoundAndTheStreamTheSame) {
    // Model: the stream of a whole-input encoding; every random mix of input pieces, byte
    // drains and segment drains must hand out exactly its bytes, with the ring checked after
    // every step.
    Bytes samples = SpeechLike(8000, 3.0);
    PcmEncoderOptions options = Options(1);
    options.quality = 7;
    options.blockSize = 700;
    options.ringSize = 3000;
    SoundFormatInfo format = Format(8000, 16);
    Bytes model = EncodeWith(samples, samples.size(), Drain::kWhenStalled, options, format);
    // More than three times the ring of 3000, so the stream cannot pass through without the ring
    // being emptied and filled again several times.
    ASSERT_GT(model.size(), 10000u);
    std::mt19937 random(1234);
    for (int round = 0; round < 12; ++round) {
        // Opening a session can change the options, so each round starts from a fresh copy.
        PcmEncoderOptions o = options;
        void* session = nullptr;
        ASSERT_EQ(VqAEPCMInitCompress(&session, &format, sizeof format, &o, sizeof o), 0);
        auto* s = static_cast<PcmEncoderSession*>(session);
        Bytes out;
        uint8_t buffer[5000];
        size_t at = 0;
        bool flushed = false;
        while (true) {
            int action = int(random() % 4);
            uint32_t copied = 0, consumed = 0, ready = 0;
            if (action == 0 && at < samples.size()) {
                // Pieces run from 1 to 3000 bytes and can be odd. Only the consumed count moves
                // the position, so a byte left over is offered again.
                size_t n = std::min<size_t>(samples.size() - at, 1 + random() % 3000);
                ASSERT_EQ(
                    VqAEPCMInput(session, samples.data() + at, uint32_t(n), &consumed, &ready), 0);
                at += consumed;
            } else if (action == 1) {
                VqAEPCMGetXrt(session, buffer, uint32_t(1 + random() % sizeof buffer), &copied);
            } else if (action == 2) {
                uint32_t segments = 0;
                // A size of 0 and a segment count of 0 can both occur here, so requests that can
                // yield nothing are covered too.
                VqAEPCMGetXrtSegment(session, buffer, uint32_t(random() % sizeof buffer), &copied,
                                     uint32_t(random() % 4), &segments);
            } else if (at == samples.size() && !flushed) {
                // Reached by action 3, and also by action 0 once the samples are used up. A flush
                // that lacks room leaves flushed false, so later rounds of the loop drain and then
                // try again.
                int rc = VqAEPCMFlush(session, &ready);
                ASSERT_TRUE(rc == 0 || rc == kMediaOutputTooSmall) << rc;
                flushed = rc == 0;
            }
            // An input or flush step leaves copied at 0, so nothing stale is appended from the
            // buffer.
            out.insert(out.end(), buffer, buffer + copied);
            ASSERT_TRUE(s->CheckInvariants()) << "round " << round;
            // Both conditions are needed: the ring may be empty for a moment before the flush, and
            // after it the tail is still waiting.
            if (flushed && s->Ready() == 0)
                break;
        }
        VqAEPCMFree(session);
        EXPECT_EQ(out, model) << "round " << round;
    }
}

// Encodes the same samples with a separate encoder and compares decoded frames, so the session has
// to pass on each frame complete, in order and with the right settings.
TEST(PcmSession, CodedSoundIsTheCodecsOwnRoundTrip) {
    Bytes samples = SpeechLike(22050, 1.5);
    PcmEncoderOptions o = Options(2);
    Bytes stream = EncodeWith(samples, 4096, Drain::kHundred, o);
    std::vector<Bytes> subs = SubBlocks(stream);

    mediacodec::SoundEncoderSettings settings;
    settings.rateCode = 1;
    // The encoder's quality is one lower than the option, the same shift that the header test
    // expects. EncodeWith works on a copy, so o.quality is still 6 here and this gives 5.
    settings.quality = uint8_t(o.quality - 1);
    settings.modeFlags = 2;
    mediacodec::SoundEncoder encoder(settings);
    size_t perFrame = encoder.InputBytesPerFrame();
    // The encoder is fed samples with the high byte first, while the session takes them low byte
    // first. Without the swap the two encodings would describe different signals.
    Bytes bigEndian(samples.size());
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        bigEndian[i] = samples[i + 1];
        bigEndian[i + 1] = samples[i];
    }
    size_t frame = 0, decodedSamples = 0;
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    for (size_t at = 0; at < bigEndian.size(); at += perFrame, ++frame) {
        // The last frame may be shorter than the others, so the length is cut to the samples that
        // are left.
        size_t n = std::min(perFrame, bigEndian.size() - at);
        size_t length = encoder.EncodeFrame(bigEndian.data() + at, n, sub, sizeof sub);
        // Makes sure the index used next exists, as the header sub-block shifts the frames by one.
        ASSERT_LT(frame + 1, subs.size());
        const Bytes& got = subs[frame + 1]; // after the header sub-block
        Bytes want(2 * 441), have(2 * 441);
        size_t wantBytes = 0, haveBytes = 0;
        ASSERT_EQ(
            mediacodec::DecodeSoundFrame(sub, length, 16, want.data(), want.size(), &wantBytes),
            mediacodec::kCodecOk);
        ASSERT_EQ(mediacodec::DecodeSoundFrame(got.data(), got.size(), 16, have.data(), have.size(),
                                               &haveBytes),
                  mediacodec::kCodecOk);
        ASSERT_EQ(haveBytes, wantBytes);
        ASSERT_EQ(have, want) << "frame " << frame;
        decodedSamples += haveBytes / 2;
    }
    EXPECT_EQ(subs.size(), frame + 2); // header, frames, end
    // The decoded frames hold exactly the samples given, so a short last frame is neither padded
    // nor dropped.
    EXPECT_EQ(decodedSamples, samples.size() / 2);
}

TEST(PcmSession, OddBytesWaitAndInputAfterTheFlushIsRefused) {
    SoundFormatInfo f = Format(8000, 16);
    PcmEncoderOptions o = Options(2);
    void* session = nullptr;
    ASSERT_EQ(VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o), 0);
    Bytes samples = SpeechLike(8000, 0.1);
    uint32_t consumed = 0, ready = 0;
    // 101 bytes are 50 whole samples and one byte. The session takes 100 and leaves the odd byte
    // with the caller, who would have to offer it again.
    ASSERT_EQ(VqAEPCMInput(session, samples.data(), 101, &consumed, &ready), 0);
    EXPECT_EQ(consumed, 100u);
    ASSERT_EQ(VqAEPCMFlush(session, &ready), 0);
    Bytes stream(ready);
    uint32_t copied = 0;
    VqAEPCMGetXrt(session, stream.data(), ready, &copied);
    EXPECT_EQ(copied, ready);
    EXPECT_EQ(stream.back(), 0xCB);
    EXPECT_EQ(VqAEPCMInput(session, samples.data(), 10, &consumed, &ready), kMediaBadArgument);
    EXPECT_EQ(consumed, 0u);
    // A null session yields nothing and still sets copied to 0, which held the stream length until
    // now.
    EXPECT_EQ(VqAEPCMGetXrt(nullptr, stream.data(), 10, &copied), 0u);
    EXPECT_EQ(copied, 0u);
    VqAEPCMFree(session);
}

// Two codes share the result 30189, and 12345, for which there is no mapping, comes back
// unchanged.
TEST(PcmSession, EncoderFailuresMapToTheToolsCodes) {
    using vqew400::EncoderEntry;
    struct Mapping {
        int32_t encoder;
        int want;
    } mappings[] = {{9366, 17902},  {17559, 30174}, {17562, 26079}, {17563, 17888},
                    {33940, 30189}, {33941, 30189}, {12345, 12345}};
    Bytes samples = SpeechLike(8000, 0.2);
    for (EncoderEntry entry :
         {EncoderEntry::kCreate, EncoderEntry::kBlock, EncoderEntry::kBlockDone}) {
        for (const Mapping& m : mappings) {
            SoundFormatInfo f = Format(8000, 16);
            PcmEncoderOptions o = Options(2);
            void* session = nullptr;
            // Armed before the session is opened, so the failure strikes the first call of that
            // entry: creation during the set-up, kBlock during the input and kBlockDone no earlier
            // than the flush.
            vqew400::FailNextCall(entry, m.encoder);
            int rc = VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o);
            if (entry == EncoderEntry::kCreate) {
                EXPECT_EQ(rc, m.want);
                // A failed creation must leave neither a session nor a hook, so there is nothing
                // to free before the next round.
                EXPECT_EQ(session, nullptr);
                EXPECT_EQ(vqew400::HookCount(), 0);
                continue;
            }
            ASSERT_EQ(rc, 0);
            uint32_t consumed = 0, ready = 0;
            rc = VqAEPCMInput(session, samples.data(), uint32_t(samples.size()), &consumed, &ready);
            if (entry == EncoderEntry::kBlock) {
                EXPECT_EQ(rc, m.want);
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(VqAEPCMFlush(session, &ready), m.want);
            }
            VqAEPCMFree(session);
            // Sets the failure code back to 0 so that an entry still armed cannot disturb the next
            // round. The hook count then shows that freeing a session after an error also removes
            // its hook.
            vqew400::FailNextCall(entry, 0);
            EXPECT_EQ(vqew400::HookCount(), 0);
        }
    }
}

TEST(PcmSession, SetUpFailuresLeaveNothingBehind) {
    SoundFormatInfo f = Format(8000, 16);
    PcmEncoderOptions o = Options(2);
    // A non-null start value, so that the null expected below must have been written by the
    // failing call. The pointer is only compared, never followed.
    void* session = reinterpret_cast<void*>(1);
    vqew400::FailNextCall(vqew400::EncoderEntry::kHook, 5);
    EXPECT_EQ(VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o), kMediaSetupFailed);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(vqew400::HookCount(), 0);

    SoundFormatInfo stereo = f;
    stereo.channels = 2;
    EXPECT_EQ(VqAEPCMInitCompress(&session, &stereo, sizeof stereo, &o, sizeof o), kMediaBadData);
    EXPECT_EQ(session, nullptr);

    // Refuses one allocation further on each round until the set-up succeeds. Each failure must
    // return all memory, remove the hook and give back a null session.
    for (size_t n = 1;; ++n) {
        MediaAllocHook hook;
        hook.failAt = n;
        MediaAllocHook::Install(&hook);
        int rc = VqAEPCMInitCompress(&session, &f, sizeof f, &o, sizeof o);
        // The session is freed while the counting hook is still installed; otherwise its releases
        // would be missed and the two totals below would differ.
        if (rc == 0)
            VqAEPCMFree(session);
        MediaAllocHook::Remove();
        EXPECT_EQ(hook.granted, hook.released) << "allocation " << n;
        EXPECT_EQ(vqew400::HookCount(), 0) << "allocation " << n;
        if (rc == 0)
            break;
        EXPECT_EQ(rc, kMediaNoMemory) << "allocation " << n;
        EXPECT_EQ(session, nullptr);
        // Ends the test if the set-up never succeeds, which would otherwise loop for ever.
        ASSERT_LT(n, 20u);
    }
}

} // namespace
