// vqdw400: lossless decompression and image information over the shared codec. Every export
// catches everything and answers its failure value: no exception leaves the module.
#include "codec_formats.h"
#include "lossless_codec.h"
#include "picture_codec.h"

#include <memory>
#include <new>

using namespace mediacodec;

extern "C" int32_t VqLosslessDecompressCreate(void** handle) {
    if (handle == nullptr)
        return kCodecBadArgument;
    *handle = nullptr;
    try {
        // The non-throwing new answers null when memory runs out. When Ready fails, the unique_ptr
        // frees the object on return; only release hands it to the caller, who gives it back
        // through VqLosslessDecompressDestroy.
        std::unique_ptr<LosslessDecompressor> d(new (std::nothrow) LosslessDecompressor);
        if (d == nullptr || !d->Ready())
            return kCodecNoMemory;
        *handle = d.release();
        return kCodecOk;
    } catch (...) {
        return kCodecNoMemory;
    }
}

extern "C" int32_t VqLosslessDecompressReset(void* handle) {
    if (handle == nullptr)
        return kCodecBadArgument;
    try {
        return static_cast<LosslessDecompressor*>(handle)->Reset();
    } catch (...) {
        return kCodecNoMemory;
    }
}

extern "C" int32_t VqLosslessDecompressBlock(void* handle, const uint8_t* in, uint32_t inLength,
                                             uint8_t* out, uint32_t outCapacity,
                                             uint32_t* outLength) {
    // Cleared ahead of the checks, so a refused call also reports no output whenever there is a
    // place to report it.
    if (outLength != nullptr)
        *outLength = 0;
    // A null buffer is accepted only together with a length of 0.
    if (handle == nullptr || outLength == nullptr || (in == nullptr && inLength != 0) ||
        (out == nullptr && outCapacity != 0))
        return kCodecBadArgument;
    try {
        size_t produced = 0;
        CodecResult rc = static_cast<LosslessDecompressor*>(handle)->Decompress(
            in, inLength, out, outCapacity, &produced);
        // The length is passed on only after success; with any other result the caller sees 0,
        // whatever produced holds.
        if (rc == kCodecOk)
            *outLength = uint32_t(produced);
        return rc;
    } catch (...) {
        return kCodecNoMemory;
    }
}

// A null handle is harmless, as delete ignores it. Any other must come from
// VqLosslessDecompressCreate and is dead afterwards.
extern "C" void VqLosslessDecompressDestroy(void* handle) {
    delete static_cast<LosslessDecompressor*>(handle);
}

extern "C" int32_t VqGetImageInfo(const uint8_t* data, uint32_t length, VqImageInfo* info) {
    try {
        return GetImageInfo(data, length, info);
    } catch (...) {
        return kCodecNoMemory;
    }
}
