/*
 * Checks the prime search and the two hash maps, one keyed by pointer and one by 32-bit id. Random
 * operations run in step with a std::unordered_map and must agree on results and counts, while
 * smaller cases pin the exact bucket counts at which tables grow or shrink. An allocation hook
 * refuses or counts heap requests, showing that a refused entry block raises, but a refused larger
 * table merely leaves longer chains.
 */
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_id_map.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_prime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Keys lie 16 bytes apart like heap addresses; only their numeric value matters, as they point to
// nothing.
const void* Key(uintptr_t i) {
    return reinterpret_cast<const void*>(0x10000 + 16 * i);
}
void* Value(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

// An input that is already prime is returned unchanged (97), others go up to the next one (33 to
// 37); 49 = 7 * 7 guards against stopping the divisors too early.
TEST(Prime, TrialDivisionFindsTheNextPrime) {
    const std::pair<size_t, size_t> cases[] = {{0, 2},   {2, 2},     {3, 3},
                                               {4, 5},   {33, 37},   {63, 67},
                                               {97, 97}, {100, 101}, {1000000, 1000003}};
    for (auto [n, want] : cases)
        EXPECT_EQ(VqSmallestPrimeAtLeast(n), want) << n;
    EXPECT_FALSE(VqIsPrime(1));
    EXPECT_FALSE(VqIsPrime(49));
    EXPECT_TRUE(VqIsPrime(65521));
}

TEST(MapPtrToPtr, AddFindOverwriteAndRemoveMatchAModelOver100000Keys) {
    std::mt19937 rng(7);
    VqMapPtrToPtr map(10);
    std::unordered_map<const void*, void*> model;
    void* found = nullptr;
    EXPECT_EQ(map.Find(Key(1), &found), 0); // no table yet
    EXPECT_EQ(map.RemoveKey(Key(1)), 0);
    const uintptr_t kKeys = 100000;
    for (uintptr_t i = 0; i < kKeys; ++i) {
        map.SetAt(Key(i), Value(i + 1));
        model[Key(i)] = Value(i + 1);
    }
    EXPECT_EQ(map.GetCount(), kKeys);
    EXPECT_LE(map.GetCount(), 2 * map.GetBucketCount()); // chains stay short
    ASSERT_EQ(map.CheckInvariants(), nullptr);
    for (int step = 0; step < 300000; ++step) {
        // Draws from 150000 keys of which 100000 were added, so about a third of the early picks
        // are absent.
        const void* key = Key(rng() % (kKeys + kKeys / 2)); // some keys never added
        switch (rng() % 4) {
        case 0: { // overwrite or add through the slot
            // A slot created for an unknown key starts as null, just as try_emplace inserts null
            // into the model, so one comparison covers both the found and the added case.
            void** slot = map.GetOrAddSlot(key);
            auto [it, added] = model.try_emplace(key, nullptr);
            ASSERT_EQ(*slot, it->second);
            *slot = it->second = Value(step);
            (void)added;
            break;
        }
        case 1:
            ASSERT_EQ(map.RemoveKey(key), model.erase(key) ? 1 : 0);
            break;
        default: {
            auto it = model.find(key);
            ASSERT_EQ(map.Find(key, &found), it != model.end() ? 1 : 0);
            if (it != model.end()) {
                ASSERT_EQ(found, it->second);
            }
        }
        }
        ASSERT_EQ(map.GetCount(), model.size());
    }
    ASSERT_EQ(map.CheckInvariants(), nullptr);
    for (auto& [key, value] : model) {
        ASSERT_EQ(map.Find(key, &found), 1);
        ASSERT_EQ(found, value);
    }
    // RemoveAll gives up the table as well as the entries, returning the map to its state before
    // the first SetAt.
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 0u);
    // The output pointer may be null when only the key's presence is asked for.
    EXPECT_EQ(map.Find(Key(5), nullptr), 0);
    EXPECT_EQ(map.CheckInvariants(), nullptr);
}

