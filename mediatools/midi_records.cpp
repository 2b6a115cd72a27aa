/*
 * Holds both sides of the MIDI record format: MidiRecordWriter packs items into records, and
 * MidiDurationReader walks records and adds up their playing time. Both rest on the same layout, a
 * length byte one less than the bytes after it. MidiTiming does the time sums in whole numbers and
 * carries the remainder, so rounding does not build up from event to event.
 */
#include "midi_records.h"

#include "media_result.h"

#include <cstring>

namespace mediatools {

uint32_t RescaleRemainder(uint32_t remainder, uint32_t oldRate, uint32_t newRate) {
    // Keeps the same fraction of a millisecond, to a thousandth: 7200 of 14400 is 500 thousandths,
    // which at a rate of 28800 becomes 14400.
    uint64_t scaled = uint64_t(newRate) * (uint64_t(remainder) * 1000 / oldRate) / 1000;
    return scaled > newRate ? 0 : uint32_t(scaled);
}

void MidiTiming::AddTicks(uint64_t d) {
    // d stays below 2^32 (callers refuse longer deltas), so this cannot wrap.
    uint64_t total = d * 60000 + remainder_;
    // At the starting rate of 14400 one tick is 60000 / 14400, so 4 ms with 2400 carried; six
    // single ticks come to exactly 25 ms.
    ms_ += total / rate_;
    remainder_ = uint32_t(total % rate_);
}

void MidiTiming::SetRate(uint32_t ticks, uint32_t bpm) {
    // Two 16-bit settings multiply to at most 4294836225, which still fits 32 bits.
    uint32_t newRate = ticks * bpm;
    remainder_ = RescaleRemainder(remainder_, rate_, newRate);
    if (remainder_ >= newRate)
        remainder_ = 0;
    ticks_ = ticks;
    bpm_ = bpm;
    rate_ = newRate;
}

void MidiTiming::SetTicksPerQuarter(uint32_t ticks) {
    if (ticks != 0)
        SetRate(ticks, bpm_);
}

void MidiTiming::SetBeatsPerMinute(uint32_t bpm) {
    if (bpm != 0)
        SetRate(ticks_, bpm);
}

// *pos, *delta and *eventBytes change only on success, though event may be partly filled on
// failure.
bool ParseRecordEvent(const uint8_t* data, size_t length, size_t* pos, uint64_t* delta,
                      uint8_t event[3], size_t* eventBytes) {
    size_t at = *pos;
    size_t start = at;
    if (at >= length || (data[at] & 0x80) == 0)
        return false;
    uint64_t d = data[at++] & 0x7F;
    // Bytes without bit 7 extend the delta and the first one with it is the status: 81 1C 20 90 3C
    // 40 is delta 20000 and a three-byte event. Stopping after seven bytes keeps d within 49 bits.
    while (at < length && (data[at] & 0x80) == 0) {
        d = (d << 7) | data[at++];
        if (at - start > 7)
            return false;
    }
    if (at >= length)
        return false;
    uint8_t status = data[at++];
    if (status < 0x80 || status > 0xEF)
        return false;
    size_t dataBytes = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
    if (length - at < dataBytes || at + dataBytes - start > 10 || d > 0xFFFFFFFFu)
        return false;
    event[0] = status;
    for (size_t i = 0; i < dataBytes; ++i) {
        if (data[at] & 0x80)
            return false;
        event[1 + i] = data[at++];
    }
    *delta = d;
    *eventBytes = 1 + dataBytes;
    *pos = at;
    return true;
}

// Settings and deltas take effect as they are met, so records before a bad one stay counted.
int MidiDurationReader::Feed(const uint8_t* records, size_t length) {
    for (size_t at = 0; at < length;) {
        size_t size = size_t(records[at]) + 1;
        // The length byte is one less than the bytes that follow: 6 means a type byte and 6 bytes
        // of content, or two settings items.
        if (size > length - at - 1)
            return kMediaBadData;
        const uint8_t* r = records + at + 1;
        at += 1 + size;
        const uint8_t* content = r + 1;
        size_t n = size - 1;
        switch (r[0]) {
        case kMidiSettingsRecord:
            if (n % 3 != 0)
                return kMediaBadData;
            for (size_t i = 0; i < n; i += 3) {
                uint32_t value = uint32_t(content[i + 1]) | (uint32_t(content[i + 2]) << 8);
                switch (content[i]) {
                case 1:
                    break;
                case 2:
                    timing_.SetTicksPerQuarter(value);
                    break;
                case 3:
                    timing_.SetBeatsPerMinute(value);
                    break;
                default:
                    return kMediaBadData;
                }
            }
            break;
        case kMidiEventsRecord:
            for (size_t pos = 0; pos < n;) {
                uint64_t delta = 0;
                uint8_t event[3];
                size_t bytes = 0;
                if (!ParseRecordEvent(content, n, &pos, &delta, event, &bytes))
                    return kMediaBadData;
                timing_.AddTicks(delta);
            }
            break;
        // An end record is only checked for being empty; the loop goes on with what follows.
        case kMidiEndRecord:
            if (n != 0)
                return kMediaBadData;
            break;
        default:
            return kMediaBadData;
        }
    }
    return kMediaOk;
}

uint32_t MidiDurationReader::DurationMs() const {
    uint64_t ms = timing_.Milliseconds();
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

int MidiRecordWriter::AppendMidiRecord(uint8_t type, const uint8_t* bytes, size_t n) {
    if (n == 0 || n >= kMaxMidiRecord)
        return kMediaBadArgument;
    // Items are not split: one that would take the record past 256 bytes starts a new record.
    if (openSize_ != 0 && (area_[open_ + 1] != type || openSize_ + n > kMaxMidiRecord))
        Close();
    if (openSize_ == 0) {
        // A new record needs two more bytes, for its length and type. The length byte stays unset
        // until Close.
        if (capacity_ - used_ < 2 + n)
            return kMediaMidiCut;
        open_ = used_;
        area_[open_ + 1] = type;
        openSize_ = 1;
        used_ += 2;
    } else if (capacity_ - used_ < n) {
        return kMediaMidiCut;
    }
    std::memcpy(area_ + used_, bytes, n);
    used_ += n;
    openSize_ += n;
    return kMediaOk;
}

void MidiRecordWriter::Close() {
    if (openSize_ == 0)
        return;
    // A full record of 256 bytes stores 255, the most one byte can hold.
    area_[open_] = uint8_t(openSize_ - 1);
    openSize_ = 0;
}

} // namespace mediatools
