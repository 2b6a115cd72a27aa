/*
 * Keeps the leaves of a class's index by object ID: one kind of leaf ties each ID to a stored
 * record and a cached object, the other holds bare IDs. An object enters through insertObject or
 * is read on first use by entryObject, then stays cached until a purge, a revert or the node's end
 * lets it go. The mark in an entry decides its treatment: with one, the object is stored in this
 * file and the node passes commits, resizes and frees on to it; without one, the object has no
 * record here. The object table shadows the cached pointers, so code that sets or clears one also
 * enters it in the table or takes it out, under the ID the entry holds at that moment.
 */
#include "odb_id_index.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_meta_class.h"
#include "odb_object_table.h"
#include "odb_select.h"
#include "odb_typed_stream.h"
#include "odb_win32_stream.h"

#include <cstring>

uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag);
void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag);
void OdbCheckStoredMark(uint32_t mark);

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

} // namespace

// Both four-byte integer types get the raw bits, so an ID of 2^31 or more arrives unchanged; other
// types go through convertValue, which is told the ID is a signed long.
void OdbPutID(uint32_t id, OdbTag type, void* out) {
    if (type == kOdbTypeLong || type == kOdbTypeULong)
        std::memcpy(out, &id, 4);
    else
        convertValue(&id, kOdbTypeLong, out, type);
}

COdbPersist* OdbMakeIDIndex() {
    return new COdbIDIndex();
}

COdbPersist* OdbMakeIDList() {
    return new COdbIDList();
}

// Answers two commands and 0 for the rest. "ngky" makes a new ID select from the object in a, or 0
// without an object. "ncsp" asks whether the select in a suits this index: a missing select, or
// one on the current key, gives 1 at once.
intptr_t OdbIDIndexKeyProc(OdbTag command, intptr_t a, intptr_t b, intptr_t c) {
    if (command == OdbFourCC("ngky")) {
        auto* object = reinterpret_cast<COdbPersist*>(a);
        return object ? reinterpret_cast<intptr_t>(new COdbIDSelect(object->fID)) : 0;
    }
    if (command == OdbFourCC("ncsp")) {
        OdbTag key = gOdbCurrentKeyTag == kOdbTagNull ? kIDTag : gOdbCurrentKeyTag;
        auto* select = reinterpret_cast<COdbSelectBase*>(a);
        if ((select ? select->keyTag() : key) == key)
            return 1;
        // The list ends at the first null tag. With the ID as current key it holds just the ID;
        // with another key it holds that key and then the ID.
        OdbTag tags[3] = {key, key == kIDTag ? kOdbTagNull : kIDTag, kOdbTagNull};
        return COdbNode::indexKeyProc(command, a, reinterpret_cast<intptr_t>(tags), c);
    }
    (void)b;
    return 0;
}

// --- COdbIDIndex -----------------------------------------------------------------------------

COdbIDIndex::~COdbIDIndex() {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbPersist* object = fEntries[i].fObject;
        if (object == nullptr)
            continue;
        // Taken out while the entry still has the ID and pointer the table knows. The owner link
        // goes before the release because others may still hold the object, and it would then
        // point at a destroyed node.
        OdbObjectTableLeave(this, fEntries[i].fID, object);
        fEntries[i].fObject = nullptr;
        if (object->fParent == this)
            object->fParent = nullptr;
        object->release();
    }
}

// Sized for the full capacity, not for fCount, so adding entries does not change the record's
// length. With 4-byte marks and 4-byte IDs, 32 entries take 256 bytes after the index header.
uint32_t COdbIDIndex::recordLength(const COdbFormat* format) const {
    return COdbIndex::recordLength(format) +
           kOdbNodeCapacity * (OdbMarkSize(format) + OdbIDSize(format));
}

// Commits the objects before the node itself, because an object's commit may change its mark and
// this node's record stores that mark. Answers whether the node or an object reported a change.
bool COdbIDIndex::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    if (fBusy)
        return false;
    bool changed = false;
    if (deep) {
        for (int32_t i = 0; i < fCount; ++i) {
            if (fEntries[i].fMark == 0)
                continue;
            COdbPersist* object = fEntries[i].fObject;
            if (object == nullptr) {
                // An object not in memory is read in just for a forced commit; otherwise it is
                // passed over.
                if (!force)
                    continue;
                object = entryObject(i);
            }
            OdbHold hold(object);
            if (object->commit(stream, force, relocate, deep))
                changed = true;
            if (object->fMark != fEntries[i].fMark && object->fMark != 0) {
                fEntries[i].fMark = object->fMark;
                setDirty(2);
                changed = true;
            }
        }
    }
    if (COdbPersist::commit(stream, force, relocate, deep))
        changed = true;
    return changed;
}

