// B-tree figures of the object database: ID-index and unsigned-long-index trees of 10,000 and
// 1,000,000 entries built by ascending insertion. Prints the per-insert time, the warm
// per-lookup time by ID and by key over the same shuffled keys at both sizes (the 10,000 IDs
// of the smaller tree, against std::map::find over those keys in the same run), and the leaf
// fill. Lookups spread over every key of each tree are printed too, without a target. Targets:
// lookups and inserts at 1,000,000 within 2 times their time at 10,000; lookups within 10 times
// std::map::find; every leaf but the last full (32 entries).
#include "bench_timer.h"
#include "odb_app.h"
#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_key_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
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
    double insertSeconds = 0;
};

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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
    double start = Now();
    for (Item* item : t.items)
        if (COdbNode* r = COdbNode::addObjectToIndex(t.root, item))
            t.root = r;
    t.insertSeconds = (Now() - start) / n;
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

struct Lookups {
    double byID, byKey, map;
};

// The lookup keys of the targets: every ID of the smaller tree (1..10,000, present in both
// trees), shuffled once, so both sizes are measured over the same keys.
constexpr uint32_t kProbeKeys = 10000;

// count keys drawn without repeats from 1..range, in shuffled order.
std::vector<uint32_t> ShuffledKeys(uint32_t range, uint32_t count, uint32_t seed) {
    std::vector<uint32_t> all(range);
    for (uint32_t i = 0; i < range; ++i)
        all[i] = i + 1;
    std::mt19937 rng(seed);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(std::min(count, range));
    return all;
}

// Warm per-lookup times over probe: one untimed pass, then the best of five.
Lookups Measure(Tree& ids, Tree& keys, const std::vector<uint32_t>& probe) {
    std::map<uint32_t, Item*> reference;
    for (Item* item : ids.items)
        reference.emplace(item->fID, item);
    Lookups out{};
    uint32_t found = 0;
    auto byID = [&] {
        OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, 7);
        for (uint32_t id : probe) {
            COdbIDSelect select(id);
            int32_t i = 0;
            found += ids.root->findExact(&select, i) != nullptr;
        }
    };
    auto byKey = [&] {
        OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, -8);
        for (uint32_t id : probe) {
            COdbULongSelect select(kKey, id * 3);
            int32_t i = 0;
            found += keys.root->findExact(&select, i) != nullptr;
        }
    };
    auto map = [&] {
        for (uint32_t id : probe)
            found += reference.find(id) != reference.end();
    };
    byID();
    out.byID = bench::BestOfFive(byID) / probe.size();
    byKey();
    out.byKey = bench::BestOfFive(byKey) / probe.size();
    map();
    out.map = bench::BestOfFive(map) / probe.size();
    if (found != 18 * probe.size())
        std::printf("some keys not found\n");
    return out;
}

} // namespace

int main() {
    OdbApplication();
    COdbMetaClass::registerClass(60, 1, "BenchItem", nullptr, nullptr, kOdbTagNull);
    // The trees live in the object memory budget: make room for a million objects.
    gOdbMemoryLimit = 0x7FFFFFFF;
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kKey);
    Lookups small{}, large{};
    double insertSmall[2] = {}, insertLarge[2] = {};
    uint32_t unfilled = 0;
    for (uint32_t n : {10000u, 1000000u}) {
        Tree ids = Build(7, n);
        Tree keys = Build(-8, n);
        Lookups l = Measure(ids, keys, ShuffledKeys(kProbeKeys, kProbeKeys, 12345));
        // Not a target: lookups spread over the whole tree, bound by memory at 1,000,000.
        Lookups spread = Measure(ids, keys, ShuffledKeys(n, 200000, 54321));
        unfilled += UnfilledLeaves(ids.root) + UnfilledLeaves(keys.root);
        char name[96];
        std::snprintf(name, sizeof name, "insert by ID, %u entries", n);
        bench::PrintFigure(name, ids.insertSeconds * 1e9, "ns");
        std::snprintf(name, sizeof name, "insert by key, %u entries", n);
        bench::PrintFigure(name, keys.insertSeconds * 1e9, "ns");
        std::snprintf(name, sizeof name, "lookup by ID, %u entries", n);
        bench::PrintFigure(name, l.byID * 1e9, "ns");
        std::snprintf(name, sizeof name, "lookup by key, %u entries", n);
        bench::PrintFigure(name, l.byKey * 1e9, "ns");
        std::snprintf(name, sizeof name, "std::map::find, %u entries", n);
        bench::PrintFigure(name, l.map * 1e9, "ns");
        std::snprintf(name, sizeof name, "lookup by ID over all keys, %u entries", n);
        bench::PrintFigure(name, spread.byID * 1e9, "ns");
        std::snprintf(name, sizeof name, "lookup by key over all keys, %u entries", n);
        bench::PrintFigure(name, spread.byKey * 1e9, "ns");
        std::snprintf(name, sizeof name, "std::map::find over all keys, %u entries", n);
        bench::PrintFigure(name, spread.map * 1e9, "ns");
        (n == 10000 ? small : large) = l;
        double* insert = n == 10000 ? insertSmall : insertLarge;
        insert[0] = ids.insertSeconds;
        insert[1] = keys.insertSeconds;
        // Keys drop first: its entries hold no references.
        Drop(keys);
        Drop(ids);
    }
    bench::PrintFigure("leaves other than the last not full", unfilled, "leaves");
    bool met = unfilled == 0;
    met &= bench::PrintRatio("lookup by ID 1,000,000 / 10,000", large.byID / small.byID, 2.0);
    met &= bench::PrintRatio("lookup by key 1,000,000 / 10,000", large.byKey / small.byKey, 2.0);
    met &= bench::PrintRatio("lookup by ID / std::map::find", large.byID / large.map, 10.0);
    met &= bench::PrintRatio("lookup by key / std::map::find", large.byKey / large.map, 10.0);
    met &=
        bench::PrintRatio("insert by ID 1,000,000 / 10,000", insertLarge[0] / insertSmall[0], 2.0);
    met &=
        bench::PrintRatio("insert by key 1,000,000 / 10,000", insertLarge[1] / insertSmall[1], 2.0);
    std::printf("%s\n", met ? "all targets met" : "some targets missed");
    return 0;
}
