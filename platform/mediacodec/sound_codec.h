// Sound coding inside type-55 sub-blocks (layout in codec_formats.h): an IMA ADPCM encoder,
// a stateless frame decoder and the duration query. Not thread-safe per object; separate
// objects may be used on separate threads.
#pragma once

#include "codec_formats.h"

#include <cstddef>
#include <cstdint>

namespace mediacodec {

// Sample rate for a rate code; 0 for an unknown code.
uint32_t SoundRateFromCode(uint8_t code);
// Samples in a full frame at a rate code (400 at 8000 Hz, 441 otherwise); 0 for unknown codes.
uint32_t SoundFrameSamples(uint8_t code);

struct SoundEncoderSettings {
    uint8_t rateCode = 0;         // 0 8000, 1 22050, 2 11025 Hz
    uint8_t sampleWidth = 16;     // 16: big-endian signed samples in; 8: signed bytes in
    uint8_t quality = 4;          // 0-9; 0-3 code every second sample
    uint8_t secondQuality = 0xFF; // 0-9 or 0xFF; carried in the header
    uint16_t modeFlags = 0;       // carried in the header
};

class SoundEncoder {
public:
    // Requires Valid(settings).
    explicit SoundEncoder(const SoundEncoderSettings& settings);
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    static bool Valid(const SoundEncoderSettings& settings);

    // Input bytes of one full frame.
    size_t InputBytesPerFrame() const;
    // Writes the header sub-block (without its length byte); answers its length, 0 when cap is
    // too small.
    size_t WriteHeader(uint8_t* out, size_t cap) const;
    // Encodes up to one frame of input (whole samples, at least one) into one frame sub-block;
    // answers its length (at most 251), 0 when the input is empty, too long or cap too small.
    size_t EncodeFrame(const uint8_t* input, size_t bytes, uint8_t* out, size_t cap);
    // Writes the end sub-block; answers 1, or 0 when cap is 0.
    size_t WriteEnd(uint8_t* out, size_t cap) const;

private:
    SoundEncoderSettings settings_;
    uint8_t stepIndex_ = 0; // carried from frame to frame so the next one starts adapted
};

// Decodes one frame sub-block into PCM: width 16 gives little-endian signed samples, width 8
// unsigned bytes (WAV style). *written is set to the bytes written. kCodecBadData for anything
// but a well-formed frame, kCodecNoRoom when cap is too small.
CodecResult DecodeSoundFrame(const uint8_t* sub, size_t n, int width, uint8_t* out, size_t cap,
                             size_t* written);

// Duration query of codec_formats.h; false for a sub-block the decoder refuses.
bool QuerySoundSubBlock(const uint8_t* sub, size_t n, uint32_t* durationMs, uint32_t* flags);

} // namespace mediacodec