void COdbIDIndex::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::readRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i) {
        OdbIDEntry e;
        e.fMark = OdbReadMark(stream, kOdbTagNull);
        e.fID = stream.readID(kOdbTagNull);
        if (e.fMark != 0)
            OdbCheckStoredMark(e.fMark);
        // The slot is overwritten whole, with a null object and no release, so a cached object
        // must have been let go before the record is read.
        fEntries[i] = e;
    }
}

void COdbIDIndex::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i) {
        OdbIDEntry& e = fEntries[i];
        // An entry without a mark can be found again only by its ID, so the ID is brought up to
        // date from the object before it is written. The table is left under the old ID and
        // entered under the new one; the other order would lose the key it was filed under.
        if (e.fObject != nullptr && e.fMark == 0 && e.fID != e.fObject->fID) {
            OdbObjectTableLeave(this, e.fID, e.fObject);
            e.fID = e.fObject->fID;
            OdbObjectTableEnter(this, e.fID, e.fObject);
        }
        OdbWriteMark(stream, e.fMark, kOdbTagNull);
        stream.writeID(e.fID, kOdbTagNull);
    }
}

void COdbIDIndex::releaseEntry(int32_t i) {
    // Checked against the capacity rather than fCount, so a slot beyond the current count can be
    // cleared too.
    if (i < 0 || i >= kOdbNodeCapacity)
        return;
    if (COdbPersist* object = fEntries[i].fObject) {
        // An owner link must not outlive this node's hold on the object.
        OdbObjectTableLeave(this, fEntries[i].fID, object);
        if (object->fParent == this)
            object->fParent = nullptr;
        fEntries[i].fObject = nullptr;
    }
}

void COdbIDIndex::allocateRecord() {
    COdbNode::allocateRecord();
    for (int32_t i = 0; i < fCount; ++i) {
        COdbPersist* object = fEntries[i].fObject;
        // Picks up objects that were inserted while this node had no record yet; insertObject
        // gives them space only in a stored node. Foreign objects keep mark 0.
        if (object == nullptr || object->fMark != 0 || fEntries[i].fForeign)
            continue;
        object->fParent = this;
        object->allocateRecord();
        fEntries[i].fMark = object->fMark;
    }
}

// Reads in each stored object that is not cached, since the object itself must free its record,
// and clears the entry's mark before the node's own record goes.
void COdbIDIndex::freeRecord() {
    for (int32_t i = 0; i < fCount; ++i) {
        if (fEntries[i].fMark == 0)
            continue;
        COdbPersist* object = entryObject(i);
        OdbHold hold(object);
        object->freeRecord();
        fEntries[i].fMark = 0;
    }
    COdbPersist::freeRecord();
}

// Drops the cached objects along with their unsaved changes; the next entryObject call reads a
// marked one from its record again.
bool COdbIDIndex::revert() {
    for (int32_t i = 0; i < fCount; ++i) {
        COdbPersist* object = fEntries[i].fObject;
        if (object == nullptr)
            continue;
        OdbObjectTableLeave(this, fEntries[i].fID, object);
        fEntries[i].fObject = nullptr;
        if (object->fParent == this)
            object->fParent = nullptr;
        object->release();
    }
    return COdbPersist::revert();
}

uint32_t COdbIDIndex::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    bool changed = false;
    for (int32_t i = 0; i < fCount; ++i) {
        if (fEntries[i].fMark == 0)
            continue;
        COdbPersist* object = entryObject(i);
        OdbHold hold(object);
        // A non-zero answer is the object's new mark and must replace the one in the entry; 0
        // leaves the entry as it is.
        if (uint32_t mark = object->resizeRecord(oldFormat, newFormat)) {
            fEntries[i].fMark = mark;
            changed = true;
        }
    }
    uint32_t answer = COdbPersist::resizeRecord(oldFormat, newFormat);
    if (changed)
        setDirty(2);
    return answer;
}

