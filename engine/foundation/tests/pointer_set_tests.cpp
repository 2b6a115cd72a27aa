/*
 * Checks the pointer set against a std::unordered_set under random inserts and lookups, then
 * checks a refused growth. The set starts without slots, rejects null, and stays at most half
 * full, which the second test uses to reach the exact point where the next insertion must
 * allocate.
 */
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_pointer_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>

namespace {

const void* Object(uintptr_t i) {
    return reinterpret_cast<const void*>(0x10000 + 16 * i);
}

TEST(PointerSet, InsertAndContainsMatchAModelAndKeepTheInvariants) {
    VqPointerSet set;
    EXPECT_FALSE(set.Contains(Object(1))); // no slots yet
    // Null is refused rather than stored, so Insert answers false and the count stays 0.
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_EQ(set.GetCount(), 0u);
    std::mt19937 rng(11);
    std::unordered_set<const void*> model;
    for (int step = 0; step < 200000; ++step) {
        // Heap-like addresses: 16 bytes apart, and some far apart, so both halves of a
        // pointer feed the hash.
        const uintptr_t i = rng() % 150000;
        // Every seventh step uses an address whose low 36 bits are zero, so a hash of the low half
        // alone would collide; i + 1 keeps it from being null.
        const void* p =
            step % 7 ? Object(i) : reinterpret_cast<const void*>(uintptr_t(i + 1) << 36);
        if (rng() % 3) {
            ASSERT_EQ(set.Insert(p), model.insert(p).second) << step;
        } else {
            ASSERT_EQ(set.Contains(p), model.count(p) != 0) << step;
        }
        if (step % 20000 == 0) {
            ASSERT_EQ(set.CheckInvariants(), nullptr) << step;
        }
    }
    EXPECT_EQ(set.GetCount(), model.size());
    EXPECT_LE(set.GetCount() * 2, set.GetSlotCount());
    ASSERT_EQ(set.CheckInvariants(), nullptr);
    for (const void* p : model)
        ASSERT_TRUE(set.Contains(p));
    set.RemoveAll();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set.GetSlotCount(), 0u);
    EXPECT_FALSE(set.Contains(Object(1)));
    EXPECT_TRUE(set.Insert(Object(1))); // usable again
}

TEST(PointerSet, ARefusedGrowthRaisesAndLeavesTheSetAsItWas) {
    VqPointerSet set;
    uintptr_t added = 0;
    // Both counts are 0 at first, so the second condition gets the loop started; it stops when
    // half the slots are taken.
    while (set.GetCount() * 2 < set.GetSlotCount() || set.GetCount() == 0)
        set.Insert(Object(++added)); // fill up to the next growth
    const size_t count = set.GetCount(), slots = set.GetSlotCount();
    VqAllocHook hook;
    hook.failFrom = 1;
    VqAllocHook::Install(&hook);
    EXPECT_THROW(set.Insert(Object(added + 1)), VqAllocationException);
    VqAllocHook::Remove();
    EXPECT_EQ(set.GetCount(), count);
    EXPECT_EQ(set.GetSlotCount(), slots);
    EXPECT_EQ(set.CheckInvariants(), nullptr);
    for (uintptr_t i = 1; i <= added; ++i)
        ASSERT_TRUE(set.Contains(Object(i)));
    EXPECT_FALSE(set.Contains(Object(added + 1)));
    // The same pointer answers true, as newly added, so the failed attempt left no trace of it.
    EXPECT_TRUE(set.Insert(Object(added + 1))); // grows once the heap gives again
}

} // namespace
