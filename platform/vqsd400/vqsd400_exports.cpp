// VQSD400: the sound decoder's block query over the shared codec.
#include "codec_formats.h"
#include "sound_codec.h"

extern "C" int32_t VqaDBlockQuery(const uint8_t* subBlock, uint32_t length, uint32_t* durationMs,
                                  uint32_t* flags) {
    if (durationMs == nullptr || flags == nullptr)
        return mediacodec::kCodecBadArgument;
    if (!mediacodec::QuerySoundSubBlock(subBlock, length, durationMs, flags))
        return mediacodec::kCodecBadData;
    return mediacodec::kCodecOk;
}