// The limit is twice the bucket count: 2 * 17 = 34 entries still fit, and the 35th makes the map
// move to 37 buckets.
TEST(MapPtrToPtr, StartsWith17BucketsAndGrowsPastTwiceTheCount) {
    VqMapPtrToPtr map(4);
    map.SetAt(Key(0), Value(1));
    EXPECT_EQ(map.GetBucketCount(), 17u);
    for (uintptr_t i = 1; i < 34; ++i)
        map.SetAt(Key(i), Value(i));
    EXPECT_EQ(map.GetBucketCount(), 17u); // 34 is not past 34
    map.SetAt(Key(34), Value(34));
    EXPECT_EQ(map.GetBucketCount(), 37u); // smallest prime >= 35
    EXPECT_EQ(map.CheckInvariants(), nullptr);
}

// Growth must relink the entries rather than copy them, because callers may hold a slot's address
// while 490 further keys are added.
TEST(MapPtrToPtr, SlotsStayValidAcrossGrowth) {
    VqMapPtrToPtr map(4);
    void** slot = map.GetOrAddSlot(Key(3));
    *slot = Value(33);
    for (uintptr_t i = 10; i < 500; ++i)
        map.SetAt(Key(i), Value(i));
    EXPECT_EQ(*slot, Value(33));
    EXPECT_EQ(map.GetOrAddSlot(Key(3)), slot);
}

// Entry blocks hold two entries at first, so the third key needs a new block and its refusal has
// to raise before the count changes.
TEST(MapPtrToPtr, RefusedBlocksRaiseAndLeaveTheMapUnchanged) {
    VqMapPtrToPtr map(2);
    map.SetAt(Key(1), Value(1));
    map.SetAt(Key(2), Value(2));
    VqAllocHook hook;
    hook.failAt = 1;
    VqAllocHook::Install(&hook);
    EXPECT_THROW(map.SetAt(Key(3), Value(3)), VqAllocationException);
    VqAllocHook::Remove();
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_EQ(map.Find(Key(3), nullptr), 0);
    EXPECT_EQ(map.CheckInvariants(), nullptr);

    // A refused table for growth leaves the old one working.
    for (uintptr_t i = 3; i <= 34; ++i)
        map.SetAt(Key(i), Value(i));
    ASSERT_EQ(map.GetCount(), 34u);
    VqAllocHook::Install(&hook);
    // The hook still carries the count from its first use; resetting it makes failAt = 1 mean the
    // next request again.
    hook.requests = 0;
    hook.failAt = 1;
    map.SetAt(Key(35), Value(35)); // the entry block is there; the new table is refused
    VqAllocHook::Remove();
    EXPECT_EQ(map.GetCount(), 35u);
    // 35 entries exceed 2 * 17 and would normally lead to 37 buckets; the old table stays in use.
    EXPECT_EQ(map.GetBucketCount(), 17u);
    EXPECT_EQ(map.Find(Key(35), nullptr), 1);
    EXPECT_EQ(map.CheckInvariants(), nullptr);
}

// The check comes before the insertion: with 31 buckets the limit is 62, so the 63rd Put finds 62
// entries and stays, while the 64th finds 63 and grows to 67.
TEST(IdMap, BucketCountsFollowTheRehashRules) {
    VqIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 0u);
    map.Put(0, 100);
    EXPECT_EQ(map.GetBucketCount(), 31u);
    for (uint32_t k = 1; k < 63; ++k)
        map.Put(k, 100 + k);
    EXPECT_EQ(map.GetCount(), 63u);
    EXPECT_EQ(map.GetBucketCount(), 31u);
    map.Put(63, 163); // 63 > 62: grows before inserting
    EXPECT_EQ(map.GetBucketCount(), 67u);
    EXPECT_EQ(map.GetCount(), 64u);
    ASSERT_EQ(map.CheckInvariants(), nullptr);

    struct Step {
        size_t countAfter;
        size_t buckets;
    };
    uint32_t next = 0;
    // Removes keys in ascending order from 0; next persists between calls, so each key asked for
    // is still present.
    auto removeTo = [&](size_t count) {
        while (map.GetCount() > count)
            ASSERT_EQ(map.Remove(next++), 1);
    };
    // At 34 entries 2 * 34 = 68 still covers 67 buckets; at 33 the double is 66, so the table
    // shrinks to 37, the smallest prime from 33 up. It then stays at 37 down to zero entries.
    const Step steps[] = {{34, 67}, {33, 37}, {32, 37}, {19, 37}, {1, 37}, {0, 37}};
    for (const Step& s : steps) {
        removeTo(s.countAfter);
        EXPECT_EQ(map.GetBucketCount(), s.buckets) << "count " << s.countAfter;
        ASSERT_EQ(map.CheckInvariants(), nullptr);
    }
    map.RemoveAll();
    EXPECT_EQ(map.GetBucketCount(), 0u);
}

