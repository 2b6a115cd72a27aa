/*
 * Codes PCM samples into a media stream held in one ring buffer, which the caller drains while
 * encoding goes on. Setup writes the stream head and opens the first sound block; Input gathers
 * samples in input_ and codes each full load as one sub-block; Flush adds the remainder and the
 * end byte. Closed segments enter the slot table through AddSegment, and CopyOut takes them out in
 * the same order. Writer and reader share used_, ready_, the slots and the wrap fields, so a
 * change to how one side counts must be matched on the other.
 */
#include "pcm_encoder_session.h"

#include "block_cursor.h"
#include "builtin_pictures.h"
#include "codec_formats.h"
#include "info_record.h"
#include "media_memory.h"
#include "media_result.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mediatools {

namespace {

constexpr size_t kSubBlockRoom = 1 + mediacodec::kMaxSoundSubBlock; // length byte and bytes
constexpr size_t kBlockHeader = 3;
constexpr size_t kInputHeadroom = 1015;
constexpr size_t kFlushHeadroom = 259;

// Room one input step may use: a new block's header, a sub-block, and what a wrap skips.
constexpr size_t kStepRoom = kBlockHeader + kSubBlockRoom + kFlushHeadroom;

} // namespace

void LimitPcmOptions(PcmEncoderOptions* o) {
    if (o->quality == 0)
        o->quality = 5;
    else if (o->quality > 9)
        o->quality = 10;
    // The floor of 262 also keeps blockSize_ - 252, by which Setup divides, at 10 or more.
    o->blockSize = std::clamp<uint32_t>(o->blockSize, 262, 15000);
    o->ringSize = std::max<uint32_t>(o->ringSize, 2 * o->blockSize + 259);
    // This clamp comes last and wins: a block size of 15000 asks for 30259 bytes and gets 30000.
    o->ringSize = std::clamp<uint32_t>(o->ringSize, 2879, 30000);
}

int MapEncoderError(int code) {
    switch (code) {
    case kEncodeInternal:
        return kMediaEncoderError;
    case kEncodeNotHooked:
        return kMediaEncoderFailure;
    case kEncodeBadParameter:
        return kMediaBadData;
    case kEncodeNullArgument:
        return kMediaBadArgument;
    case kEncodeWorkspaceTooSmall:
    case kEncodeOutputTooSmall:
        return kMediaEncoderFailure2;
    default:
        return code;
    }
}

