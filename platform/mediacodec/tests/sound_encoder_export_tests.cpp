// vqew400's sound encoder entry points: the hook count, argument and parameter checks, the
// workspace rule, and frames that decode like the codec's own.
#include "codec_formats.h"
#include "encoder_test_hook.h"
#include "sound_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A second quality of 0xFF passes the parameter check, whereas 10 is refused in the tests below.
VqaEncodeParams Params(uint32_t rate, uint32_t quality, uint32_t second = 0xFF) {
    VqaEncodeParams p{};
    p.size = sizeof p;
    p.rateCode = rate;
    p.quality = quality;
    p.secondQuality = second;
    return p;
}

// Owns the workspace an encoder runs in and destroys the encoder with it. The destructor's body
// runs before the members go, so the workspace still exists during VqaEncodeDestroy.
struct Encoder {
    std::vector<uint64_t> workspace;
    void* handle = nullptr;
    uint8_t header[mediacodec::kMaxSoundSubBlock];
    uint32_t headerLength = 0;
    uint32_t perBlock = 0;
    int32_t Create(const VqaEncodeParams& p, uint32_t flags) {
        uint32_t need = VqaEncodeWorkSpaceNeeded(&p, flags);
        // Rounds up to whole 8-byte words, which also aligns the workspace. When need is 0 one
        // word remains, so data() is not null and Create can report the actual reason for
        // refusing.
        workspace.assign(need / 8 + 1, 0);
        return VqaEncodeCreate(&handle, &p, flags, workspace.data(), need, header, sizeof header,
                               &headerLength, &perBlock);
    }
    ~Encoder() { VqaEncodeDestroy(handle); }
};

TEST(SoundEncoderExports, HookIsCountedAndRequired) {
    // The count outlives a single test, so every test here has to end with as many unhooks as
    // hooks.
    ASSERT_EQ(vqew400::HookCount(), 0);
    Encoder unhooked;
    // The parameters are valid, so the missing hook is the only reason to refuse.
    EXPECT_EQ(unhooked.Create(Params(0, 5), 0), kEncodeNotHooked);
    ASSERT_EQ(VqaEncodeHook(), 0);
    ASSERT_EQ(VqaEncodeHook(), 0);
    EXPECT_EQ(vqew400::HookCount(), 2);
    VqaEncodeUnhook();
    EXPECT_EQ(vqew400::HookCount(), 1);
    // A hook call that fails hands back the injected code and must leave the count at 1.
    vqew400::FailNextCall(vqew400::EncoderEntry::kHook, 77);
    EXPECT_EQ(VqaEncodeHook(), 77);
    EXPECT_EQ(vqew400::HookCount(), 1);
    VqaEncodeUnhook();
    VqaEncodeUnhook(); // one too many changes nothing
    EXPECT_EQ(vqew400::HookCount(), 0);
}

