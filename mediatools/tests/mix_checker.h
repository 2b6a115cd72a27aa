// Arrival-time checker of mixed streams (a test library). It reads only a mixed stream and what
// the mixing call was given, and answers what is wrong with it, or an empty string.
//
// At rate R a byte at offset x has arrived x * 8000 / R ms after the start. The sound list is
// the type-55 blocks with their sub-block durations, the MIDI list the type-62 blocks with
// their record durations, the events the type-57 blocks. Each audio list's lead-in is its first
// blocks whose durations add up to the lead its information block states; T is the end offset
// of the last lead-in block of either list. With one byte allowed for rounding, every later
// block b of an undelayed list ends by T + D(b) * R / 8000 (D(b): duration of its list's blocks
// before b), every block of the delayed list by T + (offset + D(b)) * R / 8000, and every event
// by T + time * R / 8000. Every sound sub-block of the input (one per block), MIDI block, event
// and picture block appears exactly once and in order; the stream scans cleanly and ends with
// 0xCB.
#pragma once

#include "event_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mixcheck {

struct MixCall {
    uint32_t rate = 0;      // bits per second; 0 means the default 10700
    int32_t syncOffset = 0; // > 0 delays the sound, < 0 the MIDI (when both are present)
    std::vector<mediatools::XrtEventRecord> events;
    std::vector<uint8_t> picture; // empty: the built-in picture
    std::vector<uint8_t> sound;   // empty: none
    std::vector<uint8_t> midi;    // empty: none
};

std::string CheckMixedStream(const std::vector<uint8_t>& stream, const MixCall& call);

} // namespace mixcheck
