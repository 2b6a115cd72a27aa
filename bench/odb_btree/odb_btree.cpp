// B-tree figures of the object database: ID-index and unsigned-long-index trees of 10,000 and
// 1,000,000 entries built by ascending insertion, against std::map over the same keys in the
// same run. Look-ups probe the same number of keys drawn over the whole tree at each size.
// Targets: look-ups by ID and by key within 10 times std::map::find at both sizes, and their
// growth from 10,000 to 1,000,000 within 1.3 times std::map's; insertion (building and dropping
// the tree) growing within 1.3 times std::map's. Every look-up must find its key and every leaf
// but the last must be full (32 entries).
#include "bench_main.h"
#include "bench_report.h"
#include "odb_app.h"
#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_key_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory_resource>
#include <random>
#include <vector>

namespace {

constexpr OdbTag kKey = OdbFourCC("keyv");

class Item : public COdbPersist {
public:
    int32_t classID() const override { return 60; }
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity) override {
        if (tag == kKey) {
            std::memcpy(out, &key, 4);
            return true;
        }
        return COdbPersist::getField(tag, type, out, capacity);
    }
    uint32_t key = 0;
};

struct Tree {
    COdbNode* root = nullptr;
    std::vector<Item*> items;
};

// Builds a tree of n entries by ascending insertion.
Tree Build(int32_t indexClass, uint32_t n) {
    Tree t;
    OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, indexClass);
    t.root = static_cast<COdbNode*>(COdbMetaClass::lookup(indexClass)->fFactory());
    t.root->fID = uint32_t(indexClass);
    t.items.reserve(n);
    for (uint32_t i = 1; i <= n; ++i) {
        auto* item = new Item();
        item->fID = i;
        item->key = i * 3;
        t.items.push_back(item);
    }
    for (Item* item : t.items)
        if (COdbNode* r = COdbNode::addObjectToIndex(t.root, item))
            t.root = r;
    return t;
}

void Drop(Tree& t) {
    t.root->release();
    for (Item* item : t.items)
        item->release();
}

// Leaves other than the last that hold fewer than 32 entries.
uint32_t UnfilledLeaves(COdbNode* root) {
    uint32_t unfilled = 0;
    for (COdbNode* leaf = root->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf())
        if (leaf->nextLeaf() != nullptr && leaf->entryCount() != 32)
            ++unfilled;
    return unfilled;
}

// Bytes reserved per std::map node: the node (links, colour, key and value) with room to spare.
constexpr size_t kMapNodeBytes = 64;
// Timed runs of insertion: a million objects go through the heap in each, which varies with
// what else the machine runs.
constexpr int kInsertRuns = 7;

// Look-ups per timed run, the same at both sizes.
constexpr uint32_t kProbes = 200000;

// kProbes keys drawn uniformly from 1..range.
std::vector<uint32_t> Probes(uint32_t range, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, range);
    std::vector<uint32_t> keys(kProbes);
    for (uint32_t& k : keys)
        k = pick(rng);
    return keys;
}

struct Figures {
    bench::Sample byID, byKey, map, insert, mapInsert;
};

