/*
 * Carries a stored object through its life: allocateRecord claims file space and an ID, setDirty
 * reports changes to the database, commit writes the record at its mark, and freeRecord gives the
 * space back. A zero mark means there is no record, and commit then writes nothing. Space is freed
 * by a length recomputed through recordLength, so the format in force must give the same granules
 * as when the space was claimed. Allocating, moving and resizing use gOdbCurrentDatabase, while
 * freeRecord and setID ask database(), which follows fParent first.
 */
#include "odb_persist.h"

#include "odb_object_table.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_space_audit.h"
#include "odb_typed_stream.h"
#include "odb_win32_stream.h"

#include <cstring>

namespace {

// Null without a current database; recordLength then counts the version in and answers 6.
const COdbFormat* CurrentFormat() {
    return gOdbCurrentDatabase ? gOdbCurrentDatabase->getWriteFormat() : nullptr;
}

COdbDatabase* RequireCurrentDatabase() {
    // Without a database there is no format and no file space: the call cannot be served.
    if (gOdbCurrentDatabase == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    return gOdbCurrentDatabase;
}

} // namespace

void* COdbPersist::allocateObjectMemoryFor(size_t size) {
    return allocateObjectMemory(size);
}

void COdbPersist::freeObjectMemoryFor(void* pointer, size_t size) {
    freeObjectMemory(pointer, size);
}

COdbPersist::~COdbPersist() {
    // Normally the index entries took it out already; a freed object must never stay there.
    if (fTableEntries != 0)
        OdbObjectTableForget(this);
    fParent = nullptr;
}

// The copy has no mark yet, so the base copyFrom just stores the ID in it, without index work, and
// its setDirty(2) leaves the copy's state alone.
COdbPersist* COdbPersist::clone() {
    COdbPersist* copy = newOfSameClass(false);
    try {
        copy->copyFrom(*this);
    } catch (...) {
        copy->release();
        throw;
    }
    return copy;
}

COdbDatabase* COdbPersist::database() {
    // Climbs from owner to owner. An object without a parent answers whatever database is current
    // at the time of the call.
    return fParent != nullptr ? fParent->database() : gOdbCurrentDatabase;
}

uint32_t COdbPersist::recordLength(const COdbFormat* format) const {
    // Two flag bytes plus a four-byte version make 6. This test must match the ones in readRecord
    // and writeRecord, or the claimed length and the stored bytes would disagree.
    return (format == nullptr || format->fStoresVersions) ? 6 : 2;
}

// Goes from the class to its first index, then to the key procedure of that index's class, which
// takes this object as an integer and answers the select the same way.
COdbSelectBase* COdbPersist::makeKey() {
    COdbMetaClass* meta = COdbMetaClass::lookup(classID());
    if (meta == nullptr || meta->fIndexCount == 0)
        return nullptr;
    COdbMetaClass* index = COdbMetaClass::lookup(int32_t(meta->fIndexes[0].fIndexClass));
    if (index == nullptr || index->fKeyProc == nullptr)
        return nullptr;
    return reinterpret_cast<COdbSelectBase*>(
        index->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(this), 0, 0));
}

bool COdbPersist::commit(COdbTypedStream& stream, bool force, bool relocate, bool) {
    if (fBusy)
        return false;
    // Without a mark there is nowhere to write, so the state is just cleared, even under force.
    if (fMark == 0 || (fDirty == 0 && !force)) {
        fDirty = 0;
        return false;
    }
    bool moved = false;
    OdbNoteOrigin(fMark);
    if (relocate) {
        COdbDatabase* db = RequireCurrentDatabase();
        uint32_t length = recordLength(CurrentFormat());
        db->flush(false);
        uint32_t newMark = db->findSpaceBefore(length, fMark);
        if (newMark != 0) {
            // Keeps the object alive should the move let go of a reference. moveRecord copies no
            // bytes, which is why a move makes the write below necessary.
            reference();
            try {
                moveRecord(newMark);
            } catch (...) {
                release();
                throw;
            }
            release();
            moved = true;
        }
    }
    // While busy, a nested commit of this object returns at once and purge refuses it.
    OdbBusyGuard busy(*this);
    if (force || fDirty != 0 || moved) {
        writeRecord(stream, OdbFourCC("obj "));
        fDirty = 0;
    }
    OdbClaimSpace(fMark, recordLength(CurrentFormat()));
    return moved;
}

