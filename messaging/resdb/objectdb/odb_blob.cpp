/*
 * Moves an object's byte string between memory and its own block in the file. The owner's record
 * carries the mark and length; getData loads the bytes later, and replaceData, commitPart and
 * writePart bring changes back by way of the dirty flag. fKeep and fBusy hold off purging and some
 * of the block changes while other work is under way. COdbBlob pairs each step of the persistent
 * object with the matching step of its part, and the order within each pair matters. Two hooks at
 * the end let the value converter treat a part as text.
 */
#include "odb_blob.h"

#include "odb_blob_hooks.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_memory.h"
#include "odb_space_audit.h"
#include "odb_typed_stream.h"
#include "odb_win32_stream.h"

#include <cstdlib>
#include <cstring>

uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag);
void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag);

namespace {

// Sets a bool for a scope and puts the old value back, also when an exception leaves the scope.
// Nested use works: the inner one restores true, and the flag falls with the outer one.
class Flag {
public:
    explicit Flag(bool& flag) : fFlag(flag), fOld(flag) { flag = true; }
    ~Flag() { fFlag = fOld; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

} // namespace

// Frees memory alone; the block in the file stays allocated, and giving it back is the work of
// freePart or replaceData.
COdbBlobPart::~COdbBlobPart() {
    if (fOwns)
        freeData();
    fOwner = nullptr;
}

// The current database stands in just for a part without an owner. An owner that has no database
// raises instead of falling back.
COdbDatabase* COdbBlobPart::ownerDatabase() {
    COdbDatabase* db = fOwner ? fOwner->database() : gOdbCurrentDatabase;
    if (db == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    return db;
}

const uint8_t* COdbBlobPart::getData() {
    if (fData == nullptr && fMark != 0 && fLength != 0) {
        COdbDatabase* db = ownerDatabase();
        COdbWin32Stream* stream = db->stream();
        if (stream == nullptr)
            RaiseOdbError(kOdbErrCorrupt);
        // The load dereferences fOwner, so a part that has a block must have an owner. readBlockAt
        // may set size to 0, hence the length is taken over from it afterwards.
        OdbBusyGuard busy(*fOwner);
        uint32_t size = fLength;
        fData = stream->readBlockAt(fMark, size);
        fLength = size;
    }
    return fData;
}

void COdbBlobPart::setData(const void* bytes, uint32_t length) {
    // Lengths are subtracted from gOdbMemoryUsed as int32_t, so they must stay below 2^31.
    if (length >= 0x80000000u)
        RaiseOdbError(kOdbErrNoMemory, "blob too large");
    uint8_t* copy = nullptr;
    if (length != 0) {
        copy = static_cast<uint8_t*>(std::malloc(length));
        FailIfNull(copy);
        std::memcpy(copy, bytes, length);
    }
    try {
        replaceData(copy, length);
    } catch (...) {
        // replaceData may throw before or after it has taken the buffer over. If fData already
        // points to it, the part owns it and freeing it here would leave a dangling pointer.
        if (fData != copy)
            std::free(copy);
        throw;
    }
}

// Replacing 10 bytes at mark 5000 by 24 frees that block and, if the owner's record has a mark,
// allocates 24 bytes elsewhere. Replacing them by another 10 bytes keeps the block. Without an
// owner mark the new block waits for allocatePart.
void COdbBlobPart::replaceData(uint8_t* data, uint32_t length) {
    // Keeps purgePart from dropping the bytes, and commitPart from acting, if the calls below come
    // back to this part.
    Flag busy(fBusy);
    if (fData != nullptr) {
        if (fData != data)
            std::free(fData);
        gOdbMemoryUsed -= int32_t(fLength);
        fData = nullptr;
    }
    bool kept = false;
    if (fMark != 0) {
        if (fLength != 0 && fLength != length) {
            COdbDatabase* db = ownerDatabase();
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
            // The fields are cleared before freeSpace, so the part no longer names the block while
            // it is being given up.
            uint32_t mark = fMark, old = fLength;
            fMark = 0;
            fLength = 0;
            db->freeSpace(mark, old);
            setDataDirty(true);
        } else {
            kept = true;
        }
    }
    // Charged before fData is set: if this throws, the caller still owns data.
    chargeObjectMemory(length);
    setDataDirty(true);
    fData = data;
    fLength = length;
    if (fOwner != nullptr && fOwner->fMark != 0 && !kept && length != 0) {
        COdbDatabase* db = ownerDatabase();
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        fMark = db->allocateSpace(length);
    }
}

// Uses fLength to give back the charge, so call it before changing the length. Mark and length
// stay, and getData can load the bytes again.
void COdbBlobPart::freeData() {
    if (fData == nullptr)
        return;
    std::free(fData);
    gOdbMemoryUsed -= int32_t(fLength);
    fData = nullptr;
}

// The owner is marked too, since its record stores the part's mark and length. Clearing the flag
// leaves the owner as it is.
void COdbBlobPart::setDataDirty(bool dirty) {
    fDirty = dirty;
    if (dirty && fOwner != nullptr) {
        COdbDatabase* db = fOwner->database();
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db ? db : gOdbCurrentDatabase);
        fOwner->setDirty(2);
    }
}

// While kept, the part ignores allocatePart, freePart and purgePart.
bool COdbBlobPart::setKeep(bool keep) {
    bool old = fKeep;
    fKeep = keep;
    return old;
}

// 8 bytes with a mark size of 4, or 12 when the format's marks are wider; a null format counts as
// 4.
uint32_t COdbBlobPart::storedLength(const COdbFormat* format) const {
    return (format != nullptr && format->fMarkSize > 4 ? 8 : 4) + 4;
}

void COdbBlobPart::readPart(COdbTypedStream& stream) {
    uint32_t mark = OdbReadMark(stream, OdbFourCC("BBmk"));
    uint32_t length = stream.readLong(OdbFourCC("BBIn"));
    const COdbFormat* format = stream.readFormat();
    uint32_t header = format ? format->fHeaderSize : 256;
    // The sum is made in 64 bits: mark 0xFFFFFF00 plus length 0x200 would wrap to 0x100 in 32 bits
    // and pass the test.
    if (length != 0 && (mark < header || uint64_t(mark) + length > stream.getLength()))
        RaiseOdbError(kOdbErrCorrupt, "blob block outside the file");
    if (length == 0)
        mark = 0;
    freeData();
    fMark = mark;
    fLength = length;
    fDirty = false;
}

void COdbBlobPart::writePart(COdbTypedStream& stream) {
    OdbWriteMark(stream, fMark, OdbFourCC("BBmk"));
    stream.writeLong(fLength, OdbFourCC("BBIn"));
    if (!fDirty)
        return;
    const uint8_t* data = getData();
    if (data == nullptr || fMark == 0) {
        fDirty = false;
        return;
    }
    // The part stays dirty, so a later write can still store the bytes.
    if (fBusy)
        return;
    {
        Flag busy(fBusy);
        stream.writeBlockAt(data, fMark, fLength);
    }
    fDirty = false;
}

// Answers whether the block moved. force loads the bytes and marks them dirty, so that writePart
// stores them even if nothing changed.
bool COdbBlobPart::commitPart(COdbTypedStream&, bool force, bool relocate) {
    if (fBusy || fMark == 0)
        return false;
    if (!fDirty && !force)
        return false;
    if (force) {
        getData();
        setDataDirty(true);
    }
    bool moved = false;
    OdbNoteOrigin(fMark);
    if (relocate) {
        Flag busy(fBusy);
        COdbDatabase* db = ownerDatabase();
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        // The bytes must be in memory before fMark changes; afterwards getData would read the new
        // block, which does not hold them yet.
        getData();
        if (uint32_t mark = db->findSpaceBefore(fLength, fMark)) {
            uint32_t old = fMark;
            fMark = mark;
            db->freeSpace(old, fLength);
            setDataDirty(true);
            moved = true;
        }
    }
    OdbClaimSpace(fMark, fLength);
    return moved;
}

void COdbBlobPart::allocatePart() {
    if (fKeep || fData == nullptr || fMark != 0 || fLength == 0)
        return;
    OdbBusyGuard busy(*fOwner);
    COdbDatabase* db = ownerDatabase();
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    fMark = db->allocateSpace(fLength);
    fDirty = true;
}

// The bytes and length stay in memory, so allocatePart can later give them a new block.
void COdbBlobPart::freePart() {
    if (fKeep || fMark == 0)
        return;
    COdbDatabase* db = ownerDatabase();
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    uint32_t mark = fMark;
    fMark = 0;
    db->freeSpace(mark, fLength);
}

bool COdbBlobPart::forgetPart() {
    fDirty = false;
    // Bytes with a block can be read again once readPart restores the length. Without a block,
    // memory holds the sole copy, so it is kept.
    if (fMark != 0) {
        freeData();
        fLength = 0;
    }
    return true;
}

void COdbBlobPart::copyPart(COdbBlobPart& other) {
    bool differ = other.fLength != fLength;
    if (differ)
        replaceData(nullptr, 0);
    if (other.fLength == 0)
        return;
    const uint8_t* source = other.getData();
    if (differ) {
        auto* buffer = static_cast<uint8_t*>(std::malloc(other.fLength));
        FailIfNull(buffer);
        std::memcpy(buffer, source, other.fLength);
        try {
            replaceData(buffer, other.fLength);
        } catch (...) {
            if (fData != buffer)
                std::free(buffer);
            throw;
        }
    } else {
        // Equal lengths reuse the buffer and the block; loading the own bytes first supplies a
        // buffer of the right size.
        auto* own = const_cast<uint8_t*>(getData());
        if (own != nullptr)
            std::memcpy(own, source, fLength);
        setDataDirty(true);
    }
}

// Answers whether no bytes remain in memory. With 100000 bytes used at the start of the purge and
// 8000 needed, needed becomes 0 once use is down to 92000.
bool COdbBlobPart::purgePart(uint32_t& needed) {
    if (fData != nullptr && !fKeep && !fDirty && !fBusy) {
        freeData();
        if (int64_t(gOdbMemoryUsed) <= int64_t(gOdbMemoryUsedAtPurge) - int64_t(needed))
            needed = 0;
        return true;
    }
    return fData == nullptr;
}

// --- COdbBlob --------------------------------------------------------------------------------

COdbPersist* OdbMakeBlob() {
    return new COdbBlob();
}

uint32_t COdbBlob::recordLength(const COdbFormat* format) const {
    return COdbPersist::recordLength(format) + fPart.storedLength(format);
}

bool COdbBlob::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    // The part goes first, so a relocated block's new mark is in place before COdbPersist::commit
    // runs.
    bool moved = fPart.commitPart(stream, force, relocate);
    if (COdbPersist::commit(stream, force, relocate, deep))
        moved = true;
    return moved;
}

void COdbBlob::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    fPart.readPart(stream);
}

