// VqStream: the engine's abstract byte stream, and the operations implemented once for every
// stream: the three wire encodings, copy, compare, append, range copy, the snapshot buffer lock,
// shared attachment and change notices, and the stream's bytes in an archive.
//
// Positions and lengths are unsigned 32-bit byte counts. The virtual operations are declared in
// their documented slot order, after the fourteen of VqObject; subclasses add theirs after
// UnlockBuffer.
//
// Ownership: a new stream belongs to its creator. After its first AttachShared it belongs to its
// attachments and deletes itself when DetachShared brings the attach count back to 0.
//
// Threads: streams are used on the user-interface thread; the asynchronous worker calls Tell,
// Seek, Read and Write while one of the stream's requests runs. No operation here takes the
// stream's semaphore; callers take it through VqStream::WriteLock around their own work.
//
// Invariants (CheckInvariants): lock count 0 exactly when no snapshot copy is held; a held copy
// has the locked length; the user list holds no null user.
#pragma once

#include "vq_exception_aware.h"
#include "vq_object.h"
#include "vq_semaphore.h"
#include "vq_semaphore_lock.h"
#include "vq_t_list.h"

#include <cstdint>

class VqStream;

// Called on the worker's thread after an asynchronous transfer: succeeded is 1 when the
// transfer completed and 0 when it raised.
using VqAsyncCompletion = void (*)(VqStream* stream, void* buffer, uint32_t count, int succeeded);

class VqStream : public VqObject {
public:
    enum AccessMode : int32_t { kRead = 1, kWrite = 2, kReadWrite = 3 };
    enum Origin : int32_t { kFromStart = 1, kFromEnd = 2, kFromCurrent = 3 };

    // Copying, comparing and appending move at most this many bytes per Read or Write.
    static constexpr uint32_t kChunk = 0x8000;

    // Access mode 3, nothing locked, no users, attach count 0, mark 0.
    VqStream();
    // The same fresh state: nothing is copied from other (subclasses copy what they need).
    VqStream(const VqStream& other);
    // Runs CopyFrom(other) unless other is this stream.
    VqStream& operator=(const VqStream& other);

    // A stream destroyed while a snapshot buffer is locked reports it through the debugger
    // channel and leaves the copy allocated (callers may still point into it); never throws.
    ~VqStream() override;

    // --- VqObject slot 8: the stream's bytes in an archive. Storing with persist mode 1: the
    // length (variable-length integer, bias -16) then the raw bytes. Loading with persist mode
    // 1: the same, the count checked against the bytes left in the archive's stream
    // (VqCorruptArchive when it runs past them); this stream ends at position 0.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // --- VqObject slot 13: passes the change to every user's OnStreamChanged, in list order;
    // users may leave the list meanwhile.
    void OnStreamChanged(void* change) override;

