// vqae400's exported functions (undecorated C names). All answer 0 or a result code of
// media_result.h, keep no state between calls, and may be called from any thread.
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
// Mixes a picture stream, a sound stream and a MIDI stream (null or 0 length: not given) with
// the events of options (up to sizeof(MixOptions) bytes, see mix_lists.h) into out; *outLength
// receives the mixed stream's length. See stream_mixer.h for the results.
int32_t VqAEMix(const uint8_t* picture, uint32_t pictureLength, const uint8_t* sound,
                uint32_t soundLength, const uint8_t* midi, uint32_t midiLength, const void* options,
                uint32_t optionsLength, uint8_t* out, uint32_t outSize, uint32_t* outLength);

// Sample format of a WAV or AIFF/AIFC file: info[0 .. size) is cleared and receives the first
// min(size, 24) bytes of the 24-byte SoundFormatInfo; *dataOffset where the samples start.
// The AIFF reader needs size >= 24 (else 17888).
int32_t VqAEReadWAVHeader(const uint8_t* data, uint32_t length, uint32_t* dataOffset, void* info,
                          uint32_t size);
int32_t VqAEReadAIFFHeader(const uint8_t* data, uint32_t length, uint32_t* dataOffset, void* info,
                           uint32_t size);
// 0 when the PCM encoder takes the format (24-byte SoundFormatInfo), else 26079.
int32_t VqAEIsSoundSupported(const void* info);

// PCM encoder session (see pcm_encoder_session.h). format: up to 24 bytes of SoundFormatInfo;
// options: up to 32 bytes of PcmEncoderOptions, read and written back. *session is null after
// a failure. A session is used by one thread at a time.
int32_t VqAEPCMInitCompress(void** session, const void* format, uint32_t formatSize, void* options,
                            uint32_t optionsSize);
int32_t VqAEPCMInput(void* session, const uint8_t* samples, uint32_t count, uint32_t* consumed,
                     uint32_t* ready);
// Both answer the index of the next slot to drain (0 and nothing copied for a null session).
uint32_t VqAEPCMGetXrt(void* session, uint8_t* buffer, uint32_t size, uint32_t* copied);
uint32_t VqAEPCMGetXrtSegment(void* session, uint8_t* buffer, uint32_t size, uint32_t* copied,
                              uint32_t maxSegments, uint32_t* segments);
int32_t VqAEPCMFlush(void* session, uint32_t* ready);
void VqAEPCMFree(void* session);
}