void COdbBlob::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    fPart.writePart(stream);
}

void COdbBlob::allocateRecord() {
    COdbPersist::allocateRecord();
    fPart.allocatePart();
}

void COdbBlob::freeRecord() {
    // Loads the bytes while the mark still tells where they are; freePart clears it.
    fPart.getData();
    fPart.freePart();
    COdbPersist::freeRecord();
}

bool COdbBlob::revert() {
    fPart.forgetPart();
    return COdbPersist::revert();
}

void COdbBlob::setID(uint32_t id) {
    // With fKeep set, any freeRecord or allocateRecord made by COdbPersist::setID leaves the
    // blob's block alone, so a new ID does not move the data.
    bool old = fMark != 0 ? fPart.setKeep(true) : false;
    try {
        COdbPersist::setID(id);
    } catch (...) {
        if (fMark != 0)
            fPart.setKeep(old);
        throw;
    }
    if (fMark != 0)
        fPart.setKeep(old);
}

void COdbBlob::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    if (auto* blob = dynamic_cast<COdbBlob*>(&other))
        fPart.copyPart(blob->fPart);
}

// Asking already drops clean bytes of the part. needed is a copy here, so the caller does not see
// it change.
bool COdbBlob::isPurgeable(uint32_t needed) {
    return fPart.purgePart(needed) && COdbPersist::isPurgeable(needed);
}

bool COdbBlob::purge(uint32_t& needed) {
    return fPart.purgePart(needed) && COdbPersist::purge(needed);
}

// --- the converter's hooks -------------------------------------------------------------------

namespace {

const char* BlobText(const void* variable) {
    auto* part = static_cast<COdbBlobPart*>(const_cast<void*>(variable));
    const uint8_t* data = part->getData();
    // Only a string that ends inside the block is handed out as text.
    if (data == nullptr || part->length() == 0 || data[part->length() - 1] != 0)
        return nullptr;
    return reinterpret_cast<const char*>(data);
}

void BlobAssign(void* variable, const char* data, bool) {
    auto* part = static_cast<COdbBlobPart*>(variable);
    if (data == nullptr) {
        part->setData(nullptr, 0);
        return;
    }
    // The NUL is stored as well, as BlobText requires: "abc" makes a part of 4 bytes.
    part->setData(data, uint32_t(std::strlen(data) + 1));
}

} // namespace

void OdbInstallBlobHooks() {
    gOdbBlobDataLookup = &BlobText;
    gOdbBlobAssign = &BlobAssign;
}
