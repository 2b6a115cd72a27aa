// streamInfo: the player library's header probe of a media stream, made on a stream. The
// probe runs once, on first use, over the stream's bytes mapped whole.
#pragma once

#include <cstdint>

class VqStream;

class streamInfo {
public:
    // stream: not owned; must outlive the probe's first use.
    explicit streamInfo(VqStream& stream) : stream_(stream) {}
    streamInfo(const streamInfo&) = delete;
    streamInfo& operator=(const streamInfo&) = delete;

    // True when the player library took the stream for a media stream or picture it knows. A
    // stream that cannot be mapped (empty, or refused) is not valid.
    bool IsValid();
    // The query record's fourth 32-bit word (0 when not valid).
    uint32_t GetKindWord();
    // The format code of the record's type: 'XRTf' 3, 'BMP ' 10, 'GIFf' 13, 'JPEG' 12, else 0.
    uint16_t GetFormatCode();

private:
    void Probe();

    VqStream& stream_;
    bool probed_ = false;
    bool valid_ = false;
    uint32_t record_[16] = {}; // the 64-byte query record
};
