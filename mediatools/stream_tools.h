// Whole-stream operations behind the exports: validation, the summary scan, removal of sound
// or MIDI, and the audio size count. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

// Words of the summary the scan fills.
struct XrtStreamSummary {
    uint32_t picturePresent = 0;
    uint32_t soundPresent = 0;
    uint32_t midiPresent = 0;
    uint32_t infoPresent = 0;
    uint32_t reserved4 = 0;
    uint32_t reserved5 = 0;
    uint32_t soundDuration = 0; // ms
    uint32_t midiDuration = 0;  // ms
};
static_assert(sizeof(XrtStreamSummary) == 32);

// 30187 below 8 bytes, 26079 without "VQ", 26096 for a version other than 3 or 4, else 0.
int ValidateXrtStream(const uint8_t* data, size_t length);

// Fills *summary. Returns the validation error, 9693 without memory for its work buffers, else
// 0, also when the walk stopped early at a malformed block (streams are scanned as they
// arrive).
int ScanXrtStream(const uint8_t* data, size_t length, XrtStreamSummary* summary);

// Rewrites data without its sound blocks (types 55, 57-61) or MIDI blocks (62), clearing the
// information block's fields for them. On success *newLength is set (unchanged when there was
// nothing to remove). On failure data and *newLength are untouched: 26079 for malformed blocks,
// 17889 when the result would be longer than the input, 9693/17892 without memory.
int RemoveSound(uint8_t* data, size_t length, uint32_t* newLength);
int RemoveMidi(uint8_t* data, size_t length, uint32_t* newLength);

// Total bytes (headers included) of blocks of types 55 to 62; a block that runs past the end
// ends the count.
int GetSoundSize(const uint8_t* data, size_t length, uint32_t* size);

} // namespace mediatools
