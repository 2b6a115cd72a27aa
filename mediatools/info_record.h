// The information block (type 56) of a media stream and its numbers.
//
// Payload, version 2: version byte; flags A (bit 0 no durations, 1 own picture, 2 sound,
// 3 MIDI, 4 MIDI parameter, 5 sync, 6 sound extras); flags B (bit 0 sound, 1 MIDI, 6 sync
// enabled); sound lead (B bit 0); MIDI lead (B bit 1); unless no durations, sound duration
// (sound) and MIDI duration (MIDI); MIDI parameter; sync mode byte and, for modes 2 and 3, the
// offset; extras: flag byte, value 2, value 1, value 3. Version 1 has no flags B byte and no
// leads. Numbers are info varints: big-endian 7-bit groups, bit 7 on all but the last, at most
// five bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

struct XrtInfoRecord {
    uint32_t noDurations = 0;
    uint32_t ownPicture = 0;
    uint32_t soundPresent = 0;
    uint32_t midiPresent = 0;
    uint32_t midiParameterPresent = 0;
    uint32_t midiParameter = 0;
    uint32_t syncPresent = 0;
    uint32_t syncMode = 0; // 0 none, 1 together, 2 MIDI delayed, 3 sound delayed
    uint32_t syncOffset = 0;
    uint32_t soundExtrasPresent = 0;
    uint32_t extraFlag = 0;
    uint32_t extraValue1 = 0;
    uint32_t extraValue2 = 0;
    uint32_t extraValue3 = 0;
    uint32_t soundDuration = 0;
    uint32_t midiDuration = 0;
    uint32_t syncEnabled = 0;
    uint32_t soundLead = 0;
    uint32_t midiLead = 0;
};

// The longest payload EncodeInfoRecord writes.
constexpr size_t kMaxInfoPayload = 3 + 10 * 5 + 2;

// Writes value at out[*pos] (within cap) and moves *pos; 17889 when it does not fit.
int WriteInfoVarint(uint32_t value, uint8_t* out, size_t cap, size_t* pos);
// Reads a value at data[*pos] within length and moves *pos; 26179 when cut off, longer than
// five bytes or above 32 bits.
int ReadInfoVarint(const uint8_t* data, size_t length, size_t* pos, uint32_t* value);

// Encodes a version-2 payload into out (cap bytes, kMaxInfoPayload is always enough) and sets
// *length; 17889 when cap is too small.
int EncodeInfoRecord(const XrtInfoRecord& record, uint8_t* out, size_t cap, size_t* length);
// Decodes a version-1 or version-2 payload. All fields are cleared first. 26179 for a bad
// number; 26079 for another version, a payload of fewer than two bytes, a missing byte, a
// sync mode above 3 or bytes left over.
int DecodeInfoRecord(const uint8_t* payload, size_t length, XrtInfoRecord* record);

} // namespace mediatools