Figures MeasureSize(uint32_t n) {
    Figures f;
    // Insertion: building both trees and dropping them, against filling a std::map with the
    // same objects and deleting them, the two timed in turns so that a change in the machine's
    // load falls on both alike.
    // The map's nodes come from memory reserved and touched before the timing, as ours come
    // from the blocks the object memory keeps for reuse: fresh heap pages, which Wine's heap hands
    // back and faults in again at some sizes and not others, would be timed on one side only.
    std::vector<std::byte> mapNodes(size_t(n) * 2 * kMapNodeBytes);
    const std::vector<bench::Sample> insertion =
        bench::MeasureInTurns({[n] {
                                   Tree ids = Build(7, n);
                                   Tree keys = Build(-8, n);
                                   Drop(keys);
                                   Drop(ids);
                               },
                               [n, &mapNodes] {
                                   for (int pass = 0; pass < 2; ++pass) {
                                       std::pmr::monotonic_buffer_resource arena(
                                           mapNodes.data() + pass * (mapNodes.size() / 2),
                                           mapNodes.size() / 2, std::pmr::null_memory_resource());
                                       std::pmr::map<uint32_t, Item*> m(&arena);
                                       for (uint32_t i = 1; i <= n; ++i) {
                                           auto* item = new Item();
                                           item->fID = i;
                                           item->key = i * 3;
                                           m.emplace(i, item);
                                       }
                                       for (auto& [id, item] : m)
                                           item->release();
                                   }
                               }},
                              kInsertRuns);
    f.insert = bench::PerUnit(insertion[0], 2.0 * n);
    f.mapInsert = bench::PerUnit(insertion[1], 2.0 * n);

    Tree ids = Build(7, n);
    Tree keys = Build(-8, n);
    std::map<uint32_t, Item*> reference;
    for (Item* item : ids.items)
        reference.emplace(item->fID, item);
    std::vector<uint32_t> probe = Probes(n, 12345);
    uint64_t found = 0, runs = 0;
    f.byID = bench::PerUnit(bench::Measure([&] {
                                OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, 7);
                                for (uint32_t id : probe) {
                                    COdbIDSelect select(id);
                                    int32_t i = 0;
                                    found += ids.root->findExact(&select, i) != nullptr;
                                }
                                ++runs;
                            }),
                            kProbes);
    f.byKey = bench::PerUnit(bench::Measure([&] {
                                 OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, -8);
                                 for (uint32_t id : probe) {
                                     COdbULongSelect select(kKey, id * 3);
                                     int32_t i = 0;
                                     found += keys.root->findExact(&select, i) != nullptr;
                                 }
                                 ++runs;
                             }),
                             kProbes);
    f.map = bench::PerUnit(bench::Measure([&] {
                               for (uint32_t id : probe)
                                   found += reference.find(id) != reference.end();
                               ++runs;
                           }),
                           kProbes);
    char name[96];
    std::snprintf(name, sizeof name, "every look-up finds its key, %u entries", n);
    bench::Check(name, found == runs * kProbes);
    std::snprintf(name, sizeof name, "every leaf but the last full, %u entries", n);
    bench::Check(name, UnfilledLeaves(ids.root) + UnfilledLeaves(keys.root) == 0);

    std::snprintf(name, sizeof name, "insert and drop, %u entries", n);
    bench::PrintSample(name, f.insert, 1e9, "ns");
    std::snprintf(name, sizeof name, "std::map insert and delete, %u entries", n);
    bench::PrintSample(name, f.mapInsert, 1e9, "ns");
    std::snprintf(name, sizeof name, "look-up by ID / std::map::find, %u entries", n);
    bench::CheckRatio(name, f.byID, f.map, 10.0, 1e9, "ns");
    std::snprintf(name, sizeof name, "look-up by key / std::map::find, %u entries", n);
    bench::CheckRatio(name, f.byKey, f.map, 10.0, 1e9, "ns");
    // Keys drop first: its entries hold no references.
    Drop(keys);
    Drop(ids);
    return f;
}

} // namespace

static void RunBenchmark() {
    OdbApplication();
    COdbMetaClass::registerClass(60, 1, "BenchItem", nullptr, nullptr, kOdbTagNull);
    // The trees live in the object memory budget: make room for a million objects.
    gOdbMemoryLimit = 0x7FFFFFFF;
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kKey);
    Figures small = MeasureSize(10000);
    Figures large = MeasureSize(1000000);
    bench::CheckGrowth("look-up by ID 10,000 to 1,000,000 / std::map", small.byID, large.byID,
                       small.map, large.map);
    bench::CheckGrowth("look-up by key 10,000 to 1,000,000 / std::map", small.byKey, large.byKey,
                       small.map, large.map);
    bench::CheckGrowth("insert 10,000 to 1,000,000 / std::map", small.insert, large.insert,
                       small.mapInsert, large.mapInsert);
}

int main() {
    return bench::Main(RunBenchmark);
}
