// VqMemoryStream (class 0x300): the stream over one growable block of heap memory, or laid over
// memory that belongs to someone else.
//
// Growth: the block is sized needed + grow step while that is at most 65,536 bytes; beyond,
// max(needed + grow step, 2 x capacity), capped at 0xFFFFFFFF, so feeding a large stream in
// small writes stays linear and copies each byte about once, as a vector does (a smaller
// factor copies more often and takes more fresh pages from the heap). A position + count past
// 0xFFFFFFFF raises VqStreamFull. Blocks come from the foundation's allocation functions; a refused
// one raises VqAllocationException and the stream keeps its old block and bytes. A stream over
// foreign memory copies it into a block of its own at its first growth, so the owner's memory is
// never resized or freed. Bytes added by Seek or SetLength read as zero.
//
// LockBuffer gives the stream's own bytes (writing through the pointer changes the stream). The
// pointer stays valid while nothing makes the stream grow; while a direct lock is held the block
// is never dropped (SetLength(0), FreeContents, Adopt refuse with VqStreamException), and a
// stream destroyed with a lock held reports it and leaves the block allocated.
//
// Invariants (CheckInvariants): position <= length <= capacity; a stream that owns memory has
// a block exactly when its capacity is not 0; a stream without a block has length 0.
//
// Threads: as VqStream.
#pragma once

#include "vq_stream.h"

class VqMemoryStream : public VqStream {
public:
    static constexpr int32_t kClassId = 0x300;
    static constexpr uint32_t kDefaultGrowStep = 1024;
    // Up to this capacity a block grows to exactly needed + grow step.
    static constexpr uint32_t kExactGrowthLimit = 65536;

    // No memory, grow step 1024, owns 0.
    VqMemoryStream();
    // Owns its block; growStep 0 means 1024; a nonzero capacity allocates a block (length 0).
    VqMemoryStream(uint32_t initialCapacity, uint32_t growStep);
    // Laid over length bytes at data (not copied); owns says whether this stream frees them.
    VqMemoryStream(void* data, uint32_t length, int owns, int32_t accessMode);
    // A copy of source's whole content (source's position restored); position 0.
    explicit VqMemoryStream(VqStream& source);
    // A copy of other's bytes and grow step, in a block of length + grow step; position 0.
    VqMemoryStream(const VqMemoryStream& other);
    VqMemoryStream& operator=(const VqMemoryStream&) = delete;
    // FreeContents; with a direct lock held the block is left allocated and reported.
    ~VqMemoryStream() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    void Write(const void* source, uint32_t count) override;
    // Fewer than count bytes left: VqStreamEmpty(count), nothing read, position kept.
    void Read(void* destination, uint32_t count) override;
    // Past the length the stream is first extended as SetLength(position) does.
    uint32_t Seek(uint32_t position) override;
    uint32_t Tell() override { return position_; }
    // Above the capacity: grows. 0 < length <= capacity: length set, capacity kept, position
    // clamped. 0: drops the block (with a direct lock: VqStreamException).
    uint32_t SetLength(uint32_t length) override;
    uint32_t Length() override { return length_; }
    // The number decoded where it lies in the block rather than through one Read per byte;
    // results, failures and the position after a failure are those of VqStream::ReadVarInt.
    int32_t ReadVarInt(uint8_t fixedLength, int32_t bias) override;
    // Copies other's bytes straight into the block; this stream ends at position 0.
    void CopyFrom(VqStream& other) override;
    // Into this stream itself: VqStreamException; past the length: VqStreamEmpty(count). This
    // stream's position does not move.
    void CopyRange(VqStream& destination, uint32_t sourcePosition, uint32_t destinationPosition,
                   uint32_t count) override;
    // A pointer into the block, or null (no block, or a range past the length).
    void* LockBuffer(uint32_t length, uint32_t offset) override;
    void UnlockBuffer(void* pointer) override;

    // Replaces the contents by block (from VqAlloc; now owned by the stream). The current block
    // itself: VqException. With a direct lock: VqStreamException and block is freed.
    virtual void Adopt(void* block, uint32_t length);
    virtual void SetGrowStep(uint32_t step);

    // Drops the contents (freed when owned). With a direct lock: VqStreamException.
    void FreeContents();

    const uint8_t* Data() const { return data_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t GrowStep() const { return growStep_; }
    int Owns() const { return owns_; }
    uint32_t DirectLockCount() const { return directLocks_; }
    const char* CheckInvariants() const;

private:
    // Makes the block hold at least needed bytes (growth rule above); new bytes are not
    // cleared here.
    void Reserve(uint32_t needed);
    // Extends the length to newLength (> length_), zeroing the added bytes.
    void Extend(uint32_t newLength);

    uint8_t* data_ = nullptr; // the block; null when none
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t growStep_ = kDefaultGrowStep;
    uint32_t position_ = 0;
    int owns_ = 0;             // the stream frees the block when it drops it
    uint32_t directLocks_ = 0; // LockBuffer calls not yet undone
};
