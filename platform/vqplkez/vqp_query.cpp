#include "vqplkez.h"

#include "media_sniff.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> extraFlags{0};

void Put32(uint8_t* record, size_t at, uint32_t value) {
    std::memcpy(record + at, &value, 4);
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed DIB: a BITMAPINFOHEADER (or a later one) with one plane and a bit count GDI knows.
bool PackedDib(const uint8_t* d, size_t n, int32_t* width, int32_t* height) {
    if (n < 40)
        return false;
    uint32_t size = Le32(d);
    int32_t w = int32_t(Le32(d + 4)), h = int32_t(Le32(d + 8));
    uint32_t planes = d[12] | d[13] << 8, bits = d[14] | d[15] << 8;
    if ((size != 40 && size != 108 && size != 124) || planes != 1 || w <= 0 || h == 0 ||
        h == INT32_MIN)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    *width = w;
    *height = h < 0 ? -h : h;
    return true;
}

} // namespace

extern "C" void VqpTestSetExtraQueryFlags(uint32_t flags) {
    extraFlags.store(flags);
}

extern "C" int32_t VqpQueryStream(const void* data, int32_t length, void* record) {
    if (!data || length <= 0 || !record)
        return VQP_ERR_QUERY_ARGUMENT;
    uint8_t* r = static_cast<uint8_t*>(record);
    int32_t size;
    std::memcpy(&size, r, 4);
    if (size < 64)
        return VQP_ERR_QUERY_ARGUMENT;
    const uint8_t* d = static_cast<const uint8_t*>(data);
    mediacodec::MediaInfo info = mediacodec::MediaSniff(d, static_cast<size_t>(length));
    uint32_t type = mediacodec::MediaFourCC(info.kind);
    if (type == 0 && PackedDib(d, size_t(length), &info.width, &info.height))
        type = mediacodec::MediaFourCC(mediacodec::MediaKind::Bmp);
    if (type == 0)
        return VQP_ERR_QUERY_UNKNOWN;
    if (info.kind == mediacodec::MediaKind::Xrt) {
        if (!info.complete)
            return VQP_ERR_QUERY_UNKNOWN; // the head of the stream is still arriving
        info.flags |= extraFlags.load();
    } else {
        info.flags |= mediacodec::kMediaHasPicture; // a picture file is nothing but its picture
    }
    std::memset(r + 4, 0, 60);
    Put32(r, 12, 1);
    Put32(r, 16, type);
    Put32(r, 20, info.flags);
    Put32(r, 36, static_cast<uint32_t>(info.width));
    Put32(r, 40, static_cast<uint32_t>(info.height));
    return VQP_OK;
}
