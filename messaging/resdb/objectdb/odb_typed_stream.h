// The stream interface that every stored class reads and writes through, with the defaults of
// the abstract base: numbers "as stored" (memory order), strings in fixed fields. The database
// uses COdbBlockStream, which stores everything big-endian.
//
// Every typed operation takes, as its last argument, the four-character tag of the field; the
// block stream ignores it. Streams are used from one thread. Failures raise OdbError.
#pragma once

#include "odb_error.h"

#include <cstddef>
#include <cstdint>

class COdbFormat;
class COdbPersist;
class COdbSelectBase;

class COdbTypedStream {
public:
    virtual ~COdbTypedStream() = default;
    COdbTypedStream(const COdbTypedStream&) = delete;
    COdbTypedStream& operator=(const COdbTypedStream&) = delete;

    virtual uint32_t getFileCode() { return 0; }
    virtual uint32_t getLength() { return fLength; }
    virtual uint32_t getMark() { return fMark; }
    virtual OdbTag getStreamKind() = 0;
    virtual uint32_t getFileType() { return 0; }
    virtual bool isBuffered() { return false; }
    virtual bool isOpen() { return true; }
    virtual void setFileCode(uint32_t) {}
    // The logical length; commit also sets the file's length where a stream has a file.
    virtual void setLength(uint32_t length, bool commit);
    virtual void setMark(uint32_t position) { fMark = position; }
    virtual void setFileType(uint32_t) {}
    virtual void close() {}
    virtual void create() {}
    virtual void flush(bool) {}
    virtual void open(uint32_t) {}

    // Lists: a 16-bit element count, then the elements (the lists begun inside).
    virtual void endListAlias() { endList(); }
    virtual void endList() {}
    virtual int32_t getListCount() { return 0; }
    virtual bool hasListElements() { return false; }
    virtual OdbTag getElementTag() { return kOdbTagNull; }
    virtual OdbTag peekElementTag() { return kOdbTagNull; }
    virtual bool nextListElement() { return false; }
    virtual void writeSelectHeader(OdbTag, const COdbSelectBase*, OdbTag) {}
    virtual void beginList(OdbTag) {}
    virtual void writeLongTriple(uint32_t, OdbTag) {}

    // Reads. The caller owns what readBlockAt answers (free with std::free); size is in/out.
    virtual void readChars(void* destination, uint32_t count, OdbTag tag = kOdbTagNull) {
        readBytes(destination, count, tag);
    }
    virtual uint8_t* readBlockAt(uint32_t position, uint32_t& size);
    virtual bool readBoolean(OdbTag tag = kOdbTagNull);
    virtual uint8_t readByte(OdbTag tag = kOdbTagNull);
    virtual void readBytes(void* destination, uint32_t count, OdbTag tag = kOdbTagNull) = 0;
    virtual double readDouble(OdbTag tag = kOdbTagNull);
    // Stores the two bytes (memory order) as the low half of destination.
    virtual void readShortRaw(uint32_t* destination, OdbTag tag = kOdbTagNull);
    virtual float readFloat(OdbTag tag = kOdbTagNull);
    virtual uint32_t readID(OdbTag tag = kOdbTagNull) { return readLong(tag); }
    // A stored select, owned by the caller; the base has none.
    virtual COdbSelectBase* readSelect(OdbTag) { return nullptr; }
    virtual uint32_t readLong(OdbTag tag = kOdbTagNull);
    virtual double readExtended(OdbTag tag = kOdbTagNull);
    // Reads a string into destination (room for capacity bytes, 1..256) and answers its length.
    virtual uint32_t readString(char* destination, uint32_t capacity, OdbTag tag = kOdbTagNull);
    virtual void prepareRead(COdbPersist*) {}
    virtual uint16_t readShort(OdbTag tag = kOdbTagNull);
    virtual void readRawChars(void* destination, uint32_t count, OdbTag tag = kOdbTagNull);
    virtual uint32_t readLongAlias(OdbTag tag = kOdbTagNull) { return readLong2(tag); }
    virtual uint32_t readLong2(OdbTag tag = kOdbTagNull) { return readLong(tag); }
    virtual uint16_t readShort2(OdbTag tag = kOdbTagNull) { return readShort(tag); }

    // Writes.
    virtual void writeChars(const void* source, uint32_t count, OdbTag tag = kOdbTagNull) {
        writeBytes(source, count, tag);
    }
    virtual void writeBlockAt(const void* source, uint32_t position, uint32_t count);
    virtual void writeBoolean(bool value, OdbTag tag = kOdbTagNull);
    virtual void writeByte(uint8_t value, OdbTag tag = kOdbTagNull);
    virtual void writeBytes(const void* source, uint32_t count, OdbTag tag = kOdbTagNull) = 0;
    virtual void writeDouble(const double* value, OdbTag tag = kOdbTagNull);
    virtual void writeShortRaw(const uint16_t* value, OdbTag tag = kOdbTagNull);
    virtual void writeFloat(const float* value, OdbTag tag = kOdbTagNull);
    virtual void writeID(uint32_t id, OdbTag tag = kOdbTagNull) { writeLong(id, tag); }
    virtual void writeLong(uint32_t value, OdbTag tag = kOdbTagNull);
    virtual void writeExtended(const double* value, OdbTag tag = kOdbTagNull);
    // Writes a string of at most capacity - 1 characters.
    virtual void writeString(const char* source, uint32_t capacity, OdbTag tag = kOdbTagNull);
    virtual void seekToObject(COdbPersist*) {}
    // For each select: its key tag as a long, then the select writes itself.
    virtual void writeSelectPair(const COdbSelectBase* first, const COdbSelectBase* second);
    virtual void writeShort(uint16_t value, OdbTag tag = kOdbTagNull);
    virtual void writeRawChars(const void* source, uint32_t count, OdbTag tag = kOdbTagNull) {
        writeBytes(source, count, tag);
    }
    virtual void writeLongAlias(uint32_t value, OdbTag tag = kOdbTagNull) {
        writeLong2(value, tag);
    }
    virtual void writeLong2(uint32_t value, OdbTag tag = kOdbTagNull) { writeLong(value, tag); }
    virtual void writeShort2(uint16_t value, OdbTag tag = kOdbTagNull) { writeShort(value, tag); }

    COdbFormat* readFormat() const { return fReadFormat; }
    COdbFormat* writeFormat() const { return fWriteFormat; }
    // The descriptors are not owned: the database that set them keeps them alive.
    void setReadFormat(COdbFormat* format) { fReadFormat = format; }
    void setWriteFormat(COdbFormat* format) { fWriteFormat = format; }

protected:
    COdbTypedStream() = default;

    uint32_t fMark = 0;   // position of the next read or write
    uint32_t fLength = 0; // logical length of the file
    COdbFormat* fReadFormat = nullptr;
    COdbFormat* fWriteFormat = nullptr;
};
