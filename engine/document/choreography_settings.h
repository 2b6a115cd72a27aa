// ChoreographySettings: the two values of a document that its choreographed playback reads.
// Value A's low 16 bits become the chunking flag of the choreography archive the document is
// written with; a nonzero value B sends a background picture without a stratum behind every
// media item. 6 bytes, packed: the host passes the record as it is.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ChoreographySettings {
    int32_t valueA = 0;
    int16_t valueB = 0;

    bool operator==(const ChoreographySettings&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(ChoreographySettings) == 6, "the choreography settings are 6 bytes");
