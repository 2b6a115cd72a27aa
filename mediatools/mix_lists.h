// The mixer's inputs as block lists: the caller's options, one entry per block to be written,
// and the builders that cut the picture, sound, MIDI and event lists from the caller's streams.
// Every list and buffer comes from the call's MixArena; entries point into the caller's
// streams or into arena pieces (re-blocked sound, event blocks), all of which outlive the
// call's work.
#pragma once

#include "event_record.h"
#include "mix_arena.h"

#include <cstddef>
#include <cstdint>

namespace mediatools {

// The caller's options: eleven 32-bit words, then a pointer to the events. A shorter record is
// completed with zeros; the events pointer counts only when given whole.
struct MixOptions {
    uint32_t rate;               // bits per second, at most 60000; 0: 10700
    uint32_t lead;               // lead time in ms; 0: 5000
    uint32_t noRetry;            // nonzero: one attempt only
    uint32_t headAtPictureStart; // nonzero: the picture head ends at the first picture start
    uint32_t noSync;             // nonzero: sound and MIDI are not related
    int32_t syncOffset;          // ms; > 0 delays the sound, < 0 the MIDI
    uint32_t midiParameter;      // information block; 0: absent
    uint32_t extra1, extra2, extra3;
    uint32_t eventCount;
    const XrtEventRecord* events;
};
static_assert(offsetof(MixOptions, eventCount) == 40);
static_assert(sizeof(void*) != 8 ||
              (offsetof(MixOptions, events) == 48 && sizeof(MixOptions) == 56));
static_assert(sizeof(void*) != 4 ||
              (offsetof(MixOptions, events) == 44 && sizeof(MixOptions) == 48));

constexpr uint32_t kMixDefaultRate = 10700;
constexpr uint32_t kMixMaxRate = 60000;
constexpr uint32_t kMixDefaultLead = 5000;
constexpr int64_t kMixAudioAllowance = 4000; // ms

enum MixListKind : int { kMixPicture = 1, kMixSound = 2, kMixMidi = 3, kMixEvents = 4 };

// One block to be written. position is in bytes from the start of the scheduled area.
struct MixBlockEntry {
    const uint8_t* bytes; // header and payload
    uint32_t total;       // bytes
    int32_t type;
    int64_t duration;  // ms; 0 for picture and event blocks
    int64_t position;  // output position
    int64_t eventTime; // ms, events only
    int64_t deadline;  // latest end of the block in the current attempt
    int32_t kind;      // MixListKind
    uint32_t index;    // in its list
};

// Entries live in arena chunks of kMixEntriesPerChunk, so no allocation grows with the stream.
constexpr size_t kMixEntriesPerChunk = 2500;

struct MixBlockList {
    MixBlockEntry** chunks = nullptr; // entries in stream order, kMixEntriesPerChunk a chunk
    size_t count = 0;
    size_t capacity = 0;    // count + 10
    int kind = 0;           // MixListKind
    int64_t allowance = 0;  // ms: kMixAudioAllowance for sound and MIDI, 0 for events
    int64_t startDelay = 0; // ms
    bool placed = false;
    size_t lastPlaced = 0;    // entries [0, lastPlaced) are the list's lead-in
    int64_t leadDuration = 0; // ms of the lead-in
    int64_t totalDuration = 0;

    MixBlockEntry& At(size_t i) const {
        return chunks[i / kMixEntriesPerChunk][i % kMixEntriesPerChunk];
    }
};

// An empty list of a kind with room for count entries (capacity count + 10); false without
// memory.
bool NewMixBlockList(MixArena& arena, size_t count, int kind, MixBlockList* list);

// The sound list: every sub-block of the sound stream's type-55 blocks becomes a type-55 block
// of its own, written into arena chunks, with its duration. 26079 for a sub-block that runs
// past its block or that the sound decoder refuses, 9693 without memory.
int ReblockSound(const uint8_t* sound, size_t length, MixArena& arena, MixBlockList* list);

// The MIDI list: the type-62 blocks with their record durations.
int BuildMidiList(const uint8_t* midi, size_t length, MixArena& arena, MixBlockList* list);
// One type-57 block per event (stable order of time), duration 0.
int BuildEventList(const XrtEventRecord* events, size_t count, MixArena& arena, MixBlockList* list);
// Every block except types 55 to 62, cut before the last type-11 block.
int BuildPictureList(const uint8_t* picture, size_t length, MixArena& arena, MixBlockList* list);

// Number of leading picture entries written before everything else and not scheduled.
size_t PictureHeadCount(const MixBlockList& picture, bool endAtPictureStart);

} // namespace mediatools
