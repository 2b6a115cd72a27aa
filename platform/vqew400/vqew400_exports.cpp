// vqew400: lossless compression over the shared codec. The sound encoder's entry points join
// these with the PCM encoder session.
#include "CodecFormats.h"
#include "LosslessCodec.h"

using namespace mediacodec;

extern "C" uint32_t VqLosslessBound(uint32_t n) {
    return uint32_t(LosslessBound(n));
}

extern "C" int32_t VqLosslessCompress(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                      VqLosslessParams* params) {
    if (params == nullptr || params->size != sizeof(VqLosslessParams))
        return kCodecBadArgument;
    params->outLength = 0;
    if (out == nullptr || (in == nullptr && inLength != 0) || inLength > params->largestInput)
        return kCodecBadArgument;
    size_t cap =
        params->outCapacity != 0 ? params->outCapacity : LosslessBound(params->largestInput);
    size_t written = 0;
    try {
        CodecResult rc = LosslessCompress(in, inLength, out, cap, &written);
        if (rc != kCodecOk)
            return rc;
    } catch (...) {
        return kCodecNoMemory;
    }
    params->outLength = uint32_t(written);
    return kCodecOk;
}
