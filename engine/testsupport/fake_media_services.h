// FakeMediaServices: FakeEngineServices with the item factory's services: file formats through
// the compressor library's real type probe, FakeXrtItem media items and FakeCompressors that
// answer a scripted status. Kept apart from FakeEngineServices so that only the programs that
// test the factories link the compressor library's probe.
//
// Format of a file: the probe's type mapped as the engine maps it (32 -> 3, 33 -> 10,
// 35 -> 13, 36 -> 12, 37 -> 29, 38 -> 17, 39 -> 30, 42 -> 24); else 8 for a file of printable
// text, else 0. A file that cannot be opened raises VqFileException, as the engine's does.
#pragma once

#include "fake_compressor.h"
#include "fake_engine_services.h"

#include <cstdint>
#include <vector>

class FakeMediaServices : public FakeEngineServices {
public:
    uint16_t SniffFileFormat(const VqFileSpec& file) override;
    VqXrtItem* NewFoXrtItem() override;
    compressor* NewImageCompressor(VqStream* source, uint16_t format, uint16_t method,
                                   uint16_t quality) override;
    compressor* NewAudioCompressor(VqStream* source, uint16_t method, uint16_t valueA,
                                   uint16_t valueB) override;
    compressor* NewMidiCompressor(VqStream* source) override;

    // The format code of bytes as SniffFileFormat finds it.
    static uint16_t FormatOf(const uint8_t* data, uint32_t length);

    int32_t compressorStatus = 0; // what every compressor made from now on answers
    std::vector<FakeCompressorCall> compressorLog;
    int fileSniffCount = 0;
    int itemCount = 0; // media items made
};