// Lets cached objects go until needed reaches 0, starting where the last pass stopped so that the
// same entries are not always hit first. With 5 entries and fPurgeFrom 3 the order is 3, 4, 0, 1,
// 2. An empty node starts at 0, which avoids a remainder by zero.
bool COdbIDIndex::purge(uint32_t& needed) {
    if (fBusy)
        return false;
    int32_t n = fCount;
    int32_t start = n > 0 ? fPurgeFrom % n : 0;
    bool all = true;
    for (int32_t k = 0; k < n; ++k) {
        int32_t j = (start + k) % n;
        OdbIDEntry& e = fEntries[j];
        COdbPersist* object = e.fObject;
        if (object != nullptr) {
            if (e.fMark != 0) {
                if (!object->isPurgeable(needed)) {
                    all = false;
                    continue;
                }
                // The object's release must not reach back into this entry.
                COdbPersist* owner = object->fParent;
                object->fParent = nullptr;
                // Out of the table before the purge can free it; back in if it stays.
                OdbObjectTableLeave(this, e.fID, object);
                if (!object->purge(needed)) {
                    object->fParent = owner; // still in use (dirty): it stays cached
                    OdbObjectTableEnter(this, e.fID, object);
                    all = false;
                    continue;
                }
                // A successful purge has used up this entry's reference, so the pointer is cleared
                // without a release.
                e.fObject = nullptr;
            } else {
                OdbObjectTableLeave(this, e.fID, object);
                // The ID is copied from the object before it is let go, because without a mark it
                // is all that entryObject has to find the object again.
                e.fID = object->fID;
                e.fObject = nullptr;
                if (object->fParent == this)
                    object->fParent = nullptr;
                object->release();
            }
        }
        if (needed == 0) {
            fPurgeFrom = uint8_t(j);
            return false;
        }
    }
    fPurgeFrom = uint8_t(start);
    // The node itself may go only when no object had to stay and the purge is nested more than one
    // deep.
    if (all && gOdbPurgeDepth > 1)
        return COdbPersist::purge(needed);
    return false;
}

int32_t COdbIDIndex::indexOf(COdbPersist* object) {
    // Without this test a null argument would match the first entry with nothing cached.
    if (object == nullptr)
        return -1;
    for (int32_t i = 0; i < fCount; ++i)
        if (fEntries[i].fObject == object)
            return i;
    return -1;
}

bool COdbIDIndex::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    if (tag == kIDTag) {
        OdbPutID(fEntries[i].fID, type, out);
        return true;
    }
    return COdbIndex::getEntryField(i, tag, type, out);
}

// The entry keeps the reference to the object it answers, so a caller that needs the object for
// longer must take its own. An index out of range gives null; other failures raise.
COdbPersist* COdbIDIndex::entryObject(int32_t i) {
    if (i < 0 || i >= fCount)
        return nullptr;
    OdbIDEntry& e = fEntries[i];
    if (e.fObject != nullptr)
        return e.fObject;
    if (e.fMark == 0) {
        // The object lives in another database: found there by its ID.
        COdbDatabase* home = gOdbSearchDatabase;
        if (home == nullptr || home == gOdbCurrentDatabase)
            RaiseOdbError(kOdbErrNotFound);
        // e points into this node and is written after the lookup, so the node must stay alive
        // across the call.
        OdbHold self(this);
        COdbPersist* object = home->findObjectByID(gOdbCurrentClass, e.fID, false);
        if (object == nullptr)
            RaiseOdbError(kOdbErrNotFound);
        e.fObject = object; // the reference findObjectByID gave
        e.fForeign = true;
        OdbObjectTableEnter(this, e.fID, object);
        return object;
    }
    OdbHold self(this);
    COdbDatabase* db = gOdbCurrentDatabase;
    if (db == nullptr || db->stream() == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    COdbMetaClass* meta = COdbMetaClass::lookup(gOdbCurrentClass);
    if (meta == nullptr || meta->fFactory == nullptr)
        RaiseOdbError(kOdbErrProtection);
    COdbPersist* object = meta->fFactory();
    FailIfNull(object);
    object->fMark = e.fMark;
    object->fParent = this;
    object->fID = e.fID;
    try {
        // Added in 64 bits so that a bad mark cannot wrap: 0xFFFFFFF0 plus a length of 32 would be
        // 16 in 32 bits and pass, but is 4294967312 here and raises.
        if (uint64_t(e.fMark) + object->recordLength(db->getWriteFormat()) > db->getLength())
            RaiseOdbError(kOdbErrCorrupt, "object record past the end");
        object->readRecord(*db->stream(), OdbFourCC("obj "));
    } catch (...) {
        // Mark and owner are cleared first, so the release of a half-read object finds no record
        // or owner to act on. The entry was not touched, and a later call can try again.
        object->fParent = nullptr;
        object->fMark = 0;
        object->release();
        throw;
    }
    e.fObject = object;
    OdbObjectTableEnter(this, e.fID, object);
    return object;
}

COdbPersist* gOdbForeignObject = nullptr;

// Takes over the caller's reference without raising the count.
void COdbIDIndex::setEntryFrom(int32_t i, COdbPersist* object) {
    OdbIDEntry& e = fEntries[i];
    e.fObject = object;
    e.fID = object->fID;
    e.fMark = object->database() == gOdbCurrentDatabase ? object->fMark : 0;
    OdbObjectTableEnter(this, e.fID, object);
}

// In a stored node an object without a mark gets its space before the entry is built, so the entry
// carries the final mark. In a node with no record the mark stays 0 until allocateRecord. If
// allocation fails, the owner link and the reference are undone and the error goes on.
COdbNode* COdbIDIndex::insertObject(int32_t i, COdbPersist* object) {
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(kOdbIDIndexClassID));
    bool foreign = object == gOdbForeignObject;
    object->reference();
    try {
        if (fMark != 0 && object->fMark == 0 && !foreign) {
            object->fParent = this;
            object->allocateRecord();
        }
    } catch (...) {
        if (object->fParent == this)
            object->fParent = nullptr;
        object->release();
        throw;
    }
    OdbIDEntry entry;
    entry.fObject = object;
    entry.fID = object->fID;
    entry.fMark = !foreign && object->database() == gOdbCurrentDatabase ? object->fMark : 0;
    entry.fForeign = foreign;
    COdbNode* answer = insertEntry(i, &entry, 0);
    // The entry may have moved to a new sibling by now; the table does not care where.
    OdbObjectTableEnter(this, entry.fID, object);
    return answer;
}

