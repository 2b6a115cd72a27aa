/*
 * Sorts the blocks of a finished mix into sound, MIDI, event and picture lists in one pass, noting
 * where each ends and how long it plays, then rebuilds the same lists from the call's inputs and
 * compares them. Timing comes last: the information block states the leads, the leads fix the
 * offset t, and each limit is counted from t. The content checks must run first, because the event
 * timing loop indexes two lists whose equal length they establish. The first mismatch ends the
 * check, and its text is the result.
 */
#include "mix_checker.h"

#include "block_cursor.h"
#include "builtin_pictures.h"
#include "info_record.h"
#include "lossless_codec.h"
#include "midi_records.h"
#include "sound_block.h"
#include "stream_tools.h"

#include <algorithm>

namespace mixcheck {

namespace {

using namespace mediatools;
using Bytes = std::vector<uint8_t>;

struct Placed {
    size_t end = 0;        // offset just past the block
    uint64_t duration = 0; // ms
    Bytes payload;
};

// The blocks point into s rather than owning bytes, so s must outlive them and stay unchanged. The
// clean flag also demands that the walk stop exactly at the end of s, so leftover bytes count as a
// failure.
std::vector<XrtBlock> Blocks(const Bytes& s, bool* clean) {
    std::vector<XrtBlock> blocks;
    BlockIterator it(s.data(), s.size(), true);
    XrtBlock b;
    while (it.Next(&b))
        blocks.push_back(b);
    *clean = it.Valid() && it.Offset() == s.size();
    return blocks;
}

// The record data of a type-62 payload, decompressed when it is tagged.
bool MidiRecords(const XrtBlock& b, Bytes* records) {
    // A payload that starts with 0, 4 is tagged: its compressed data starts at byte 4, so a tagged
    // payload of 2 or 3 bytes is refused. Anything else is taken as plain records.
    if (b.length >= 2 && b.payload[0] == 0 && b.payload[1] == 4) {
        if (b.length < 4)
            return false;
        mediacodec::LosslessDecompressor d;
        records->resize(kMidiDecompressedMax);
        size_t n = 0;
        if (d.Reset() != mediacodec::kCodecOk ||
            d.Decompress(b.payload + 4, b.length - 4, records->data(), records->size(), &n) !=
                mediacodec::kCodecOk)
            return false;
        records->resize(n);
        return true;
    }
    records->assign(b.payload, b.payload + b.length);
    return true;
}

std::string Late(const char* kind, size_t index, size_t end, int64_t limit) {
    return std::string(kind) + " block " + std::to_string(index) + " ends at " +
           std::to_string(end) + ", after its need at " + std::to_string(limit);
}

// end <= T + 1 + ms * R / 8000, exactly.
bool InTime(size_t end, size_t t, int64_t ms, int64_t rate) {
    // Multiplying out avoids a rounding division. With t = 1000, 100 ms and rate 64000, an end of
    // 1801 gives 800 * 8000 = 6400000 on both sides and passes; 1802 fails.
    return (int64_t(end) - int64_t(t) - 1) * 8000 <= ms * rate;
}

// Index past the lead-in: the first blocks whose durations add up to lead; -1 when none do.
int64_t LeadIn(const std::vector<Placed>& list, uint32_t lead) {
    uint64_t sum = 0;
    if (lead == 0)
        return 0;
    // Durations of 50, 25, 25 and 50 with a lead of 100 return 3. A lead of 110 returns -1, since
    // the sum jumps from 100 to 150.
    for (size_t i = 0; i < list.size(); ++i) {
        sum += list[i].duration;
        if (sum == lead)
            return int64_t(i + 1);
        if (sum > lead)
            return -1;
    }
    return -1;
}

} // namespace

std::string CheckMixedStream(const Bytes& stream, const MixCall& call) {
    const int64_t rate = call.rate == 0 ? 10700 : call.rate;
    if (stream.empty() || stream.back() != 0xCB)
        return "the stream does not end with 0xCB";
    XrtStreamSummary summary;
    if (ScanXrtStream(stream.data(), stream.size(), &summary) != 0)
        return "the stream does not scan";
    bool clean = false;
    std::vector<XrtBlock> blocks = Blocks(stream, &clean);
    if (!clean)
        return "a block runs past the end";

    std::vector<Placed> sound, midi, events;
    Bytes pictureSeen;
    XrtInfoRecord info;
    bool infoSeen = false;
    // One reader takes the MIDI blocks in stream order. A block's duration is the growth of the
    // reader's running total, so the durations add up to that total.
    MidiDurationReader reader;
    for (const XrtBlock& b : blocks) {
        size_t end = size_t(b.start - stream.data()) + b.total;
        Bytes payload(b.payload, b.payload + b.length);
        if (b.type == kBlockSound) {
            uint32_t ms = 0;
            bool header = false;
            if (SumSoundBlock(b.payload, b.length, &ms, &header) != 0)
                return "a sound block does not decode";
            sound.push_back({end, ms, payload});
        } else if (b.type == kBlockMidi) {
            Bytes records;
            uint64_t before = reader.Timing().Milliseconds();
            if (!MidiRecords(b, &records) || reader.Feed(records.data(), records.size()) != 0)
                return "a MIDI block does not decode";
            midi.push_back({end, reader.Timing().Milliseconds() - before, payload});
        } else if (b.type == kBlockEvents) {
            events.push_back({end, 0, payload});
        } else if (b.type == kBlockInfo) {
            if (infoSeen || DecodeInfoRecord(b.payload, b.length, &info) != 0)
                return "a second or undecodable information block";
            infoSeen = true;
        } else if (!(b.type >= 58 && b.type <= 61) && end != stream.size()) {
            // What is left counts as picture data, except types 58 to 61, which are passed over,
            // and the block that closes the stream. Whole blocks are kept, headers included, so a
            // changed type or length shows up too.
            pictureSeen.insert(pictureSeen.end(), b.start, b.start + b.total);
        }
    }

    // Everything given appears exactly once and in order.
    Bytes soundIn;
    {
        bool c = false;
        for (const XrtBlock& b : Blocks(call.sound, &c))
            if (b.type == kBlockSound)
                soundIn.insert(soundIn.end(), b.payload, b.payload + b.length);
    }
    // Joining the payloads makes the comparison independent of grouping: an input block with five
    // sub-blocks equals five output blocks with one each. The first payload byte counts the bytes
    // after it, so a single sub-block starting with 14 must be 15 bytes long.
    Bytes soundOut;
    for (const Placed& p : sound) {
        if (p.payload.empty() || size_t(p.payload[0]) + 1 != p.payload.size())
            return "a sound block holds other than one sub-block";
        soundOut.insert(soundOut.end(), p.payload.begin(), p.payload.end());
    }
    if (soundIn != soundOut)
        return "the sound sub-blocks differ from the input's";
    // Unlike sound, MIDI is compared block by block, so splitting or merging blocks counts as a
    // difference.
    std::vector<Bytes> midiIn, midiOut;
    {
        bool c = false;
        for (const XrtBlock& b : Blocks(call.midi, &c))
            if (b.type == kBlockMidi)
                midiIn.emplace_back(b.payload, b.payload + b.length);
    }
    for (const Placed& p : midi)
        midiOut.push_back(p.payload);
    if (midiIn != midiOut)
        return "the MIDI blocks differ from the input's";
    std::vector<XrtEventRecord> sorted = call.events;
    // The sort is stable, so events with equal times are expected in the order the caller gave
    // them.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const XrtEventRecord& a, const XrtEventRecord& b) { return a.time < b.time; });
    if (sorted.size() != events.size())
        return "the events differ in number";
    for (size_t i = 0; i < sorted.size(); ++i) {
        uint8_t record[kEventRecordBytes];
        EncodeEventRecord(sorted[i], record);
        if (events[i].payload != Bytes(record, record + kEventRecordBytes))
            return "event " + std::to_string(i) + " differs or is out of order";
    }
    Bytes pictureIn;
    {
        Bytes source = call.picture;
        if (source.empty())
            source.assign(kBuiltinPictureStream,
                          kBuiltinPictureStream + sizeof kBuiltinPictureStream);
        bool c = false;
        std::vector<XrtBlock> in = Blocks(source, &c);
        size_t lastEnd = in.size();
        // The search runs backwards to stop at the last end block. Without one, lastEnd stays at
        // the block count and nothing is cut off.
        for (size_t i = in.size(); i-- > 0;)
            if (in[i].type == kBlockEnd) {
                lastEnd = i;
                break;
            }
        for (size_t i = 0; i < lastEnd; ++i)
            if (in[i].type < 55 || in[i].type > 62)
                pictureIn.insert(pictureIn.end(), in[i].start, in[i].start + in[i].total);
    }
    if (pictureIn != pictureSeen)
        return "the picture blocks differ from the input's";
    if (!sound.empty() || !midi.empty()) {
        if (!infoSeen)
            return "no information block";
    }

    // Arrival times.
    int64_t soundIndex = LeadIn(sound, info.soundLead);
    int64_t midiIndex = LeadIn(midi, info.midiLead);
    if (soundIndex < 0 || midiIndex < 0)
        return "a lead-in does not add up to its stated lead";
    // t is the later of the two lead-in ends, and stays 0 when neither list has a lead-in.
    size_t t = 0;
    if (soundIndex > 0)
        t = std::max(t, sound[size_t(soundIndex) - 1].end);
    if (midiIndex > 0)
        t = std::max(t, midi[size_t(midiIndex) - 1].end);
    bool soundDelayed = info.syncMode == 3, midiDelayed = info.syncMode == 2;
    int64_t offset = info.syncOffset;
    auto checkList = [&](const std::vector<Placed>& list, int64_t leadIn, bool delayed,
                         const char* kind) -> std::string {
        // d counts from the first block, lead-in included: after a 100 ms lead the next block is
        // needed at t + 100 ms. A delayed list has its lead-in blocks checked as well, against the
        // offset plus d.
        uint64_t d = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (delayed || int64_t(i) >= leadIn) {
                int64_t need = delayed ? offset + int64_t(d) : int64_t(d);
                // The limit in the message is rounded down and omits the one-byte allowance; the
                // verdict rests on InTime alone.
                if (!InTime(list[i].end, t, need, rate))
                    return Late(kind, i, list[i].end, int64_t(t) + need * rate / 8000);
            }
            // Added after the check, because a block is needed when it starts playing, not when it
            // ends.
            d += list[i].duration;
        }
        return {};
    };
    std::string late = checkList(sound, soundIndex, soundDelayed, "sound");
    if (late.empty())
        late = checkList(midi, midiIndex, midiDelayed, "MIDI");
    if (!late.empty())
        return late;
    for (size_t i = 0; i < events.size(); ++i)
        if (!InTime(events[i].end, t, sorted[i].time, rate))
            return Late("event", i, events[i].end,
                        int64_t(t) + int64_t(sorted[i].time) * rate / 8000);
    return {};
}

} // namespace mixcheck
