/*
 * Builds lists of sound, MIDI, event and picture blocks, with their durations or times, in memory
 * cut from the caller's arena. The stream builders count the wanted blocks first, size the entry
 * array from that count, then walk the same data again to append. Entries point at block bytes
 * instead of copying them, so the data and the arena must outlive the list. ReblockSound prepares
 * a stream with one sound block per sub-block, so that a list built from it has a duration for
 * each.
 */
#include "MixLists.h"

#include "BlockCursor.h"
#include "BuiltinPictures.h"
#include "MediaResult.h"
#include "MidiBlockReader.h"
#include "SoundBlock.h"

#include <algorithm>
#include <cstring>

namespace mediatools {

namespace {

constexpr size_t kBuiltinHeadBytes = 307; // the built-in stream without its end byte
constexpr size_t kSubBlockHeader = 3;     // a type-55 block always takes the long form

// Counts the blocks of data after its header that keep() accepts.
template <typename Keep> size_t CountWhere(const uint8_t* data, size_t length, Keep keep) {
    size_t n = 0;
    BlockIterator it(data, length, true);
    XrtBlock b;
    while (it.Next(&b))
        if (keep(b))
            ++n;
    return n;
}

// The capacity is ten above the count because Append does no bounds check of its own. A count of 0
// still asks for ten entries, so null entries mean that the allocation failed, not that the list
// is empty.
bool NewList(MixArena& arena, size_t count, int kind, MixBlockList* list) {
    *list = MixBlockList();
    list->kind = kind;
    list->capacity = count + 10;
    list->entries = arena.AllocateArray<MixBlockEntry>(list->capacity);
    return list->entries != nullptr;
}

// The index is the position at the time of appending, so code that reorders the entries must
// number them again.
MixBlockEntry& Append(MixBlockList* list, const XrtBlock& b) {
    MixBlockEntry& e = list->entries[list->count];
    e.bytes = b.start;
    e.total = b.total;
    e.type = b.type;
    e.kind = list->kind;
    e.index = uint32_t(list->count);
    ++list->count;
    return e;
}

} // namespace

int ReblockSound(const uint8_t* sound, size_t length, MixArena& arena, uint8_t** out,
                 size_t* outLength) {
    // First count: every sub-block becomes a block of 3 header bytes, its length byte and its
    // bytes, so the buffer never falls short however the input was blocked.
    size_t need = kBuiltinHeadBytes + 1;
    BlockIterator it(sound, length, true);
    XrtBlock b;
    while (it.Next(&b)) {
        if (b.type != kBlockSound)
            continue;
        for (size_t at = 0; at < b.length; at += 1 + size_t(b.payload[at])) {
            // The loop condition makes the length byte readable; this makes its sub-block fit.
            // With a block length of 10 and at = 6, a length byte of 4 would need 11 bytes and is
            // refused.
            if (at + 1 + size_t(b.payload[at]) > b.length)
                return kMediaBadData;
            need += kSubBlockHeader + 1 + b.payload[at];
        }
    }
    auto* buffer = static_cast<uint8_t*>(arena.AllocateBytes(need));
    if (buffer == nullptr)
        return kMediaNoMemory;
    std::memcpy(buffer, kBuiltinPictureStream, kBuiltinHeadBytes);
    uint8_t* cursor = buffer + kBuiltinHeadBytes;
    const uint8_t* end = buffer + need;
    BlockIterator again(sound, length, true);
    while (again.Next(&b)) {
        if (b.type != kBlockSound)
            continue;
        for (size_t at = 0; at < b.length; at += 1 + size_t(b.payload[at])) {
            // The payload starts at the length byte itself, so a sub-block of 4 bytes becomes 3 +
            // 1 + 4 = 8 bytes, just what the first pass added to need.
            int rc =
                WriteBlock(&cursor, end, b.payload + at, kBlockSound, uint32_t(1 + b.payload[at]));
            if (rc != kMediaOk)
                return rc;
        }
    }
    // The end block is the single byte 0xC0 | 11 = 0xCB, counted as the + 1 in need.
    if (cursor == end)
        return kMediaOutputTooSmall;
    *cursor++ = 0xC0 | kBlockEnd;
    *out = buffer;
    *outLength = size_t(cursor - buffer);
    return kMediaOk;
}

int BuildSoundList(const uint8_t* reblocked, size_t length, MixArena& arena, MixBlockList* list) {
    size_t n = CountWhere(reblocked, length, [](const XrtBlock& b) { return IsSoundType(b.type); });
    if (!NewList(arena, n, kMixSound, list))
        return kMediaNoMemory;
    list->allowance = kMixAudioAllowance;
    BlockIterator it(reblocked, length, true);
    XrtBlock b;
    while (it.Next(&b)) {
        if (!IsSoundType(b.type))
            continue;
        MixBlockEntry& e = Append(list, b);
        // Types 57 to 61 are listed as well, but keep the zero duration left by the arena's fill.
        if (b.type == kBlockSound) {
            uint32_t ms = 0;
            bool header = false;
            if (SumSoundBlock(b.payload, b.length, &ms, &header) != kMediaOk)
                return kMediaBadData;
            e.duration = ms;
            list->totalDuration += ms;
        }
    }
    return kMediaOk;
}

int BuildMidiList(const uint8_t* midi, size_t length, MixArena& arena, MixBlockList* list) {
    size_t n = CountWhere(midi, length, [](const XrtBlock& b) { return b.type == kBlockMidi; });
    if (!NewList(arena, n, kMixMidi, list))
        return kMediaNoMemory;
    list->allowance = kMixAudioAllowance;
    auto* buffer = arena.AllocateArray<uint8_t>(kMidiDecompressedMax);
    if (buffer == nullptr)
        return kMediaNoMemory;
    // Reader, decompressor and the compressed state are shared by all blocks, so the blocks must
    // be read in stream order.
    MidiDurationReader reader;
    ScanDecompressor decompressor;
    int compressed = -1;
    BlockIterator it(midi, length, true);
    XrtBlock b;
    while (it.Next(&b)) {
        if (b.type != kBlockMidi)
            continue;
        MixBlockEntry& e = Append(list, b);
        // The reader's clock runs on from block to block, so a block's own duration is the
        // difference: 1500 ms before and 2100 ms after give 600.
        uint64_t before = reader.Timing().Milliseconds();
        int rc = ReadMidiBlock(b.payload, b.length, &compressed, decompressor, buffer, reader);
        // A refused allocation keeps its own code; other failures are reported as bad data.
        if (rc != kMediaOk)
            return rc == kMediaNoMemory ? rc : kMediaBadData;
        e.duration = int64_t(reader.Timing().Milliseconds() - before);
        list->totalDuration += e.duration;
    }
    return kMediaOk;
}

int BuildEventList(const XrtEventRecord* events, size_t count, MixArena& arena,
                   MixBlockList* list) {
    // Each event gets a fixed slot of 3 + 7 = 10 bytes, so event i starts at 10 * i.
    constexpr size_t kEventBlock = 3 + kEventRecordBytes;
    if (!NewList(arena, count, kMixEvents, list))
        return kMediaNoMemory;
    auto* blocks = arena.AllocateArray<uint8_t>(count * kEventBlock);
    if (count != 0 && blocks == nullptr)
        return kMediaNoMemory;
    for (size_t i = 0; i < count; ++i) {
        uint8_t record[kEventRecordBytes];
        EncodeEventRecord(events[i], record);
        uint8_t* cursor = blocks + i * kEventBlock;
        int rc = WriteBlock(&cursor, blocks + (i + 1) * kEventBlock, record, kBlockEvents,
                            kEventRecordBytes);
        if (rc != kMediaOk)
            return rc;
        XrtBlock b;
        b.start = blocks + i * kEventBlock;
        b.total = uint32_t(kEventBlock);
        b.type = kBlockEvents;
        Append(list, b).eventTime = events[i].time;
    }
    // Only the entries move; the encoded blocks stay in the caller's order. Stability keeps events
    // of equal time as they were given: times 500, 200, 500 become 200, then the first 500, then
    // the second.
    std::stable_sort(
        list->entries, list->entries + list->count,
        [](const MixBlockEntry& a, const MixBlockEntry& b) { return a.eventTime < b.eventTime; });
    for (size_t i = 0; i < list->count; ++i)
        list->entries[i].index = uint32_t(i);
    return kMediaOk;
}

int BuildPictureList(const uint8_t* picture, size_t length, MixArena& arena, MixBlockList* list) {
    // Keeps types below 55 and above 62, which includes the end marker's internal type 999.
    auto keep = [](const XrtBlock& b) { return b.type < kBlockSound || b.type > kBlockMidi; };
    size_t n = CountWhere(picture, length, keep);
    if (!NewList(arena, n, kMixPicture, list))
        return kMediaNoMemory;
    BlockIterator it(picture, length, true);
    XrtBlock b;
    while (it.Next(&b))
        if (keep(b))
            Append(list, b);
    // Searching from the back cuts the list at the last end block: that block and what follows it
    // go, while earlier end blocks stay. Without an end block the list is left whole.
    for (size_t i = list->count; i-- > 0;)
        if (list->entries[i].type == kBlockEnd) {
            list->count = i;
            break;
        }
    return kMediaOk;
}

// Finds how many leading entries form the head. By the first rule it ends right after a picture
// start, or before the block that takes the bytes past 300; by the second, right after the first
// type 7. An end block stops either search and is not counted, and if nothing stops it the whole
// list is the head.
size_t PictureHeadCount(const MixBlockList& picture, bool endAtPictureStart) {
    const MixBlockEntry* e = picture.entries;
    const size_t n = picture.count;
    bool hasType2 = false;
    uint64_t all = 0, beforeMarker = 0;
    bool markerSeen = false;
    for (size_t i = 0; i < n; ++i) {
        hasType2 |= e[i].type == 2;
        markerSeen |= e[i].type == 7;
        if (!markerSeen)
            beforeMarker += e[i].total;
        all += e[i].total;
    }
    // Holds when no type 2 occurs and at least half the bytes stand before the first type 7: 400
    // of 800 is enough, 399 is not. Without a type 7 all bytes count as early.
    bool mostlyEarly = !hasType2 && 2 * beforeMarker >= all;
    uint64_t running = 0;
    for (size_t i = 0; i < n; ++i) {
        if (e[i].type == kBlockEnd)
            return i;
        if (endAtPictureStart || mostlyEarly) {
            // A picture start always joins the head, so the picture can begin at once.
            if (IsPictureStartType(e[i].type))
                return i + 1;
            running += e[i].total;
            // The block that crosses the limit is left out: totals of 200, 90 and 20 reach 310, so
            // the head has two entries. A first block over 300 bytes gives a head of 0 unless it
            // is a picture start.
            if (running > 300)
                return i;
        } else if (e[i].type == 7) {
            return i + 1;
        }
    }
    return n;
}

} // namespace mediatools
