// Lookup figures of the object database through the kit: databases of 10,000 and 1,000,000
// objects of a class with an unsigned-long key index are built with addObject, committed,
// reopened and warmed (memory limit raised to hold the working set). Prints the per-object
// time of building and committing, the per-lookup time by ID (findObjectByID) and by key
// (findObject with an unsigned-long select) over the same 10,000 shuffled objects at both
// sizes (the objects of the smaller database), and std::map::find over those keys in the same
// run. Lookups spread over every object of each database are printed too, without a target.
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
    double build = 0, byID = 0, byKey = 0, map = 0;
    double spreadByID = 0, spreadByKey = 0; // over every object, no target
};

constexpr uint32_t kPicks = 10000;

// Per-lookup seconds by ID and by key over picks (indexes into ids).
void Lookups(COdbDatabase* db, const std::vector<uint32_t>& ids, const std::vector<uint32_t>& picks,
             double& byID, double& byKey) {
    volatile uint32_t sink = 0;
    byID = bench::BestOfFive([&] {
               for (uint32_t p : picks) {
                   COdbPersist* o = db->findObjectByID(kItemClass, ids[p], false);
                   sink = sink + o->fID;
                   o->release();
               }
           }) /
           double(picks.size());
    byKey = bench::BestOfFive([&] {
                for (uint32_t p : picks) {
                    COdbULongSelect select(kKey, p * 3 + 1);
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
    // The same shuffled objects at both sizes: the first kPicks objects made.
    std::mt19937 rng(7);
    std::vector<uint32_t> picks;
    for (uint32_t k = 0; k < kPicks && k < n; ++k)
        picks.push_back(k);
    std::shuffle(picks.begin(), picks.end(), rng);
    std::vector<uint32_t> spread;
    for (uint32_t k = 0; k < kPicks; ++k)
        spread.push_back(uint32_t(rng() % n));
    std::map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < n; ++i)
        map[i * 3 + 1] = ids[i];
    volatile uint32_t sink = 0;
    Lookups(db, ids, picks, f.byID, f.byKey);
    Lookups(db, ids, spread, f.spreadByID, f.spreadByKey);
    f.map = bench::BestOfFive([&] {
                for (uint32_t p : picks)
                    sink = sink + map.find(p * 3 + 1)->second;
            }) /
            double(picks.size());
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
    bench::PrintFigure("lookup by ID at 10000", small.byID * 1e9, "ns");
    bench::PrintFigure("lookup by ID at 1000000", large.byID * 1e9, "ns");
    bench::PrintFigure("lookup by key at 10000", small.byKey * 1e9, "ns");
    bench::PrintFigure("lookup by key at 1000000", large.byKey * 1e9, "ns");
    bench::PrintFigure("std::map::find at 1000000", large.map * 1e9, "ns");
    bench::PrintFigure("lookup by ID spread over 10000", small.spreadByID * 1e9, "ns");
    bench::PrintFigure("lookup by ID spread over 1000000", large.spreadByID * 1e9, "ns");
    bench::PrintFigure("lookup by key spread over 10000", small.spreadByKey * 1e9, "ns");
    bench::PrintFigure("lookup by key spread over 1000000", large.spreadByKey * 1e9, "ns");
    bench::PrintRatio("build 1000000 / 10000", large.build / small.build, 2.0);
    bench::PrintRatio("lookup by ID 1000000 / 10000", large.byID / small.byID, 2.0);
    bench::PrintRatio("lookup by key 1000000 / 10000", large.byKey / small.byKey, 2.0);
    bench::PrintRatio("lookup by ID / std::map at 1000000", large.byID / large.map, 10.0);
    bench::PrintRatio("lookup by key / std::map at 1000000", large.byKey / large.map, 10.0);
    return 0;
}
