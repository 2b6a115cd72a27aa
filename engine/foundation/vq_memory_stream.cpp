/*
 * Implements a byte stream over one contiguous block, keeping position <= length <= capacity.
 * Writes and extensions call Reserve when the block is too small, and Reserve is also where
 * foreign memory is exchanged for an owned copy. Dropping the contents goes through FreeContents,
 * which refuses while buffer locks are outstanding. A ClassInfo object ties the class id to a
 * function that creates an empty stream.
 */
#include "vq_memory_stream.h"

#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_debug_report.h"
#include "vq_exception.h"
#include "vq_stream_encoding.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
VqObject* CreateMemoryStream(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqMemoryStream();
}

const ClassInfo gMemoryStreamClass(ClassKey(VqMemoryStream::kClassId), CreateMemoryStream);

// Lengths and positions are 32-bit, so sums are formed in 64 bits and held against this limit
// before they are narrowed.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
} // namespace

VqMemoryStream::VqMemoryStream() = default;

VqMemoryStream::VqMemoryStream(uint32_t initialCapacity, uint32_t growStep)
    : growStep_(growStep ? growStep : kDefaultGrowStep), owns_(1) {
    if (initialCapacity) {
        data_ = static_cast<uint8_t*>(VqAlloc(initialCapacity));
        if (!data_)
            throw VqAllocationException(0, initialCapacity);
        capacity_ = initialCapacity;
    }
}

VqMemoryStream::VqMemoryStream(void* data, uint32_t length, int owns, int32_t accessMode)
    : data_(static_cast<uint8_t*>(data)), length_(data ? length : 0), capacity_(data ? length : 0),
      owns_(owns) {
    SetAccessMode(accessMode);
}

VqMemoryStream::VqMemoryStream(VqStream& source) : owns_(1) {
    uint32_t n = source.Length();
    SetLength(n);
    if (n == 0)
        return;
    Positioner keepSource(&source);
    source.Seek(0);
    source.Read(data_, n);
    position_ = 0;
}

VqMemoryStream::VqMemoryStream(const VqMemoryStream& other)
    : VqStream(other), growStep_(other.growStep_), owns_(1) {
    if (other.length_ == 0)
        return;
    // The copy gets room to grow: 100 bytes with grow step 1024 take a block of 1124.
    uint64_t size = std::min<uint64_t>(uint64_t(other.length_) + growStep_, kMaxSize);
    data_ = static_cast<uint8_t*>(VqAlloc(static_cast<size_t>(size)));
    if (!data_)
        throw VqAllocationException(0, static_cast<size_t>(size));
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
    capacity_ = static_cast<uint32_t>(size);
}

VqMemoryStream::~VqMemoryStream() {
    // FreeContents throws while a lock is held, and an exception leaving a destructor ends the
    // program, so this case is settled before the call.
    if (directLocks_ > 0) {
        // A caller still points into the block: leaving it allocated is the safe answer.
        VqDebugReport("VqMemoryStream: destroyed while its block is locked\n");
        return;
    }
    FreeContents();
}

VqObject* VqMemoryStream::Clone() const {
    try {
        return new VqMemoryStream(*this);
    } catch (...) {
        return nullptr;
    }
}

const ClassInfo& VqMemoryStream::GetClassInfo() const {
    return gMemoryStreamClass;
}

void VqMemoryStream::Reserve(uint32_t needed) {
    // Foreign memory goes on even when its capacity would do, so that a call for it ends with an
    // owned block.
    if (needed <= capacity_ && (owns_ || !data_))
        return;
    uint64_t size = uint64_t(needed) + growStep_;
    // With grow step 1024, a need of 2,000 gives 3,024 bytes. A need of 70,000 at capacity 60,000
    // gives 71,024, which is past the limit, so doubling wins with 120,000.
    if (size > kExactGrowthLimit)
        size = std::max<uint64_t>(size, 2 * uint64_t(capacity_));
    size = std::min(size, kMaxSize);
    size = std::max<uint64_t>(size, needed);
    uint8_t* block = nullptr;
    if (owns_ || !data_) {
        block = static_cast<uint8_t*>(VqRealloc(data_, static_cast<size_t>(size)));
        // The members change only after this test, so a refusal leaves the stream on its old
        // block.
        if (!block)
            throw VqAllocationException(0, static_cast<size_t>(size));
    } else {
        // Foreign memory is never resized: the stream takes a copy of its own.
        block = static_cast<uint8_t*>(VqAlloc(static_cast<size_t>(size)));
        if (!block)
            throw VqAllocationException(0, static_cast<size_t>(size));
        std::memcpy(block, data_, length_);
    }
    data_ = block;
    capacity_ = static_cast<uint32_t>(size);
    owns_ = 1;
}

void VqMemoryStream::Extend(uint32_t newLength) {
    if (newLength > capacity_)
        Reserve(newLength);
    // Bytes between length and capacity can be left over from longer contents, so they are cleared
    // as they come into the length.
    std::memset(data_ + length_, 0, newLength - length_);
    length_ = newLength;
}

void VqMemoryStream::Write(const void* source, uint32_t count) {
    uint64_t end = uint64_t(position_) + count;
    if (end > kMaxSize)
        throw VqStreamFull(this, count);
    if (count == 0)
        return;
    // Foreign memory is overwritten in place only within its length. A write past that moves to an
    // owned copy first, even when the capacity would hold it after SetLength has cut the length.
    if (end > capacity_ || (!owns_ && end > length_))
        Reserve(static_cast<uint32_t>(end));
    std::memmove(data_ + position_, source, count);
    position_ = static_cast<uint32_t>(end);
    if (position_ > length_)
        length_ = position_;
}

