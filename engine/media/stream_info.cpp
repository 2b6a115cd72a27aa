/*
 * Asks the player library about a stream's header and caches the answer. Each getter first calls
 * Probe, which does nothing once a query has succeeded. A failed query leaves pending_ set, so the
 * next getter asks again.
 */
#include "stream_info.h"

#include "vq_exception.h"
#include "vq_stream.h"

namespace {
constexpr uint32_t FourCC(const char (&t)[5]) {
    // The first character lands in the top byte: "BMP " becomes 0x424D5020. The casts to uint8_t
    // prevent sign extension.
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint8_t>(t[3]);
}
} // namespace

int32_t streamInfo::QueryStreamHeader(VqStream& stream, StreamQuery& record) {
    record = StreamQuery{};
    record.size = sizeof record;
    const uint32_t length = stream.Length();
    // The library takes the length as a signed 32-bit value, so anything above 0x7FFFFFFF is
    // refused before the cast.
    if (length == 0 || length > 0x7FFFFFFFu)
        return -1;
    VqStream::Buffer mapping(&stream, length, 0);
    const void* data = mapping.GetData(0);
    if (!data)
        return -1;
    return GetPlayerLibrary().QueryStream(data, static_cast<int32_t>(length), &record);
}

void streamInfo::Init(VqStream* stream) {
    stream_ = stream;
    pending_ = true;
}

void streamInfo::Probe() {
    if (!pending_ || !stream_)
        return;
    // The query fills a local record, so a failure cannot overwrite the cached one.
    StreamQuery record;
    int32_t status;
    try {
        status = QueryStreamHeader(*stream_, record);
    } catch (const VqException&) {
        // A stream that raises counts as a failed query: the getters answer 0 and do not pass the
        // exception on.
        status = -1;
    }
    if (status == 0) {
        record_ = record;
        pending_ = false;
    }
}

bool streamInfo::IsValid() {
    Probe();
    return !pending_;
}

uint16_t streamInfo::GetFormat() {
    Probe();
    if (pending_)
        return 0;
    switch (record_.type) {
    case FourCC("XRTf"):
        return 3;
    case FourCC("BMP "):
        return 10;
    case FourCC("GIFf"):
        return 13;
    case FourCC("JPEG"):
        return 12;
    default:
        return 0;
    }
}

uint32_t streamInfo::GetReadyWord() {
    Probe();
    return pending_ ? 0 : record_.ready;
}

void streamInfo::GetSize(int32_t& width, int32_t& height) {
    Probe();
    width = pending_ ? 0 : static_cast<int32_t>(record_.width);
    height = pending_ ? 0 : static_cast<int32_t>(record_.height);
}
