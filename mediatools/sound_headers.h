// Sample format and sample data of WAV and AIFF/AIFC files, and the check of what the PCM
// encoder takes. Plain functions over the caller's bytes; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

// The 24-byte record the readers fill (in-process; field order as documented).
struct SoundFormatInfo {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;        // bytes of sample data
    uint32_t compressionCode = 0; // 0: plain PCM
};
static_assert(sizeof(SoundFormatInfo) == 24);

// WAV: 26079 without data or with a "data" chunk before "fmt "; 17903 below 44 bytes or when
// the format or the sample data lies past the end; 17893 without "RIFF" ... "WAVE". Chunks are
// found by walking their sizes, so text inside a chunk is never taken for a chunk id; when the
// sizes lead nowhere (a chunk of an odd size written without its pad byte) the ids are searched
// byte by byte from where the walk's whole chunks end. The compression code is 0 for format
// tag 1 (PCM), else the tag. *dataOffset is where the samples start.
// info->dataSize is the data chunk's own size. In a whole file (the RIFF size within length)
// the samples lie inside data; a buffer shorter than the RIFF size announces (a file cut short,
// or only its head) still reports the header's size, so a caller that reads the samples takes
// the smaller of dataSize and length - *dataOffset.
int ReadWavHeader(const uint8_t* data, size_t length, uint32_t* dataOffset, SoundFormatInfo* info);

// AIFF and AIFC (big-endian samples). 17903 below 12 bytes or when the form is cut short before
// its chunks are found; 26079 for a form that is not AIFF/AIFC, lacks COMM, SSND (when it has
// frames) or, for AIFC, the FVER chunk, or has chunks that leave the form. "NONE" reads as
// compression 0, any other compression type as its four bytes (big-endian).
int ReadAiffHeader(const uint8_t* data, size_t length, uint32_t* dataOffset, SoundFormatInfo* info);

// The 80-bit extended sample rate truncated toward zero; 26079 for a negative, zero,
// denormal, infinite or NaN rate or one above 4294967295.
int ReadExtendedRate(const uint8_t bytes[10], uint32_t* rate);

// Encoder parameters for a format the encoder takes.
struct PcmFormatCheck {
    uint8_t rateCode = 0; // 8000 -> 0, 22050 -> 1, 11025 -> 2
    uint32_t flags = 0;   // kEightBitSamplesFlag for 8-bit samples
    uint32_t bytesPerSample = 0;
};
constexpr uint32_t kEightBitSamplesFlag = 0x2000;

// 0 for one channel of plain 8- or 16-bit PCM at 8000, 11025 or 22050 Hz; else 26079.
int CheckPcmFormat(const SoundFormatInfo& info, PcmFormatCheck* check);

} // namespace mediatools
