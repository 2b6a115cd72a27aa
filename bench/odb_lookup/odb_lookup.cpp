// Lookup figures of the object database through the kit: databases of 10,000 and 1,000,000
// objects of a class with an unsigned-long key index are built with addObject, committed,
// reopened and warmed (memory limit raised to hold the working set). Prints the per-object
// time of building and committing, the per-lookup time by ID (findObjectByID) and by key
// (findObject with an unsigned-long select) over 10,000 random objects spread over the whole
// database being measured, and std::map::find of the same keys in the same run. Lookups of the
// first 10,000 objects only (the objects both databases share) are printed too, without a
// target. The IDs and keys to look up are listed before the clock starts, so only the lookups
// are timed.
// A floor is printed too, without a target: std::unordered_map from ID to the same loaded
// objects, each found object touched as a lookup touches it (its reference count and ID), each
// lookup waiting for the one before. Its ratio between the sizes is what memory alone costs
// once the objects no longer fit the processor's caches.
// Targets: at 1,000,000 objects within 2 times the time at 10,000; lookups within 10 times
// std::map::find.
#include "bench_timer.h"
#include "odb_app.h"
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_typed_stream.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kItemClass = 60;
constexpr OdbTag kKey = OdbFourCC("keyv");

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

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Figures {
    double build = 0, byID = 0, byKey = 0, map = 0; // spread over every object
    double firstByID = 0, firstByKey = 0;           // the first 10,000 objects only, no target
    double floor = 0;                               // unordered_map to the objects, no target
};

constexpr uint32_t kPicks = 10000;

// Per-lookup seconds by ID and by key of the objects picked (indexes into ids; object i has
// key i * 3 + 1).
void Lookups(COdbDatabase* db, const std::vector<uint32_t>& ids, const std::vector<uint32_t>& picks,
             double& byID, double& byKey) {
    std::vector<uint32_t> pickedIDs, pickedKeys;
    for (uint32_t p : picks) {
        pickedIDs.push_back(ids[p]);
        pickedKeys.push_back(p * 3 + 1);
    }
    volatile uint32_t sink = 0;
    byID = bench::BestOfFive([&] {
               for (uint32_t id : pickedIDs) {
                   COdbPersist* o = db->findObjectByID(kItemClass, id, false);
                   sink = sink + o->fID;
                   o->release();
               }
           }) /
           double(picks.size());
    byKey = bench::BestOfFive([&] {
                for (uint32_t key : pickedKeys) {
                    COdbULongSelect select(kKey, key);
                    COdbPersist* o = db->findObject(kItemClass, &select, false, nullptr);
                    sink = sink + o->fID;
                    o->release();
                }
            }) /
            double(picks.size());
}

