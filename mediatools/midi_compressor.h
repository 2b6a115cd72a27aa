// Standard MIDI File (format 0 or 1) to a complete media stream: built-in picture, information
// block with the music's duration, channel events and tempo changes as MIDI records in
// compressed type-62 blocks, end block. The file is read in place, one event at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

constexpr size_t kMaxMidiTracks = 64;

// One track chunk of the file and the merge's position in it.
struct MidiTrack {
    size_t pos = 0;            // next unread byte
    size_t end = 0;            // end of the chunk's data
    uint64_t time = 0;         // ticks of the last event read
    uint8_t runningStatus = 0; // 0: none yet
    bool ended = false;
};

struct MidiFile {
    const uint8_t* data = nullptr;
    size_t length = 0;
    uint16_t format = 0;
    uint16_t division = 0;
    size_t trackCount = 0;
    MidiTrack tracks[kMaxMidiTracks];
};

// Checks the header chunk and the track table (9893 cut, 26279 bad, 26280 unsupported, 26281
// format 2).
int ParseMidiHeader(const uint8_t* data, size_t length, MidiFile* file);

// Index of the track whose next event comes first, or -1 when every track has ended. Ties:
// lastRead wins when it is among the earliest, else the lowest index. Errors in a peeked delta
// are returned through *error.
int NextMidiTrack(MidiFile& file, int lastRead, int* error);

// One event read from a track.
struct MidiEvent {
    enum Kind { kChannel, kTempo, kEndOfTrack, kOther } kind = kOther;
    uint8_t bytes[3] = {0, 0, 0};  // status and data of a channel event
    size_t size = 0;               // bytes used in bytes[]
    uint32_t microsPerQuarter = 0; // of a tempo event of size 3
};

// Reads the next event of a track in place, adding its delta to the track's time.
int ReadMidiEvent(const MidiFile& file, MidiTrack& track, MidiEvent* event);

// Converts every track into record data in area (capacity bytes) and answers the music's
// duration in ms and the record bytes.
int ConvertMidiEvents(MidiFile& file, uint8_t* area, size_t capacity, size_t* recordBytes,
                      uint32_t* durationMs);

// Writes the whole stream into out (9893 when it does not fit); *written set on success.
int WriteMidiStream(const uint8_t* records, size_t recordBytes, uint32_t durationMs, uint8_t* out,
                    size_t outSize, size_t* written);

// The export's body: out length 0 first, the stream length on success.
int MidiCompress(const uint8_t* data, size_t length, uint8_t* out, size_t outSize,
                 uint32_t* outLength);

} // namespace mediatools
