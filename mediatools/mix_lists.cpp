/*
 * Turns the caller's picture, sound, MIDI and event data into chunked lists of block entries for
 * the scheduler. The stream builders make two passes: one counts the blocks to be listed, so that
 * NewMixBlockList can size the list, and one fills it through Append. Sound and MIDI entries also
 * get a duration, which is summed into the list's total. PictureHeadCount then works on a finished
 * picture list.
 */
#include "mix_lists.h"

#include "block_cursor.h"
#include "media_result.h"
#include "midi_block_reader.h"
#include "sound_block.h"

#include <algorithm>
#include <cstring>

namespace mediatools {

namespace {

constexpr size_t kSubBlockHeader = 3; // a type-55 block always takes the long form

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

// Does not compare count with capacity, so a builder must count with the same filter it appends
// with. Fields not set here keep the arena's zero fill.
MixBlockEntry& Append(MixBlockList* list, const XrtBlock& b) {
    MixBlockEntry& e = list->At(list->count);
    e.bytes = b.start;
    e.total = b.total;
    e.type = b.type;
    e.kind = list->kind;
    e.index = uint32_t(list->count);
    ++list->count;
    return e;
}

} // namespace

bool NewMixBlockList(MixArena& arena, size_t count, int kind, MixBlockList* list) {
    *list = MixBlockList();
    list->kind = kind;
    list->capacity = count + 10;
    // Rounds up: 2500 counted blocks give a capacity of 2510 and two chunks, the second cut to 10
    // entries by the min below.
    size_t chunks = (list->capacity + kMixEntriesPerChunk - 1) / kMixEntriesPerChunk;
    list->chunks = arena.AllocateArray<MixBlockEntry*>(chunks);
    if (list->chunks == nullptr)
        return false;
    for (size_t c = 0; c < chunks; ++c) {
        size_t n = std::min(kMixEntriesPerChunk, list->capacity - c * kMixEntriesPerChunk);
        list->chunks[c] = arena.AllocateArray<MixBlockEntry>(n);
        if (list->chunks[c] == nullptr)
            return false;
    }
    return true;
}

int ReblockSound(const uint8_t* sound, size_t length, MixArena& arena, MixBlockList* list) {
    size_t subBlocks = 0;
    BlockIterator it(sound, length, true);
    XrtBlock b;
    while (it.Next(&b)) {
        if (b.type != kBlockSound)
            continue;
        // A sub-block starts with a byte giving the number of bytes after it: a payload of 3 a b c
        // 0 holds one of 4 bytes and one of 1. The second pass walks without this bounds test,
        // relying on this pass to have refused an overrun.
        for (size_t at = 0; at < b.length; at += 1 + size_t(b.payload[at])) {
            if (at + 1 + size_t(b.payload[at]) > b.length)
                return kMediaBadData;
            ++subBlocks;
        }
    }
    if (!NewMixBlockList(arena, subBlocks, kMixSound, list))
        return kMediaNoMemory;
    list->allowance = kMixAudioAllowance;
    BlockIterator again(sound, length, true);
    while (again.Next(&b)) {
        if (b.type != kBlockSound)
            continue;
        for (size_t at = 0; at < b.length; at += 1 + size_t(b.payload[at])) {
            const uint32_t n = 1 + b.payload[at];
            // Small pieces of the arena's chunks: the copy never needs one large buffer.
            auto* block = static_cast<uint8_t*>(arena.AllocateBytes(kSubBlockHeader + n));
            if (block == nullptr)
                return kMediaNoMemory;
            uint8_t* cursor = block;
            int rc =
                WriteBlock(&cursor, block + kSubBlockHeader + n, b.payload + at, kBlockSound, n);
            if (rc != kMediaOk)
                return rc;
            XrtBlock copy;
            copy.start = block;
            copy.total = uint32_t(cursor - block);
            copy.type = kBlockSound;
            MixBlockEntry& e = Append(list, copy);
            uint32_t ms = 0;
            bool header = false;
            if (SumSoundBlock(b.payload + at, n, &ms, &header) != kMediaOk)
                return kMediaBadData;
            e.duration = ms;
            list->totalDuration += ms;
        }
    }
    return kMediaOk;
}

int BuildMidiList(const uint8_t* midi, size_t length, MixArena& arena, MixBlockList* list) {
    size_t n = CountWhere(midi, length, [](const XrtBlock& b) { return b.type == kBlockMidi; });
    if (!NewMixBlockList(arena, n, kMixMidi, list))
        return kMediaNoMemory;
    list->allowance = kMixAudioAllowance;
    auto* buffer = arena.AllocateArray<uint8_t>(kMidiDecompressedMax);
    if (buffer == nullptr)
        return kMediaNoMemory;
    // The reader, the decompressor and compressed live across the loop, so a block is read with
    // the state its predecessors left.
    MidiDurationReader reader;
    ScanDecompressor decompressor;
    int compressed = -1;
    BlockIterator it(midi, length, true);
    XrtBlock b;
    while (it.Next(&b)) {
        if (b.type != kBlockMidi)
            continue;
        MixBlockEntry& e = Append(list, b);
        // A block's duration is the growth of the reader's running time: 1200 ms before and 1750
        // after give 550. The differences add up to the whole growth, so no rounding error gathers
        // from block to block.
        uint64_t before = reader.Timing().Milliseconds();
        int rc = ReadMidiBlock(b.payload, b.length, &compressed, decompressor, buffer, reader);
        if (rc != kMediaOk)
            return rc == kMediaNoMemory ? rc : kMediaBadData;
        e.duration = int64_t(reader.Timing().Milliseconds() - before);
        list->totalDuration += e.duration;
    }
    return kMediaOk;
}

int BuildEventList(const XrtEventRecord* events, size_t count, MixArena& arena,
                   MixBlockList* list) {
    constexpr size_t kEventBlock = 3 + kEventRecordBytes;
    if (!NewMixBlockList(arena, count, kMixEvents, list))
        return kMediaNoMemory;
    auto* blocks = static_cast<uint8_t*>(arena.AllocateBytes(count * kEventBlock));
    auto* order = arena.AllocateArray<uint32_t>(count);
    if (count != 0 && (blocks == nullptr || order == nullptr))
        return kMediaNoMemory;
    // Sorts indices and leaves the caller's records in place: times 30, 10, 30 give the order 1,
    // 0, 2. ScheduleBlocks merges lists whose deadlines must not fall along the list, which for
    // events rests on this order.
    for (size_t i = 0; i < count; ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order, order + count,
                     [events](uint32_t a, uint32_t b) { return events[a].time < events[b].time; });
    for (size_t i = 0; i < count; ++i) {
        const XrtEventRecord& event = events[order[i]];
        uint8_t record[kEventRecordBytes];
        EncodeEventRecord(event, record);
        uint8_t* cursor = blocks + i * kEventBlock;
        int rc = WriteBlock(&cursor, blocks + (i + 1) * kEventBlock, record, kBlockEvents,
                            kEventRecordBytes);
        if (rc != kMediaOk)
            return rc;
        XrtBlock b;
        b.start = blocks + i * kEventBlock;
        b.total = uint32_t(kEventBlock);
        b.type = kBlockEvents;
        Append(list, b).eventTime = event.time;
    }
    return kMediaOk;
}

int BuildPictureList(const uint8_t* picture, size_t length, MixArena& arena, MixBlockList* list) {
    auto keep = [](const XrtBlock& b) { return b.type < kBlockSound || b.type > kBlockMidi; };
    size_t n = CountWhere(picture, length, keep);
    if (!NewMixBlockList(arena, n, kMixPicture, list))
        return kMediaNoMemory;
    BlockIterator it(picture, length, true);
    XrtBlock b;
    while (it.Next(&b))
        if (keep(b))
            Append(list, b);
    // Searches from the back, so earlier end blocks stay in the list: types 2, 11, 7, 11, 5 leave
    // three entries. Without an end block nothing is cut.
    for (size_t i = list->count; i-- > 0;)
        if (list->At(i).type == kBlockEnd) {
            list->count = i;
            break;
        }
    return kMediaOk;
}

size_t PictureHeadCount(const MixBlockList& picture, bool endAtPictureStart) {
    const size_t n = picture.count;
    auto e = [&picture](size_t i) -> const MixBlockEntry& { return picture.At(i); };
    bool hasType2 = false;
    uint64_t all = 0, beforeMarker = 0;
    bool markerSeen = false;
    for (size_t i = 0; i < n; ++i) {
        hasType2 |= e(i).type == 2;
        markerSeen |= e(i).type == 7;
        if (!markerSeen)
            beforeMarker += e(i).total;
        all += e(i).total;
    }
    // Without a type-7 block beforeMarker equals all, so only a type-2 block can make this false.
    // With 400 of 1000 bytes ahead of the first type-7 block it is false as well, and unless
    // endAtPictureStart is set the head then runs through that block, or stops at an earlier end
    // block.
    bool mostlyEarly = !hasType2 && 2 * beforeMarker >= all;
    uint64_t running = 0;
    for (size_t i = 0; i < n; ++i) {
        if (e(i).type == kBlockEnd)
            return i;
        if (endAtPictureStart || mostlyEarly) {
            // A picture start always joins the head, so the picture can begin at once.
            if (IsPictureStartType(e(i).type))
                return i + 1;
            // The block that takes the sum past 300 stays out: totals of 200, 90 and 60 reach 350
            // at the third and return 2.
            running += e(i).total;
            if (running > 300)
                return i;
        } else if (e(i).type == 7) {
            return i + 1;
        }
    }
    // Nothing ended the head, so it takes the whole list; an empty list gives 0.
    return n;
}

} // namespace mediatools
