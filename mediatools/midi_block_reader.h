// Durations of type-62 payloads, shared by the scan and the mixer. Whether a stream's MIDI
// payloads are compressed is decided on its first MIDI block and kept for the rest.
#pragma once

#include "midi_records.h"

#include <cstddef>
#include <cstdint>

namespace mediatools {

// The lossless decompressor of one walk over a stream, made when the first compressed MIDI
// block needs it and destroyed with this object.
class ScanDecompressor {
public:
    ScanDecompressor() = default;
    ~ScanDecompressor();
    ScanDecompressor(const ScanDecompressor&) = delete;
    ScanDecompressor& operator=(const ScanDecompressor&) = delete;

    // Restores one block into out (cap bytes); 9693 when the decompressor cannot be made,
    // 26079 for bad data.
    int Inflate(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* produced);

private:
    void* handle_ = nullptr;
};

// Feeds one type-62 payload to reader. *compressed is -1 before the stream's first MIDI block
// and is then set from its tag. buffer holds kMidiDecompressedMax bytes. 26287 for a block
// that does not match the stream's compression, else the decompressor's or reader's result.
int ReadMidiBlock(const uint8_t* payload, size_t length, int* compressed, ScanDecompressor& dec,
                  uint8_t* buffer, MidiDurationReader& reader);

} // namespace mediatools
