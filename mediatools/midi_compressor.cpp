/*
 * Turns a Standard MIDI File into a finished media stream in three passes. ParseMidiHeader checks
 * the file and notes where each track chunk lies, ConvertMidiEvents merges the tracks by time into
 * MIDI records in a work buffer, and WriteMidiStream packs those records into compressed blocks
 * behind the fixed header, information block and picture. The track positions in MidiFile are the
 * merge's only state and are used up by it, so a file must be parsed again before a second
 * conversion. The duration has to be known before writing starts, because the information block
 * precedes the music.
 */
#include "midi_compressor.h"

#include "block_cursor.h"
#include "builtin_pictures.h"
#include "codec_formats.h"
#include "info_record.h"
#include "media_memory.h"
#include "media_result.h"
#include "midi_records.h"

#include <cstring>

namespace mediatools {

namespace {

constexpr size_t kMaxEventBytes = 256;
// Stays below kMidiDecompressedMax, so a restored chunk fits the buffer that ReadMidiBlock
// inflates into.
constexpr size_t kChunkLimit = 5000;
constexpr size_t kCompressionScratch = 7000;

uint32_t BigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool IsChunkId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// A variable-length quantity inside [*pos, end): 9893 when cut, 26279 past four bytes.
int ReadVlq(const uint8_t* data, size_t end, size_t* pos, uint32_t* value) {
    // Seven bits are taken from each byte, highest group first: 81 48 gives 1 * 128 + 72 = 200.
    // *pos moves even when the read fails.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (*pos >= end)
            return kMediaMidiCut;
        uint8_t b = data[(*pos)++];
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            *value = v;
            return kMediaOk;
        }
    }
    return kMediaBadMidi;
}

} // namespace

// Fills file as it goes, so its contents are usable only after kMediaOk. Both chunk ids are
// accepted for the header and for the tracks.
int ParseMidiHeader(const uint8_t* data, size_t length, MidiFile* file) {
    file->data = data;
    file->length = length;
    if (data == nullptr || length < 8)
        return kMediaMidiCut;
    if (!IsChunkId(data, "MThd") && !IsChunkId(data, "MTrk"))
        return kMediaUnsupportedMidi;
    if (BigEndian(data + 4, 4) != 6)
        return kMediaBadMidi;
    if (length < 14)
        return kMediaMidiCut;
    file->format = uint16_t(BigEndian(data + 8, 2));
    file->trackCount = BigEndian(data + 10, 2);
    file->division = uint16_t(BigEndian(data + 12, 2));
    if (file->format == 2)
        return kMediaMidiFormat2OrLongEvent;
    // The track limit must be checked before the loop below, which indexes the fixed tracks array
    // with no test of its own.
    if (file->format > 2 || file->trackCount > kMaxMidiTracks)
        return kMediaUnsupportedMidi;
    if (file->format == 0 && file->trackCount > 1)
        return kMediaBadMidi;
    // The upper bound also turns away SMPTE time divisions, which have bit 15 set and so read as
    // 32768 or more.
    if (file->division == 0 || file->division > 1200)
        return kMediaUnsupportedMidi;
    size_t at = 14;
    for (size_t i = 0; i < file->trackCount; ++i) {
        if (length - at < 8)
            return kMediaMidiCut;
        if (!IsChunkId(data + at, "MTrk") && !IsChunkId(data + at, "MThd"))
            return kMediaUnsupportedMidi;
        size_t size = BigEndian(data + at + 4, 4);
        at += 8;
        // Comparing with the bytes left, rather than adding size to at, cannot overflow for a huge
        // size. It also keeps at within length, which the subtraction in the next round relies on.
        if (size > length - at)
            return kMediaMidiCut;
        file->tracks[i] = MidiTrack();
        file->tracks[i].pos = at;
        file->tracks[i].end = at + size;
        at += size;
    }
    return kMediaOk;
}

