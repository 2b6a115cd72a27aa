/*
 * Stores (ID, key) pairs in index leaves and translates between them and objects. On the way in,
 * insertObject reads the key field from an object and makes an entry; on the way out, entryObject
 * takes an entry's ID back to the database to find the object. The key procedures build selects
 * that name one entry by key and ID. Leaves do not record which field they index, so
 * gOdbCurrentKeyTag must be set before keys are read, compared or inserted.
 */
#include "odb_key_index.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_id_index.h"
#include "odb_typed_stream.h"

#include <cstring>

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

COdbAndSelect* EntrySelect(COdbSelectBase* key, uint32_t id) {
    auto* select = new COdbAndSelect(key);
    select->insertMember(new COdbIDSelect(id));
    // Both members lead, key first and ID second, which is the order the entries stand in;
    // clearing the reorder flag keeps them that way.
    select->fLeadCount = 2;
    select->fFlags &= ~kOdbSelectReorder;
    return select;
}

intptr_t KeyProc(OdbTag command, intptr_t a, intptr_t c, OdbTag type) {
    if (command == OdbFourCC("ncsp")) {
        auto* select = reinterpret_cast<COdbSelectBase*>(a);
        // A null select counts as being on the current key, so it answers 1 without asking the
        // node code.
        if ((select ? select->keyTag() : gOdbCurrentKeyTag) == gOdbCurrentKeyTag)
            return 1;
        // The list ends at the first null tag. When the key is the ID itself it is {ID, null,
        // null}, so the ID is not named twice.
        OdbTag tags[3] = {gOdbCurrentKeyTag, gOdbCurrentKeyTag == kIDTag ? kOdbTagNull : kIDTag,
                          kOdbTagNull};
        return COdbNode::indexKeyProc(command, a, reinterpret_cast<intptr_t>(tags), c);
    }
    if (command == OdbFourCC("ngky")) {
        auto* object = reinterpret_cast<COdbPersist*>(a);
        uint32_t value = 0;
        if (object == nullptr || !object->getField(gOdbCurrentKeyTag, type, &value))
            return 0;
        // The same 32 bits are read by type: 0xFFFFFFFF selects 4294967295 in the unsigned index
        // and -1 in the signed one.
        COdbAndSelect* select =
            type == kOdbTypeULong
                ? OdbMakeULongEntrySelect(gOdbCurrentKeyTag, value, object->fID)
                : OdbMakeLongEntrySelect(gOdbCurrentKeyTag, int32_t(value), object->fID);
        return reinterpret_cast<intptr_t>(select);
    }
    return 0;
}

} // namespace

COdbAndSelect* OdbMakeULongEntrySelect(OdbTag keyTag, uint32_t key, uint32_t id) {
    return EntrySelect(new COdbULongSelect(keyTag, key), id);
}

COdbAndSelect* OdbMakeLongEntrySelect(OdbTag keyTag, int32_t key, uint32_t id) {
    return EntrySelect(new COdbLongSelect(keyTag, key), id);
}

intptr_t OdbULongIndexKeyProc(OdbTag command, intptr_t a, intptr_t, intptr_t c) {
    return KeyProc(command, a, c, kOdbTypeULong);
}

intptr_t OdbLongIndexKeyProc(OdbTag command, intptr_t a, intptr_t, intptr_t c) {
    return KeyProc(command, a, c, kOdbTypeLong);
}

COdbPersist* OdbMakeULongIndex() {
    return new COdbULongIndex();
}

COdbPersist* OdbMakeLongIndex() {
    return new COdbLongIndex();
}

uint32_t COdbKeyIndex::recordLength(const COdbFormat* format) const {
    // Counts all slots whatever fCount is, so the length does not change as the leaf fills. With
    // 32 slots and a 4-byte ID this adds 32 * 8 = 256 bytes.
    return COdbIndex::recordLength(format) + kOdbNodeCapacity * (OdbIDSize(format) + 4);
}

void COdbKeyIndex::readRecord(COdbTypedStream& stream, OdbTag tag) {
    // The base part goes first because the loop depends on fCount.
    COdbIndex::readRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i) {
        fEntries[i].fID = stream.readID(kOdbTagNull);
        fEntries[i].fKey = stream.readLong(kOdbTagNull);
    }
}

void COdbKeyIndex::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i)
        writeEntry(i, stream);
}

bool COdbKeyIndex::readEntry(int32_t i, COdbTypedStream& stream, OdbTag) {
    OdbKeyEntry e;
    e.fID = stream.readID(kOdbTagNull);
    e.fKey = stream.readLong(kOdbTagNull);
    insertEntry(i, &e, 0);
    return true;
}

void COdbKeyIndex::writeEntry(int32_t i, COdbTypedStream& stream) {
    // ID before key: readRecord and readEntry take them in this order, so the three must change
    // together.
    stream.writeID(fEntries[i].fID, kOdbTagNull);
    stream.writeLong(fEntries[i].fKey, kOdbTagNull);
}

bool COdbKeyIndex::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    // While no key tag is set, a null tag would equal it and be answered with a key; the second
    // test sends that case on to the base class.
    if (tag == gOdbCurrentKeyTag && tag != kOdbTagNull) {
        uint32_t key = fEntries[i].fKey;
        if (type == keyType())
            std::memcpy(out, &key, 4);
        else
            convertValue(&key, keyType(), out, type);
        return true;
    }
    if (tag == kIDTag) {
        OdbPutID(fEntries[i].fID, type, out);
        return true;
    }
    return COdbIndex::getEntryField(i, tag, type, out);
}

COdbPersist* COdbKeyIndex::entryObject(int32_t i) {
    if (i < 0 || i >= fCount)
        return nullptr;
    COdbDatabase* db = gOdbSearchDatabase != nullptr ? gOdbSearchDatabase : gOdbCurrentDatabase;
    if (db == nullptr)
        RaiseOdbError(kOdbErrNotFound);
    // Holds this leaf for the duration of the lookup.
    OdbHold self(this);
    COdbPersist* object = db->findObjectByID(gOdbCurrentClass, fEntries[i].fID, true);
    if (object == nullptr)
        RaiseOdbError(kOdbErrNotFound);
    // The ID index that found the object caches it and keeps it alive.
    object->release();
    return object;
}

COdbNode* COdbKeyIndex::insertObject(int32_t i, COdbPersist* object) {
    // Makes this leaf's class the current index class while the field is read and the entry
    // inserted.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, classID());
    OdbKeyEntry e;
    e.fID = object->fID;
    if (!object->getField(gOdbCurrentKeyTag, keyType(), &e.fKey))
        e.fKey = 0;
    return insertEntry(i, &e, 0);
}

void COdbKeyIndex::putEntry(int32_t i, const void* entry, intptr_t) {
    // Overwrites the slot only; neighbours and fCount are left to the caller.
    fEntries[i] = *static_cast<const OdbKeyEntry*>(entry);
}
