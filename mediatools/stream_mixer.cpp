#include "stream_mixer.h"

#include "block_cursor.h"
#include "builtin_pictures.h"
#include "info_record.h"
#include "media_result.h"
#include "mix_arena.h"
#include "mix_lists.h"
#include "mix_schedule.h"
#include "stream_tools.h"

#include <climits>
#include <cstdint>

#include <cstring>

namespace mediatools {

namespace {

constexpr size_t kAssemblyOffset = 210; // room kept ahead of the stream for the information block
constexpr int kMaxAttempts = 30;
constexpr int64_t kLeadStep = 1000; // ms added to the lead after an attempt fails
constexpr size_t kInfoPlacementLimit = 101;

bool Given(const uint8_t* data, size_t length) {
    return data != nullptr && length != 0;
}

// A given stream needs a readable header and at least one block, all of them whole.
int CheckInput(const uint8_t* data, size_t length) {
    if (length <= kStreamHeaderBytes)
        return kMediaBadData;
    int rc = ValidateXrtStream(data, length);
    if (rc != kMediaOk)
        return rc;
    BlockIterator it(data, length, true);
    XrtBlock b;
    size_t blocks = 0;
    while (it.Next(&b))
        ++blocks;
    if (blocks == 0 || it.Offset() != length)
        return kMediaBadData;
    return kMediaOk;
}

MixOptions ReadOptions(const void* options, size_t length) {
    MixOptions o;
    std::memset(&o, 0, sizeof o);
    if (options == nullptr)
        return o;
    size_t n = length < sizeof o ? length : sizeof o;
    std::memcpy(&o, options, n);
    // Part of a pointer is no pointer.
    if (n < offsetof(MixOptions, events) + sizeof o.events)
        o.events = nullptr;
    return o;
}

uint32_t Saturate(int64_t ms) {
    return ms > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(ms);
}

// Builds the information record of an assembled stream from its scan and the options.
XrtInfoRecord MakeInfo(const XrtStreamSummary& scan, const MixOptions& o, bool ownPicture,
                       const MixBlockList* sound, const MixBlockList* midi) {
    XrtInfoRecord r;
    r.ownPicture = ownPicture ? 1 : 0;
    r.soundPresent = scan.soundPresent;
    r.midiPresent = scan.midiPresent;
    r.soundDuration = scan.soundDuration;
    r.midiDuration = scan.midiDuration;
    if (scan.midiPresent != 0 && o.midiParameter != 0) {
        r.midiParameterPresent = 1;
        r.midiParameter = o.midiParameter;
    } else {
        r.midiParameter = 1;
    }
    if (scan.soundPresent != 0 && scan.midiPresent != 0) {
        r.syncPresent = 1;
        if (o.noSync != 0) {
            r.syncMode = 0;
        } else {
            r.syncEnabled = 1;
            if (o.syncOffset == 0) {
                r.syncMode = 1;
            } else if (o.syncOffset > 0) {
                r.syncMode = 3;
                r.syncOffset = uint32_t(o.syncOffset);
            } else {
                r.syncMode = 2;
                r.syncOffset = uint32_t(-int64_t(o.syncOffset));
            }
        }
    }
    if (scan.soundPresent != 0 && (o.extra1 != 0 || o.extra2 != 0 || o.extra3 != 0)) {
        r.soundExtrasPresent = 1;
        r.extraValue1 = o.extra1;
        r.extraValue2 = o.extra2;
        r.extraValue3 = o.extra3;
    }
    if (sound != nullptr)
        r.soundLead = uint32_t(sound->leadDuration);
    if (midi != nullptr)
        r.midiLead = uint32_t(midi->leadDuration);
    return r;
}

// The blocks of the mixed stream after its header: the picture head, then the schedule.
struct MixSequence {
    const MixBlockList* picture;
    size_t headCount;
    const MixSchedule* schedule;
    size_t Count() const { return headCount + schedule->count; }
    const MixBlockEntry& operator[](size_t k) const {
        return k < headCount ? picture->At(k) : *schedule->slots[k - headCount];
    }
};

// Where the information block goes: after the first picture start when the blocks before it
// bring the stream to fewer than 101 bytes, else right after the header.
size_t InfoPlacement(const MixSequence& blocks) {
    size_t running = kStreamHeaderBytes;
    for (size_t k = 0; k < blocks.Count(); ++k) {
        if (IsPictureStartType(blocks[k].type))
            return running < kInfoPlacementLimit ? running + blocks[k].total : kStreamHeaderBytes;
        running += blocks[k].total;
        if (running >= kInfoPlacementLimit)
            break;
    }
    return kStreamHeaderBytes;
}

// The stream's summary comes from the lists, whose blocks are exactly the stream's sound,
// event and MIDI blocks, so the output is not read back.
XrtStreamSummary SummaryOf(const MixListSet& lists) {
    XrtStreamSummary scan;
    scan.soundPresent = (lists.sound != nullptr && lists.sound->count != 0) ||
                        (lists.events != nullptr && lists.events->count != 0);
    scan.midiPresent = lists.midi != nullptr && lists.midi->count != 0;
    scan.soundDuration = lists.sound != nullptr ? Saturate(lists.sound->totalDuration) : 0;
    scan.midiDuration = lists.midi != nullptr ? Saturate(lists.midi->totalDuration) : 0;
    return scan;
}

// Whether the mix carries an information block: not when the caller's picture stands alone.
bool HasInfoBlock(bool ownPicture, const MixListSet& lists) {
    XrtStreamSummary scan = SummaryOf(lists);
    return !ownPicture || scan.soundPresent != 0 || scan.midiPresent != 0;
}

// Encodes the information block (header included) for the lists' current lead durations.
int MakeInfoBlock(const MixOptions& o, bool ownPicture, const MixListSet& lists,
                  uint8_t (&block)[kMaxInfoPayload + 3], size_t* blockLength) {
    *blockLength = 0;
    uint8_t payload[kMaxInfoPayload];
    size_t payloadLength = 0;
    int rc = EncodeInfoRecord(MakeInfo(SummaryOf(lists), o, ownPicture, lists.sound, lists.midi),
                              payload, sizeof payload, &payloadLength);
    if (rc != kMediaOk)
        return rc;
    uint8_t* cursor = block;
    rc = WriteBlock(&cursor, block + sizeof block, payload, kBlockInfo, uint32_t(payloadLength));
    if (rc != kMediaOk)
        return rc;
    *blockLength = size_t(cursor - block);
    return kMediaOk;
}

// Writes the stream: header, blocks with the information block at its place (unless the
// caller's picture stands alone), end byte. The assembled stream, without the information block and
// end byte, must stay below outSize - 210 bytes, the room the information block needs being kept in
// reserve.
int InsertInfoBlock(const uint8_t* header, const MixSequence& blocks, const MixOptions& o,
                    bool ownPicture, const MixListSet& lists, uint8_t* out, size_t outSize,
                    uint32_t* outLength, MixReport* report) {
    size_t assembled = kStreamHeaderBytes;
    for (size_t k = 0; k < blocks.Count(); ++k)
        assembled += blocks[k].total;
    if (assembled >= outSize - kAssemblyOffset)
        return kMediaOutputTooSmall;
    uint8_t block[kMaxInfoPayload + 3];
    size_t blockLength = 0;
    size_t at = SIZE_MAX;
    if (HasInfoBlock(ownPicture, lists)) {
        int rc = MakeInfoBlock(o, ownPicture, lists, block, &blockLength);
        if (rc != kMediaOk)
            return rc;
        at = InfoPlacement(blocks);
        report->infoOffset = at;
    }
    uint8_t* cursor = out;
    std::memcpy(cursor, header, kStreamHeaderBytes);
    cursor += kStreamHeaderBytes;
    size_t written = kStreamHeaderBytes;
    for (size_t k = 0;; ++k) {
        if (written == at) {
            std::memcpy(cursor, block, blockLength);
            cursor += blockLength;
        }
        if (k == blocks.Count())
            break;
        std::memcpy(cursor, blocks[k].bytes, blocks[k].total);
        cursor += blocks[k].total;
        written += blocks[k].total;
    }
    *cursor++ = 0xC0 | kBlockEnd;
    *outLength = uint32_t(cursor - out);
    return kMediaOk;
}

} // namespace

int MixStreams(const uint8_t* picture, size_t pictureLength, const uint8_t* sound,
               size_t soundLength, const uint8_t* midi, size_t midiLength, const void* options,
               size_t optionsLength, uint8_t* out, size_t outSize, uint32_t* outLength,
               MixReport* report) {
    MixReport localReport;
    if (report == nullptr)
        report = &localReport;
    *report = MixReport();
    if (out == nullptr || outLength == nullptr)
        return kMediaBadArgument;
    MixOptions o = ReadOptions(options, optionsLength);
    if (o.rate > kMixMaxRate)
        return kMediaBadArgument;
    const int64_t rate = o.rate == 0 ? kMixDefaultRate : o.rate;
    int64_t lead = o.lead == 0 ? kMixDefaultLead : o.lead;
    if (outSize <= kAssemblyOffset)
        return kMediaOutputTooSmall;

    const bool ownPicture = Given(picture, pictureLength);
    const bool hasSound = Given(sound, soundLength);
    const bool hasMidi = Given(midi, midiLength);
    for (int i = 0; i < 3; ++i) {
        const uint8_t* data = i == 0 ? picture : i == 1 ? sound : midi;
        size_t length = i == 0 ? pictureLength : i == 1 ? soundLength : midiLength;
        if (Given(data, length)) {
            int rc = CheckInput(data, length);
            if (rc != kMediaOk)
                return rc;
        }
    }
    // Without a relation between sound and MIDI there is nothing to delay.
    const int64_t offset = o.noSync != 0 ? 0 : o.syncOffset;
    if (offset != 0 && hasSound != hasMidi)
        return kMediaDelayTooLong;

    MixArena arena;
    MixBlockList soundList, midiList, eventList, pictureList;
    MixListSet lists;
    if (hasSound) {
        int rc = ReblockSound(sound, soundLength, arena, &soundList);
        if (rc != kMediaOk)
            return rc;
        soundList.startDelay = offset > 0 ? offset : 0;
        lists.sound = &soundList;
    }
    if (hasMidi) {
        int rc = BuildMidiList(midi, midiLength, arena, &midiList);
        if (rc != kMediaOk)
            return rc;
        midiList.startDelay = offset < 0 ? -offset : 0;
        lists.midi = &midiList;
    }
    if (o.eventCount != 0 && o.events != nullptr) {
        int rc = BuildEventList(o.events, o.eventCount, arena, &eventList);
        if (rc != kMediaOk)
            return rc;
        lists.events = &eventList;
    }
    const uint8_t* pictureStream = ownPicture ? picture : kBuiltinPictureStream;
    const size_t pictureStreamLength = ownPicture ? pictureLength : sizeof kBuiltinPictureStream;
    int rc = BuildPictureList(pictureStream, pictureStreamLength, arena, &pictureList);
    if (rc != kMediaOk)
        return rc;
    lists.picture = &pictureList;
    lists.pictureFirst = PictureHeadCount(pictureList, o.headAtPictureStart != 0);
    int64_t headBytes = 0;
    for (size_t i = 0; i < lists.pictureFirst; ++i)
        headBytes += pictureList.At(i).total;

    MixAttempt attempt;
    attempt.rate = rate;
    attempt.eventOrigin = int64_t(kStreamHeaderBytes) + headBytes + 3 + int64_t(kMaxInfoPayload);
    // Without a picture start in the head, the information block may follow the first one of
    // the scheduled picture blocks; the schedule keeps its room there.
    if (HasInfoBlock(ownPicture, lists)) {
        bool startInHead = false;
        for (size_t i = 0; i < lists.pictureFirst; ++i)
            startInHead |= IsPictureStartType(pictureList.At(i).type);
        for (size_t i = lists.pictureFirst; !startInHead && i < pictureList.count; ++i) {
            if (IsPictureStartType(pictureList.At(i).type)) {
                attempt.infoPicture = i;
                break;
            }
        }
        attempt.infoLimit = int64_t(kInfoPlacementLimit) - int64_t(kStreamHeaderBytes) - headBytes;
        attempt.infoBytes = [&o, ownPicture](const MixListSet& l) -> int64_t {
            uint8_t block[kMaxInfoPayload + 3];
            size_t length = 0;
            return MakeInfoBlock(o, ownPicture, l, block, &length) == kMediaOk
                       ? int64_t(length)
                       : int64_t(3 + kMaxInfoPayload);
        };
    }
    MixSchedule schedule;
    for (int n = 0; n < kMaxAttempts; ++n) {
        attempt.lead = lead;
        report->attempts = uint32_t(n + 1);
        report->lead = uint32_t(lead);
        rc = ScheduleBlocks(lists, attempt, arena, &schedule);
        if (rc != kMediaCannotPlace || o.noRetry != 0)
            break;
        lead += kLeadStep;
    }
    if (rc != kMediaOk)
        return rc;
    if (lists.sound != nullptr)
        report->soundLead = uint32_t(soundList.leadDuration);
    if (lists.midi != nullptr)
        report->midiLead = uint32_t(midiList.leadDuration);

    MixSequence blocks{&pictureList, lists.pictureFirst, &schedule};
    report->blocks = blocks.Count();
    return InsertInfoBlock(pictureStream, blocks, o, ownPicture, lists, out, outSize, outLength,
                           report);
}

} // namespace mediatools
