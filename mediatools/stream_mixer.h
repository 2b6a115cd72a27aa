// The stream mixer behind VqAEMix: one playable media stream from a picture stream, a sound
// stream, a MIDI stream and timed events, ordered so that every sound, MIDI and event block
// arrives before it is needed when the stream is delivered at the given rate (mix_schedule.h),
// with an information block and the end byte. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

// What one call did, for tests and benchmarks.
struct MixReport {
    uint32_t attempts = 0;  // scheduling attempts made
    uint32_t lead = 0;      // lead time of the last attempt, ms
    size_t blocks = 0;      // blocks written after the stream header
    uint32_t soundLead = 0; // ms, as in the information block
    uint32_t midiLead = 0;
    size_t infoOffset = 0; // where the information block went; 0 when none was written
};

// A null pointer or a zero length means "not given" for the three streams; options may be
// short (missing bytes are 0). The output is written from out[0]; *outLength receives its
// length, end byte included. Results: 0; 17888 for a rate over 60000 or a missing output
// pointer (nothing written); 17889 for an output of 210 bytes or less or one too small;
// 26079 for a given stream of 8 bytes or less, without blocks, or with malformed blocks;
// 26096 for a stream version the tools do not read; 30188 for a sync offset longer than the
// undelayed audio, or with only one audio stream; 30186 when no attempt places the blocks in
// time; 9693 without memory. After a failure other than 17888 the output is undefined.
int MixStreams(const uint8_t* picture, size_t pictureLength, const uint8_t* sound,
               size_t soundLength, const uint8_t* midi, size_t midiLength, const void* options,
               size_t optionsLength, uint8_t* out, size_t outSize, uint32_t* outLength,
               MixReport* report = nullptr);

} // namespace mediatools
