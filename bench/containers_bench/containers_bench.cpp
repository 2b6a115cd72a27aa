// Per-operation cost of the foundation's containers at a million elements against ten thousand.
// Nodes and entries come from blocks and are recycled through free lists, and the hash tables
// grow with their count, so an operation should cost about the same at both sizes: the ratio
// of the 1M figure to the 10k figure must stay at or below 1.30.
//
// Each workload runs a million times over per figure: n = 1,000,000 once and n = 10,000 a
// hundred times, on one container per size that lives across the runs, so the figures are the
// steady cost of the operations (the best of five runs; the first run also fills the blocks).
//   VqPtrList:     Append n, walk with a registered iterator, RemoveFirst n.
//   VqMapPtrToPtr: add n keys 16 bytes apart (as heap objects are), Find each, RemoveKey each.
//   VqIdMap:       Put keys 0 to n-1, Get each, Remove each.
// For information it also prints the cost with a new container every round, which adds taking
// the blocks from the heap and giving them back (no target).
#include "bench_timer.h"

#include "vq_id_map.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_ptr_list.h"
#include "vq_ptr_list_iterator.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Keeps results alive so the compiler cannot drop the work.
volatile uintptr_t gSink;

void ListRound(VqPtrList& list, size_t n) {
    for (size_t i = 1; i <= n; ++i)
        list.Append(reinterpret_cast<void*>(i));
    uintptr_t sum = 0;
    VqPtrListIterator it(list);
    for (void* p = it.First(); p; p = it.Next())
        sum += reinterpret_cast<uintptr_t>(p);
    for (size_t i = 0; i < n; ++i)
        sum += reinterpret_cast<uintptr_t>(list.RemoveFirst());
    gSink = sum;
}

const void* ObjectKey(size_t i) {
    return reinterpret_cast<const void*>(0x1000000 + 16 * i);
}

void MapRound(VqMapPtrToPtr& map, size_t n) {
    for (size_t i = 0; i < n; ++i)
        map.SetAt(ObjectKey(i), reinterpret_cast<void*>(i));
    uintptr_t sum = 0;
    void* value = nullptr;
    for (size_t i = 0; i < n; ++i)
        sum += map.Find(ObjectKey(i), &value) + reinterpret_cast<uintptr_t>(value);
    for (size_t i = 0; i < n; ++i)
        sum += map.RemoveKey(ObjectKey(i));
    gSink = sum;
}

void IdMapRound(VqIdMap& map, size_t n) {
    for (uint32_t k = 0; k < n; ++k)
        map.Put(k, k);
    uintptr_t sum = 0, value = 0;
    for (uint32_t k = 0; k < n; ++k)
        sum += map.Get(k, &value) + value;
    for (uint32_t k = 0; k < n; ++k)
        sum += map.Remove(k);
    gSink = sum;
}

constexpr size_t kLarge = 1000000, kSmall = 10000, kSmallRounds = kLarge / kSmall;
constexpr size_t kOpsPerElement = 3;

// Nanoseconds per operation of a million operations at size n.
template <class Container, class Round>
double NsPerOp(size_t n, Round round, bool newContainerEachRound) {
    Container live;
    double seconds = bench::BestOfFive([&] {
        for (size_t r = 0; r < kLarge / n; ++r) {
            if (newContainerEachRound) {
                Container fresh;
                round(fresh, n);
            } else {
                round(live, n);
            }
        }
    });
    return seconds * 1e9 / double(kLarge * kOpsPerElement);
}

// Prints the figures of one container; answers whether its ratio met the target.
template <class Container, class Round> bool Measure(const char* name, Round round) {
    std::string base(name);
    double large = NsPerOp<Container>(kLarge, round, false);
    double small = NsPerOp<Container>(kSmall, round, false);
    bench::PrintFigure((base + " 1M").c_str(), large, "ns/op");
    bench::PrintFigure((base + " 10k").c_str(), small, "ns/op");
    bench::PrintFigure((base + " 1M, new container").c_str(),
                       NsPerOp<Container>(kLarge, round, true), "ns/op");
    bench::PrintFigure((base + " 10k, new container each round").c_str(),
                       NsPerOp<Container>(kSmall, round, true), "ns/op");
    return bench::PrintRatio((base + " 1M/10k").c_str(), large / small);
}

} // namespace

int main() {
    static_assert(kSmallRounds == 100);
    bool met = true;
    met &= Measure<VqPtrList>("VqPtrList", ListRound);
    met &= Measure<VqMapPtrToPtr>("VqMapPtrToPtr", MapRound);
    met &= Measure<VqIdMap>("VqIdMap", IdMapRound);
    return met ? 0 : 1;
}
