// CompressorTypeProbe: the compressor library's type probe of a whole stream.
#pragma once

#include <cstdint>

class VqStream;

class CompressorTypeProbe {
public:
    // stream: not owned.
    explicit CompressorTypeProbe(VqStream& stream) : stream_(stream) {}
    CompressorTypeProbe(const CompressorTypeProbe&) = delete;
    CompressorTypeProbe& operator=(const CompressorTypeProbe&) = delete;

    // The format code of the compressor's type of the whole stream: 32 gives 3, 33 10, 35 13,
    // 36 12, 37 29, 38 17, 39 30, 42 24; any other type, a failure or any exception gives 0.
    uint16_t GetFormat();

private:
    VqStream& stream_;
};
