/*
 * Reads, writes, measures and copies the target, data and rule records, and counts the locks that
 * pin a blob's bytes. Each record method lets the base class do its part first and then handles
 * its own fields, so readRecord, writeRecord and recordLength must change together. A rule also
 * holds one counted reference to a data object: loadData fetches it by the stored ID, and dropData
 * gives it back but leaves the ID, so it can be fetched again.
 */
#include "rdb_records.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_typed_stream.h"

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

} // namespace

// --- RdbBlobPin ------------------------------------------------------------------------------

void RdbBlobPin::lock(COdbBlobPart& part) {
    ++fLocks;
    part.setKeep(true);
}

void RdbBlobPin::unlock(COdbBlobPart& part) {
    if (fLocks == 0)
        return;
    // After two locks the first unlock leaves the bytes pinned; only the second clears the flag.
    // Callers must pass the same part each time, as the count knows nothing of which part it
    // serves.
    if (--fLocks == 0)
        part.setKeep(false);
}

// --- CVeloTargetInfo -------------------------------------------------------------------------

uint32_t CVeloTargetInfo::recordLength(const COdbFormat* format) const {
    // Five values of 4 bytes each, matching the loop in writeRecord.
    return COdbPersist::recordLength(format) + 20;
}

void CVeloTargetInfo::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    for (uint32_t& value : fValues)
        value = stream.readLong(kOdbTagNull);
}

void CVeloTargetInfo::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    for (uint32_t value : fValues)
        stream.writeLong(value, kOdbTagNull);
}

void CVeloTargetInfo::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    // A source of another class gives only its base part; the values here stay as they were.
    auto* source = dynamic_cast<CVeloTargetInfo*>(&other);
    if (source == nullptr)
        return;
    bool differ = false;
    for (int i = 0; i < 5; ++i) {
        differ = differ || fValues[i] != source->fValues[i];
        fValues[i] = source->fValues[i];
    }
    if (differ)
        setDirty(2);
}

// --- CVeloResData ----------------------------------------------------------------------------

uint32_t CVeloResData::recordLength(const COdbFormat* format) const {
    return COdbBlob::recordLength(format) + 4;
}

void CVeloResData::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbBlob::readRecord(stream, tag);
    fExtra = stream.readLong(kOdbTagNull);
}

void CVeloResData::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbBlob::writeRecord(stream, tag);
    stream.writeLong(fExtra, kOdbTagNull);
}

void CVeloResData::copyFrom(COdbPersist& other) {
    // The lock count in fPin is not copied, since it belongs to the holders of this object.
    COdbBlob::copyFrom(other);
    auto* source = dynamic_cast<CVeloResData*>(&other);
    if (source != nullptr && fExtra != source->fExtra) {
        fExtra = source->fExtra;
        setDirty(2);
    }
}

// --- CVeloResRule ----------------------------------------------------------------------------

CVeloResRule::CVeloResRule() {
    fData.fOwner = this;
}

CVeloResRule::~CVeloResRule() {
    dropData();
    fData.fOwner = nullptr;
}

void CVeloResRule::dropData() {
    // The field is emptied before the release, so nothing that runs during it can reach an object
    // that may be gone.
    COdbPersist* held = fData.fPointer;
    fData.fPointer = nullptr;
    if (held != nullptr)
        held->release();
}

uint32_t CVeloResRule::recordLength(const COdbFormat* format) const {
    // 16 bytes are the three target values and the rule value; the size of the ID depends on the
    // format.
    return COdbPersist::recordLength(format) + OdbIDSize(format) + 16;
}

bool CVeloResRule::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    // Comes before the base commit, so that a data ID that changed since loading is already in the
    // rule when the base decides what to write.
    fData.refresh();
    return COdbPersist::commit(stream, force, relocate, deep);
}

void CVeloResRule::readRecord(COdbTypedStream& stream, OdbTag tag) {
    // loadData returns a loaded object without comparing IDs, so one left from the old record
    // would hide the ID read below.
    dropData();
    COdbPersist::readRecord(stream, tag);
    for (uint32_t& value : fTarget)
        value = stream.readLong(kOdbTagNull);
    fRuleValue = stream.readLong(kOdbTagNull);
    fData.fObjectID = stream.readID(kIDTag);
}

void CVeloResRule::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    fData.refresh();
    COdbPersist::writeRecord(stream, tag);
    for (uint32_t value : fTarget)
        stream.writeLong(value, kOdbTagNull);
    stream.writeLong(fRuleValue, kOdbTagNull);
    stream.writeID(fData.fObjectID, kIDTag);
}

void CVeloResRule::allocateRecord() {
    COdbPersist::allocateRecord();
}

void CVeloResRule::freeRecord() {
    COdbPersist::freeRecord();
}

bool CVeloResRule::revert() {
    // No refresh here, unlike in commit: a newer ID on the loaded object is meant to be lost with
    // the other changes.
    dropData();
    fData.fObjectID = 0;
    return COdbPersist::revert();
}

void CVeloResRule::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    auto* source = dynamic_cast<CVeloResRule*>(&other);
    if (source == nullptr)
        return;
    bool differ = fRuleValue != source->fRuleValue;
    for (int i = 0; i < 3; ++i) {
        differ = differ || fTarget[i] != source->fTarget[i];
        fTarget[i] = source->fTarget[i];
    }
    fRuleValue = source->fRuleValue;
    fData.refresh();
    source->fData.refresh();
    // With IDs 7 and 7 the loaded object stays; with 7 and 9 it goes and the rule is marked. With
    // 0 and 0 it goes too, but that alone marks nothing.
    if (source->fData.fObjectID != fData.fObjectID || fData.fObjectID == 0) {
        dropData();
        differ = differ || fData.fObjectID != source->fData.fObjectID;
        fData.fObjectID = source->fData.fObjectID;
    }
    if (differ)
        setDirty(2);
}

bool CVeloResRule::purge(uint32_t& needed) {
    // A held rule keeps its data object: a lookup record reaches the bytes through it.
    if (fDirty != 0 || fBusy || fRefCnt != 1)
        return false;
    // Takes over the object's current ID while the pointer is still there; afterwards only the ID
    // leads back to the data.
    fData.refresh();
    dropData();
    return COdbPersist::purge(needed);
}

void CVeloResRule::setData(CVeloResData* data) {
    uint32_t old = fData.fObjectID;
    fData.assign(data);
    if (fData.fObjectID != old && fDirty == 0)
        setDirty(2);
}

CVeloResData* CVeloResRule::loadData() {
    if (fData.fPointer == nullptr && fData.fObjectID != 0) {
        COdbDatabase* db = database();
        if (db == nullptr)
            db = gOdbCurrentDatabase;
        if (db == nullptr)
            return nullptr;
        COdbPersist* found = OdbFindObjectByID(db, kVeloDataClass, fData.fObjectID, false);
        if (found == nullptr)
            return nullptr;
        if (dynamic_cast<CVeloResData*>(found) == nullptr) {
            found->release();
            return nullptr;
        }
        // The finder's reference becomes the rule's.
        fData.fPointer = found;
    }
    // The reference stays with the rule, so a caller that needs the object beyond the rule's next
    // drop must take its own.
    return dynamic_cast<CVeloResData*>(fData.fPointer);
}
