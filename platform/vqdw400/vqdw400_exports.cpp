// vqdw400: lossless decompression and image information over the shared codec.
#include "codec_formats.h"
#include "lossless_codec.h"
#include "picture_codec.h"

#include <new>

using namespace mediacodec;

extern "C" int32_t VqLosslessDecompressCreate(void** handle) {
    if (handle == nullptr)
        return kCodecBadArgument;
    *handle = nullptr;
    auto* d = new (std::nothrow) LosslessDecompressor;
    if (d == nullptr)
        return kCodecNoMemory;
    if (!d->Ready()) {
        delete d;
        return kCodecNoMemory;
    }
    *handle = d;
    return kCodecOk;
}

extern "C" int32_t VqLosslessDecompressReset(void* handle) {
    if (handle == nullptr)
        return kCodecBadArgument;
    return static_cast<LosslessDecompressor*>(handle)->Reset();
}

extern "C" int32_t VqLosslessDecompressBlock(void* handle, const uint8_t* in, uint32_t inLength,
                                             uint8_t* out, uint32_t outCapacity,
                                             uint32_t* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    if (handle == nullptr || outLength == nullptr || (in == nullptr && inLength != 0) ||
        (out == nullptr && outCapacity != 0))
        return kCodecBadArgument;
    size_t produced = 0;
    CodecResult rc = static_cast<LosslessDecompressor*>(handle)->Decompress(in, inLength, out,
                                                                            outCapacity, &produced);
    if (rc == kCodecOk)
        *outLength = uint32_t(produced);
    return rc;
}

extern "C" void VqLosslessDecompressDestroy(void* handle) {
    delete static_cast<LosslessDecompressor*>(handle);
}

extern "C" int32_t VqGetImageInfo(const uint8_t* data, uint32_t length, VqImageInfo* info) {
    return GetImageInfo(data, length, info);
}
