/*
 * Builds the higher stream operations on the Read, Write, Seek, Tell, Length and SetLength that
 * subclasses supply. Strings and floats go through the variable-length integer, while copy, append
 * and range copy share CopyChunks, which works from the current positions, so its callers seek
 * both streams first. Positioner objects put positions back on return or exception. Apart from
 * this, the stream keeps one snapshot buffer with a nested lock count, and an attach count that
 * decides its deletion, with a list of users that receive change notices.
 */
#include "vq_stream.h"

#include "vq_alloc.h"
#include "vq_archive.h"
#include "vq_async_io.h"
#include "vq_debug_report.h"
#include "vq_exception.h"
#include "vq_memory_janitor.h"
#include "vq_stream_encoding.h"

#include <algorithm>
#include <cstring>

VqStream::VqStream() = default;

VqStream::VqStream(const VqStream& other) : VqObject(other) {}

VqStream& VqStream::operator=(const VqStream& other) {
    // The cast is needed because CopyFrom moves the other stream's position while reading, and
    // then puts it back.
    if (&other != this)
        CopyFrom(const_cast<VqStream&>(other));
    return *this;
}

VqStream::~VqStream() {
    if (lockCount_ > 0) {
        // Someone still points into the copy: leaking it is the only safe answer here.
        VqDebugReport("VqStream: destroyed while a buffer is locked\n");
        return;
    }
    VqFree(lockedBuffer_);
}

void VqStream::SerializeBody(VqArchive& archive, uint32_t version) {
    VqStream& stored = *archive.GetStream();
    if (!archive.IsLoading()) {
        if (ResolvePersistMode(archive) == kPersistBody) {
            uint32_t n = Length();
            stored.WriteVarInt(static_cast<int32_t>(n), 0, kVqArchiveBias);
            CopyRange(stored, 0, stored.Tell(), n);
            // CopyRange restored the archive stream's position to the start of the bytes, so it
            // must be moved past them before anything else is stored.
            stored.SeekFrom(static_cast<int32_t>(n), kFromCurrent);
        }
    } else if (GetPersistMode() == kPersistBody) {
        uint32_t n = static_cast<uint32_t>(stored.ReadVarInt(0, kVqArchiveBias));
        uint32_t position = stored.Tell();
        uint32_t length = stored.Length();
        // The first test keeps length - position from wrapping, and the subtraction avoids
        // position + n, which could wrap for a damaged count. With position 90 and length 100, a
        // count of 11 is refused.
        if (position > length || n > length - position)
            throw VqCorruptArchive();
        stored.CopyRange(*this, position, 0, n);
        // The range copy put the archive's position back before the bytes; step over them so that
        // the base class reads its own data.
        stored.Seek(position + n);
        Seek(0);
    }
    VqObject::SerializeBody(archive, version);
}

void VqStream::OnStreamChanged(void* change) {
    VqTListIterator<VqObject> it(users_);
    for (VqObject* user = it.First(); user; user = it.Next())
        user->OnStreamChanged(change);
}

int VqStream::SameContents(VqStream& other) {
    if (&other == this)
        return 1;
    uint32_t length = Length();
    if (length != other.Length())
        return 0;
    if (length == 0)
        return 1;
    uint32_t chunk = std::min(length, kChunk);
    VqMemoryJanitor mine(VqAlloc(chunk));
    VqMemoryJanitor theirs(VqAlloc(chunk));
    if (!mine.Get() || !theirs.Get())
        throw VqAllocationException(0, chunk);
    Positioner keepMine(this);
    Positioner keepTheirs(&other);
    Seek(0);
    other.Seek(0);
    for (uint32_t left = length; left > 0;) {
        uint32_t n = std::min(left, kChunk);
        Read(mine.Get(), n);
        other.Read(theirs.Get(), n);
        if (std::memcmp(mine.Get(), theirs.Get(), n) != 0)
            return 0;
        left -= n;
    }
    return 1;
}

