#include "vqplkez.h"

#include "media_sniff.h"

#include <cstring>

namespace {

enum : int32_t { kQueryOk = 0, kQueryUnknown = 1, kQueryBadArgument = 2 };

void Put32(uint8_t* record, size_t at, uint32_t value) {
    std::memcpy(record + at, &value, 4);
}

} // namespace

extern "C" int32_t VqpQueryStream(const void* data, int32_t length, void* record) {
    if (!data || length <= 0 || !record)
        return kQueryBadArgument;
    uint8_t* r = static_cast<uint8_t*>(record);
    int32_t size;
    std::memcpy(&size, r, 4);
    if (size < 64)
        return kQueryBadArgument;
    mediacodec::MediaInfo info =
        mediacodec::MediaSniff(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    uint32_t type = mediacodec::MediaFourCC(info.kind);
    if (type == 0)
        return kQueryUnknown;
    std::memset(r + 4, 0, 60);
    Put32(r, 12, 1);
    Put32(r, 16, type);
    Put32(r, 20, info.flags);
    Put32(r, 36, static_cast<uint32_t>(info.width));
    Put32(r, 40, static_cast<uint32_t>(info.height));
    return kQueryOk;
}