TEST(IdMap, PutGetContainsAndRemoveMatchAModel) {
    std::mt19937 rng(99);
    VqIdMap map;
    std::unordered_map<uint32_t, uintptr_t> model;
    uintptr_t value = 0;
    EXPECT_EQ(map.Get(1, &value), 0);
    EXPECT_EQ(map.Remove(1), 0);
    for (int step = 0; step < 200000; ++step) {
        // Phases of growth and shrinking, so both rehash directions run.
        bool growing = (step / 20000) % 2 == 0;
        uint32_t key = rng() % 30000;
        if (step % 3 == 0)
            key = rng(); // the whole 32-bit range
        unsigned op = rng() % 10;
        // Growing phases put in 6 of 10 steps and remove in 2; shrinking phases swap those shares.
        if (op < (growing ? 6u : 2u)) {
            // The shift pushes later values beyond 32 bits, so a map that cut values to the key's
            // width would fail on a 64-bit build.
            map.Put(key, uintptr_t(step) << 20);
            model[key] = uintptr_t(step) << 20;
        } else if (op < 8) {
            ASSERT_EQ(map.Remove(key), model.erase(key) ? 1 : 0);
        } else {
            auto it = model.find(key);
            ASSERT_EQ(map.Contains(key), it != model.end() ? 1 : 0);
            ASSERT_EQ(map.Get(key, &value), it != model.end() ? 1 : 0);
            if (it != model.end()) {
                ASSERT_EQ(value, it->second);
            }
        }
        ASSERT_EQ(map.GetCount(), model.size());
        if (step % 9973 == 0) {
            ASSERT_EQ(map.CheckInvariants(), nullptr) << "step " << step;
        }
    }
    ASSERT_EQ(map.CheckInvariants(), nullptr);
    for (auto [key, v] : model) {
        ASSERT_EQ(map.Get(key, &value), 1);
        ASSERT_EQ(value, v);
    }
}

// Freed entries and tables must be kept for reuse: filling the map again with 5000 different keys
// passes through the rehashes without one heap request.
TEST(IdMap, ShrinkingAndGrowingAgainTakesNoNewBlocks) {
    VqIdMap map;
    for (uint32_t k = 0; k < 5000; ++k)
        map.Put(k, k);
    size_t peakBuckets = map.GetBucketCount();
    for (uint32_t k = 0; k < 5000; ++k)
        map.Remove(k);
    EXPECT_LT(map.GetBucketCount(), 64u);
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    for (uint32_t k = 0; k < 5000; ++k)
        map.Put(k * 7, k);
    VqAllocHook::Remove();
    EXPECT_EQ(hook.requests, 0u);
    EXPECT_LE(map.GetBucketCount(), peakBuckets);
    // Growth happens only when the count before a Put exceeds twice the buckets, so the count can
    // end at most one above that double.
    EXPECT_GE(2 * map.GetBucketCount() + 1, map.GetCount());
    EXPECT_EQ(map.CheckInvariants(), nullptr);
    uintptr_t value = 0;
    EXPECT_EQ(map.Get(4999 * 7, &value), 1);
    EXPECT_EQ(value, 4999u);
}

TEST(IdMap, RefusedRehashKeepsTheOldTable) {
    VqIdMap map;
    for (uint32_t k = 0; k < 63; ++k)
        map.Put(k, k);
    VqAllocHook hook;
    hook.failAt = 1;
    VqAllocHook::Install(&hook);
    map.Put(63, 63); // the table is refused; the entry still goes in
    VqAllocHook::Remove();
    EXPECT_EQ(map.GetBucketCount(), 31u);
    EXPECT_EQ(map.GetCount(), 64u);
    EXPECT_EQ(map.CheckInvariants(), nullptr);
    // The map is still over its limit, so the next Put tries the growth again and now gets its 67
    // buckets.
    map.Put(64, 64);
    EXPECT_EQ(map.GetBucketCount(), 67u);
}

} // namespace
