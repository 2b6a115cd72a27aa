// The stream the database uses: big-endian numbers, 80-bit extended reals, length-prefixed
// strings, substituted character arrays, marks sized by the format, nested counted lists, and
// buffering through the two pooled blocks. Subclasses give the file access (readRaw, writeRaw
// and the file operations); COdbWin32Stream is the one over a Windows file.
//
// Buffering: prepareRead (fillReadBlock) fills a read window at the mark, unless the window
// already held covers the mark (records read in file order share one window); a read that runs
// past the window's end fills the next window where it stops. Without a window each read goes
// to the file. Any write, a move outside the window, a flush or a committed length drops the
// window. Writes collect in a block of up to 4095 bytes; 4096 or more bypass it. Invariants
// while a block is held: read block: the mark equals filePosition + (cursor - (4096 - count));
// write block: the mark equals filePosition + cursor.
#pragma once

#include "odb_block_pool.h"
#include "odb_typed_stream.h"

class COdbDatabase;
class COdbFileLocation;

constexpr int32_t kOdbMaxListDepth = 32;
// A forward move of the write mark by at most this many bytes over bytes that read as zeros
// keeps the write block (the zeros join it) instead of writing it out.
constexpr int32_t kOdbPaddingGap = 64;

class COdbBlockStream : public COdbTypedStream {
public:
    // Releases both blocks without writing them (subclasses flush first) and lets go of the
    // location.
    ~COdbBlockStream() override;

    uint32_t getFileCode() override { return fFileCode; }
    uint32_t getFileType() override;
    bool isBuffered() override { return true; }
    void setFileCode(uint32_t code) override { fFileCode = code; }
    void setLength(uint32_t length, bool commit) override;
    void setMark(uint32_t position) override;
    void setFileType(uint32_t type) override;
    void close() override;
    // Drops the read block; writes out the write block. Sync is the subclass's business.
    void flush(bool sync) override;

    void endList() override;
    int32_t getListCount() override;
    bool hasListElements() override { return getListCount() > 0; }
    OdbTag getElementTag() override;
    OdbTag peekElementTag() override;
    bool nextListElement() override;
    void writeSelectHeader(OdbTag typeTag, const COdbSelectBase* select, OdbTag arg) override;
    // Nesting beyond kOdbMaxListDepth raises "~cps".
    void beginList(OdbTag arg) override;
    void writeLongTriple(uint32_t value, OdbTag tag) override;

    void readChars(void* destination, uint32_t count, OdbTag tag = kOdbTagNull) override;
    // Null with size 0 for size 0 or position 0. A block that does not lie inside the file
    // raises "~cps" before anything is charged; the bytes are charged to the object memory
    // budget and belong to the caller (std::free, then subtract size from gOdbMemoryUsed).
    uint8_t* readBlockAt(uint32_t position, uint32_t& size) override;
    void readBytes(void* destination, uint32_t count, OdbTag tag = kOdbTagNull) override;
    double readDouble(OdbTag tag = kOdbTagNull) override;
    void readShortRaw(uint32_t* destination, OdbTag tag = kOdbTagNull) override;
    float readFloat(OdbTag tag = kOdbTagNull) override;
    // Reads a stored select through the select registry; "notf" when its kind is unknown.
    COdbSelectBase* readSelect(OdbTag arg) override;
    uint32_t readLong(OdbTag tag = kOdbTagNull) override;
    double readExtended(OdbTag tag = kOdbTagNull) override;
    // Reads a count byte and the characters: at most capacity - 1 are kept, the rest are
    // skipped so the next field reads right. Answers the kept length.
    uint32_t readString(char* destination, uint32_t capacity, OdbTag tag = kOdbTagNull) override;
    void prepareRead(COdbPersist* object) override;
    uint16_t readShort(OdbTag tag = kOdbTagNull) override;
    void readRawChars(void* destination, uint32_t count, OdbTag tag = kOdbTagNull) override {
        readBytes(destination, count, tag);
    }