// Compares the absolute time of the next event in each unfinished track. The deltas are only
// peeked at through a copy of the position, so ReadMidiEvent still finds them unread. Exhausted
// tracks are marked as ended on the way.
int NextMidiTrack(MidiFile& file, int lastRead, int* error) {
    *error = kMediaOk;
    int best = -1;
    uint64_t bestTime = 0;
    bool lastIsEarliest = false;
    for (size_t i = 0; i < file.trackCount; ++i) {
        MidiTrack& t = file.tracks[i];
        if (t.ended)
            continue;
        if (t.pos >= t.end) {
            t.ended = true; // a chunk that ends cleanly ends its track
            continue;
        }
        size_t peek = t.pos;
        uint32_t delta = 0;
        int rc = ReadVlq(file.data, t.end, &peek, &delta);
        if (rc != kMediaOk) {
            *error = rc;
            return -1;
        }
        uint64_t next = t.time + delta;
        if (best < 0 || next < bestTime) {
            best = int(i);
            bestTime = next;
            // Recomputed with each new best, since a strictly earlier track found later cancels
            // the claim of lastRead. With tracks 0 and 1 both due at tick 96 and lastRead 1, track
            // 0 becomes best first, then the tie branch sets the flag and 1 is answered.
            lastIsEarliest = int(i) == lastRead;
        } else if (next == bestTime && int(i) == lastRead) {
            lastIsEarliest = true;
        }
    }
    return lastIsEarliest ? lastRead : best;
}

// Consumes one delta and one event. On an error the position and time may already have moved, so
// the track cannot be read on from there.
int ReadMidiEvent(const MidiFile& file, MidiTrack& track, MidiEvent* event) {
    const uint8_t* d = file.data;
    *event = MidiEvent();
    uint32_t delta = 0;
    int rc = ReadVlq(d, track.end, &track.pos, &delta);
    if (rc != kMediaOk)
        return rc;
    track.time += delta;
    if (track.pos >= track.end)
        return kMediaMidiCut;
    // Taken after the delta, so the event size limit below counts from the status byte.
    size_t start = track.pos;
    uint8_t status = d[track.pos];
    if (status & 0x80) {
        ++track.pos;
    } else {
        // Running status: the byte just looked at is the first data byte, so the position stays on
        // it and the previous channel status is used again.
        if (track.runningStatus == 0)
            return kMediaBadMidi;
        status = track.runningStatus;
    }
    if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
        uint8_t metaType = 0;
        if (status == 0xFF) {
            if (track.pos >= track.end)
                return kMediaMidiCut;
            metaType = d[track.pos++];
        }
        uint32_t size = 0;
        rc = ReadVlq(d, track.end, &track.pos, &size);
        if (rc != kMediaOk)
            return rc;
        // Testing size alone first keeps the sum small. The limit covers status, meta type and
        // length bytes too: a meta event with a two-byte length may carry 252 bytes, as 4 + 252 =
        // 256.
        if (size > kMaxEventBytes || track.pos - start + size > kMaxEventBytes)
            return kMediaMidiFormat2OrLongEvent;
        if (size > track.end - track.pos)
            return kMediaMidiCut;
        const uint8_t* body = d + track.pos;
        track.pos += size;
        // Other meta and system exclusive events stay kOther. They are skipped by their length,
        // but their delta has already been added to the track's time.
        if (status == 0xFF && metaType == 0x2F) {
            event->kind = MidiEvent::kEndOfTrack;
        } else if (status == 0xFF && metaType == 0x51 && size == 3) {
            event->kind = MidiEvent::kTempo;
            event->microsPerQuarter = BigEndian(body, 3);
        }
        return kMediaOk;
    }
    // Refuses the remaining system statuses, F1 to F6 and F8 to FE, which have no length to skip
    // by here.
    if (status < 0x80 || status > 0xEF)
        return kMediaBadMidi;
    track.runningStatus = status;
    size_t dataBytes = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
    if (track.end - track.pos < dataBytes)
        return kMediaMidiCut;
    event->kind = MidiEvent::kChannel;
    event->bytes[0] = status;
    // Clearing bit 7 matters because ParseRecordEvent rejects a data byte that has it set.
    for (size_t i = 0; i < dataBytes; ++i)
        event->bytes[1 + i] = d[track.pos++] & 0x7F;
    event->size = 1 + dataBytes;
    return kMediaOk;
}

