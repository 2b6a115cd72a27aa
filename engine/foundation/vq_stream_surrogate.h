// Streams that own no bytes: they read and write another stream, their target, at a position
// of their own.
//
//  - VqStreamSurrogate (0x3C0): the plain surrogate; it is no user of its target, which must
//    outlive it.
//  - VqSharedStream (0x400): attaches itself to its target for as long as it refers to it, so
//    the target lives while any shared stream on it does; change notices go to the target and
//    from there to every shared stream on it and their users.
//  - VqSubStream (0x480): a window (start, length) of its target; see vq_sub_stream.h.
//  - VqBlockingStreamSurrogate (0x440): reads wait until the target has the bytes; see
//    vq_blocking_stream_surrogate.h.
//
// A surrogate without target (as the factories make them) raises VqStreamException for every
// transfer and answers Length 0. Threads: as their targets.
#pragma once

#include "vq_stream.h"

class VqStreamSurrogate : public VqStream {
public:
    static constexpr int32_t kClassId = 0x3C0;

    // No target, position 0.
    VqStreamSurrogate();
    // The same target and position; the stream part fresh.
    VqStreamSurrogate(const VqStreamSurrogate& other);
    VqStreamSurrogate& operator=(const VqStreamSurrogate&) = delete;
    // The target is not touched.
    ~VqStreamSurrogate() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // At this surrogate's position in the target; the target's own position is restored and
    // this one advances only when the transfer succeeded.
    void Write(const void* source, uint32_t count) override;
    void Read(void* destination, uint32_t count) override;
    // No check: the position is the target position to use next.
    uint32_t Seek(uint32_t position) override;
    uint32_t Tell() override;
    // The target's SetLength; a position past the result is clamped.
    uint32_t SetLength(uint32_t length) override;
    // The target's Length; 0 without target.
    uint32_t Length() override;
    // Passed to the target unchanged (LockBuffer offsets are target positions).
    void SetAccessMode(int32_t mode) override;
    void Flush() override;
    void Reserved3() override;
    void* LockBuffer(uint32_t length, uint32_t offset) override;
    void UnlockBuffer(void* pointer) override;

    // The target (not owned); no attachment is made or undone.
    virtual void SetTarget(VqStream* stream);
    VqStream* GetTarget() const { return target_; }

protected:
    // The target, or VqStreamException when there is none.
    VqStream& RequireTarget();

    uint32_t position_ = 0; // a position in the target

private:
    VqStream* target_ = nullptr;
};

class VqSharedStream : public VqStreamSurrogate {
public:
    static constexpr int32_t kClassId = 0x400;

    // No target (the factory's form).
    VqSharedStream();
    // Attaches to target (which may be null) and starts at position.
    VqSharedStream(VqStream* target, uint32_t position);
    VqSharedStream(const VqSharedStream&) = delete;
    VqSharedStream& operator=(const VqSharedStream&) = delete;
    // Detaches from the target, which deletes it when this was its last attachment.
    ~VqSharedStream() override;

    // A new shared stream on the same target, at position 0.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // Sets the target's mark.
    uint32_t SetMark(uint32_t word) override;
    // The target's NotifyChanged, so every user of the target hears of the change.
    void NotifyChanged(void* change) override;

    // other is this: nothing. Else detaches from the current target, retargets to other's,
    // position 0. Answers this.
    virtual VqSharedStream* Assign(VqSharedStream* other);
    // The target's mark (GetMark reads this stream's own word); 0 without target.
    virtual uint32_t GetTargetMark();
    // Attaches to stream (null: none) and makes it the target. The old target is not detached.
    virtual void Retarget(VqStream* stream);
};

// Deletes a VqSharedStream made to hand its target over, after the hand-over failed: the target
// stays whoever held it before (its attach count drops without freeing it at 0).
void DiscardUnusedWrapper(VqSharedStream* wrapper) noexcept;
