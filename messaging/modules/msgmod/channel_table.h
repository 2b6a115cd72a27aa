// The table of registered message channels: one entry per channel that some part of the
// program registered, shared by reference count, with the fields its registrants set (mask)
// and the defaults for the rest. Each change is told to the server as SNAC 4/2.
//
// Invariants (CheckChannelTable): every entry has a nonzero channel and a reference count of
// at least 1; no two entries share a channel; an entry's fields whose mask bit is clear hold
// the defaults after every call that made it effective.
#pragma once

#include "nmx_records.h"
#include "velocore.h"

#include <cstdint>

namespace msgmod {

struct ChannelEntry {
    uint16_t refCount;
    nmx::ChannelParams params;
    uint16_t mask;
    char* text; // owned copy, or null
};

nmx::ChannelParams DefaultParams();

// Starts an empty table with a limit of 0. Answers false when the list cannot start.
bool InitChannels();
// Frees every entry's text and the list.
void FreeChannels();

void SetChannelLimit(uint16_t limit);

// Finds the entry of channel, or null.
ChannelEntry* FindChannel(uint16_t channel);

// Writes the next request id of the SNACs this module numbers itself (from 32768).
uint32_t NextRequestId();

// Sends params as SNAC 4/2 by message 8.
uint32_t SendChannelParams(const nmx::ChannelParams& params);

bool CheckChannelTable();

} // namespace msgmod

extern "C" {
uint32_t ICBMChannel_Register(const nmx::ChannelParams* params, uint32_t mask, const char* text,
                              uint32_t value);
uint32_t ICBMChannel_Unregister(uint32_t channel);
uint32_t ICBMChannel_SetParams(uint32_t ignored, const nmx::ChannelParams* params, uint32_t mask);
nmx::ChannelParams* ICBMChannel_GetParams(uint32_t channel);
}
