#include "vq_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

struct HookScope {
    VqAllocHook hook;
    HookScope() { VqAllocHook::Install(&hook); }
    ~HookScope() { VqAllocHook::Remove(); }
};

TEST(Alloc, HookCountsRequestsAndRecordsTheLargest) {
    HookScope scope;
    void* a = VqAlloc(10);
    void* b = VqRealloc(a, 300);
    void* c = VqAlloc(0);
    EXPECT_EQ(scope.hook.requests, 3u);
    EXPECT_EQ(scope.hook.largest, 300u);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    VqFree(b);
    VqFree(c);
}

TEST(Alloc, HookFailsTheChosenRequestOnly) {
    HookScope scope;
    scope.hook.failAt = 2;
    void* a = VqAlloc(8);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(VqRealloc(a, 64), nullptr); // refused: the old block stays
    void* b = VqRealloc(a, 64);
    ASSERT_NE(b, nullptr);
    VqFree(b);
}

TEST(Alloc, AFreedLargeBlockServesTheNextRequestThatFitsIt) {
    // Sizes of their own, so blocks kept by other tests are no better fit.
    void* freed = VqAlloc(200003);
    ASSERT_NE(freed, nullptr);
    VqFree(freed);
    void* again = VqAlloc(200003);
    EXPECT_EQ(again, freed);
    VqFree(again);
}

TEST(Alloc, ARequestOfLessThanHalfAKeptBlockGetsAnotherBlock) {
    void* large = VqAlloc(400007);
    ASSERT_NE(large, nullptr);
    VqFree(large);
    void* small = VqAlloc(150000);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, large);
    void* fitting = VqAlloc(400007);
    EXPECT_EQ(fitting, large);
    VqFree(small);
    VqFree(fitting);
}

TEST(Alloc, GrowingIntoAKeptBlockKeepsTheBytes) {
    void* kept = VqAlloc(300001);
    ASSERT_NE(kept, nullptr);
    // It may be a kept block already, larger than asked: grow to its whole size.
    const size_t keptSize = _msize(kept);
    VqFree(kept);
    auto* block = static_cast<uint8_t*>(VqAlloc(100000));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 100000; ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    auto* grown = static_cast<uint8_t*>(VqRealloc(block, keptSize));
    ASSERT_EQ(grown, kept);
    bool same = true;
    for (size_t i = 0; i < 100000; ++i)
        same &= grown[i] == static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(same);
    // Within the block it already is, growth and a shrink to half keep it where it is.
    EXPECT_EQ(VqRealloc(grown, keptSize - 1000), kept);
    EXPECT_EQ(VqRealloc(grown, keptSize / 2 + 1), kept);
    VqFree(grown);
}

TEST(Alloc, KeptLargeBlocksStayWithinTheirLimit) {
    constexpr size_t kLimit = 32 * 1024 * 1024;
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(VqAlloc(12 * 1024 * 1024));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, 4096);
        VqFree(block);
        EXPECT_LE(VqKeptLargeBytes(), kLimit);
    }
    EXPECT_GE(VqKeptLargeBytes(), 24u * 1024 * 1024);
    // Blocks above 16 MB go straight back to the heap.
    const size_t before = VqKeptLargeBytes();
    VqFree(VqAlloc(20 * 1024 * 1024));
    EXPECT_EQ(VqKeptLargeBytes(), before);
}

} // namespace
