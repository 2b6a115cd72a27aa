#include "stream_info.h"

#include "vq_stream.h"
#include "vqplkez.h"

void streamInfo::Probe() {
    if (probed_)
        return;
    probed_ = true;
    VqStream::Buffer mapping(&stream_, 0xFFFFFFFFu, 0);
    const void* data = mapping.GetData(0);
    if (!data || mapping.GetLength() == 0 || mapping.GetLength() > 0x7FFFFFFFu)
        return;
    record_[0] = sizeof record_;
    valid_ = VqpQueryStream(data, static_cast<int32_t>(mapping.GetLength()), record_) == 0;
}

bool streamInfo::IsValid() {
    Probe();
    return valid_;
}

uint32_t streamInfo::GetKindWord() {
    Probe();
    return valid_ ? record_[3] : 0;
}

uint16_t streamInfo::GetFormatCode() {
    Probe();
    if (!valid_)
        return 0;
    const auto type = [](const char(&t)[5]) {
        return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint8_t>(t[3]);
    };
    const uint32_t t = record_[4];
    if (t == type("XRTf"))
        return 3;
    if (t == type("BMP "))
        return 10;
    if (t == type("GIFf"))
        return 13;
    if (t == type("JPEG"))
        return 12;
    return 0;
}