// Points the object's owner link at this leaf, as is needed once an entry has come from another
// one. An entry without a mark is passed over, since the node does not own its object.
void COdbIDIndex::adoptEntry(int32_t i) {
    OdbIDEntry& e = fEntries[i];
    if (e.fObject != nullptr && e.fMark != 0)
        e.fObject->fParent = this;
}

// A non-zero flag is really a pointer to a source object, and the entry is then made from a copy
// of it. Otherwise the entry is copied as it stands: the count is not raised, so the reference
// moves with it.
void COdbIDIndex::putEntry(int32_t i, const void* entry, intptr_t flag) {
    if (flag != 0) {
        putEntryCopy(i, entry, reinterpret_cast<COdbPersist*>(flag));
        return;
    }
    fEntries[i] = *static_cast<const OdbIDEntry*>(entry);
    // A leaf that receives cached objects from a sibling learns its table while attached, so
    // that it can take them out again even when its tree is taken down.
    if (fTable == nullptr && fEntries[i].fObject != nullptr)
        OdbObjectTableOf(this);
}

void COdbIDIndex::putEntryCopy(int32_t i, const void*, COdbPersist* source) {
    COdbPersist* copy = source->newOfSameClass(false);
    try {
        copy->copyFrom(*source);
        if (fMark != 0) {
            copy->fParent = this;
            copy->allocateRecord();
        }
    } catch (...) {
        copy->fParent = nullptr;
        copy->release();
        throw;
    }
    // Reached only with a complete copy; its first reference passes to the entry.
    setEntryFrom(i, copy);
}

// --- COdbIDList ------------------------------------------------------------------------------

uint32_t COdbIDList::recordLength(const COdbFormat* format) const {
    // Room for the full capacity here too, whatever the count.
    return COdbIndex::recordLength(format) + kOdbNodeCapacity * OdbIDSize(format);
}

void COdbIDList::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::readRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i)
        fIDs[i] = stream.readID(kOdbTagNull);
}

void COdbIDList::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i)
        stream.writeID(fIDs[i], kOdbTagNull);
}

bool COdbIDList::readEntry(int32_t i, COdbTypedStream& stream, OdbTag) {
    uint32_t id = stream.readID(kOdbTagNull);
    // Unlike readRecord, which fills fIDs under a count already read, a single ID goes through the
    // general insertion.
    if (COdbNode* r = insertEntry(i, &id, 0))
        (void)r;
    return true;
}

void COdbIDList::writeEntry(int32_t i, COdbTypedStream& stream) {
    stream.writeID(fIDs[i], kOdbTagNull);
}

bool COdbIDList::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    if (tag == kIDTag) {
        OdbPutID(fIDs[i], type, out);
        return true;
    }
    return COdbIndex::getEntryField(i, tag, type, out);
}

// Always raises, since a bare ID gives neither a mark to read from nor a cached object.
COdbPersist* COdbIDList::entryObject(int32_t) {
    RaiseOdbError(kOdbErrNotFound);
}

// Keeps just the ID: no reference is taken and no file space is given, so the object may go away
// while its ID stays listed.
COdbNode* COdbIDList::insertObject(int32_t i, COdbPersist* object) {
    uint32_t id = object->fID;
    return insertEntry(i, &id, 0);
}

void COdbIDList::putEntry(int32_t i, const void* entry, intptr_t) {
    std::memcpy(&fIDs[i], entry, 4);
}
