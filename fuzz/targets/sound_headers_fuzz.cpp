// WAV and AIFF/AIFC readers over any bytes: a result code of their family, or a format whose
// sample data starts inside the file and, unless the file is cut short, ends inside it too;
// the export copies exactly the bytes asked for.
#include "fuzz_check.h"
#include "media_result.h"
#include "sound_headers.h"
#include "vqae400_exports.h"

#include <cstring>

using namespace mediatools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SoundFormatInfo info;
    uint32_t offset = 0;
    int wav = ReadWavHeader(data, size, &offset, &info);
    FUZZ_CHECK(wav == kMediaOk || wav == kMediaBadData || wav == kMediaSoundTooShort ||
               wav == kMediaNotWave);
    if (wav == kMediaOk) {
        FUZZ_CHECK(offset >= 44 - 8 && offset < size);
        // Samples past the end only in a file shorter than its RIFF size announces.
        const uint64_t riffEnd = 8 + (uint64_t(data[4]) | uint64_t(data[5]) << 8 |
                                      uint64_t(data[6]) << 16 | uint64_t(data[7]) << 24);
        FUZZ_CHECK(riffEnd > size || uint64_t(offset) + info.dataSize <= size);
    }
    int aiff = ReadAiffHeader(data, size, &offset, &info);
    FUZZ_CHECK(aiff == kMediaOk || aiff == kMediaBadData || aiff == kMediaSoundTooShort);
    if (aiff == kMediaOk) {
        FUZZ_CHECK(offset <= size);
        FUZZ_CHECK(offset == 0 || uint64_t(offset) + info.dataSize <= size);
        FUZZ_CHECK(info.sampleRate != 0);
    }
    uint8_t record[40];
    std::memset(record, 0xEE, sizeof record);
    uint32_t exportOffset = 0;
    int viaExport = VqAEReadWAVHeader(data, uint32_t(size), &exportOffset, record, 10);
    FUZZ_CHECK(viaExport == wav);
    for (size_t i = 10; i < sizeof record; ++i)
        FUZZ_CHECK(record[i] == 0xEE);
    return 0;
}
