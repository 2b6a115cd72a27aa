// Durations of type-55 payloads: sub-blocks of one length byte n and n bytes, each asked of
// the sound decoder's block query.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

// Adds the durations of every sub-block of payload into *durationMs (saturating) and sets
// *headerSeen when any flags word has bit 0x8000. 26079 when a length byte runs past the
// payload or the query refuses a sub-block.
int SumSoundBlock(const uint8_t* payload, size_t length, uint32_t* durationMs, bool* headerSeen);

} // namespace mediatools