// Runs the merge until no track has events left, writing channel events and tempo changes and
// timing them as it goes. The tracks in file are consumed even when it fails.
int ConvertMidiEvents(MidiFile& file, uint8_t* area, size_t capacity, size_t* recordBytes,
                      uint32_t* durationMs) {
    MidiRecordWriter writer(area, capacity);
    MidiTiming timing;
    const uint8_t format[3] = {1, 2, 0};
    const uint8_t division[3] = {2, uint8_t(file.division), uint8_t(file.division >> 8)};
    int rc = writer.AppendMidiRecord(kMidiSettingsRecord, format, 3);
    if (rc == kMediaOk)
        rc = writer.AppendMidiRecord(kMidiSettingsRecord, division, 3);
    if (rc != kMediaOk)
        return rc;
    // Set to the same division that was just written to the settings record, so this timing starts
    // where a reader of the records does.
    timing.SetTicksPerQuarter(file.division);
    uint64_t lastEmitted = 0;
    int lastRead = -1;
    while (true) {
        int error = kMediaOk;
        int index = NextMidiTrack(file, lastRead, &error);
        if (error != kMediaOk)
            return error;
        if (index < 0)
            break;
        MidiTrack& track = file.tracks[index];
        MidiEvent event;
        rc = ReadMidiEvent(file, track, &event);
        if (rc != kMediaOk)
            return rc;
        lastRead = index;
        if (event.kind == MidiEvent::kEndOfTrack) {
            track.ended = true;
        } else if (event.kind == MidiEvent::kChannel) {
            // The delta counts from the last channel event written, whichever track that came
            // from. The merge yields events in time order, so the subtraction cannot go below
            // zero.
            uint64_t delta = track.time - lastEmitted;
            if (delta > 0xFFFFFFFFu)
                return kMediaBadMidi;
            // A delta within 32 bits needs at most five groups, and a channel event has at most
            // three bytes, so eight bytes suffice.
            uint8_t bytes[8];
            uint8_t groups[5];
            size_t n = 0;
            uint64_t v = delta;
            do {
                groups[n++] = uint8_t(v & 0x7F);
                v >>= 7;
            } while (v != 0);
            size_t at = 0;
            // Only the first byte gets bit 7, unlike in the MIDI file: 20000 splits into 1, 28 and
            // 32 and is written 81 1C 20, and a delta of 0 becomes 80. The status byte that
            // follows has bit 7 set and so ends the delta for the reader.
            for (size_t i = n; i-- > 0;)
                bytes[at++] = uint8_t(groups[i] | (i == n - 1 ? 0x80 : 0));
            std::memcpy(bytes + at, event.bytes, event.size);
            rc = writer.AppendMidiRecord(kMidiEventsRecord, bytes, at + event.size);
            if (rc != kMediaOk)
                return rc;
            timing.AddTicks(delta);
            lastEmitted = track.time;
        } else if (event.kind == MidiEvent::kTempo && event.microsPerQuarter != 0) {
            // Whole beats only: 500000 gives 120 and 700000 gives 85. A three-byte tempo is at
            // most 16777215, so the result is at least 3 and SetBeatsPerMinute does not ignore it.
            // Tempos of 915 or less exceed the item's 16 bits and are capped.
            uint32_t bpm = 60000000u / event.microsPerQuarter;
            if (bpm > 65535)
                bpm = 65535;
            const uint8_t item[3] = {3, uint8_t(bpm), uint8_t(bpm >> 8)};
            rc = writer.AppendMidiRecord(kMidiSettingsRecord, item, 3);
            if (rc != kMediaOk)
                return rc;
            timing.SetBeatsPerMinute(bpm);
        }
    }
    // The last record's length byte is filled in only on closing, so this must come before the
    // area is handed on.
    writer.Close();
    size_t used = writer.Length();
    if (capacity - used < 2)
        return kMediaMidiCut;
    // An end record has no content, so its length byte is 0 and only the type follows.
    area[used++] = 0;
    area[used++] = kMidiEndRecord;
    *recordBytes = used;
    uint64_t ms = timing.Milliseconds();
    *durationMs = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
    return kMediaOk;
}

