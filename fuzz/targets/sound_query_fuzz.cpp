// Duration query of sound sub-blocks: it agrees with the frame decoder on what is a frame and
// how long it lasts, and a type-55 payload of such sub-blocks sums without reading past it.
#include "codec_formats.h"
#include "fuzz_check.h"
#include "media_result.h"
#include "sound_block.h"
#include "sound_codec.h"

#include <vector>

using namespace mediacodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t ms = 0, flags = 0;
    bool known = VqaDBlockQuery(data, uint32_t(size), &ms, &flags) == kCodecOk;
    if (!known)
        FUZZ_CHECK(ms == 0 && flags == 0);
    FUZZ_CHECK(VqaDBlockQuery(data, uint32_t(size), nullptr, &flags) == kCodecBadArgument);

    bool frame = size > 0 && data[0] == kSoundFrame;
    for (int width : {8, 16}) {
        std::vector<uint8_t> pcm(441 * 2);
        size_t written = 0;
        CodecResult rc = DecodeSoundFrame(data, size, width, pcm.data(), pcm.size(), &written);
        FUZZ_CHECK((rc == kCodecOk) == (known && frame));
        if (rc != kCodecOk) {
            FUZZ_CHECK(written == 0);
            continue;
        }
        size_t samples = written / size_t(width / 8);
        uint32_t rate = SoundRateFromCode(data[1] & 0x7F);
        FUZZ_CHECK(samples >= 1 && samples <= SoundFrameSamples(data[1] & 0x7F));
        FUZZ_CHECK(ms == uint32_t(samples * 1000 / rate) && flags == 0);
        // One byte short of the samples is refused, not overrun.
        std::vector<uint8_t> tight(written - 1);
        size_t none = 0;
        FUZZ_CHECK(DecodeSoundFrame(data, size, width, tight.data(), tight.size(), &none) ==
                   kCodecNoRoom);
    }

    uint32_t total = 0;
    bool header = false;
    int rc = mediatools::SumSoundBlock(data, size, &total, &header);
    FUZZ_CHECK(rc == mediatools::kMediaOk || rc == mediatools::kMediaBadData);
    return 0;
}
