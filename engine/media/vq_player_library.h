// The media player library as the engine calls it: one table of its functions, bound by
// ordinal to vqplkez.dll on first use, which tests may replace with their own (forced codes,
// recorded calls).
//
// Threads: the user-interface thread. The table is process-wide and unguarded.
#pragma once

#include "vqplkez.h"

#include <cstdint>

// The engine's names of the library's records (vqplkez.h lays them out).
using PlayerSetup = VqpPlayerSetup;
using PlayerReport = VqpPlayerReport;
using StreamQuery = VqpStreamQuery;

// A function the library lacks answers this.
enum : int32_t { kVqpUnavailable = -1 };

struct VqPlayerLibrary {
    int32_t (*Capabilities)(VqpCapabilities* record);                           // 3
    int32_t (*QueryStream)(const void* data, int32_t length, void* record);     // 25
    int32_t (*Open)(VqpHandle* handle, const PlayerSetup* setup);               // 23
    int32_t (*Close)(VqpHandle handle);                                         // 2
    int32_t (*InputStream)(VqpHandle handle, const void* data, int32_t length); // 16
    int32_t (*SetEOFMark)(VqpHandle handle);                                    // 30
    int32_t (*SetPosition)(VqpHandle handle, int32_t position);                 // 31
    int32_t (*StartPlay)(VqpHandle handle);                                     // 37
    int32_t (*StopPlay)(VqpHandle handle);                                      // 39
    int32_t (*HeartBeat)(VqpHandle handle);                                     // 15
    int32_t (*GetReport)(VqpHandle handle, PlayerReport* report);               // 10
    int32_t (*GetImage)(VqpHandle handle, void** block);                        // 6
    int32_t (*GetMask)(VqpHandle handle, void** block);                         // 7
    int32_t (*ReleaseSound)(VqpHandle handle);                                  // 27
    int32_t (*Attach)(VqpHandle handle);                                        // 24
    int32_t (*Detach)(VqpHandle handle);                                        // 28
    int32_t (*OpenDecoder)(VqpDecoderHandle* handle);                           // 18
    int32_t (*NextOutputBlock)(VqpDecoderHandle handle);                        // 20
    int32_t (*Decode)(VqpDecoderHandle handle, const void* input, int32_t inputLength, void* output,
                      int32_t outputSize, VqpDecoderState* state); // 17
    int32_t (*CloseDecoder)(VqpDecoderHandle handle);              // 19
};

// The table in force: the installed one, else vqplkez.dll's (bound on first use; a function
// the library lacks answers kVqpUnavailable).
const VqPlayerLibrary& GetPlayerLibrary();
// A table bound by ordinal to a loaded player library module (an HMODULE; functions it lacks
// answer kVqpUnavailable, a null module gives only those). The stream query stays the one
// linked in.
VqPlayerLibrary BindPlayerLibrary(void* module);
// Installs a table (not owned; must outlive its use), or the library's own again with null.
// Answers the table installed before (null for the library's own).
const VqPlayerLibrary* SetPlayerLibrary(const VqPlayerLibrary* library);
