// Per-operation cost of the foundation's containers against the standard container a user
// would pick instead, in the same run on the same keys, at ten thousand and a million elements:
//   VqPtrList against std::vector<void*>:                Append n, walk, take the n off.
//   VqMapPtrToPtr against std::unordered_map<ptr, ptr>:  add n keys 16 bytes apart (as heap
//                                                        objects are), find each, remove each.
//   VqIdMap against std::unordered_map<uint32_t, uintptr_t>: put keys 0 to n-1, get each,
//                                                        remove each.
// Each workload runs a million times over per figure: n = 1,000,000 once and n = 10,000 a
// hundred times. "reused" runs every round on one container that lives across the runs (the
// steady cost, blocks recycled); "fresh" makes a new container every round (adds taking blocks
// from the heap and giving them back). Ours and the anchor are timed in turns, seven runs each
// after a warm-up. Targets: within 2 times the anchor in every case. Both sides must compute the
// same checksum.
#include "bench_main.h"
#include "bench_report.h"

#include "vq_id_map.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_ptr_list.h"
#include "vq_ptr_list_iterator.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Keeps results alive so the compiler cannot drop the work.
volatile uintptr_t gSink;

uintptr_t ListRound(VqPtrList& list, size_t n) {
    for (size_t i = 1; i <= n; ++i)
        list.Append(reinterpret_cast<void*>(i));
    uintptr_t sum = 0;
    {
        // The cursor lives for the walk only, as the vector's does: a cursor kept while the
        // list is drained is told of every removal, which the anchor has no counterpart for.
        VqPtrListIterator it(list);
        for (void* p = it.First(); p; p = it.Next())
            sum += reinterpret_cast<uintptr_t>(p);
    }
    for (size_t i = 0; i < n; ++i)
        sum += reinterpret_cast<uintptr_t>(list.RemoveFirst());
    return sum;
}

uintptr_t VectorRound(std::vector<void*>& list, size_t n) {
    for (size_t i = 1; i <= n; ++i)
        list.push_back(reinterpret_cast<void*>(i));
    uintptr_t sum = 0;
    for (void* p : list)
        sum += reinterpret_cast<uintptr_t>(p);
    // Each element taken off on its own, from the end a vector takes them off cheaply.
    while (!list.empty()) {
        sum += reinterpret_cast<uintptr_t>(list.back());
        list.pop_back();
    }
    return sum;
}

const void* ObjectKey(size_t i) {
    return reinterpret_cast<const void*>(0x1000000 + 16 * i);
}

uintptr_t MapRound(VqMapPtrToPtr& map, size_t n) {
    for (size_t i = 0; i < n; ++i)
        map.SetAt(ObjectKey(i), reinterpret_cast<void*>(i));
    uintptr_t sum = 0;
    void* value = nullptr;
    for (size_t i = 0; i < n; ++i)
        sum += map.Find(ObjectKey(i), &value) + reinterpret_cast<uintptr_t>(value);
    for (size_t i = 0; i < n; ++i)
        sum += map.RemoveKey(ObjectKey(i));
    return sum;
}

uintptr_t UnorderedPtrRound(std::unordered_map<const void*, void*>& map, size_t n) {
    for (size_t i = 0; i < n; ++i)
        map[ObjectKey(i)] = reinterpret_cast<void*>(i);
    uintptr_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        auto found = map.find(ObjectKey(i));
        sum += (found != map.end()) + reinterpret_cast<uintptr_t>(found->second);
    }
    for (size_t i = 0; i < n; ++i)
        sum += map.erase(ObjectKey(i));
    return sum;
}

uintptr_t IdMapRound(VqIdMap& map, size_t n) {
    for (uint32_t k = 0; k < n; ++k)
        map.Put(k, k);
    uintptr_t sum = 0, value = 0;
    for (uint32_t k = 0; k < n; ++k)
        sum += map.Get(k, &value) + value;
    for (uint32_t k = 0; k < n; ++k)
        sum += map.Remove(k);
    return sum;
}

uintptr_t UnorderedIdRound(std::unordered_map<uint32_t, uintptr_t>& map, size_t n) {
    for (uint32_t k = 0; k < n; ++k)
        map[k] = k;
    uintptr_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
        auto found = map.find(k);
        sum += (found != map.end()) + found->second;
    }
    for (uint32_t k = 0; k < n; ++k)
        sum += map.erase(k);
    return sum;
}

constexpr size_t kLarge = 1000000, kSmall = 10000;
constexpr size_t kOpsPerElement = 3;
// Timed runs of each figure.
constexpr int kRuns = 7;

// A million operations at size n on Container, as one timed step; checksum gets the sum of the
// last step. A reused container lives as long as the step.
template <class Container, class Round> class Workload {
public:
    Workload(size_t n, Round round, bool fresh) : n_(n), round_(round), fresh_(fresh) {}
    void operator()() {
        uintptr_t sum = 0;
        for (size_t r = 0; r < kLarge / n_; ++r) {
            if (fresh_) {
                Container container;
                sum += round_(container, n_);
            } else {
                sum += round_(live_, n_);
            }
        }
        checksum = sum;
        gSink = sum;
    }
    uintptr_t checksum = 0;

private:
    size_t n_;
    Round round_;
    bool fresh_;
    Container live_;
};

// Checks one container against its anchor at both sizes, reused and fresh. Ours and the anchor
// are timed in turns, so that a change in the machine's load falls on both alike.
template <class Ours, class Anchor, class OurRound, class AnchorRound>
void Compare(const char* name, const char* anchorName, OurRound ours, AnchorRound anchor) {
    for (size_t n : {kSmall, kLarge}) {
        for (bool fresh : {false, true}) {
            Workload<Ours, OurRound> o(n, ours, fresh);
            Workload<Anchor, AnchorRound> a(n, anchor, fresh);
            const std::vector<bench::Sample> t =
                bench::MeasureInTurns({[&o] { o(); }, [&a] { a(); }}, kRuns);
            const double ops = double(kLarge * kOpsPerElement);
            std::string what = std::string(name) + " / " + anchorName +
                               (n == kLarge ? ", 1M" : ", 10k") + (fresh ? ", fresh" : ", reused");
            bench::Check((what + " checksums agree").c_str(), o.checksum == a.checksum);
            bench::CheckRatio(what.c_str(), bench::PerUnit(t[0], ops), bench::PerUnit(t[1], ops),
                              2.0, 1e9, "ns/op");
        }
    }
}

} // namespace

static void RunBenchmark() {
    Compare<VqPtrList, std::vector<void*>>("VqPtrList", "std::vector<void*>", ListRound,
                                           VectorRound);
    Compare<VqMapPtrToPtr, std::unordered_map<const void*, void*>>(
        "VqMapPtrToPtr", "std::unordered_map", MapRound, UnorderedPtrRound);
    Compare<VqIdMap, std::unordered_map<uint32_t, uintptr_t>>("VqIdMap", "std::unordered_map",
                                                              IdMapRound, UnorderedIdRound);
}

int main() {
    return bench::Main(RunBenchmark);
}