void VqMemoryStream::Read(void* destination, uint32_t count) {
    // The subtraction cannot wrap because the position never passes the length, whereas position_
    // + count could overflow 32 bits.
    if (count > length_ - position_)
        throw VqStreamEmpty(this, count);
    if (count == 0)
        return;
    std::memcpy(destination, data_ + position_, count);
    position_ += count;
}

int32_t VqMemoryStream::ReadVarInt(uint8_t fixedLength, int32_t bias) {
    uint32_t accumulator = 0;
    uint32_t n = 0;
    for (;;) {
        // Width 0 means no fixed width. Otherwise this is reached when every byte of the width had
        // its continuation bit set.
        if (fixedLength != 0 && n == fixedLength)
            throw VqCorruptArchive(); // the number runs past its width
        if (position_ >= length_)
            throw VqStreamEmpty(this, 1);
        uint8_t byte = data_[position_++];
        // Seven bits per byte, lowest group first: 0xAC 0x02 gives 0x2C + (2 << 7) = 44 + 256 =
        // 300.
        accumulator |= static_cast<uint32_t>(byte & 0x7F) << (7 * n);
        ++n;
        if ((byte & 0x80) == 0)
            break;
        if (n == kVqMaxVarIntBytes)
            throw VqCorruptArchive(); // no writer makes more than five bytes
    }
    // A number shorter than its width is followed by padding: with width 4, the two-byte 300 skips
    // two more bytes. Width 0 never gets here.
    if (n < fixedLength) {
        uint32_t padding = fixedLength - n;
        if (padding > length_ - position_)
            throw VqStreamEmpty(this, padding);
        position_ += padding;
    }
    // Added as unsigned, so a sum past 32 bits wraps instead of being signed overflow.
    return static_cast<int32_t>(accumulator + static_cast<uint32_t>(bias));
}

uint32_t VqMemoryStream::Seek(uint32_t position) {
    if (position > length_)
        SetLength(position);
    position_ = position;
    return position;
}

uint32_t VqMemoryStream::SetLength(uint32_t length) {
    if (length == 0) {
        FreeContents();
        return 0;
    }
    if (length > length_)
        Extend(length);
    length_ = length;
    if (position_ > length_)
        position_ = length_;
    return length_;
}

void VqMemoryStream::CopyFrom(VqStream& other) {
    if (&other == this)
        return;
    uint32_t n = other.Length();
    SetLength(n);
    if (n == 0)
        return;
    // SetLength only clamps the position, so an old one could remain without this.
    Seek(0);
    Positioner keepOther(&other);
    other.Seek(0);
    other.Read(data_, n);
}

void VqMemoryStream::CopyRange(VqStream& destination, uint32_t sourcePosition,
                               uint32_t destinationPosition, uint32_t count) {
    if (&destination == this)
        throw VqStreamException(this, 0);
    // The position is tested first because the subtraction would wrap otherwise: length 8 minus
    // position 10 gives a huge count.
    if (sourcePosition > length_ || count > length_ - sourcePosition)
        throw VqStreamEmpty(this, count);
    Positioner keepTheirs(&destination);
    destination.Seek(destinationPosition);
    destination.Write(data_ + sourcePosition, count);
}

void* VqMemoryStream::LockBuffer(uint32_t length, uint32_t offset) {
    // A null answer takes no lock, so it must not be paired with UnlockBuffer, which ignores its
    // pointer and would give back another caller's lock.
    if (!data_ || offset > length_ || length > length_ - offset)
        return nullptr;
    ++directLocks_;
    return data_ + offset;
}

void VqMemoryStream::UnlockBuffer(void*) {
    if (directLocks_ > 0)
        --directLocks_;
}

void VqMemoryStream::Adopt(void* block, uint32_t length) {
    // Tested before FreeContents, which could free the very block being adopted. A null block
    // passes and leaves the stream empty.
    if (block && block == data_)
        throw VqException();
    // Tested here as well as in FreeContents, because the block handed over must be freed before
    // the exception leaves.
    if (directLocks_ > 0) {
        VqFree(block);
        throw VqStreamException(this, 0);
    }
    FreeContents();
    data_ = static_cast<uint8_t*>(block);
    length_ = capacity_ = block ? length : 0;
    position_ = 0;
    owns_ = 1;
}

void VqMemoryStream::SetGrowStep(uint32_t step) {
    growStep_ = step;
}

void VqMemoryStream::FreeContents() {
    if (directLocks_ > 0)
        throw VqStreamException(this, 0);
    if (owns_)
        VqFree(data_);
    // owns_ keeps its value; if it is 0, the next Reserve sets it to 1, since with no block it
    // allocates one of its own.
    data_ = nullptr;
    length_ = capacity_ = position_ = 0;
}

const char* VqMemoryStream::CheckInvariants() const {
    if (position_ > length_)
        return "position past the length";
    if (length_ > capacity_)
        return "length past the capacity";
    if (owns_ && (data_ == nullptr) != (capacity_ == 0))
        return "owned block and capacity disagree";
    if (!data_ && length_ != 0)
        return "length without a block";
    if (const char* base = VqStream::CheckInvariants())
        return base;
    return nullptr;
}
