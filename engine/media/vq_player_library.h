// The media player library as the engine calls it: one table of its functions, bound by
// ordinal to vqplkez.dll on first use, which tests may replace with their own (forced codes,
// recorded calls). Records passed to it begin with their size in bytes; handles and the
// palette block are pointer-sized.
//
// Threads: the user-interface thread. The table is process-wide and unguarded.
#pragma once

#include <cstddef>
#include <cstdint>

using VqpHandle = void*;

// Setup of one player handle (84 bytes on 32-bit Windows).
struct PlayerSetup {
    uint32_t size;       // +0 sizeof(PlayerSetup)
    uint32_t colorClass; // +4 4, 8, 24; or a bit count for resizing
    uint32_t reserved8;  // +8
    uint32_t noSound;    // +12 1: the player must not use the sound device
    uint32_t noMidi;     // +16 1: the player must not use the MIDI device
    uint32_t reserved20[3];
    uint32_t maskWanted;  // +32
    uint32_t scaleToSize; // +36
    uint32_t width;       // +40
    uint32_t height;      // +44
    uint32_t reserved48;  // +48
    uint8_t grab[3];      // +52..+54: 255 each for one-shot picture grabs
    uint8_t reserved55;
    void* paletteEntries;  // +56 global block of PALETTEENTRY records
    uint32_t paletteCount; // +60 (+64 on 64-bit)
    uint32_t reserved64;
    uint32_t one;   // +68 1
    uint32_t index; // +72 0xFFFF
    uint32_t reserved76[2];
};

// What the player reports of one handle (76 bytes).
struct PlayerReport {
    uint32_t size;       // +0 76
    uint32_t hasPicture; // +4
    uint32_t reserved8[2];
    uint32_t soundActive; // +16
    uint32_t midiActive;  // +20
    uint32_t noStart;     // +24 nonzero: Play does not call VqpStartPlay
    uint32_t reserved28[2];
    uint32_t newFrame;   // +36
    uint32_t index;      // +40 0xFFFF none
    uint32_t changed[4]; // +44..+56 left, top, right, bottom
    uint32_t mayYield;   // +60
    uint32_t reserved64;
    uint32_t owned;   // +68
    uint32_t playing; // +72
};

// The stream query record (64 bytes).
struct StreamQuery {
    uint32_t size; // +0 64
    uint32_t reserved4[2];
    uint32_t readyWord; // +12
    uint32_t type;      // +16 four-character code, first character most significant
    uint32_t flags;     // +20 0x1 image, 0x2 sound, 0x4 MIDI, 0x10 a further component
    uint32_t reserved24[3];
    uint32_t width;  // +36
    uint32_t height; // +40
    uint32_t reserved44[5];
};

static_assert(offsetof(PlayerSetup, maskWanted) == 32 && offsetof(PlayerSetup, grab) == 52 &&
                  offsetof(PlayerSetup, paletteEntries) == 56,
              "the setup record's documented offsets");
static_assert(sizeof(void*) == 8 || (offsetof(PlayerSetup, paletteCount) == 60 &&
                                     offsetof(PlayerSetup, one) == 68 && sizeof(PlayerSetup) == 84),
              "the 32-bit setup record is 84 bytes");
static_assert(sizeof(PlayerReport) == 76 && offsetof(PlayerReport, newFrame) == 36 &&
                  offsetof(PlayerReport, changed) == 44 && offsetof(PlayerReport, playing) == 72,
              "the report record's documented offsets");
static_assert(sizeof(StreamQuery) == 64 && offsetof(StreamQuery, type) == 16 &&
                  offsetof(StreamQuery, width) == 36,
              "the query record's documented offsets");

// Result codes the engine tests by value.
enum : int32_t {
    kVqpUnavailable = -1, // the function is missing from the library
    VQP_ERR_SIZE = 19388,
    VQP_ERR_RESOURCE = 31680,
    VQP_ERR_FULL = 31688,
};

struct VqPlayerLibrary {
    int32_t (*Capabilities)(void* record);                                      // 3
    int32_t (*QueryStream)(const void* data, int32_t length, void* record);     // 25
    int32_t (*Open)(VqpHandle* handle, PlayerSetup* setup);                     // 23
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
    int32_t (*OpenDecoder)(VqpHandle* handle);                                  // 18
    int32_t (*NextOutputBlock)(VqpHandle handle);                               // 20
    int32_t (*Decode)(VqpHandle handle, const void* input, int32_t inputLength, void* output,
                      int32_t outputSize, void* record); // 17
    int32_t (*CloseDecoder)(VqpHandle handle);           // 19
};

// The table in force: the installed one, else vqplkez.dll's (bound on first use; a function
// the library lacks answers kVqpUnavailable).
const VqPlayerLibrary& GetPlayerLibrary();
// Installs a table (not owned; must outlive its use), or the library's own again with null.
// Answers the table installed before (null for the library's own).
const VqPlayerLibrary* SetPlayerLibrary(const VqPlayerLibrary* library);
