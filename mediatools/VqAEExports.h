// vqae400's exported functions (undecorated C names). All answer 0 or a result code of
// MediaResult.h, keep no state between calls, and may be called from any thread.
#pragma once

#include <cstdint>

extern "C" {
// 30187 below 8 bytes; 26079 without "VQ"; 26096 for a version other than 3 or 4.
int32_t VqAEValidateXrtStream(const uint8_t* data, uint32_t length);
// Clears summary[0 .. size), scans, and copies the first min(size, 32) bytes of the eight-word
// summary {picture, sound, MIDI, information block, 0, 0, sound ms, MIDI ms}.
int32_t VqAEScanXrtStream(const uint8_t* data, uint32_t length, void* summary, uint32_t size);
// Remove the sound (types 55, 57-61) or MIDI (62) blocks in place; on failure data and
// *newLength are untouched.
int32_t VqAERemoveSound(uint8_t* data, uint32_t length, uint32_t* newLength);
int32_t VqAERemoveMIDI(uint8_t* data, uint32_t length, uint32_t* newLength);
// Total bytes of blocks of types 55 to 62.
int32_t VqAEGetSoundSize(const uint8_t* data, uint32_t length, uint32_t* size);
// A Standard MIDI File to a whole media stream; outSize must be at least 2 * length + 300.
int32_t VqAEMIDICompress(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize,
                         uint32_t* outLength);
}