COdbDatabase* Open(const std::string& path, bool create) {
    auto* db = new COdbDatabase();
    db->setFileName(path.c_str());
    if (create)
        db->create();
    if (db->open(kOdbAccessReadWrite, create) != 0) {
        std::printf("cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return db;
}

Figures Run(const std::string& path, uint32_t n) {
    Figures f;
    DeleteFileA(path.c_str());
    std::vector<uint32_t> ids;
    ids.reserve(n);
    {
        COdbDatabase* db = Open(path, true);
        gOdbCurrentDatabase = db;
        double start = Now();
        for (uint32_t i = 0; i < n; ++i) {
            auto* item = new Item();
            item->key = i * 3 + 1;
            db->addObject(item, 1, nullptr);
            ids.push_back(item->fID);
            item->release();
        }
        db->commit(false, 1, nullptr);
        f.build = (Now() - start) / n;
        db->close(false);
        delete db;
    }
    COdbDatabase* db = Open(path, false);
    gOdbCurrentDatabase = db;
    // Warm: every object once.
    for (uint32_t id : ids)
        if (COdbPersist* o = db->findObjectByID(kItemClass, id, false))
            o->release();
    // Random objects of the whole database, and (no target) the first kPicks objects made,
    // shuffled: the objects both sizes share.
    std::mt19937 rng(7);
    std::vector<uint32_t> spread;
    for (uint32_t k = 0; k < kPicks; ++k)
        spread.push_back(uint32_t(rng() % n));
    std::vector<uint32_t> first;
    for (uint32_t k = 0; k < kPicks && k < n; ++k)
        first.push_back(k);
    std::shuffle(first.begin(), first.end(), rng);
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < n; ++i)
        map[i * 3 + 1] = ids[i];
    volatile uint32_t sink = 0;
    Lookups(db, ids, spread, f.byID, f.byKey);
    Lookups(db, ids, first, f.firstByID, f.firstByKey);
    {
        std::unordered_map<uint32_t, COdbPersist*> loaded;
        for (uint32_t id : ids)
            if (COdbPersist* o = db->findObjectByID(kItemClass, id, false)) {
                loaded[id] = o;
                o->release();
            }
        std::vector<uint32_t> spreadIDs;
        for (uint32_t p : spread)
            spreadIDs.push_back(ids[p]);
        // Each lookup waits for the one before, as the kit's lookups do (a call too long for
        // the processor to start the next one early): zero is 0, unknown to the compiler.
        volatile uint32_t zeroSource = 0;
        uint32_t zero = zeroSource;
        f.floor = bench::BestOfFive([&] {
                      uint32_t carry = 0;
                      for (uint32_t id : spreadIDs) {
                          COdbPersist* o = loaded.find(id + carry)->second;
                          o->reference();
                          carry = o->fID & zero;
                          o->release();
                      }
                      sink = sink + carry;
                  }) /
                  double(spreadIDs.size());
    }
    std::vector<uint32_t> spreadKeys;
    for (uint32_t p : spread)
        spreadKeys.push_back(p * 3 + 1);
    f.map = bench::BestOfFive([&] {
                for (uint32_t key : spreadKeys)
                    sink = sink + map.find(key)->second;
            }) /
            double(spreadKeys.size());
    db->close(true);
    delete db;
    gOdbCurrentDatabase = nullptr;
    DeleteFileA(path.c_str());
    return f;
}

} // namespace

int main() {
    OdbApplication();
    COdbMetaClass::registerClass(kItemClass, 1, "Item", &MakeItem, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kItemClass), kKey, 1}});
    gOdbMemoryLimit = 1500 * 1024 * 1024;
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "odb_lookup.db";
    Figures small = Run(path, 10000);
    Figures large = Run(path, 1000000);
    bench::PrintFigure("build and commit per object at 10000", small.build * 1e9, "ns");
    bench::PrintFigure("build and commit per object at 1000000", large.build * 1e9, "ns");
    bench::PrintFigure("lookup by ID at 10000, random objects", small.byID * 1e9, "ns");
    bench::PrintFigure("lookup by ID at 1000000, random objects", large.byID * 1e9, "ns");
    bench::PrintFigure("lookup by key at 10000, random objects", small.byKey * 1e9, "ns");
    bench::PrintFigure("lookup by key at 1000000, random objects", large.byKey * 1e9, "ns");
    bench::PrintFigure("std::map::find at 1000000, the same keys", large.map * 1e9, "ns");
    bench::PrintFigure("lookup by ID at 1000000, the first 10000 objects (no target)",
                       large.firstByID * 1e9, "ns");
    bench::PrintFigure("lookup by key at 1000000, the first 10000 objects (no target)",
                       large.firstByKey * 1e9, "ns");
    bench::PrintFigure("floor: unordered_map to the objects at 10000, random objects",
                       small.floor * 1e9, "ns");
    bench::PrintFigure("floor: unordered_map to the objects at 1000000, random objects",
                       large.floor * 1e9, "ns");
    bench::PrintFigure("floor ratio 1000000 / 10000 (no target)", large.floor / small.floor, "");
    // Every ratio is printed; a missed target fails the run.
    bool met = bench::PrintRatio("build 1000000 / 10000", large.build / small.build, 2.0);
    met = bench::PrintRatio("lookup by ID 1000000 / 10000", large.byID / small.byID, 2.0) && met;
    met = bench::PrintRatio("lookup by key 1000000 / 10000", large.byKey / small.byKey, 2.0) && met;
    met = bench::PrintRatio("lookup by ID / std::map at 1000000", large.byID / large.map, 10.0) &&
          met;
    met = bench::PrintRatio("lookup by key / std::map at 1000000", large.byKey / large.map, 10.0) &&
          met;
    return met ? 0 : 1;
}
