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

constexpr size_t kScanPayloadBuffer = 36000;
constexpr size_t kScanMidiBuffer = 40000;
constexpr size_t kMaxInfoBlockPayload = 200;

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

int RemoveKind(uint8_t* data, size_t length, uint32_t* newLength, bool sound) {
    if (newLength == nullptr || (data == nullptr && length != 0))
        return kMediaBadArgument;
    XrtStreamSummary summary;
    int rc = ScanXrtStream(data, length, &summary);
    if (rc != kMediaOk)
        return rc;
    if ((sound ? summary.soundPresent : summary.midiPresent) == 0)
        return kMediaOk;
    StreamOpsScope ops;
    if (ops.get() == nullptr)
        return kMediaSetupFailed;
    if (length < kStreamHeaderBytes || data[0] != 'V')
        return kMediaBadData;
    // The new stream is built aside and copied back only when complete, so a failure never
    // leaves the caller's stream half rewritten.
    auto* scratch = static_cast<uint8_t*>(ops.get()->allocate(length));
    if (scratch == nullptr)
        return kMediaNoMemory;
    uint8_t* cursor = scratch;
    const uint8_t* end = scratch + length;
    ops.get()->copy(cursor, data, kStreamHeaderBytes);
    cursor += kStreamHeaderBytes;
    size_t offset = kStreamHeaderBytes;
    rc = kMediaOk;
    while (rc == kMediaOk) {
        XrtBlock block;
        int read = ReadBlockHeader(data, length, &offset, &block);
        if (read == kBlockDataEnd)
            break;
        if (read != kBlockRead) {
            rc = kMediaBadData;
            break;
        }
        if (sound ? IsSoundType(block.type) : block.type == kBlockMidi)
            continue;
        if (block.type == kBlockInfo) {
            uint8_t info[kMaxInfoPayload];
            size_t infoLength = 0;
            rc = RewriteInfo(block, sound, info, &infoLength);
            if (rc == kMediaOk)
                rc = WriteBlock(&cursor, end, info, block.type, uint32_t(infoLength));
            continue;
        }
        if (size_t(end - cursor) < block.total) {
            rc = kMediaOutputTooSmall;
            break;
        }
        ops.get()->copy(cursor, block.start, block.total);
        cursor += block.total;
    }
    if (rc == kMediaOk) {
        size_t written = size_t(cursor - scratch);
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
    *summary = XrtStreamSummary();
    int rc = ValidateXrtStream(data, length);
    if (rc != kMediaOk)
        return rc;
    MediaBuffer payloadBuffer(kScanPayloadBuffer);
    MediaBuffer midiBuffer(kScanMidiBuffer);
    if (!payloadBuffer || !midiBuffer)
        return kMediaNoMemory;
    MidiDurationReader reader;
    ScanDecompressor decompressor;
    XrtStreamSummary s;
    VqImageInfo info{};
    info.words[0] = sizeof info;
    if (VqGetImageInfo(data, uint32_t(length), &info) == 0 && info.words[4] != 0 &&
        info.words[5] != 0)
        s.picturePresent = 1;
    int compressed = -1;
    BlockIterator it(data, length, true);
    XrtBlock block;
    while (it.Next(&block)) {
        if (block.length > kScanPayloadBuffer)
            break;
        if (IsSoundType(block.type)) {
            s.soundPresent = 1;
            if (block.type == kBlockSound) {
                if (block.length != 0) // an empty block has no payload pointer
                    std::memcpy(payloadBuffer.get(), block.payload, block.length);
                bool header = false;
                if (SumSoundBlock(payloadBuffer.get(), block.length, &s.soundDuration, &header) !=
                    kMediaOk)
                    break;
            }
        } else if (block.type == kBlockMidi) {
            s.midiPresent = 1;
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
