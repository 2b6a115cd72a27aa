// The WAV and AIFF readers against soxi, sndfile-info and sox's raw export of speech from
// espeak-ng and its conversions (made at test time by sound_reference.py), and real speech
// through the PCM encoder session.
#include "block_cursor.h"
#include "codec_formats.h"
#include "media_result.h"
#include "sound_codec.h"
#include "sound_headers.h"
#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the raw bytes without skipping whitespace. A file that cannot be opened gives an empty
// vector instead of an error, so callers have to check sizes.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Path(const std::string& name) {
    return std::string(SOUND_REFERENCE_DIR) + "/" + name;
}

// The fields stand in the column order of reference.tsv. A nonzero takes means the PCM session is
// expected to accept the format; soxSamples counts samples per channel.
struct Row {
    std::string name, container;
    int takes = 0;
    uint32_t soxRate = 0, soxChannels = 0, soxBits = 0, soxSamples = 0;
    uint32_t sfRate = 0, sfChannels = 0, sfBits = 0;
};

// A missing table gives no rows, and a short line leaves its remaining fields at zero; the
// comparisons in the test are what expose either case.
std::vector<Row> Table() {
    std::ifstream in(Path("reference.tsv"));
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Row r;
        f >> r.name >> r.container >> r.takes >> r.soxRate >> r.soxChannels >> r.soxBits >>
            r.soxSamples >> r.sfRate >> r.sfChannels >> r.sfBits;
        rows.push_back(r);
    }
    return rows;
}

// Anything other than "wav" goes to the AIFF reader, which insists on a full-size record, hence
// the sizeof passed for both.
int Read(const Row& r, const Bytes& file, uint32_t* offset, SoundFormatInfo* info) {
    auto reader = r.container == "wav" ? VqAEReadWAVHeader : VqAEReadAIFFHeader;
    return reader(file.data(), uint32_t(file.size()), offset, info, sizeof *info);
}

TEST(SoundPeers, ReadersAgreeWithSoxAndSndfile) {
    std::vector<Row> rows = Table();
    // Without this check an empty table would pass, because the loop below would compare nothing.
    ASSERT_EQ(rows.size(), 16u) << "sound_reference.py did not run (sox, espeak-ng)";
    for (const Row& r : rows) {
        Bytes file = ReadAll(Path(r.name));
        Bytes raw = ReadAll(Path(r.name + ".raw"));
        SoundFormatInfo info;
        uint32_t offset = 0;
        ASSERT_EQ(Read(r, file, &offset, &info), kMediaOk) << r.name;
        EXPECT_EQ(info.sampleRate, r.soxRate) << r.name;
        EXPECT_EQ(info.sampleRate, r.sfRate) << r.name;
        EXPECT_EQ(info.channels, r.soxChannels) << r.name;
        EXPECT_EQ(info.channels, r.sfChannels) << r.name;
        EXPECT_EQ(info.bitsPerSample, r.soxBits) << r.name;
        EXPECT_EQ(info.bitsPerSample, r.sfBits) << r.name;
        // The size is in bytes over all channels: 1000 samples of 16-bit stereo make 1000 * 2 * 2
        // = 4000.
        EXPECT_EQ(info.dataSize, r.soxSamples * r.soxChannels * (r.soxBits / 8)) << r.name;
        // This check and the next are fatal because std::equal takes its length from raw alone and
        // would otherwise read past the end of file.
        ASSERT_EQ(raw.size(), info.dataSize) << r.name;
        ASSERT_LE(size_t(offset) + info.dataSize, file.size()) << r.name;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), file.begin() + offset)) << r.name;
        // Reading a header and accepting its format are separate steps: a file may parse fully and
        // still be refused with kMediaBadData.
        EXPECT_EQ(VqAEIsSoundSupported(&info), r.takes ? kMediaOk : kMediaBadData) << r.name;
    }
}

