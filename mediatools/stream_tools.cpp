#include "stream_tools.h"

#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "media_memory.h"
#include "media_result.h"
#include "midi_block_reader.h"
#include "midi_records.h"
#include "sound_block.h"
#include "stream_ops.h"

#include <cstring>

namespace mediatools {

namespace {

// The scan stops at a payload larger than this.
constexpr size_t kScanPayloadLimit = 36000;
constexpr size_t kScanMidiBuffer = 40000;
constexpr size_t kMaxInfoBlockPayload = 200;

// How far WalkStream goes: the whole stream as the scan reads it, or only until the first block
// of one kind, for the removals, which ask only whether the kind is there. Both stop where the
// scan stops, so a kind found is a kind the scan reports.
enum WalkExtent { kWholeStream, kStopAtSound, kStopAtMidi };

int WalkStream(const uint8_t* data, size_t length, WalkExtent extent, XrtStreamSummary* summary) {
    *summary = XrtStreamSummary();
    int rc = ValidateXrtStream(data, length);
    if (rc != kMediaOk)
        return rc;
    MediaBuffer midiBuffer(kScanMidiBuffer);
    if (!midiBuffer)
        return kMediaNoMemory;
    MidiDurationReader reader;
    ScanDecompressor decompressor;
    XrtStreamSummary s;
    if (extent == kWholeStream) {
        VqImageInfo info{};
        info.words[0] = sizeof info;
        if (VqGetImageInfo(data, uint32_t(length), &info) == 0 && info.words[4] != 0 &&
            info.words[5] != 0)
            s.picturePresent = 1;
    }
    int compressed = -1;
    BlockIterator it(data, length, true);
    XrtBlock block;
    while (it.Next(&block)) {
        if (block.length > kScanPayloadLimit)
            break;
        if (IsSoundType(block.type)) {
            s.soundPresent = 1;
            if (extent == kStopAtSound)
                break;
            // The sound sub-blocks are summed where they lie: the summing only reads them.
            bool header = false;
            if (block.type == kBlockSound &&
                SumSoundBlock(block.payload, block.length, &s.soundDuration, &header) != kMediaOk)
                break;
        } else if (block.type == kBlockMidi) {
            s.midiPresent = 1;
            if (extent == kStopAtMidi)
                break;
            if (ReadMidiBlock(block.payload, block.length, &compressed, decompressor,
                              midiBuffer.get(), reader) != kMediaOk)
                break;
        } else if (block.type == kBlockInfo) {
            s.infoPresent = 1;
        }
    }
    s.midiDuration = reader.DurationMs();
    *summary = s;
    return kMediaOk;
}

// Clears the fields of the removed kind in an information block payload and re-encodes it.
int RewriteInfo(const XrtBlock& block, bool sound, uint8_t* out, size_t* outLength) {
    if (block.length > kMaxInfoBlockPayload)
        return kMediaBadData;
    XrtInfoRecord r;
    if (DecodeInfoRecord(block.payload, block.length, &r) != kMediaOk)
        return kMediaBadData;
    if (sound) {
        r.soundPresent = 0;
        r.soundDuration = 0;
    } else {
        r.midiPresent = 0;
        r.midiParameterPresent = 0;
        r.midiDuration = 0;
        r.midiParameter = 0;
    }
    r.syncPresent = 0;
    r.syncMode = 0;
    r.syncOffset = 0;
    return EncodeInfoRecord(r, out, kMaxInfoPayload, outLength);
}

// Walks the blocks as the removal keeps them, from after the stream header. With out null it
// only measures: *written is the size of the result and *overtakes (when not null) whether
// writing it over data from its start would pass a block not yet read, which only an
// information block that grows on the way can do. Else it writes the kept blocks at
// out + kStreamHeaderBytes, which must have room for the measured size; out may be data itself
// when nothing overtakes.
int RewriteBlocks(const uint8_t* data, size_t length, bool sound, const StreamOps& ops,
                  uint8_t* out, size_t* written, bool* overtakes) {
    size_t offset = kStreamHeaderBytes;
    size_t at = kStreamHeaderBytes;
    uint8_t* cursor = out ? out + kStreamHeaderBytes : nullptr;
    if (overtakes)
        *overtakes = false;
    while (true) {
        XrtBlock block;
        int read = ReadBlockHeader(data, length, &offset, &block);
        if (read == kBlockDataEnd)
            break;
        if (read != kBlockRead)
            return kMediaBadData;
        if (sound ? IsSoundType(block.type) : block.type == kBlockMidi)
            continue;
        size_t total = block.total;
        if (block.type == kBlockInfo) {
            uint8_t info[kMaxInfoPayload];
            size_t infoLength = 0;
            int rc = RewriteInfo(block, sound, info, &infoLength);
            if (rc != kMediaOk)
                return rc;
            // The payload is decoded before anything is written over it.
            uint8_t whole[3 + kMaxInfoPayload];
            uint8_t* end = whole;
            rc = WriteBlock(&end, whole + sizeof whole, info, block.type, uint32_t(infoLength));
            if (rc != kMediaOk)
                return rc;
            total = size_t(end - whole);
            if (cursor) {
                ops.copy(cursor, whole, total);
                cursor += total;
            }
        } else if (cursor) {
            ops.copy(cursor, block.start, total);
            cursor += total;
        }
        if (total > length - at)
            return kMediaOutputTooSmall;
        at += total;
        if (overtakes && at > offset)
            *overtakes = true;
    }
    *written = at;
    return kMediaOk;
}

int RemoveKind(uint8_t* data, size_t length, uint32_t* newLength, bool sound) {
    if (newLength == nullptr || (data == nullptr && length != 0))
        return kMediaBadArgument;
    XrtStreamSummary summary;
    int rc = WalkStream(data, length, sound ? kStopAtSound : kStopAtMidi, &summary);
    if (rc != kMediaOk)
        return rc;
    if ((sound ? summary.soundPresent : summary.midiPresent) == 0)
        return kMediaOk;
    StreamOpsScope ops;
    if (ops.get() == nullptr)
        return kMediaSetupFailed;
    if (length < kStreamHeaderBytes || data[0] != 'V')
        return kMediaBadData;
    // A first pass finds every failure, so the stream is only rewritten once nothing can fail
    // and a failure never leaves it half rewritten. The result is never longer than the input
    // and normally never overtakes it, so it is written in place: the kept blocks move down,
    // and nothing is allocated or copied twice.
    size_t written = 0;
    bool overtakes = false;
    rc = RewriteBlocks(data, length, sound, *ops.get(), nullptr, &written, &overtakes);
    if (rc != kMediaOk)
        return rc;
    if (!overtakes) {
        rc = RewriteBlocks(data, length, sound, *ops.get(), data, &written, nullptr);
        if (rc == kMediaOk)
            *newLength = uint32_t(written);
        return rc;
    }
    // An information block grows before a removed block makes room: built aside, copied back.
    auto* scratch = static_cast<uint8_t*>(ops.get()->allocate(written));
    if (scratch == nullptr)
        return kMediaNoMemory;
    ops.get()->copy(scratch, data, kStreamHeaderBytes);
    rc = RewriteBlocks(data, length, sound, *ops.get(), scratch, &written, nullptr);
    if (rc == kMediaOk) {
        ops.get()->copy(data, scratch, written);
        *newLength = uint32_t(written);
    }
    ops.get()->release(scratch);
    return rc;
}

} // namespace

int ValidateXrtStream(const uint8_t* data, size_t length) {
    if (data == nullptr || length < kStreamHeaderBytes)
        return kMediaStreamTooShort;
    if (data[0] != 'V' || data[1] != 'Q')
        return kMediaBadData;
    if (data[2] != 3 && data[2] != 4)
        return kMediaBadVersion;
    return kMediaOk;
}

int ScanXrtStream(const uint8_t* data, size_t length, XrtStreamSummary* summary) {
    return WalkStream(data, length, kWholeStream, summary);
}

int RemoveSound(uint8_t* data, size_t length, uint32_t* newLength) {
    return RemoveKind(data, length, newLength, true);
}

int RemoveMidi(uint8_t* data, size_t length, uint32_t* newLength) {
    return RemoveKind(data, length, newLength, false);
}

int GetSoundSize(const uint8_t* data, size_t length, uint32_t* size) {
    if (size == nullptr)
        return kMediaBadArgument;
    StreamOpsScope ops;
    if (ops.get() == nullptr)
        return kMediaSetupFailed;
    if (data == nullptr || length < kStreamHeaderBytes || data[0] != 'V')
        return kMediaBadData;
    uint64_t total = 0;
    BlockIterator it(data, length, true);
    XrtBlock block;
    while (it.Next(&block))
        if (block.type >= kBlockSound && block.type <= kBlockMidi)
            total += block.total;
    *size = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    return kMediaOk;
}

} // namespace mediatools