    void writeChars(const void* source, uint32_t count, OdbTag tag = kOdbTagNull) override;
    void writeBytes(const void* source, uint32_t count, OdbTag tag = kOdbTagNull) override;
    void writeDouble(const double* value, OdbTag tag = kOdbTagNull) override;
    void writeShortRaw(const uint16_t* value, OdbTag tag = kOdbTagNull) override;
    void writeFloat(const float* value, OdbTag tag = kOdbTagNull) override;
    void writeLong(uint32_t value, OdbTag tag = kOdbTagNull) override;
    void writeExtended(const double* value, OdbTag tag = kOdbTagNull) override;
    void writeString(const char* source, uint32_t capacity, OdbTag tag = kOdbTagNull) override;
    void seekToObject(COdbPersist* object) override;
    void writeShort(uint16_t value, OdbTag tag = kOdbTagNull) override;

    // File operations.
    virtual uint32_t getFileLength() = 0;
    virtual const char* getPath() = 0;
    virtual uint32_t getFileName(char* buffer) = 0;
    virtual uint32_t getFullPath(char* buffer) = 0;
    virtual bool isReadOnly() { return fReadOnly; }
    virtual void setPath(const char* path) = 0;
    virtual void setPathShared(const char* path) = 0;
    virtual bool fileExists() = 0;
    virtual void deleteFile() = 0;
    // Fills the read block with n bytes at position (0: up to the next 1024-byte boundary
    // 4096 bytes on; at most 4096; never past the physical end, so 0 bytes there). A held
    // window that holds the byte at position is kept instead, with its cursor moved there.
    virtual void fillReadBlock(uint32_t position, uint32_t n);
    virtual uint32_t readMark(OdbTag tag = kOdbTagNull);
    virtual void writeMark(uint32_t value, OdbTag tag = kOdbTagNull);
    // Reads n bytes at the mark without moving it; a short read raises.
    virtual void readRaw(void* destination, uint32_t n) = 0;
    // Writes n bytes at the mark (at the write block's file position when source is its data)
    // and releases the write block.
    virtual void writeRaw(const void* source, uint32_t n) = 0;
    // Whether the n bytes at position are known to read as zeros now (false when unsure).
    virtual bool readsZeros(uint32_t, uint32_t) { return false; }

    // The pool takes a held read block away from this stream.
    void loseBlock(OdbBlockBuffer* block);
    OdbBlockBuffer* heldReadBlock() const { return fReadBlock; }
    OdbBlockBuffer* heldWriteBlock() const { return fWriteBlock; }
    uint32_t physicalEnd() const { return fPhysicalEnd; }
    int32_t listDepth() const { return fListDepth; }
    COdbFileLocation* location() const { return fLocation; }
    // Keeps a clone of location (counted); a database open on an equal location is noted.
    void attachLocation(COdbFileLocation* location);

protected:
    // Mark 0; codes, length and physical end from the database (0 without one).
    explicit COdbBlockStream(COdbDatabase* database);

    OdbBlockBuffer* getReadBlock(bool create);
    OdbBlockBuffer* getWriteBlock(bool create);
    // A filled read block (possibly spent, or empty at the physical end), as against one made
    // for a single unbuffered read.
    static bool isWindow(const OdbBlockBuffer* block);
    // A filled window holds the byte at the mark.
    bool holdsWindowAtMark() const;
    void dropReadBlock();
    void dropWriteBlockAfterWrite();

    struct ListFrame {
        int16_t count = 0;
        uint32_t position = 0;
        int16_t index = 0;
        OdbTag tag = kOdbTagNull;
    };

    OdbBlockBuffer* fReadBlock = nullptr;
    OdbBlockBuffer* fWriteBlock = nullptr;
    bool fReadOnly = false;
    uint32_t fFileCode = 0;
    uint32_t fFileType = 0;
    uint32_t fPhysicalEnd = 0; // size of the file as last known
    int16_t fListDepth = 0;
    ListFrame fLists[kOdbMaxListDepth + 1]; // numbered from depth 1
    COdbFileLocation* fLocation = nullptr;  // counted reference, or null
};