// Sends the same samples through the exported session and directly through the codec, then
// requires identical decoded PCM from both paths.
TEST(SoundPeers, SpeechThroughTheSessionDecodesAsTheCodecCodesIt) {
    Bytes wav = ReadAll(Path("r8000.wav"));
    SoundFormatInfo info;
    uint32_t offset = 0;
    ASSERT_EQ(VqAEReadWAVHeader(wav.data(), uint32_t(wav.size()), &offset, &info, sizeof info), 0);
    // The header may claim more data than the file holds, so the end is limited to the bytes
    // present.
    Bytes samples(wav.begin() + offset,
                  wav.begin() + offset + std::min<size_t>(info.dataSize, wav.size() - offset));
    for (uint32_t quality : {2u, 8u}) {
        // Built anew for each quality, because VqAEPCMInitCompress copies the options back into
        // this array.
        uint32_t options[8] = {quality, 2, 0, 0, 0, 0, 2, 1};
        void* session = nullptr;
        ASSERT_EQ(VqAEPCMInitCompress(&session, &info, sizeof info, options, sizeof options), 0);
        Bytes stream;
        uint8_t buffer[8192];
        uint32_t at = 0, consumed = 0, ready = 0, copied = 0;
        // Input may take only part of what is offered, so the position moves by consumed and the
        // output is drained before the next call.
        while (at < samples.size()) {
            ASSERT_EQ(VqAEPCMInput(session, samples.data() + at, uint32_t(samples.size() - at),
                                   &consumed, &ready),
                      0);
            at += consumed;
            do {
                VqAEPCMGetXrt(session, buffer, sizeof buffer, &copied);
                stream.insert(stream.end(), buffer, buffer + copied);
            } while (copied != 0);
        }
        // Flushing can make further stream bytes ready, so they are drained once more before the
        // session is freed.
        ASSERT_EQ(VqAEPCMFlush(session, &ready), 0);
        do {
            VqAEPCMGetXrt(session, buffer, sizeof buffer, &copied);
            stream.insert(stream.end(), buffer, buffer + copied);
        } while (copied != 0);
        VqAEPCMFree(session);

        // The codec's own round trip of the same samples, frame by frame.
        mediacodec::SoundEncoderSettings settings;
        // The session's quality option is one higher than the codec's setting: options 2 and 8
        // correspond to settings 1 and 7.
        settings.quality = uint8_t(quality - 1);
        mediacodec::SoundEncoder encoder(settings);
        size_t perFrame = encoder.InputBytesPerFrame();
        Bytes decoded, expected;
        uint8_t pcm[2 * 441];
        size_t written = 0;
        for (size_t i = 0; i < samples.size(); i += perFrame) {
            Bytes be;
            // WAV stores samples low byte first and the encoder is fed high byte first, so each
            // pair is swapped: 34 12 becomes 12 34. The j + 1 bound drops a lone last byte.
            for (size_t j = i; j + 1 < std::min(samples.size(), i + perFrame); j += 2) {
                be.push_back(samples[j + 1]);
                be.push_back(samples[j]);
            }
            uint8_t sub[mediacodec::kMaxSoundSubBlock];
            size_t n = encoder.EncodeFrame(be.data(), be.size(), sub, sizeof sub);
            ASSERT_EQ(mediacodec::DecodeSoundFrame(sub, n, 16, pcm, sizeof pcm, &written), 0);
            expected.insert(expected.end(), pcm, pcm + written);
        }
        uint32_t ms = 0;
        BlockIterator it(stream.data(), stream.size(), true);
        XrtBlock block;
        while (it.Next(&block)) {
            if (block.type != kBlockSound)
                continue;
            // A sound payload is a run of sub-blocks, each behind a length byte. With lengths 3
            // and 5 the sub-blocks start at 1 and 5, and the walk ends at 10.
            for (size_t p = 0; p < block.length; p += 1 + block.payload[p]) {
                const uint8_t* sub = block.payload + p + 1;
                size_t n = block.payload[p];
                uint32_t d = 0, flags = 0;
                ASSERT_EQ(VqaDBlockQuery(sub, uint32_t(n), &d, &flags), 0);
                ms += d;
                // Each sub-block counts towards the duration, but only frames carry PCM to
                // compare.
                if (sub[0] == mediacodec::kSoundFrame) {
                    ASSERT_EQ(mediacodec::DecodeSoundFrame(sub, n, 16, pcm, sizeof pcm, &written),
                              0);
                    decoded.insert(decoded.end(), pcm, pcm + written);
                }
            }
        }
        EXPECT_EQ(decoded, expected) << "quality " << quality;
        // Two bytes per sample at 8000 Hz: 16000 bytes give 8000 samples and 1000 ms. The 64-bit
        // product keeps longer recordings from wrapping.
        uint32_t wavMs = uint32_t(uint64_t(samples.size() / 2) * 1000 / 8000);
        // The larger value comes first because unsigned subtraction would wrap. The 50 ms
        // allowance is the length of one full frame at this rate.
        EXPECT_LE(ms > wavMs ? ms - wavMs : wavMs - ms, 50u) << "quality " << quality;
    }
}

} // namespace
