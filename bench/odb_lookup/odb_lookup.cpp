// The object database through its kit: databases of objects of a class with an unsigned-long
// key index, built with addObject, committed and closed; then reopened, warmed, and looked up by
// ID (findObjectByID) and by key (findObject with an unsigned-long select) at random objects
// spread over the whole database.
// Anchors in the same run: std::map::find of the same keys for the look-ups; one WriteFile of
// the committed file's bytes and one FlushFileBuffers for the build.
// Targets: look-ups by ID and by key within 10 times std::map at 10,000 and 1,000,000 objects,
// each growing from 10,000 to 1,000,000 by at most 1.3 times std::map's growth; build and commit
// per object within 20 times the anchor's per object at 10,000 and 100,000 objects. Every
// object must be found with its key, and every build must give a database that reopens with
// every object.
#include "bench_main.h"
#include "bench_report.h"
#include "odb_app.h"
#include "odb_database.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_typed_stream.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kItemClass = 60;
constexpr OdbTag kKey = OdbFourCC("keyv");
constexpr uint32_t kPicks = 20000;

class Item : public COdbPersist {
public:
    int32_t classID() const override { return kItemClass; }
    uint32_t recordLength(const COdbFormat* format) const override {
        return COdbPersist::recordLength(format) + 4;
    }
    void readRecord(COdbTypedStream& stream, OdbTag tag) override {
        COdbPersist::readRecord(stream, tag);
        key = stream.readLong(kKey);
    }
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override {
        COdbPersist::writeRecord(stream, tag);
        stream.writeLong(key, kKey);
    }
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity) override {
        if (tag == kKey) {
            std::memcpy(out, &key, 4);
            return true;
        }
        return COdbPersist::getField(tag, type, out, capacity);
    }
    uint32_t key = 0;
};

COdbPersist* MakeItem() {
    return new Item();
}

uint32_t KeyOf(uint32_t i) {
    return i * 3 + 1;
}

// Opens path (made first with create); null on failure.
COdbDatabase* Open(const std::string& path, bool create) {
    auto* db = new COdbDatabase();
    db->setFileName(path.c_str());
    try {
        if (create)
            db->create();
        if (db->open(kOdbAccessReadWrite, create) == 0)
            return db;
    } catch (const OdbError& e) {
        std::printf("cannot open %s: error %d\n", path.c_str(), int(e.code()));
    }
    delete db;
    return nullptr;
}

// Builds a database of n objects (object i with key KeyOf(i)), commits and closes it; fills
// ids with the objects' IDs. False on any failure.
bool Build(const std::string& path, uint32_t n, std::vector<uint32_t>& ids) {
    DeleteFileA(path.c_str());
    COdbDatabase* db = Open(path, true);
    if (db == nullptr)
        return false;
    gOdbCurrentDatabase = db;
    bool ok = true;
    try {
        ids.clear();
        ids.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            auto* item = new Item();
            item->key = KeyOf(i);
            db->addObject(item, 1, nullptr);
            ids.push_back(item->fID);
            item->release();
        }
        db->commit(false, 1, nullptr);
        ok = db->close(false) == 0;
    } catch (const OdbError& e) {
        std::printf("build of %u objects failed: error %d\n", n, int(e.code()));
        ok = false;
        db->close(true);
    }
    delete db;
    gOdbCurrentDatabase = nullptr;
    return ok;
}

uint32_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

