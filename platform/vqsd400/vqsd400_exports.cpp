// VQSD400: the sound decoder's block query over the shared codec. The export catches
// everything and answers its failure value: no exception leaves the module.
#include "codec_formats.h"
#include "sound_codec.h"

extern "C" int32_t VqaDBlockQuery(const uint8_t* subBlock, uint32_t length, uint32_t* durationMs,
                                  uint32_t* flags) {
    if (durationMs == nullptr || flags == nullptr)
        return mediacodec::kCodecBadArgument;
    try {
        if (!mediacodec::QuerySoundSubBlock(subBlock, length, durationMs, flags))
            return mediacodec::kCodecBadData;
        return mediacodec::kCodecOk;
    } catch (...) {
        return mediacodec::kCodecNoMemory;
    }
}
