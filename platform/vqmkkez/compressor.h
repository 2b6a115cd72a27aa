// The work behind the compressor library's handles: each kind of handle keeps what its open
// call was given and produces one result (a media stream or an exported file). Failures throw
// CompressorError with the library's result code; the entry points turn it into the answer.
#pragma once

#include "counted_memory.h"
#include "vqmkkez.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

struct CompressorError {
    int32_t code;
};

// The picture, sound and MIDI compressors: data[0, length) to a whole media stream.
Bytes CompressImage(const uint8_t* data, size_t length, uint8_t kind, const VqmImageParams& p);
Bytes CompressAudio(const uint8_t* data, size_t length, const VqmAudioParams& p);
Bytes CompressMidi(const uint8_t* data, size_t length);

// A media stream split into its picture, sound and MIDI streams and mixed again.
Bytes RemixStream(const uint8_t* data, size_t length);

// Exports of a media stream: target 37 a format-0 Standard MIDI File; 38 a mono PCM WAV at the
// record's rate and bits. VQM_ERR_EXPORT when the stream lacks what the target needs.
Bytes ExportMidiFile(const uint8_t* data, size_t length);
Bytes ExportWaveFile(const uint8_t* data, size_t length, uint32_t rate, uint32_t bits);

// The 8-byte stream header the compressors write.
extern const uint8_t kXrtStreamHeader[8];

} // namespace vqkez