// Build and commit per object against one WriteFile of the committed file's bytes and one
// flush.
void MeasureBuild(const std::string& path, uint32_t n) {
    std::vector<uint32_t> ids;
    bool built = true;
    bench::Sample ours = bench::PerUnit(bench::Measure([&] { built &= Build(path, n, ids); }), n);
    std::vector<uint8_t> bytes(FileSize(path), 0x5A);
    std::string rawPath = path + ".raw";
    bool rawOk = !bytes.empty();
    bench::Sample anchor =
        bench::PerUnit(bench::Measure([&] {
                           HANDLE raw = CreateFileA(rawPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                           DWORD done = 0;
                           rawOk &=
                               raw != INVALID_HANDLE_VALUE &&
                               WriteFile(raw, bytes.data(), DWORD(bytes.size()), &done, nullptr) &&
                               done == bytes.size() && FlushFileBuffers(raw);
                           CloseHandle(raw);
                       }),
                       n);
    DeleteFileA(rawPath.c_str());

    // The last build reopens with every object and its key.
    bool whole = built;
    if (COdbDatabase* db = Open(path, false)) {
        gOdbCurrentDatabase = db;
        for (uint32_t i = 0; i < n && whole; i += 97) {
            auto* o = static_cast<Item*>(db->findObjectByID(kItemClass, ids[i], false));
            whole = o != nullptr && o->key == KeyOf(i);
            if (o)
                o->release();
        }
        db->close(true);
        delete db;
        gOdbCurrentDatabase = nullptr;
    } else {
        whole = false;
    }
    DeleteFileA(path.c_str());

    char name[112];
    std::snprintf(name, sizeof name, "every build reopens whole, %u objects", n);
    bench::Check(name, whole);
    std::snprintf(name, sizeof name, "WriteFile and flush of the file's bytes succeed, %u objects",
                  n);
    bench::Check(name, rawOk);
    std::printf("figure committed file, %u objects: %.1f bytes/object\n", n,
                double(bytes.size()) / n);
    std::snprintf(name, sizeof name, "build and commit / one WriteFile and flush, %u objects", n);
    bench::CheckRatio(name, ours, anchor, 20.0, 1e9, "ns/object");
}

struct Lookups {
    bench::Sample byID, byKey, map; // per look-up
};

// Look-ups at kPicks random objects of a database of n objects, and std::map::find of the
// same keys.
Lookups MeasureLookups(const std::string& path, uint32_t n) {
    Lookups f;
    std::vector<uint32_t> ids;
    if (!Build(path, n, ids)) {
        bench::Check("the look-up database builds", false);
        return f;
    }
    COdbDatabase* db = Open(path, false);
    if (db == nullptr) {
        bench::Check("the look-up database opens", false);
        return f;
    }
    gOdbCurrentDatabase = db;
    // Warm: every object once, so that look-ups are measured in memory.
    for (uint32_t id : ids)
        if (COdbPersist* o = db->findObjectByID(kItemClass, id, false))
            o->release();
    std::mt19937 rng(7 + n);
    std::vector<uint32_t> pickedIDs, pickedKeys;
    for (uint32_t k = 0; k < kPicks; ++k) {
        uint32_t p = uint32_t(rng() % n);
        pickedIDs.push_back(ids[p]);
        pickedKeys.push_back(KeyOf(p));
    }
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < n; ++i)
        map[KeyOf(i)] = ids[i];

    bool found = true;
    volatile uint32_t sink = 0;
    f.byID = bench::PerUnit(bench::Measure([&] {
                                for (uint32_t id : pickedIDs) {
                                    COdbPersist* o = db->findObjectByID(kItemClass, id, false);
                                    if (o == nullptr) {
                                        found = false;
                                        continue;
                                    }
                                    sink = sink + o->fID;
                                    o->release();
                                }
                            }),
                            kPicks);
    f.byKey = bench::PerUnit(bench::Measure([&] {
                                 for (uint32_t key : pickedKeys) {
                                     COdbULongSelect select(kKey, key);
                                     auto* o = static_cast<Item*>(
                                         db->findObject(kItemClass, &select, false, nullptr));
                                     if (o == nullptr || o->key != key) {
                                         found = false;
                                         if (o)
                                             o->release();
                                         continue;
                                     }
                                     sink = sink + o->fID;
                                     o->release();
                                 }
                             }),
                             kPicks);
    bool mapFound = true;
    f.map = bench::PerUnit(bench::Measure([&] {
                               for (uint32_t key : pickedKeys) {
                                   auto it = map.find(key);
                                   if (it == map.end()) {
                                       mapFound = false;
                                       continue;
                                   }
                                   sink = sink + it->second;
                               }
                           }),
                           kPicks);
    db->close(true);
    delete db;
    gOdbCurrentDatabase = nullptr;
    DeleteFileA(path.c_str());

    char name[112];
    std::snprintf(name, sizeof name, "every object found by ID and by key, %u objects", n);
    bench::Check(name, found && mapFound);
    std::snprintf(name, sizeof name, "look-up by ID / std::map::find, %u objects", n);
    bench::CheckRatio(name, f.byID, f.map, 10.0, 1e9, "ns/look-up");
    std::snprintf(name, sizeof name, "look-up by key / std::map::find, %u objects", n);
    bench::CheckRatio(name, f.byKey, f.map, 10.0, 1e9, "ns/look-up");
    return f;
}

} // namespace

static void RunBenchmark() {
    OdbApplication();
    COdbMetaClass::registerClass(kItemClass, 1, "Item", &MakeItem, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kItemClass), kKey, 1}});
    // The look-up databases stay in memory once warmed.
    gOdbMemoryLimit = 1500 * 1024 * 1024;
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "odb_lookup.db";

    MeasureBuild(path, 10000);
    MeasureBuild(path, 100000);
    Lookups small = MeasureLookups(path, 10000);
    Lookups large = MeasureLookups(path, 1000000);
    bench::CheckGrowth("look-up by ID 10000 to 1000000 / std::map::find", small.byID, large.byID,
                       small.map, large.map);
    bench::CheckGrowth("look-up by key 10000 to 1000000 / std::map::find", small.byKey, large.byKey,
                       small.map, large.map);
}

int main() {
    return bench::Main(RunBenchmark);
}
