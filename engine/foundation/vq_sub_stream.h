// VqSubStream (0x480): a window of its target, given by a start and a length. Positions shown
// are relative to the start; the surrogate's own position stays a target position. Writes,
// seeks and length changes beyond the window raise VqStreamFull unless the sub-stream is
// growable; reads beyond it always raise VqStreamEmpty. The target must outlive it.
#pragma once

#include "vq_stream_surrogate.h"

class VqSubStream : public VqStreamSurrogate {
public:
    static constexpr int32_t kClassId = 0x480;

    // No target, start 0, window 0, not growable (the factory's form).
    VqSubStream();
    // A window of target (not owned) at [start, start + window), positioned at its start.
    VqSubStream(VqStream* target, uint32_t start, uint32_t window, int growable);
    // The same target, position, window and flag.
    VqSubStream(const VqSubStream& other);
    VqSubStream& operator=(const VqSubStream&) = delete;
    ~VqSubStream() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    void Write(const void* source, uint32_t count) override;
    void Read(void* destination, uint32_t count) override;
    // Answers start + position (the target position), as stored files' readers expect.
    uint32_t Seek(uint32_t position) override;
    uint32_t Tell() override;
    // Sets the window length; the target is not changed.
    uint32_t SetLength(uint32_t length) override;
    uint32_t Length() override;

    uint32_t GetStart() const { return start_; }
    int IsGrowable() const { return growable_; }

private:
    uint32_t start_ = 0;
    uint32_t window_ = 0;
    int growable_ = 0;
};