int VqStream::Differs(VqStream& other) {
    // Relies on SameContents answering exactly 0 or 1, also in subclasses that override it.
    return 1 - SameContents(other);
}

void VqStream::WriteAsync(const void* buffer, uint32_t count, VqAsyncCompletion completion) {
    // The write transfer only reads from the buffer.
    VqAsyncIoQueue(*this, 1, const_cast<void*>(buffer), count, completion);
}

void VqStream::ReadAsync(void* buffer, uint32_t count, VqAsyncCompletion completion) {
    VqAsyncIoQueue(*this, 0, buffer, count, completion);
}

uint32_t VqStream::WriteString(const char* text, uint32_t length) {
    // Text with embedded zero bytes needs its length passed, since strlen stops at the first one.
    if (length == 0 && text)
        length = static_cast<uint32_t>(std::strlen(text));
    WriteVarInt(static_cast<int32_t>(length), 0, kVqArchiveBias);
    if (length != 0)
        Write(text, length);
    return length;
}

uint32_t VqStream::ReadString(char* buffer, uint32_t capacity) {
    uint32_t n = static_cast<uint32_t>(ReadVarInt(0, kVqArchiveBias));
    // The terminator needs a byte of its own, so a capacity of 8 takes at most 7 characters, and a
    // capacity of 0 refuses even an empty string.
    if (n >= capacity) {
        // Skip the bytes so the stream stays in step, but never past the end: a memory
        // stream would grow to reach such a position.
        uint32_t position = Tell();
        uint32_t length = Length();
        if (position > length || n > length - position)
            throw VqCorruptArchive();
        Seek(position + n);
        throw VqException();
    }
    Read(buffer, n);
    buffer[n] = '\0';
    return n;
}

uint32_t VqStream::WriteVarInt(int32_t value, uint8_t fixedLength, int32_t bias) {
    uint8_t bytes[kVqMaxFixedLength];
    size_t n = VqEncodeVarInt(value, fixedLength, bias, bytes);
    // An encoded size of 0 means the value does not fit the fixed length; raising before Write
    // leaves the stream unchanged.
    if (n == 0)
        throw VqStreamException(this, 0);
    Write(bytes, static_cast<uint32_t>(n));
    return static_cast<uint32_t>(n);
}

int32_t VqStream::ReadVarInt(uint8_t fixedLength, int32_t bias) {
    uint32_t accumulator = 0;
    uint32_t n = 0;
    for (;;) {
        if (fixedLength != 0 && n == fixedLength)
            throw VqCorruptArchive(); // the number runs past its width
        uint8_t byte = 0;
        Read(&byte, 1);
        // Each byte adds seven bits, lowest group first, and bit 7 says that another byte follows.
        // Bytes 0x85 0x02 give 5 + (2 << 7) = 261, which a bias of -16 turns into 245.
        accumulator |= static_cast<uint32_t>(byte & 0x7F) << (7 * n);
        ++n;
        if ((byte & 0x80) == 0)
            break;
        if (n == kVqMaxVarIntBytes)
            throw VqCorruptArchive(); // no writer makes more than five bytes
    }
    // Reads the unused rest of a fixed field so that the position ends after its full width: a
    // two-byte number in a width of 4 skips two more. With fixedLength 0 this never runs, as n is
    // at least 1.
    if (n < fixedLength) {
        uint8_t padding[kVqMaxFixedLength];
        Read(padding, fixedLength - n);
    }
    // Added as unsigned, so a sum beyond 32 bits wraps instead of being a signed overflow.
    return static_cast<int32_t>(accumulator + static_cast<uint32_t>(bias));
}

void VqStream::WriteFloat(double value) {
    WriteVarInt(static_cast<int32_t>(VqPackFloat(value)), 0, kVqArchiveBias);
}

double VqStream::ReadFloat() {
    return VqUnpackFloat(static_cast<uint32_t>(ReadVarInt(0, kVqArchiveBias)));
}

