#include "vqmkkez.h"

#include "media_sniff.h"

extern "C" int32_t VqmGetType(const void* data, int32_t length, int32_t* type) {
    if (!data || length <= 0 || !type)
        return 2;
    mediacodec::MediaInfo info =
        mediacodec::MediaSniff(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    int32_t t = mediacodec::MediaCompressorType(info.kind);
    if (t == 0)
        return 1;
    *type = t;
    return 0;
}
