// The PCM encoder session: takes samples in any amounts, codes them frame by frame through the
// sound encoder (vqew400) and hands out a media stream of version 3 while encoding goes on.
//
// Ring layout. Finished stream bytes and the sound block in progress live in one ring buffer.
// Invariants (CheckInvariants):
//   - used_ bytes lie from readPos_ forward (wrapping at wrapPoint_ when set); free space is
//     ringSize_ - used_, and bytes skipped at a wrap count as used until the reader passes them;
//   - every segment (the stream head, each closed type-55 block, the end byte) is contiguous
//     and its length sits in the slot table in stream order, drainSlot_ .. writeSlot_;
//   - ready_ = bytes of closed segments not yet taken, at most used_;
//   - the block in progress starts at blockStart_ with 3 reserved header bytes and holds
//     blockLength_ payload bytes, each sub-block a length byte and at most 251 bytes.
// Not thread-safe: one thread per session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound_headers.h"

namespace mediatools {

// Options as the caller passes them (32 bytes, eight u32 words); the session writes back the
// values it used.
struct PcmEncoderOptions {
    uint32_t quality = 0;            // 1-10; 0 means 5, above 9 means 10
    uint32_t mode = 0;               // 1: encoder flag bit 0; 2: none; other: bit 1
    uint32_t secondQuality = 0;      // 1-10 sets flag 0x100; other values: none
    uint32_t ringSize = 0;           // at least 2 x block size + 259, then 2879..30000
    uint32_t blockSize = 0;          // 262..15000
    uint32_t inputBytesPerBlock = 0; // out
    uint32_t headerKind = 0;         // 1, 2 or other
    uint32_t convert = 0;            // 1: WAV-style samples (8-bit unsigned, 16-bit little-endian)
};
static_assert(sizeof(PcmEncoderOptions) == 32);

// Limits applied to the options (written back).
void LimitPcmOptions(PcmEncoderOptions* options);

// Encoder result codes to the tools' codes: 9366 -> 17902, 17559 -> 30174, 17562 -> 26079,
// 17563 -> 17888, 33940 and 33941 -> 30189; others unchanged.
int MapEncoderError(int code);

// Writes the stream head for a header kind: stream header (version 3), then for kind 2 the
// information block, for kind 1 a 1 x 8 picture start, the information block and its 26-byte
// picture tail, for other kinds a 32 x 37 picture start, the information block and its
// 204-byte tail. Answers the bytes written (at most kMaxEncoderHeader), 0 when cap is short.
constexpr size_t kMaxEncoderHeader = 8 + 14 + 7 + 204;
size_t WriteEncoderHeader(uint32_t headerKind, uint8_t* out, size_t cap);

class PcmEncoderSession {
public:
    // Makes a session or answers an error with *session null and nothing left allocated or
    // hooked: 9693 memory, 26079 a format the encoder does not take, 17892 hook refused,
    // mapped encoder errors. options is read and written back.
    static int Create(const SoundFormatInfo& format, PcmEncoderOptions* options,
                      PcmEncoderSession** session);
    ~PcmEncoderSession();
    PcmEncoderSession(const PcmEncoderSession&) = delete;
    PcmEncoderSession& operator=(const PcmEncoderSession&) = delete;

    // Takes samples while the ring has room; *consumed says how many bytes were taken (offer
    // the rest again after draining), *ready how many stream bytes can be taken. After the
    // flush nothing is taken and the result is 17888.
    int Input(const uint8_t* samples, size_t count, size_t* consumed, size_t* ready);
    // Copies up to size bytes of finished stream; answers the next slot to drain.
    uint32_t GetXrt(uint8_t* buffer, size_t size, size_t* copied);
    // Copies whole segments only, at most maxSegments of them.
    uint32_t GetXrtSegment(uint8_t* buffer, size_t size, size_t* copied, size_t maxSegments,
                           size_t* segments);
    // Codes what is left, ends the sound and the stream (the end byte 0xCB counts in *ready).
    // 17889 with nothing changed when the ring lacks room for that: drain first.
    int Flush(size_t* ready);

    size_t Ready() const { return ready_; }
    bool Flushed() const { return flushed_; }
    // True when the ring invariants above hold.
    bool CheckInvariants() const;

private:
    PcmEncoderSession() = default;
    int Setup(const SoundFormatInfo& format, PcmEncoderOptions* options);
    size_t Free() const { return ringSize_ - used_; }
    bool SlotFree(size_t ahead) const;
    void WrapIfShort(size_t need);
    int OpenBlockIfNeeded();
    void CloseSoundBlock();
    void AddSegment(size_t length);
    int EncodeInputBlock(size_t bytes);
    size_t TakeInput(const uint8_t* samples, size_t count);
    size_t CopyOut(uint8_t* buffer, size_t size, bool wholeOnly, size_t maxSegments,
                   size_t* segments);

    void* encoder_ = nullptr; // handle inside workspace_
    uint8_t* workspace_ = nullptr;
    bool hooked_ = false;
    size_t blockSize_ = 0;
    size_t slotCount_ = 0;
    uint32_t* slots_ = nullptr; // segment lengths, 0 = empty
    uint8_t* ring_ = nullptr;
    size_t ringSize_ = 0;
    size_t cursor_ = 0;    // next write position
    size_t wrapPoint_ = 0; // end of data before the writer's wrap; valid when wrapped_
    bool wrapped_ = false;
    size_t readPos_ = 0;      // next byte to drain
    size_t segmentTaken_ = 0; // bytes of the slot at drainSlot_ already drained
    size_t used_ = 0;
    size_t ready_ = 0;
    bool blockOpen_ = false;
    size_t blockStart_ = 0;
    size_t blockLength_ = 0;   // payload bytes of the block in progress
    uint8_t* input_ = nullptr; // one encoder block of samples
    size_t inputSize_ = 0;
    size_t inputFill_ = 0;
    size_t sampleBytes_ = 0; // 1 or 2
    bool convert_ = false;
    size_t drainSlot_ = 0;
    size_t writeSlot_ = 0;
    bool flushed_ = false;
};

} // namespace mediatools