uint32_t VqStream::SeekFrom(int32_t offset, int32_t origin) {
    // An origin other than current or end counts from 0. At position 10, an offset of -16 from the
    // current position gives -6, which is refused before the stream moves.
    int64_t base = 0;
    if (origin == kFromCurrent)
        base = Tell();
    else if (origin == kFromEnd)
        base = Length();
    // Wrapped into 32 bits, a position before the start would name one near 4 GB, which a
    // memory stream would then grow to.
    const int64_t position = base + offset;
    if (position < 0 || position > static_cast<int64_t>(UINT32_MAX))
        throw VqBadPosition(this, position);
    return Seek(static_cast<uint32_t>(position));
}

void VqStream::SetAccessMode(int32_t mode) {
    accessMode_ = mode;
}

int32_t VqStream::Reserved1(int32_t, int32_t, int32_t) {
    return 0;
}

uint32_t* VqStream::Reserved2(uint32_t* word) {
    if (word)
        *word = 0;
    return word;
}

void VqStream::Flush() {}

void VqStream::Reserved3() {}

void VqStream::CopyTo(VqStream& other) {
    other.CopyFrom(*this);
}

void VqStream::CopyChunks(VqStream& source, VqStream& destination, uint32_t count) {
    if (count == 0)
        return;
    // Small copies allocate only what they need. A copy of 70000 bytes uses a 32768-byte buffer
    // for pieces of 32768, 32768 and 4464.
    uint32_t chunk = std::min(count, kChunk);
    VqMemoryJanitor scratch(VqAlloc(chunk));
    if (!scratch.Get())
        throw VqAllocationException(0, chunk);
    for (uint32_t left = count; left > 0;) {
        uint32_t n = std::min(left, kChunk);
        source.Read(scratch.Get(), n);
        destination.Write(scratch.Get(), n);
        left -= n;
    }
}

void VqStream::CopyFrom(VqStream& other) {
    if (&other == this)
        return;
    uint32_t n = other.Length();
    Seek(0);
    // Setting the length first drops any old tail longer than the new contents. If a later read or
    // write raises, the old contents are already lost.
    SetLength(n);
    if (n == 0)
        return;
    Seek(0);
    Positioner keepOther(&other);
    other.Seek(0);
    CopyChunks(other, *this, n);
}

void VqStream::AppendTo(VqStream& other) {
    other.Append(*this);
}

void VqStream::Append(VqStream& other) {
    if (&other == this)
        return;
    uint32_t a = Length();
    uint32_t b = other.Length();
    // Tests the sum without computing it: at length 0xFFFFFFF0 only 0x0F more bytes fit, so
    // appending 0x20 is refused before the length changes.
    if (b > UINT32_MAX - a)
        throw VqStreamFull(this, b);
    SetLength(a + b);
    Seek(a);
    if (b == 0)
        return;
    Positioner keepOther(&other);
    other.Seek(0);
    CopyChunks(other, *this, b);
}

void VqStream::CopyRange(VqStream& destination, uint32_t sourcePosition,
                         uint32_t destinationPosition, uint32_t count) {
    // A stream has a single position, which reading and writing in turn would both move, so the
    // chunk loop cannot copy within one stream.
    if (&destination == this)
        throw VqStreamException(this, 0);
    Positioner keepMine(this);
    Seek(sourcePosition);
    Positioner keepTheirs(&destination);
    destination.Seek(destinationPosition);
    CopyChunks(*this, destination, count);
}

void VqStream::AttachShared(VqObject* user) {
    // Listed first: a refused list node must not leave a count that no detach will undo.
    if (user)
        users_.Append(user);
    ++attachCount_;
}

void VqStream::DetachShared(VqObject* user) {
    --attachCount_;
    // The user must leave before the deletion below, because the list is a member of this stream.
    if (user)
        users_.Remove(user);
    if (attachCount_ == 0)
        delete this;
}

void VqStream::UndoAttachShared(VqObject* user) noexcept {
    if (attachCount_ > 0)
        --attachCount_;
    if (user)
        users_.Remove(user);
}

uint32_t VqStream::SetMark(uint32_t word) {
    mark_ = word;
    return word;
}