// Writes front to back through cursor, and each step checks the room left first. On failure out
// may hold a partial stream while *written is untouched.
int WriteMidiStream(const uint8_t* records, size_t recordBytes, uint32_t durationMs, uint8_t* out,
                    size_t outSize, size_t* written) {
    uint8_t* cursor = out;
    const uint8_t* end = out + outSize;
    auto put = [&](const uint8_t* bytes, size_t n) {
        if (size_t(end - cursor) < n)
            return false;
        std::memcpy(cursor, bytes, n);
        cursor += n;
        return true;
    };
    const uint8_t header[8] = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    const uint8_t start[14] = {0x8C, 0x16, 0x00, 0x00, 0x29, 0x00, 0x25,
                               0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    if (!put(header, sizeof header) || !put(start, sizeof start))
        return kMediaMidiCut;
    XrtInfoRecord info;
    info.midiPresent = 1;
    info.midiDuration = durationMs;
    uint8_t payload[kMaxInfoPayload];
    size_t payloadLength = 0;
    // The result needs no test because the buffer has the largest payload size.
    EncodeInfoRecord(info, payload, sizeof payload, &payloadLength);
    if (WriteBlock(&cursor, end, payload, kBlockInfo, uint32_t(payloadLength)) != kMediaOk)
        return kMediaMidiCut;
    if (!put(kMidiPictureTail, sizeof kMidiPictureTail))
        return kMediaMidiCut;
    // One deflate state for every chunk of this stream, reset between chunks.
    void* compressor = nullptr;
    if (VqLosslessCompressCreate(&compressor) != 0)
        return kMediaNoMemory;
    // Set up only after the compressor exists, so every return from here on destroys it once.
    struct CompressorJanitor {
        void* handle;
        ~CompressorJanitor() { VqLosslessCompressDestroy(handle); }
    } janitor{compressor};
    for (size_t at = 0; at < recordBytes;) {
        size_t chunk = 0;
        // Gathers whole records, because the reader takes each block on its own and refuses a cut
        // record. A record is its length byte, its type byte and as many content bytes as the
        // length says, at most 257 in all, so on closed records each chunk takes at least one and
        // the outer loop advances.
        while (at + chunk < recordBytes) {
            size_t record = 2 + size_t(records[at + chunk]);
            if (chunk + record > kChunkLimit)
                break;
            chunk += record;
        }
        const uint8_t tag[4] = {0x00, 0x04, 0x02, 0x00};
        // Three bytes for the block head and four for the tag come before the compressed data. The
        // other three are held back here and from outCapacity, which leaves room for the end
        // block.
        if (size_t(end - cursor) < 7 + 3)
            return kMediaMidiCut;
        std::memcpy(cursor + 3, tag, 4);
        VqLosslessParams params{};
        params.size = sizeof params;
        params.largestInput = uint16_t(kChunkLimit);
        params.outCapacity = uint32_t(size_t(end - cursor) - 7 - 3);
        if (int rc = VqLosslessCompressBlock(compressor, records + at, uint32_t(chunk), cursor + 7,
                                             &params);
            rc != 0)
            return rc == mediacodec::kCodecNoMemory ? kMediaNoMemory : kMediaMidiCut;
        // The head can be written only now that the compressed size is known. The count covers
        // tag, data and the type byte, low seven bits first: 300 compressed bytes give 305,
        // written 31 02.
        uint32_t count = uint32_t(4 + params.outLength + 1);
        cursor[0] = uint8_t(count & 0x7F);
        cursor[1] = uint8_t(count >> 7);
        cursor[2] = uint8_t(kBlockMidi);
        cursor += 3 + 4 + params.outLength;
        at += chunk;
    }
    const uint8_t endBlock[3] = {0x01, 0x00, 0x0B};
    if (!put(endBlock, sizeof endBlock))
        return kMediaMidiCut;
    *written = size_t(cursor - out);
    return kMediaOk;
}

int MidiCompress(const uint8_t* data, size_t length, uint8_t* out, size_t outSize,
                 uint32_t* outLength) {
    if (outLength == nullptr)
        return kMediaBadArgument;
    *outLength = 0;
    MidiFile file;
    int rc = ParseMidiHeader(data, length, &file);
    if (rc != kMediaOk)
        return rc;
    // Tested after parsing, so a faulty file is reported as such even when out is null or too
    // small. The sum is made in 64 bits; a file of 1000 bytes needs an output of 2300.
    if (out == nullptr || uint64_t(outSize) < 2 * uint64_t(length) + 300)
        return kMediaOutputTooSmall;
    size_t workSize = length + length / 2 + kCompressionScratch;
    MediaBuffer work(workSize);
    if (!work)
        return kMediaNoMemory;
    // Leaves one and a half times the file's length for records. If they need more,
    // ConvertMidiEvents answers 9893.
    size_t recordArea = workSize - kCompressionScratch;
    if (recordArea < length)
        return kMediaMidiCut;
    size_t recordBytes = 0;
    uint32_t duration = 0;
    rc = ConvertMidiEvents(file, work.get() + kCompressionScratch, recordArea, &recordBytes,
                           &duration);
    if (rc != kMediaOk)
        return rc;
    size_t written = 0;
    rc = WriteMidiStream(work.get() + kCompressionScratch, recordBytes, duration, out, outSize,
                         &written);
    if (rc != kMediaOk)
        return rc;
    *outLength = uint32_t(written);
    return kMediaOk;
}

} // namespace mediatools