TEST(SoundEncoderExports, RefusesBadArgumentsParametersAndWorkspaces) {
    ASSERT_EQ(VqaEncodeHook(), 0);
    VqaEncodeParams good = Params(1, 6, 2);
    // Sized with the second-quality flag, yet the calls below pass flags 0. The refusal of need -
    // 1 further down shows that the requirement is no smaller without the flag.
    uint32_t need = VqaEncodeWorkSpaceNeeded(&good, kEncodeSecondQualityFlag);
    ASSERT_GT(need, 0u);
    std::vector<uint64_t> ws(need / 8 + 1);
    void* handle = nullptr;
    uint8_t out[300];
    // The 9 is there to be overwritten: a refused call must set the length to 0.
    uint32_t length = 9, perBlock = 0;
    EXPECT_EQ(VqaEncodeCreate(nullptr, &good, 0, ws.data(), need, out, 300, &length, &perBlock),
              kEncodeNullArgument);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(VqaEncodeCreate(&handle, nullptr, 0, ws.data(), need, out, 300, &length, &perBlock),
              kEncodeNullArgument);
    EXPECT_EQ(VqaEncodeCreate(&handle, &good, 0, nullptr, need, out, 300, &length, &perBlock),
              kEncodeNullArgument);
    // One fault per entry: rate code 3, quality 10, second quality 10 even though its flag is not
    // set, and two flag bits that are not accepted.
    struct Bad {
        VqaEncodeParams params;
        uint32_t flags;
    } bad[] = {{Params(3, 5), 0},
               {Params(0, 10), 0},
               {Params(0, 5, 10), 0},
               {Params(0, 5), 0x4},
               {Params(0, 5), 0x8000}};
    // The workspace and output are large enough for a valid call, so only the parameters can cause
    // the refusal. The size query answers 0 for the same input.
    for (const Bad& b : bad) {
        EXPECT_EQ(VqaEncodeWorkSpaceNeeded(&b.params, b.flags), 0u);
        EXPECT_EQ(VqaEncodeCreate(&handle, &b.params, b.flags, ws.data(), need, out, 300, &length,
                                  &perBlock),
                  kEncodeBadParameter);
    }
    VqaEncodeParams wrongSize = good;
    wrongSize.size = 12;
    EXPECT_EQ(
        VqaEncodeCreate(&handle, &wrongSize, 0, ws.data(), need, out, 300, &length, &perBlock),
        kEncodeBadParameter);
    EXPECT_EQ(VqaEncodeCreate(&handle, &good, 0, ws.data(), need - 1, out, 300, &length, &perBlock),
              kEncodeWorkspaceTooSmall);
    // Create writes the sound header into the output, and 8 bytes cannot hold it.
    EXPECT_EQ(VqaEncodeCreate(&handle, &good, 0, ws.data(), need, out, 8, &length, &perBlock),
              kEncodeOutputTooSmall);
    // None of the refused calls may have stored a handle.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(VqaEncodeBlock(nullptr, out, 2, out, 300, &length), kEncodeNullArgument);
    VqaEncodeUnhook();
}

TEST(SoundEncoderExports, FramesDecodeLikeTheCodecsOwn) {
    ASSERT_EQ(VqaEncodeHook(), 0);
    for (uint32_t flags : {0u, uint32_t(kEncodeEightBitFlag)}) {
        Encoder e;
        ASSERT_EQ(e.Create(Params(0, 2), flags | 1), 0);
        ASSERT_EQ(e.headerLength, mediacodec::kSoundHeaderBytes);
        EXPECT_EQ(e.header[2], flags ? 8 : 16);
        // The mode flags sit in the header low byte first, including the extra bit 1 passed to
        // Create.
        EXPECT_EQ(e.header[5] | (e.header[6] << 8), int(flags | 1));
        // Both are 400 samples, at one or two bytes each.
        EXPECT_EQ(e.perBlock, flags ? 400u : 800u);

        // The reference gets the same quality, width and mode flags, and is fed the same frames in
        // the same order, so the outputs can be compared byte by byte.
        mediacodec::SoundEncoderSettings s;
        s.quality = 2;
        s.sampleWidth = flags ? 8 : 16;
        s.modeFlags = uint16_t(flags | 1);
        mediacodec::SoundEncoder reference(s);
        std::vector<uint8_t> pcm(e.perBlock);
        for (int frame = 0; frame < 3; ++frame) {
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = uint8_t((i * 37 + frame * 11) & 0x7F);
            // The last frame is half full, 200 samples, to cover the short end of a recording.
            size_t bytes = frame == 2 ? pcm.size() / 2 : pcm.size();
            uint8_t got[mediacodec::kMaxSoundSubBlock], want[mediacodec::kMaxSoundSubBlock];
            uint32_t length = 0;
            ASSERT_EQ(
                VqaEncodeBlock(e.handle, pcm.data(), uint32_t(bytes), got, sizeof got, &length), 0);
            size_t wantLength = reference.EncodeFrame(pcm.data(), bytes, want, sizeof want);
            ASSERT_EQ(length, wantLength);
            EXPECT_TRUE(std::equal(got, got + length, want));
        }
        uint32_t length = 0;
        // A single byte beyond the block size is refused.
        EXPECT_EQ(VqaEncodeBlock(e.handle, pcm.data(), e.perBlock + 1, pcm.data(), 300, &length),
                  kEncodeBadParameter);
        uint8_t end[4];
        // Ending the stream writes one byte, the end mark.
        EXPECT_EQ(VqaEncodeBlockDone(e.handle, end, sizeof end, &length), 0);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(end[0], mediacodec::kSoundEnd);
    }
    VqaEncodeUnhook();
}

} // namespace