uint32_t VqStream::GetMark() {
    return mark_;
}

void VqStream::NotifyChanged(void* change) {
    OnStreamChanged(change);
}

void* VqStream::LockBuffer(uint32_t length, uint32_t offset) {
    uint32_t size = Length();
    // Written so that offset + length cannot wrap.
    if (offset > size || length > size - offset)
        throw VqBadPosition(this, static_cast<int64_t>(offset) + length);
    if (lockCount_ > 0) {
        // A nested lock must lie wholly inside the first range. With bytes 100 to 149 locked,
        // offset 120 with length 30 answers the copy plus 20, while length 31 raises.
        if (offset < lockedOffset_ || offset - lockedOffset_ > lockedLength_ ||
            length > lockedLength_ - (offset - lockedOffset_))
            throw VqBufferInUse(this);
        ++lockCount_;
        return static_cast<uint8_t*>(lockedBuffer_) + (offset - lockedOffset_);
    }
    if (size == 0)
        return nullptr;
    void* copy = VqAlloc(length);
    if (!copy)
        return nullptr;
    try {
        // The position is restored on success and failure alike. A stream failure becomes a null
        // answer and other exceptions pass on, but the copy is freed in both cases.
        Positioner keep(this);
        Seek(offset);
        Read(copy, length);
    } catch (const VqStreamException&) {
        VqFree(copy);
        return nullptr;
    } catch (...) {
        VqFree(copy);
        throw;
    }
    VqFree(lockedBuffer_);
    // Recorded only once the copy is filled, so a failed read leaves the stream unlocked.
    lockedBuffer_ = copy;
    lockCount_ = 1;
    lockedOffset_ = offset;
    lockedLength_ = length;
    return copy;
}

void VqStream::UnlockBuffer(void*) {
    if (lockCount_ == 0)
        throw VqStreamException(this, 0);
    // Unlocks are only counted, whatever pointer is passed; the last one frees the copy, which
    // invalidates the pointers from nested locks too.
    if (--lockCount_ == 0) {
        VqFree(lockedBuffer_);
        lockedBuffer_ = nullptr;
        lockedOffset_ = 0;
        lockedLength_ = 0;
    }
}

const char* VqStream::CheckInvariants() const {
    if ((lockCount_ == 0) != (lockedBuffer_ == nullptr))
        return "lock count and snapshot copy disagree";
    if (lockCount_ == 0 && (lockedOffset_ != 0 || lockedLength_ != 0))
        return "a range is recorded without a lock";
    if (users_.FindNode(nullptr))
        return "a null user is listed";
    return nullptr;
}

VqStream::Positioner::Positioner(VqStream* stream) : stream_(stream) {
    if (stream_)
        position_ = stream_->Tell();
}

VqStream::Positioner::~Positioner() {
    if (!stream_)
        return;
    try {
        stream_->Seek(position_);
    } catch (...) {
        // A guard never throws; the position stays where the failure left it.
    }
}

VqStream::Buffer::Buffer(VqStream* stream, uint32_t length, uint32_t offset)
    : stream_(stream), length_(length) {
    if (!stream_)
        return;
    try {
        // The full length is taken whatever the offset, so this value works with offset 0; a
        // larger offset fails the range check and leaves the data null.
        if (length_ == 0xFFFFFFFFu)
            length_ = stream_->Length();
        data_ = stream_->LockBuffer(length_, offset);
    } catch (...) {
        data_ = nullptr;
    }
}

VqStream::Buffer::~Buffer() {
    // Null data means that no lock was counted, and an unlock here would take away someone else's.
    if (stream_ && data_) {
        try {
            stream_->UnlockBuffer(data_);
        } catch (...) {
        }
    }
}

void* VqStream::Buffer::GetData(int mustExist) {
    // The constructor swallows its failures, so this is where a caller that needs the bytes learns
    // of them.
    if (!data_ && mustExist)
        throw VqNoStreamBuffer(stream_);
    return data_;
}