void COdbPersist::readRecord(COdbTypedStream& stream, OdbTag) {
    stream.prepareRead(this);
    uint8_t flags[2];
    stream.readChars(flags, 2, OdbFourCC("NPfl"));
    // Replaces just the three stored bits: 0x13 in memory with 0x01 read gives 0x11.
    fFlags = (fFlags & ~kOdbStoredFlags) | (flags[0] & kOdbStoredFlags);
    const COdbFormat* format = stream.readFormat();
    if (format == nullptr || format->fStoresVersions)
        fVersion = stream.readLong(OdbFourCC("vers"));
    fBusy = false;
    fDirty = 0;
    // A freshly read object has one holder. revert rereads objects that others still hold, so it
    // saves the count and puts it back.
    fRefCnt = 1;
}

void COdbPersist::writeRecord(COdbTypedStream& stream, OdbTag) {
    stream.seekToObject(this);
    uint8_t flags[2] = {uint8_t(fFlags & kOdbStoredFlags), 0};
    stream.writeChars(flags, 2, OdbFourCC("NPfl"));
    const COdbFormat* format = stream.writeFormat();
    if (format == nullptr || format->fStoresVersions)
        stream.writeLong(fVersion, OdbFourCC("vers"));
}

intptr_t COdbPersist::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    return fn(this, a, b, c);
}

void COdbPersist::dropChild(COdbPersist* child) {
    if (child != nullptr)
        child->fParent = nullptr;
}

void COdbPersist::allocateRecord() {
    COdbDatabase* db = RequireCurrentDatabase();
    uint32_t length = recordLength(CurrentFormat());
    uint32_t mark = db->allocateSpace(length);
    // Until both steps succeed the space is not settled on the object, so a failure returns it and
    // leaves no mark behind. Level 1 is accepted by setDirty although fMark is still 0.
    try {
        setDirty(1);
        fMark = mark;
        // An object that already carries an ID keeps it.
        if (fID == 0)
            fID = db->allocateIDs(1);
    } catch (...) {
        fMark = 0;
        db->freeSpace(mark, length);
        RaiseOdbError(gOdbLastError);
    }
}

void COdbPersist::moveRecord(uint32_t newMark) {
    if (fMark == 0)
        return;
    COdbDatabase* db = RequireCurrentDatabase();
    uint32_t oldMark = fMark;
    fMark = newMark;
    setDirty(2);
    db->freeSpace(oldMark, recordLength(CurrentFormat()));
}

