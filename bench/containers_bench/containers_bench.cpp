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
// from the heap and giving them back). Targets: within 2 times the anchor in every case. Both
// sides must compute the same checksum.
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

// Time per operation of a million operations at size n, and the checksum of the last run.
template <class Container, class Round>
bench::Sample PerOp(size_t n, Round round, bool fresh, uintptr_t& checksum) {
    Container live;
    bench::Sample s = bench::Measure([&] {
        uintptr_t sum = 0;
        for (size_t r = 0; r < kLarge / n; ++r) {
            if (fresh) {
                Container container;
                sum += round(container, n);
            } else {
                sum += round(live, n);
            }
        }
        checksum = sum;
        gSink = sum;
    });
    return bench::PerUnit(s, double(kLarge * kOpsPerElement));
}

// Checks one container against its anchor at both sizes, reused and fresh.
template <class Ours, class Anchor, class OurRound, class AnchorRound>
void Compare(const char* name, const char* anchorName, OurRound ours, AnchorRound anchor) {
    for (size_t n : {kSmall, kLarge}) {
        for (bool fresh : {false, true}) {
            uintptr_t ourSum = 0, anchorSum = 0;
            bench::Sample o = PerOp<Ours>(n, ours, fresh, ourSum);
            bench::Sample a = PerOp<Anchor>(n, anchor, fresh, anchorSum);
            std::string what = std::string(name) + " / " + anchorName +
                               (n == kLarge ? ", 1M" : ", 10k") + (fresh ? ", fresh" : ", reused");
            bench::Check((what + " checksums agree").c_str(), ourSum == anchorSum);
            bench::CheckRatio(what.c_str(), o, a, 2.0, 1e9, "ns/op");
        }
    }
}

} // namespace

int main() {
    Compare<VqPtrList, std::vector<void*>>("VqPtrList", "std::vector<void*>", ListRound,
                                           VectorRound);
    Compare<VqMapPtrToPtr, std::unordered_map<const void*, void*>>(
        "VqMapPtrToPtr", "std::unordered_map", MapRound, UnorderedPtrRound);
    Compare<VqIdMap, std::unordered_map<uint32_t, uintptr_t>>("VqIdMap", "std::unordered_map",
                                                              IdMapRound, UnorderedIdRound);
    return bench::ExitCode();
}