    // Writes count bytes at the position; the position moves past them.
    virtual void Write(const void* source, uint32_t count) = 0;
    // Reads count bytes at the position; the position moves past them. Too few bytes: the
    // stream's own failure (VqStreamEmpty for memory streams), nothing read.
    virtual void Read(void* destination, uint32_t count) = 0;
    // Absolute positioning; answers the new position.
    virtual uint32_t Seek(uint32_t position) = 0;
    virtual uint32_t Tell() = 0;
    // Answers the new length.
    virtual uint32_t SetLength(uint32_t length) = 0;
    virtual uint32_t Length() = 0;
    // 1 when both streams hold the same bytes (this stream itself: 1 without reading), else 0.
    // Both positions are restored.
    virtual int SameContents(VqStream& other);
    virtual int Differs(VqStream& other);
    // Queue a transfer of count bytes at the current position on the background worker
    // (vq_async_io.h); the position does not move. buffer must live until the completion has
    // run (completion may be null).
    virtual void WriteAsync(const void* buffer, uint32_t count, VqAsyncCompletion completion);
    virtual void ReadAsync(void* buffer, uint32_t count, VqAsyncCompletion completion);
    // The string encoding: the length (0 means the C-string length of text; null text: 0) as a
    // variable-length integer with bias -16, then the bytes. Answers the length.
    virtual uint32_t WriteString(const char* text, uint32_t length);
    // Reads a string into buffer (capacity bytes, terminator included) and answers its length.
    // A string of capacity bytes or more is skipped and raises VqException; a length that runs
    // past the stream's end raises VqCorruptArchive without moving.
    virtual uint32_t ReadString(char* buffer, uint32_t capacity);
    // The variable-length integer; fixedLength 0 to 8. A value longer than a nonzero
    // fixedLength writes nothing and raises VqStreamException. Answers the bytes written.
    virtual uint32_t WriteVarInt(int32_t value, uint8_t fixedLength, int32_t bias);
    // Reads one; a fifth byte with bit 7 set, or bytes running past a nonzero fixedLength,
    // raise VqCorruptArchive. The rest of a fixed width is skipped unchecked.
    virtual int32_t ReadVarInt(uint8_t fixedLength, int32_t bias);
    virtual void WriteFloat(double value);
    virtual double ReadFloat();
    // origin kFromEnd: Length() + offset; kFromCurrent: Tell() + offset; else offset. A result
    // before 0 or past 0xFFFFFFFF raises VqBadPosition (that position) and leaves the stream as
    // it was.
    virtual uint32_t SeekFrom(int32_t offset, int32_t origin);
    virtual void SetAccessMode(int32_t mode);
    // Keep their places; no stream class gives them behaviour.
    virtual int32_t Reserved1(int32_t a, int32_t b, int32_t c);
    virtual uint32_t* Reserved2(uint32_t* word);
    virtual void Flush();
    virtual void Reserved3();
    // other.CopyFrom(*this).
    virtual void CopyTo(VqStream& other);
    // Replaces the contents by a copy of other's (this stream itself: nothing). Other's
    // position is restored; this one ends at the end.
    virtual void CopyFrom(VqStream& other);
    // other.Append(*this).
    virtual void AppendTo(VqStream& other);
    // Appends a copy of other's contents (this stream itself: nothing); ends at the end.
    virtual void Append(VqStream& other);
    // Copies count bytes from sourcePosition here to destinationPosition in destination. Into
    // this stream itself: VqStreamException before anything moves. Both positions restored.
    virtual void CopyRange(VqStream& destination, uint32_t sourcePosition,
                           uint32_t destinationPosition, uint32_t count);
    // Attach count + 1; a non-null user joins the user list.
    virtual void AttachShared(VqObject* user);
    // Attach count - 1; a non-null user's first entry leaves the list; at count 0 the stream
    // deletes itself (the caller must not touch it afterwards).
    virtual void DetachShared(VqObject* user);
    // Undoes an AttachShared whose hand-over then failed: the user leaves and the count drops,
    // but the stream is not freed at 0, since it still belongs to whoever held it before.
    void UndoAttachShared(VqObject* user) noexcept;
    virtual uint32_t SetMark(uint32_t word);
    virtual uint32_t GetMark();
    // Runs OnStreamChanged(change).
    virtual void NotifyChanged(void* change);
    // The bytes of [offset, offset + length) in memory: here a snapshot copy (writing into it
    // does not change the stream). A range past the end: VqBadPosition. A second lock outside
    // the locked range: VqBufferInUse; inside it: a pointer into the same copy. An empty
    // stream, a refused copy or a failing read: null. Pair every non-null answer with
    // UnlockBuffer.
    virtual void* LockBuffer(uint32_t length, uint32_t offset);
    // One lock fewer; without a lock VqStreamException.
    virtual void UnlockBuffer(void* pointer);

    int32_t GetAccessMode() const { return accessMode_; }
    int32_t GetAttachCount() const { return attachCount_; }
    size_t GetUserCount() const { return users_.GetCount(); }
    uint32_t GetLockCount() const { return lockCount_; }
    // Null when the invariants above hold, else the first broken one.
    const char* CheckInvariants() const;

    // Saves a stream's position and seeks back to it when destroyed (also when an exception
    // passes). A null stream does nothing.
    class Positioner : public VqExceptionAware {
    public:
        explicit Positioner(VqStream* stream);
        Positioner(const Positioner&) = delete;
        Positioner& operator=(const Positioner&) = delete;
        ~Positioner() override;

    private:
        VqStream* stream_;
        uint32_t position_ = 0;
    };

    // The bytes of a range through LockBuffer for the guard's lifetime. length -1 (0xFFFFFFFF)
    // means the whole stream. A failing lock leaves the data null.
    class Buffer : public VqExceptionAware {
    public:
        Buffer(VqStream* stream, uint32_t length, uint32_t offset);
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() override;

        // The data; null with mustExist nonzero raises VqNoStreamBuffer.
        void* GetData(int mustExist);
        uint32_t GetLength() const { return length_; }

    private:
        VqStream* stream_;
        void* data_ = nullptr;
        uint32_t length_;
    };

    // A scoped write hold on the stream's own semaphore, waiting without limit.
    class WriteLock : public VqSemaphoreWriteLock {
    public:
        explicit WriteLock(VqStream& stream) : VqSemaphoreWriteLock(stream.lock_, -1) {}
    };

protected:
    // Moves count bytes in chunks of at most kChunk from source to destination, both at their
    // current positions.
    static void CopyChunks(VqStream& source, VqStream& destination, uint32_t count);

private:
    int32_t accessMode_ = kReadWrite;
    VqSemaphore lock_;
    void* lockedBuffer_ = nullptr; // the snapshot copy (VqAlloc), null when none
    uint32_t lockCount_ = 0;
    uint32_t lockedOffset_ = 0;
    uint32_t lockedLength_ = 0;
    VqTList<VqObject> users_{10};
    int32_t attachCount_ = 0;
    uint32_t mark_ = 0;
};