void COdbPersist::freeRecord() {
    OdbBusyGuard busy(*this);
    COdbDatabase* db = database();
    if (db == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    // An object without a mark has no space to return, but it is still marked deleted below, since
    // setDirty lets level 3 through without a mark.
    if (fMark != 0)
        db->freeSpace(fMark, recordLength(db->getWriteFormat()));
    setDirty(3);
    fMark = 0;
}

bool COdbPersist::revert() {
    // Taken before setDirty(0) can clear it. A new object (1) loses its mark instead of being
    // reread; others are read again from the file if a stream is open.
    uint8_t old = fDirty;
    setDirty(0);
    if (fMark != 0 && fRefCnt > 1) {
        if (old == 1) {
            fMark = 0;
        } else if (COdbDatabase* db = database(); db != nullptr && db->stream() != nullptr) {
            uint16_t references = fRefCnt;
            readRecord(*db->stream(), OdbFourCC("obj "));
            fRefCnt = references;
        }
        return fMark != 0 && fRefCnt > 1;
    }
    if (old == 1)
        fMark = 0;
    // Still dirty here means setDirty(0) had no effect, as happens without a mark, so the state
    // and the laundry count are corrected by hand.
    if (fDirty != 0) {
        fDirty = 0;
        if (gOdbCurrentDatabase != nullptr && gOdbCurrentDatabase->fLaundryCount > 0)
            --gOdbCurrentDatabase->fLaundryCount;
    }
    return false;
}

void COdbPersist::setID(uint32_t id) {
    COdbDatabase* db = fMark != 0 ? database() : nullptr;
    if (db == nullptr) {
        fID = id;
        return;
    }
    // Removal comes while fID still holds the old ID; the object is then entered again under the
    // new one.
    db->removeObject(this, 1);
    fID = id;
    db->addObject(this, 1, nullptr);
}

void COdbPersist::copyFrom(COdbPersist& other) {
    fFlags = (fFlags & ~kOdbStoredFlags) | (other.fFlags & kOdbStoredFlags);
    fBool1 = other.fBool1;
    fBool2 = other.fBool2;
    fBool3 = other.fBool3;
    setID(other.fID);
    if (fVersion != other.fVersion)
        setDirty(2);
}

uint32_t COdbPersist::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    reference();
    uint32_t newMark = 0;
    try {
        if (fMark != 0) {
            uint32_t oldLength = recordLength(oldFormat);
            uint32_t newLength = recordLength(newFormat);
            // Space is handed out in 8-byte granules, so lengths 2 and 6 both take 8 and the
            // record stays put, while 8 and 12 take 8 and 16 and force a move.
            if (OdbGranuleBytes(oldLength) != OdbGranuleBytes(newLength)) {
                COdbDatabase* db = RequireCurrentDatabase();
                db->freeSpace(fMark, oldLength);
                // Cleared so that a failing allocateSpace does not leave the object pointing at
                // space it has given up.
                fMark = 0;
                fMark = db->allocateSpace(newLength);
                setDirty(2);
                newMark = fMark;
            }
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    return newMark;
}

bool COdbPersist::isPurgeable(uint32_t) {
    return !fBusy && fRefCnt < 2;
}

bool COdbPersist::purge(uint32_t& needed) {
    if (fDirty != 0 || fBusy || fRefCnt != 1)
        return false;
    // Tested before this object is released. With 1000 bytes used at the start of the round and
    // 200 needed, needed becomes 0 once use is down to 800. The signed 64-bit form lets the
    // difference go below zero.
    if (int64_t(gOdbMemoryUsed) <= int64_t(gOdbMemoryUsedAtPurge) - int64_t(needed))
        needed = 0;
    release();
    return true;
}

uint64_t gOdbChangeStamp = 1;

void COdbPersist::setDirty(int32_t level) {
    // Advances even when the level is ignored or unchanged, so derived results may be dropped
    // needlessly but are not kept too long.
    ++gOdbChangeStamp;
    // Without a mark, levels 1 and 3 pass and 0 and 2 are ignored. The database records the state
    // when there is one; otherwise it is set directly.
    if ((fMark != 0 || (level & 1)) && fDirty != level) {
        if (COdbDatabase* db = database())
            db->markDirty(this, level);
        else
            fDirty = uint8_t(level & 3);
    }
}

void COdbPersist::release() {
    if (fRefCnt > 0)
        --fRefCnt;
    if (fRefCnt < 1) {
        // The owner is told while the object is still whole, so that it can forget its pointer
        // before the memory goes.
        if (fParent != nullptr)
            fParent->dropChild(this);
        delete this;
    }
}

COdbPersist* COdbPersist::newOfSameClass(bool allocate) {
    COdbMetaClass* meta = COdbMetaClass::lookup(classID());
    if (meta == nullptr || meta->fFactory == nullptr)
        RaiseOdbError(kOdbErrProtection);
    COdbPersist* object = meta->fFactory();
    FailIfNull(object);
    if (allocate) {
        try {
            object->allocateRecord();
        } catch (...) {
            // The caller will not receive the object, so its reference is given up here.
            object->release();
            throw;
        }
    }
    return object;
}

bool COdbPersist::isLeafRecordAt(uint32_t mark) {
    COdbDatabase* db = RequireCurrentDatabase();
    COdbWin32Stream* stream = db->stream();
    if (stream == nullptr)
        RaiseOdbError(kOdbErrCorrupt);
    stream->setMark(mark);
    uint8_t head[2];
    stream->readRawChars(head, 2);
    // Read raw, the leaf flag is bit 7, not bit 0 as in fFlags: a new object's first byte C0 has
    // it set.
    return (head[0] & 0x80) != 0;
}
