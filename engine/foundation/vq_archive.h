// VqArchive: a stream being written or read as a sequence of object records.
//
// It forwards the stream encodings (numbers always with bias -16), writes each object at most
// once per pass, reads objects back through the process-wide object instance
// (VqObjectRecords::Current) and carries the object container that numbers objects and resolves
// references. Choreography archives derive from it.
//
// kind decides the default persist mode (0 document archive, 1 choreography archive). It is
// kept apart from the 16-bit chunking flag (1 in choreography archives) and the 16-bit archive
// version (the version of the document header being read), which callers set independently.
//
// An object counts as written from the start of its record, so objects that hand each other to
// WriteObject cannot recurse forever; the object table lists them in completion order.
//
// Ownership: the archive owns neither its stream, nor the objects of its table, nor its
// container; all three must outlive it. It owns the pass state that a reader attaches to it
// (Attachment) and deletes it with itself. Threads: one thread per archive.
#pragma once

#include "vq_exception_aware.h"
#include "vq_pointer_set.h"
#include "vq_t_array.h"

#include <cstdint>

class VqObject;
class VqObjectContainer;
class VqStream;

class VqArchive : public VqExceptionAware {
public:
    enum Kind : int32_t { kDocument = 0, kChoreography = 1 };

    // Remembers the stream's position as the start position; no container.
    VqArchive(VqStream* stream, int loading, int32_t kind);
    VqArchive(const VqArchive&) = delete;
    VqArchive& operator=(const VqArchive&) = delete;
    // State a reader keeps for one pass of this archive (the item model keeps the children that
    // wait for their parent there). Its destructor must not throw.
    class Attachment {
    public:
        virtual ~Attachment() = default;
    };

    // Frees the object table and the attachment.
    ~VqArchive() override;

    // Slot 1: a hook; nothing here.
    virtual void Hook();
    // Slot 2: 1 (loading completes in one step).
    virtual int LoadStep();
    // Slots 3 to 10: the stream's operations; numbers use bias -16.
    virtual void Write(const void* bytes, uint32_t length);
    virtual void Read(void* buffer, uint32_t length);
    virtual uint32_t WriteVarInt(int32_t value, uint8_t fixedLength);
    virtual int32_t ReadVarInt(uint8_t fixedLength);
    virtual void WriteFloat(double value);
    virtual double ReadFloat();
    virtual uint32_t WriteString(const char* text, uint32_t length);
    virtual uint32_t ReadString(char* buffer, uint32_t capacity);
    // Slot 11: writes the object's record through the object instance unless the object's
    // record was started already in this archive; null writes nothing. Without an object
    // instance: VqException.
    virtual void WriteObject(VqObject* object);
    // Slot 12: reads one object record through the object instance and answers the new object
    // (the caller owns it). A VqException is rethrown when rethrow is set; otherwise the object
    // made so far (null when none) is answered and the failure is dropped. Memory running out
    // (and any failure that is not a VqException) is always rethrown, the partial object freed.
    virtual VqObject* ReadObject(int rethrow);
    // Slot 13: the container used for ids and references (not owned; null: none).
    virtual void SetObjectContainer(VqObjectContainer* container);
    // Slot 14: a stream that an object wrote during the pass joins the archive as a stream
    // object with the five values; nothing here (choreography archives keep them).
    virtual void AddStreamObject(VqStream* stream, int32_t a, int32_t b, int32_t c, int32_t d,
                                 int32_t e);
    // A document's structure has been read through this archive: every object its container
    // holds is alive now, though the document may delete some of them before the archive goes.
    // Nothing here.
    virtual void StructureRead();

    VqStream* GetStream() const { return stream_; }
    int IsLoading() const { return loading_; }
    int32_t GetKind() const { return kind_; }
    uint32_t GetStartPosition() const { return startPosition_; }
    VqObjectContainer* GetObjectContainer() const { return container_; }
    uint16_t GetChunkingFlag() const { return chunking_; }
    void SetChunkingFlag(uint16_t flag) { chunking_ = flag; }
    uint16_t GetVersion() const { return version_; }
    void SetVersion(uint16_t version) { version_ = version; }

    // The objects whose records are complete, in order.
    size_t GetWrittenCount() const { return table_.GetSize(); }
    VqObject* GetWrittenObject(size_t i) const { return table_.GetAt(i); }
    // Whether the object's record was started in this archive.
    bool IsWritten(const VqObject* object) const;

    // The attachment (null: none); setting one deletes the one before.
    Attachment* GetAttachment() const { return attachment_; }
    void SetAttachment(Attachment* attachment);

    // Depth of object records being read inside other records' bodies; the record reader
    // keeps it and refuses to nest deeper than it allows.
    uint32_t readDepth = 0;

private:
    // Deletes an object whose record failed, unless the container holds it.
    void DropPartial(VqObject* object);

    VqStream* stream_;
    int loading_;
    int32_t kind_;
    uint16_t chunking_ = 0;
    uint16_t version_ = 0;
    uint32_t startPosition_;
    uint32_t spare_ = 0;
    VqObjectContainer* container_ = nullptr;
    Attachment* attachment_ = nullptr; // owned
    VqTArray<VqObject> table_{10, 10}; // objects written, in completion order (not owned)
    VqPointerSet started_;             // objects whose record was started, for the once test
};

// The process-wide object instance as the archive reaches it: the writer and reader of object
// records. The engine's object instance derives from it; making one makes it current, and
// destroying the current one leaves none.
class VqObjectRecords : public VqExceptionAware {
public:
    // The current instance; null when none exists.
    static VqObjectRecords* Current();

    VqObjectRecords(const VqObjectRecords&) = delete;
    VqObjectRecords& operator=(const VqObjectRecords&) = delete;
    ~VqObjectRecords() override;

    // Writes object's record (class identifier, base part, body); null writes nothing.
    virtual void WriteObjectRecord(VqArchive& archive, VqObject* object) = 0;
    // Reads one record; object is set as soon as it exists, so a failure leaves the partial
    // object there (the caller owns it).
    virtual void ReadObjectRecord(VqArchive& archive, VqObject*& object) = 0;

protected:
    VqObjectRecords();
};
