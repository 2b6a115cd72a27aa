// MIDI records, the music format inside type-62 blocks, and their timing.
//
// Record data: records of one byte L and L + 1 bytes, the first being the record type:
//   1 settings: 3-byte items (1, x, y), (2, lo, hi) ticks per quarter, (3, lo, hi) beats per
//     minute; a zero value leaves the setting unchanged.
//   2 events: delta in ticks as big-endian 7-bit groups (bit 7 set on the first byte only),
//     status 0x80-0xEF, then 1 data byte (0xC0-0xDF) or 2; at most 10 bytes an event.
//   3 end.
// A type-62 payload that starts 00 04 is 00 04 02 00 and one lossless stream of record data
// (at most 7000 bytes); otherwise the payload is the record data itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

constexpr uint8_t kMidiSettingsRecord = 1;
constexpr uint8_t kMidiEventsRecord = 2;
constexpr uint8_t kMidiEndRecord = 3;
constexpr size_t kMaxMidiRecord = 256; // type byte and content
constexpr size_t kMidiDecompressedMax = 7000;

// Rescales a remainder of oldRate to newRate: newRate * (remainder * 1000 / oldRate) / 1000,
// or 0 when that exceeds newRate. 64-bit intermediates.
uint32_t RescaleRemainder(uint32_t remainder, uint32_t oldRate, uint32_t newRate);

// Milliseconds of MIDI time. Starts at 120 ticks per quarter and 120 beats per minute.
// Invariant: rate == ticksPerQuarter * beatsPerMinute > 0 and remainder < rate.
class MidiTiming {
public:
    // Adds d ticks at the current rate: (d * 60000 + remainder) / rate ms, the rest carried.
    void AddTicks(uint64_t d);
    // A zero value leaves the setting unchanged; the remainder is rescaled to the new rate.
    void SetTicksPerQuarter(uint32_t ticks);
    void SetBeatsPerMinute(uint32_t bpm);
    uint64_t Milliseconds() const { return ms_; }
    uint32_t Rate() const { return rate_; }
    uint32_t Remainder() const { return remainder_; }

private:
    void SetRate(uint32_t ticks, uint32_t bpm);
    uint32_t ticks_ = 120;
    uint32_t bpm_ = 120;
    uint32_t rate_ = 14400;
    uint32_t remainder_ = 0;
    uint64_t ms_ = 0;
};

// Reads record data and accumulates its duration; one reader follows all MIDI blocks of a
// stream. Feed answers 0, or 26079 for a cut record, an unknown record type or item, or a
// malformed event.
class MidiDurationReader {
public:
    int Feed(const uint8_t* records, size_t length);
    uint32_t DurationMs() const; // saturating
    const MidiTiming& Timing() const { return timing_; }

private:
    MidiTiming timing_;
};

// Parses one event of an events record at data[*pos]; sets the delta and the event's status
// and data bytes. False for a malformed event.
bool ParseRecordEvent(const uint8_t* data, size_t length, size_t* pos, uint64_t* delta,
                      uint8_t event[3], size_t* eventBytes);

// Builds record data in a caller-owned area. Bytes of one kind go into the open record while
// it has room; another type or a full record closes it first. Closed records are written as
// their length byte (bytes - 1) and bytes.
class MidiRecordWriter {
public:
    MidiRecordWriter(uint8_t* area, size_t capacity) : area_(area), capacity_(capacity) {}
    MidiRecordWriter(const MidiRecordWriter&) = delete;
    MidiRecordWriter& operator=(const MidiRecordWriter&) = delete;

    // Appends n bytes (1 to 255) of a record type; 9893 when the area is full.
    int AppendMidiRecord(uint8_t type, const uint8_t* bytes, size_t n);
    // Closes the open record, if any.
    void Close();
    size_t Length() const { return used_; } // bytes of closed and open records
    const uint8_t* Data() const { return area_; }

private:
    uint8_t* area_;
    size_t capacity_;
    size_t used_ = 0;
    size_t open_ = 0;     // offset of the open record's length byte
    size_t openSize_ = 0; // type byte and content of the open record; 0 when none is open
};

} // namespace mediatools