size_t WriteEncoderHeader(uint32_t headerKind, uint8_t* out, size_t cap) {
    static const uint8_t kStreamHeader[8] = {'V', 'Q', 3, 14, 0, 0, 0, 0};
    static const uint8_t kSmallStart[14] = {0x8C, 0x16, 0x00, 0x00, 0x01, 0x00, 0x08,
                                            0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    static const uint8_t kLargeStart[14] = {0x8C, 0x16, 0x00, 0x00, 0x20, 0x00, 0x25,
                                            0x00, 0x23, 0x05, 0xA0, 0x88, 0x88, 0x13};
    // A live stream's information block: no durations, sound present, no lead.
    XrtInfoRecord info;
    info.noDurations = 1;
    info.soundPresent = 1;
    uint8_t payload[kMaxInfoPayload];
    size_t payloadLength = 0;
    EncodeInfoRecord(info, payload, sizeof payload, &payloadLength);
    uint8_t infoBlock[kMaxInfoPayload + 3];
    uint8_t* cursor = infoBlock;
    WriteBlock(&cursor, infoBlock + sizeof infoBlock, payload, kBlockInfo, uint32_t(payloadLength));
    size_t infoLength = size_t(cursor - infoBlock);

    const uint8_t* start = nullptr;
    const uint8_t* tail = nullptr;
    size_t tailLength = 0;
    if (headerKind == 1) {
        start = kSmallStart;
        tail = kPcmPictureTail26;
        tailLength = sizeof kPcmPictureTail26;
    } else if (headerKind != 2) {
        start = kLargeStart;
        tail = kPcmPictureTail204;
        tailLength = sizeof kPcmPictureTail204;
    }
    // The information block is built beforehand because its length counts here. The room is
    // checked before the first byte is put, so a short buffer stays untouched.
    size_t total = sizeof kStreamHeader + (start ? 14 : 0) + infoLength + tailLength;
    if (cap < total)
        return 0;
    size_t at = 0;
    auto put = [&](const uint8_t* bytes, size_t n) {
        std::memcpy(out + at, bytes, n);
        at += n;
    };
    put(kStreamHeader, sizeof kStreamHeader);
    if (start)
        put(start, 14);
    put(infoBlock, infoLength);
    if (tail)
        put(tail, tailLength);
    return at;
}

int PcmEncoderSession::Create(const SoundFormatInfo& format, PcmEncoderOptions* options,
                              PcmEncoderSession** session) {
    *session = nullptr;
    void* memory = MediaAlloc(sizeof(PcmEncoderSession));
    if (memory == nullptr)
        return kMediaNoMemory;
    auto* s = new (memory) PcmEncoderSession;
    int rc = s->Setup(format, options);
    if (rc != kMediaOk) {
        // The destructor undoes whatever Setup had reached, which is why Setup's error returns do
        // no cleanup of their own.
        s->~PcmEncoderSession();
        MediaFree(memory);
        return rc;
    }
    *session = s;
    return kMediaOk;
}

PcmEncoderSession::~PcmEncoderSession() {
    MediaFree(input_);
    MediaFree(ring_);
    // The encoder handle lies inside workspace_, so it has to be destroyed before that memory is
    // freed.
    if (encoder_ != nullptr)
        VqaEncodeDestroy(encoder_);
    MediaFree(workspace_);
    MediaFree(slots_);
    if (hooked_)
        VqaEncodeUnhook();
}

int PcmEncoderSession::Setup(const SoundFormatInfo& format, PcmEncoderOptions* options) {
    PcmFormatCheck check;
    sampleBytes_ = format.bitsPerSample == 8 ? 1 : 2;
    convert_ = options->convert == 1;
    LimitPcmOptions(options);
    VqaEncodeParams params{};
    params.size = sizeof params;
    // Options count quality from 1, the encoder from 0. LimitPcmOptions has already replaced a 0,
    // which would fall below the range here.
    params.quality = options->quality - 1;
    uint32_t flags = options->mode == 1 ? 1u : options->mode == 2 ? 0u : 2u;
    params.secondQuality = 0xFF;
    if (options->secondQuality >= 1 && options->secondQuality <= 10) {
        params.secondQuality = options->secondQuality - 1;
        flags |= kEncodeSecondQualityFlag;
    }
    if (CheckPcmFormat(format, &check) != kMediaOk)
        return kMediaBadData;
    params.rateCode = check.rateCode;
    flags |= check.flags;

    blockSize_ = options->blockSize;
    ringSize_ = options->ringSize;
    // The divisor is the size at which EncodeInputBlock closes a block, so this estimates how many
    // segments fit in the ring, plus three. A 2879-byte ring with 262-byte blocks gets 2879 / 10 +
    // 3 = 290 slots. Blocks closed early at a wrap are shorter, so writers still ask SlotFree.
    slotCount_ = ringSize_ / (blockSize_ - 252) + 3;
    slots_ = static_cast<uint32_t*>(MediaAlloc(slotCount_ * sizeof(uint32_t)));
    if (slots_ == nullptr)
        return kMediaNoMemory;
    std::memset(slots_, 0, slotCount_ * sizeof(uint32_t));

    if (VqaEncodeHook() != 0)
        return kMediaSetupFailed;
    // Set only once the hook has succeeded, so the destructor never releases a hook that was
    // refused.
    hooked_ = true;
    uint32_t workspaceSize = VqaEncodeWorkSpaceNeeded(&params, flags);
    workspace_ = static_cast<uint8_t*>(MediaAlloc(workspaceSize));
    ring_ = static_cast<uint8_t*>(MediaAlloc(ringSize_));
    if (workspace_ == nullptr || ring_ == nullptr)
        return kMediaNoMemory;

    // The head is at most 233 bytes and the ring at least 2879, so it fits, and the first block
    // can be opened behind it without a wrap check.
    size_t head = WriteEncoderHeader(options->headerKind, ring_, ringSize_);
    used_ = head;
    cursor_ = head;
    AddSegment(head);

    blockOpen_ = true;
    blockStart_ = cursor_;
    blockLength_ = 0;
    cursor_ += kBlockHeader;
    used_ += kBlockHeader;
    uint32_t written = 0, perBlock = 0;
    // What the encoder emits on creation becomes the first sub-block. It is written one byte past
    // cursor_, because the length byte in front is known only afterwards.
    int rc =
        VqaEncodeCreate(&encoder_, &params, flags, workspace_, workspaceSize, ring_ + cursor_ + 1,
                        uint32_t(mediacodec::kMaxSoundSubBlock), &written, &perBlock);
    if (rc != 0) {
        // Keeps the destructor from destroying an encoder that was not created.
        encoder_ = nullptr;
        return MapEncoderError(rc);
    }
    ring_[cursor_] = uint8_t(written);
    cursor_ += 1 + written;
    used_ += 1 + written;
    blockLength_ = 1 + written;

    inputSize_ = perBlock;
    input_ = static_cast<uint8_t*>(MediaAlloc(inputSize_));
    if (input_ == nullptr)
        return kMediaNoMemory;
    options->inputBytesPerBlock = perBlock;
    return kMediaOk;
}

// Looks at the next slots from writeSlot_ on; a zero length marks a slot as empty, and CopyOut
// zeroes each one it has finished.
bool PcmEncoderSession::SlotFree(size_t ahead) const {
    for (size_t i = 0; i < ahead; ++i)
        if (slots_[(writeSlot_ + i) % slotCount_] != 0)
            return false;
    return true;
}

// Publishes finished bytes to the reader. It leaves used_ alone, since callers count bytes there
// as they write them; length must not be 0, which would read as an empty slot.
void PcmEncoderSession::AddSegment(size_t length) {
    slots_[writeSlot_] = uint32_t(length);
    writeSlot_ = (writeSlot_ + 1) % slotCount_;
    ready_ += length;
}

void PcmEncoderSession::CloseSoundBlock() {
    // Long form for the block's payload of n bytes: (n + 1) & 0x7F, (n + 1) >> 7, 55.
    size_t n = blockLength_;
    // For n = 300 the bytes are 301 & 0x7F = 45 and 301 >> 7 = 2, and 45 + 2 * 128 gives 301 back.
    ring_[blockStart_] = uint8_t((n + 1) & 0x7F);
    ring_[blockStart_ + 1] = uint8_t((n + 1) >> 7);
    ring_[blockStart_ + 2] = uint8_t(kBlockSound);
    AddSegment(kBlockHeader + n);
    blockOpen_ = false;
    blockLength_ = 0;
}

// Moves the writer to the ring's start when fewer than need bytes remain before its end. A
// block in progress is closed first, so no segment straddles the wrap point.
void PcmEncoderSession::WrapIfShort(size_t need) {
    if (ringSize_ - cursor_ >= need)
        return;
    if (blockOpen_) {
        // A block is open but empty when the encoder refused the first sub-block meant for it.
        if (blockLength_ == 0) {
            cursor_ -= kBlockHeader; // nothing written into it yet: open it again after the wrap
            used_ -= kBlockHeader;
            blockOpen_ = false;
        } else {
            CloseSoundBlock();
        }
    }
    // The skipped tail stays in used_ until CopyOut passes it. That keeps the writer from reaching
    // the ring's end again while this wrap is pending, so one wrapPoint_ is enough.
    used_ += ringSize_ - cursor_;
    wrapPoint_ = cursor_;
    wrapped_ = true;
    cursor_ = 0;
}

int PcmEncoderSession::OpenBlockIfNeeded() {
    if (blockOpen_) {
        // This may close the open block and wrap, hence the second look at blockOpen_; a new block
        // then needs room for its header as well.
        WrapIfShort(kSubBlockRoom);
        if (blockOpen_)
            return kMediaOk;
    }
    WrapIfShort(kBlockHeader + kSubBlockRoom);
    blockOpen_ = true;
    blockStart_ = cursor_;
    blockLength_ = 0;
    cursor_ += kBlockHeader;
    used_ += kBlockHeader;
    return kMediaOk;
}

int PcmEncoderSession::EncodeInputBlock(size_t bytes) {
    OpenBlockIfNeeded();
    uint32_t length = 0;
    int rc = VqaEncodeBlock(encoder_, input_, uint32_t(bytes), ring_ + cursor_ + 1,
                            uint32_t(mediacodec::kMaxSoundSubBlock), &length);
    if (rc != 0)
        return MapEncoderError(rc);
    ring_[cursor_] = uint8_t(length);
    cursor_ += 1 + length;
    used_ += 1 + length;
    blockLength_ += 1 + length;
    // Reached only on success: after an encoder error the samples stay in input_, and the next
    // call tries them again.
    inputFill_ = 0;
    // A block left open here is shorter than blockSize_ - 252, so one more sub-block of at most
    // 252 bytes keeps it below blockSize_.
    if (kBlockHeader + blockLength_ >= blockSize_ - 252)
        CloseSoundBlock();
    return kMediaOk;
}

size_t PcmEncoderSession::TakeInput(const uint8_t* samples, size_t count) {
    // Locals, not members, in the loops: byte stores could otherwise alias the fields.
    uint8_t* to = input_ + inputFill_;
    size_t room = inputSize_ - inputFill_;
    size_t taken = 0;
    if (!convert_) {
        taken = std::min(count, room);
        std::memcpy(to, samples, taken);
    } else if (sampleBytes_ == 1) {
        taken = std::min(count, room);
        // Moves the unsigned midpoint to zero: 128 becomes 0, 200 becomes 72, and 0 becomes 0x80,
        // which is -128 as a signed byte.
        for (size_t i = 0; i < taken; ++i)
            to[i] = uint8_t(samples[i] - 128);
    } else {
        // 16-bit little-endian samples become big-endian; an odd last byte waits for its pair.
        size_t pairs = std::min(count / 2, room / 2);
        for (size_t i = 0; i < pairs; ++i) {
            to[2 * i] = samples[2 * i + 1];
            to[2 * i + 1] = samples[2 * i];
        }
        // With a single byte offered this is 0, and the caller has to offer that byte again
        // together with the next one.
        taken = 2 * pairs;
    }
    inputFill_ += taken;
    return taken;
}

int PcmEncoderSession::Input(const uint8_t* samples, size_t count, size_t* consumed,
                             size_t* ready) {
    *consumed = 0;
    if (flushed_) {
        *ready = ready_;
        return kMediaBadArgument;
    }
    int rc = kMediaOk;
    // A step uses at most 509 bytes: 254 skipped at a wrap, a 3-byte header and a 252-byte
    // sub-block. It adds at most two segments, one closed by the wrap and one by reaching its
    // size. When the room is short, nothing is consumed and the result is still kMediaOk.
    while (Free() > kInputHeadroom && SlotFree(3)) {
        *consumed += TakeInput(samples + *consumed, count - *consumed);
        if (inputFill_ < inputSize_)
            break;
        rc = EncodeInputBlock(inputFill_);
        if (rc != kMediaOk)
            break;
    }
    *ready = ready_;
    return rc;
}

int PcmEncoderSession::Flush(size_t* ready) {
    if (flushed_) {
        *ready = ready_;
        return kMediaBadArgument;
    }
    // Two blocks' headers, the last samples' sub-block, the end sub-block, the end byte and
    // what two wraps may skip.
    if (Free() < 2 * kStepRoom + 8 || !SlotFree(4)) {
        *ready = ready_;
        return kMediaOutputTooSmall;
    }
    int rc = kMediaOk;
    // Half of a 16-bit sample cannot be coded, so an odd last byte is dropped.
    size_t whole = inputFill_ - inputFill_ % sampleBytes_;
    if (whole > 0) {
        // Two more sub-blocks may follow, the last samples and the encoder's end; a block they
        // could push past blockSize_ is closed first.
        if (blockOpen_ && kBlockHeader + blockLength_ + 511 > blockSize_)
            CloseSoundBlock();
        WrapIfShort(kFlushHeadroom);
        rc = EncodeInputBlock(whole);
    }
    if (rc == kMediaOk) {
        // The 259 bytes cover a header and a full sub-block, 255 together, and leave room for the
        // end byte behind them.
        WrapIfShort(kFlushHeadroom);
        OpenBlockIfNeeded();
        uint32_t length = 0;
        rc = VqaEncodeBlockDone(encoder_, ring_ + cursor_ + 1,
                                uint32_t(mediacodec::kMaxSoundSubBlock), &length);
        // flushed_ stays false on an error, so Flush can be called again; samples already coded
        // are not repeated, because inputFill_ is 0 by then.
        if (rc != 0) {
            rc = MapEncoderError(rc);
        } else {
            ring_[cursor_] = uint8_t(length);
            cursor_ += 1 + length;
            used_ += 1 + length;
            blockLength_ += 1 + length;
            CloseSoundBlock();
            WrapIfShort(1);
            ring_[cursor_] = 0xCB;
            AddSegment(1);
            cursor_ += 1;
            used_ += 1;
            flushed_ = true;
        }
    }
    *ready = ready_;
    return rc;
}

size_t PcmEncoderSession::CopyOut(uint8_t* buffer, size_t size, bool wholeOnly, size_t maxSegments,
                                  size_t* segments) {
    size_t copied = 0;
    size_t whole = 0;
    while (copied < size && slots_[drainSlot_] != 0) {
        if (wholeOnly && whole >= maxSegments)
            break;
        // Done only when another segment is waiting, since that one starts at offset 0. With a
        // 2879-byte ring and wrapPoint_ at 2700, 179 bytes become free here.
        if (segmentTaken_ == 0 && wrapped_ && readPos_ == wrapPoint_) {
            used_ -= ringSize_ - wrapPoint_; // the bytes the writer skipped
            readPos_ = 0;
            wrapped_ = false;
        }
        size_t left = slots_[drainSlot_] - segmentTaken_;
        // A segment larger than the whole buffer therefore yields 0 bytes on each call until the
        // caller brings a larger one.
        if (wholeOnly && left > size - copied)
            break;
        size_t n = std::min(left, size - copied);
        std::memcpy(buffer + copied, ring_ + readPos_, n);
        copied += n;
        readPos_ += n;
        used_ -= n;
        ready_ -= n;
        segmentTaken_ += n;
        // The slot keeps its full length until the last byte is taken; a segment begun by GetXrt
        // and finished by GetXrtSegment counts as one.
        if (segmentTaken_ == slots_[drainSlot_]) {
            slots_[drainSlot_] = 0;
            segmentTaken_ = 0;
            drainSlot_ = (drainSlot_ + 1) % slotCount_;
            ++whole;
        }
    }
    if (segments != nullptr)
        *segments = whole;
    return copied;
}

uint32_t PcmEncoderSession::GetXrt(uint8_t* buffer, size_t size, size_t* copied) {
    *copied = buffer == nullptr ? 0 : CopyOut(buffer, size, false, 0, nullptr);
    return uint32_t(drainSlot_);
}

uint32_t PcmEncoderSession::GetXrtSegment(uint8_t* buffer, size_t size, size_t* copied,
                                          size_t maxSegments, size_t* segments) {
    *segments = 0;
    *copied = buffer == nullptr ? 0 : CopyOut(buffer, size, true, maxSegments, segments);
    return uint32_t(drainSlot_);
}

bool PcmEncoderSession::CheckInvariants() const {
    if (used_ > ringSize_ || ready_ > used_ || cursor_ > ringSize_ || readPos_ > ringSize_)
        return false;
    size_t waiting = 0;
    for (size_t i = 0; i < slotCount_; ++i)
        waiting += slots_[i];
    // The slot being drained still holds its full length, so the part already taken is subtracted.
    if (waiting - segmentTaken_ != ready_)
        return false;
    size_t open = blockOpen_ ? kBlockHeader + blockLength_ : 0;
    // The difference between the two sides is the bytes skipped at a wrap.
    if (ready_ + open > used_)
        return false;
    // Occupied bytes from the reader to the writer, counting skipped bytes at a wrap.
    size_t span = wrapped_ ? (ringSize_ - readPos_) + cursor_ : cursor_ - readPos_;
    // The subtraction above has wrapped around in this case, so span must not be compared.
    if (!wrapped_ && cursor_ < readPos_)
        return false;
    return span == used_;
}

} // namespace mediatools
