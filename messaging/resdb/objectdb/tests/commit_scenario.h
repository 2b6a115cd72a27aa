// The database commit that the crash tests cut short, shared by the helper and the tests. It
// builds a state S0 over three commits (items of a key-indexed class and blobs), then makes a
// change set that adds, removes, resizes blobs and commits with compaction to reach S1. Every
// step is deterministic, so running it on a fresh file gives the same IDs each time; the models
// record what each state holds.
#pragma once

#include "odb_app.h"
#include "odb_blob.h"
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_database.h"
#include "odb_meta_class.h"
#include "odb_typed_stream.h"

#include <cstdint>
#include <map>
#include <vector>

namespace crash {

constexpr int32_t kItemClass = 70;
constexpr OdbTag kValueTag = OdbFourCC("cval");

// One unsigned long, "cval", key-indexed.
class Item : public COdbPersist {
public:
    int32_t classID() const override { return kItemClass; }
    uint32_t recordLength(const COdbFormat* format) const override {
        return COdbPersist::recordLength(format) + 4;
    }
    void readRecord(COdbTypedStream& stream, OdbTag tag) override {
        COdbPersist::readRecord(stream, tag);
        value = stream.readLong(kValueTag);
    }
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override {
        COdbPersist::writeRecord(stream, tag);
        stream.writeLong(value, kValueTag);
    }
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity) override {
        if (tag != kValueTag)
            return COdbPersist::getField(tag, type, out, capacity);
        convertValue(&value, kOdbTypeULong, out, type, capacity);
        return true;
    }
    uint32_t value = 0;
};

inline COdbPersist* MakeItem() {
    return new Item();
}

inline void RegisterClasses() {
    OdbApplication();
    OdbRegisterKitClasses();
    OdbRegisterIndexClasses();
    COdbMetaClass::registerClass(kItemClass, 1, "CrashItem", &MakeItem, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kItemClass), kValueTag, 1}});
}

struct Model {
    std::map<uint32_t, uint32_t> items;             // id -> value
    std::map<uint32_t, std::vector<uint8_t>> blobs; // id -> bytes
    bool operator==(const Model&) const = default;
};

inline std::vector<uint8_t> BlobBytes(uint32_t length, uint32_t seed) {
    std::vector<uint8_t> b(length);
    for (uint32_t i = 0; i < length; ++i)
        b[i] = uint8_t(i * 7 + seed * 31 + 1);
    return b;
}

inline void AddItem(COdbDatabase* db, Model& m, uint32_t value) {
    auto* item = new Item();
    item->value = value;
    db->addObject(item, 1, nullptr);
    m.items[item->fID] = value;
    item->release();
}

inline void AddBlob(COdbDatabase* db, Model& m, uint32_t length, uint32_t seed) {
    auto* blob = new COdbBlob();
    std::vector<uint8_t> bytes = BlobBytes(length, seed);
    blob->fPart.setData(bytes.data(), length);
    db->addObject(blob, 1, nullptr);
    m.blobs[blob->fID] = bytes;
    blob->release();
}

// Removes the n-th item (or blob) in ID order.
inline void RemoveNth(COdbDatabase* db, Model& m, bool blob, size_t n) {
    uint32_t id = blob ? std::next(m.blobs.begin(), long(n))->first
                       : std::next(m.items.begin(), long(n))->first;
    COdbPersist* object = OdbFindObjectByID(db, blob ? kOdbBlobClass : kItemClass, id, false);
    if (object == nullptr)
        RaiseOdbError(kOdbErrNotFound, "scenario object missing");
    db->removeObject(object, 1);
    object->release();
    if (blob)
        m.blobs.erase(id);
    else
        m.items.erase(id);
}

inline void ResizeNth(COdbDatabase* db, Model& m, size_t n, uint32_t length, uint32_t seed) {
    auto it = std::next(m.blobs.begin(), long(n));
    auto* blob = static_cast<COdbBlob*>(OdbFindObjectByID(db, kOdbBlobClass, it->first, false));
    if (blob == nullptr)
        RaiseOdbError(kOdbErrNotFound, "scenario blob missing");
    it->second = BlobBytes(length, seed);
    blob->fPart.setData(it->second.data(), length);
    blob->release();
}

// S0: three commits on a new database.
inline void BuildS0(COdbDatabase* db, Model& m) {
    for (uint32_t i = 0; i < 40; ++i)
        AddItem(db, m, i * 3);
    for (uint32_t i = 0; i < 8; ++i)
        AddBlob(db, m, 40 + i * 53, i);
    db->commit(false, 1, nullptr);
    for (size_t n : {3, 9, 15, 20})
        RemoveNth(db, m, false, n);
    ResizeNth(db, m, 2, 700, 50);
    db->commit(false, 1, nullptr);
    for (uint32_t i = 0; i < 10; ++i)
        AddItem(db, m, 1000 + i);
    AddBlob(db, m, 90, 60);
    db->commit(true, 1, nullptr);
}

// The change set of S1, left uncommitted.
inline void ChangeToS1(COdbDatabase* db, Model& m) {
    for (size_t n : {0, 4, 5, 11, 30})
        RemoveNth(db, m, false, n);
    RemoveNth(db, m, true, 1);
    RemoveNth(db, m, true, 4);
    ResizeNth(db, m, 0, 12, 70);
    ResizeNth(db, m, 2, 400, 71);
    ResizeNth(db, m, 3, 0, 72);
    for (uint32_t i = 0; i < 12; ++i)
        AddItem(db, m, 5000 + i);
    AddBlob(db, m, 333, 80);
}

// What the database holds: every item and blob through the class iterators.
inline Model Read(COdbDatabase* db) {
    Model m;
    {
        COdbClassIterator it(db, kItemClass, nullptr, false, true, 0, true);
        for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
            m.items[o->fID] = static_cast<Item*>(o)->value;
    }
    {
        COdbClassIterator it(db, kOdbBlobClass, nullptr, false, true, 0, true);
        for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next()) {
            auto* blob = static_cast<COdbBlob*>(o);
            const uint8_t* data = blob->fPart.getData();
            m.blobs[o->fID] = data ? std::vector<uint8_t>(data, data + blob->fPart.length())
                                   : std::vector<uint8_t>();
        }
    }
    return m;
}

} // namespace crash
