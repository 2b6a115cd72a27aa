// The coder libraries' exports with the heap failing at each allocation in turn: every call
// answers its result or its failure value, and nothing escapes as an exception.
#include "codec_formats.h"
#include "heap_failure.h"
#include "sound_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace mediacodec;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs step with the n-th heap allocation failing, for n = 1, 2, ... until a run meets no
// failure. Each run answers the step's result; ok is the result of a run without failure and
// failure the value the export family answers when memory runs out.
void AtEveryAllocation(const std::string& name, int32_t ok, int32_t failure,
                       const std::function<int32_t()>& step) {
    // Raising n by one moves the failure one allocation further into the step, until the step
    // finishes before reaching it.
    for (uint64_t n = 1;; ++n) {
        folio::FailHeapAllocation(n);
        int32_t rc = -1;
        try {
            rc = step();
        } catch (...) {
            // The heap must work again before the failure message is built, since that allocates
            // too.
            folio::FailHeapAllocation(0);
            FAIL() << name << ": an exception left the export at allocation " << n;
        }
        // Has to be read before the limit is lifted; zero means the planned failure was used up
        // during this run.
        const bool failed = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        if (!failed) {
            EXPECT_EQ(rc, ok) << name;
            return;
        }
        // Success is allowed here as well, because a step may get by without the allocation that
        // failed.
        EXPECT_TRUE(rc == ok || rc == failure) << name << ": " << rc << " at allocation " << n;
        // Ends the loop for a step that would meet a failure at every n.
        ASSERT_LT(n, 1000u) << name;
    }
}

Bytes Text(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t("media streams carry sound "[i % 26]);
    return b;
}

TEST(ExportsUnderMemoryLimit, LosslessCoderAnswersNoMemory) {
    const Bytes plain = Text(5000);
    // Room for the worst case, so a full output buffer cannot be mistaken for a memory failure.
    Bytes packed(VqLosslessBound(uint32_t(plain.size())));
    VqLosslessParams params{};
    params.size = sizeof params;
    params.largestInput = uint16_t(plain.size());
    params.outCapacity = uint32_t(packed.size());
    AtEveryAllocation("VqLosslessCompress", kCodecOk, kCodecNoMemory, [&] {
        return VqLosslessCompress(plain.data(), uint32_t(plain.size()), packed.data(), &params);
    });
    // Run once more with the heap unlimited, because a fatal failure in the helper returns only
    // from the helper; the decoder part needs a good packed buffer.
    ASSERT_EQ(VqLosslessCompress(plain.data(), uint32_t(plain.size()), packed.data(), &params),
              kCodecOk);
    packed.resize(params.outLength);

    Bytes out(7000);
    // The whole life of a decoder is one step, so the failure also lands in creation and reset,
    // not just in the decoding call.
    AtEveryAllocation("decompression", kCodecOk, kCodecNoMemory, [&]() -> int32_t {
        void* handle = nullptr;
        int32_t rc = VqLosslessDecompressCreate(&handle);
        if (rc != kCodecOk) {
            // A failed creation must leave no handle, as this path returns without destroying one.
            EXPECT_EQ(handle, nullptr);
            return rc;
        }
        uint32_t length = 0;
        rc = VqLosslessDecompressReset(handle);
        if (rc == kCodecOk)
            rc = VqLosslessDecompressBlock(handle, packed.data(), uint32_t(packed.size()),
                                           out.data(), uint32_t(out.size()), &length);
        // Reached whatever reset or decoding answered, so no run leaks its decoder.
        VqLosslessDecompressDestroy(handle);
        // An ok answer with the wrong length or bytes is not passed on as ok.
        if (rc == kCodecOk &&
            (length != plain.size() || !std::equal(plain.begin(), plain.end(), out.begin())))
            return -2;
        return rc;
    });

    Bytes picture = {'V',  'Q', 4,    14, 0,    0,    0,    0,    0x8C, 0x16, 0,   0,
                     0x30, 0,   0x28, 0,  0x23, 0x05, 0xA0, 0x88, 0x10, 0x27, 0xCB};
    AtEveryAllocation("VqGetImageInfo", kCodecOk, kCodecNoMemory, [&] {
        VqImageInfo info{};
        info.words[0] = sizeof info;
        return VqGetImageInfo(picture.data(), uint32_t(picture.size()), &info);
    });
}

TEST(ExportsUnderMemoryLimit, SoundCodersAnswerTheirFailureValues) {
    ASSERT_EQ(VqaEncodeHook(), kEncodeOk);
    VqaEncodeParams params{};
    params.size = sizeof params;
    params.quality = 5;
    params.secondQuality = 0xFF;
    // The test's own buffers are made before the heap is limited.
    const uint32_t need = VqaEncodeWorkSpaceNeeded(&params, 0);
    // Elements of 8 bytes keep the workspace aligned for 64-bit values, and the extra one covers
    // the remainder: a need of 20 gives 3 elements, 24 bytes.
    std::vector<uint64_t> workspace(need / 8 + 1);
    uint32_t perBlock = 0;
    Bytes pcm(4096, 0x20);
    Bytes frames;
    // Reserved up front, and clear keeps the capacity, so storing sub-blocks inside the step
    // allocates nothing and the failures fall on the exports.
    frames.reserve(3 * (kMaxSoundSubBlock + 1));
    AtEveryAllocation("encoder", kEncodeOk, kEncodeInternal, [&]() -> int32_t {
        frames.clear();
        void* handle = nullptr;
        uint8_t sub[kMaxSoundSubBlock];
        uint32_t length = 0;
        int32_t rc = VqaEncodeCreate(&handle, &params, 0, workspace.data(), need, sub, sizeof sub,
                                     &length, &perBlock);
        if (rc != kEncodeOk)
            return rc;
        // Sub-blocks are kept with their length byte in front, which the query below uses to find
        // the second one.
        frames.push_back(uint8_t(length));
        frames.insert(frames.end(), sub, sub + length);
        // Capped at the size of pcm, in case the encoder asks for more per block.
        rc = VqaEncodeBlock(handle, pcm.data(), std::min<uint32_t>(perBlock, 4096), sub, sizeof sub,
                            &length);
        if (rc == kEncodeOk) {
            frames.push_back(uint8_t(length));
            frames.insert(frames.end(), sub, sub + length);
            rc = VqaEncodeBlockDone(handle, sub, sizeof sub, &length);
        }
        VqaEncodeDestroy(handle);
        return rc;
    });
    VqaEncodeUnhook();
    ASSERT_FALSE(frames.empty());
    // Skips the header sub-block to query the sound frame: if frames[0] were 9, the frame's length
    // byte would be at 10 and its data from 11. The last encoder run met no failure, so both are
    // there.
    AtEveryAllocation("VqaDBlockQuery", kCodecOk, kCodecNoMemory, [&] {
        uint32_t ms = 0, flags = 0;
        return VqaDBlockQuery(frames.data() + 1 + frames[0] + 1, frames[1 + frames[0]], &ms,
                              &flags);
    });
}

} // namespace
