// COdbBlobPart: a byte string that an object owns in a file block of its own. The owner's
// record holds the block's mark and the string's length; the bytes are read when first asked
// for, written only when they changed, and dropped from memory when the budget needs room
// (never while dirty or kept). Bytes in memory count against the object memory budget.
// COdbBlob (class 2): a persistent object whose payload is one blob part.
//
// Stored form in the owner's record: the mark (the format's mark size) and the length (4).
// A part read from a file whose block does not lie inside the file raises "~cps".
#pragma once

#include "odb_persist.h"

#include <cstdint>

class COdbBlobPart {
public:
    explicit COdbBlobPart(COdbPersist* owner) : fOwner(owner) {}
    // Frees the bytes (the part owns them) and forgets the owner.
    ~COdbBlobPart();
    COdbBlobPart(const COdbBlobPart&) = delete;
    COdbBlobPart& operator=(const COdbBlobPart&) = delete;

    // The bytes, read from the block when needed; null when there are none.
    const uint8_t* getData();
    // Installs a copy of length bytes (2^31 or more raises 12).
    void setData(const void* bytes, uint32_t length);
    // Installs data (heap memory the part owns from now on; null with length 0 empties it).
    void replaceData(uint8_t* data, uint32_t length);
    void freeData();
    void setDataDirty(bool dirty);
    // Answers the old value.
    bool setKeep(bool keep);

    uint32_t storedLength(const COdbFormat* format) const;
    void readPart(COdbTypedStream& stream);
    void writePart(COdbTypedStream& stream);
    bool commitPart(COdbTypedStream& stream, bool force, bool relocate);
    void allocatePart();
    void freePart();
    bool forgetPart();
    void copyPart(COdbBlobPart& other);
    bool purgePart(uint32_t& needed);

    uint32_t mark() const { return fMark; }
    uint32_t length() const { return fLength; }
    bool dirty() const { return fDirty; }
    bool loaded() const { return fData != nullptr; }

private:
    COdbDatabase* ownerDatabase();

    COdbPersist* fOwner;
    bool fOwns = true;
    bool fKeep = false;
    bool fDirty = false;
    bool fBusy = false;
    uint32_t fMark = 0;
    uint32_t fLength = 0;
    uint8_t* fData = nullptr;
};

constexpr int32_t kOdbBlobClass = 2;

class COdbBlob : public COdbPersist {
public:
    COdbBlob() : fPart(this) {}

    int32_t classID() const override { return kOdbBlobClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    void setID(uint32_t id) override;
    void copyFrom(COdbPersist& other) override;
    bool isPurgeable(uint32_t needed) override;
    bool purge(uint32_t& needed) override;

    COdbBlobPart fPart;
};

COdbPersist* OdbMakeBlob();
// Installs the value converter's blob hooks (a blob variable is a COdbBlobPart holding a
// NUL-terminated string).
void OdbInstallBlobHooks();
