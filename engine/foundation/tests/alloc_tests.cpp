#include "vq_alloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>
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
    // Released, they all go back, and a request then gets a fresh block.
    VqReleaseKeptLarge();
    EXPECT_EQ(VqKeptLargeBytes(), 0u);
    void* fresh = VqAlloc(1024 * 1024);
    ASSERT_NE(fresh, nullptr);
    VqFree(fresh);
    EXPECT_EQ(VqKeptLargeBytes(), 1024u * 1024);
    VqReleaseKeptLarge();
}

// A freed block waits for the next request of its size class, small or medium alike, and a
// block's class holds at least what was asked for.
TEST(Alloc, FreedBlocksComeBackForRequestsOfTheirClass) {
    struct Case {
        size_t first, second; // two sizes of one class
    } const cases[] = {{1, 16},      {17, 32},     {1009, 1024},   {1025, 1280},
                       {1500, 1536}, {3000, 3072}, {20000, 20480}, {30000, 32768}};
    for (const Case& c : cases) {
        void* a = VqAlloc(c.first);
        ASSERT_NE(a, nullptr) << c.first;
        EXPECT_GE(_msize(a), c.second) << c.first;
        std::memset(a, 0x5A, c.first);
        VqFree(a);
        void* b = VqAlloc(c.second);
        EXPECT_EQ(a, b) << c.first << " then " << c.second;
        std::memset(b, 0xA5, c.second);
        VqFreeSized(b, c.second);
        void* again = VqAlloc(c.first);
        EXPECT_EQ(a, again) << c.first << " after a sized free";
        VqFreeSized(again, c.first);
    }
}

// Blocks above every kept size are the heap's own, exactly as asked; blocks from malloc may be
// freed here; a null block is ignored.
TEST(Alloc, LargeAndForeignBlocksGoBackToTheHeap) {
    const size_t large = size_t(20) << 20;
    void* a = VqAlloc(large);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(_msize(a), large);
    std::memset(a, 1, large);
    VqFreeSized(a, large);
    void* foreign = std::malloc(100);
    ASSERT_NE(foreign, nullptr);
    VqFree(foreign);
    void* grown = VqRealloc(nullptr, 40);
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 7, 40);
    grown = VqRealloc(grown, 5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[39], 7);
    EXPECT_GE(_msize(grown), 5000u);
    VqFree(grown);
    VqFree(nullptr);
    VqFreeSized(nullptr, 10);
}

// Medium blocks are kept only up to a limit: freeing far more than it holds leaves the later
// ones to the heap, and taking blocks of the class again uses up what was kept.
TEST(Alloc, KeptMediumBlocksAreBounded) {
    const size_t size = size_t(32) << 10;
    std::vector<void*> blocks;
    for (int i = 0; i < 2200; ++i) { // 70 MB, above the limit
        void* block = VqAlloc(size);
        ASSERT_NE(block, nullptr);
        static_cast<char*>(block)[size - 1] = 1;
        blocks.push_back(block);
    }
    std::vector<void*> again;
    again.reserve(blocks.size()); // its own block comes first, outside the counts below
    const size_t before = VqKeptMediumBytes();
    for (void* block : blocks)
        VqFreeSized(block, size);
    const size_t kept = VqKeptMediumBytes();
    EXPECT_GT(kept, before);
    EXPECT_LE(kept, size_t(64) << 20);
    EXPECT_EQ(0u, (kept - before) % size);
    for (size_t i = 0; i < (kept - before) / size; ++i)
        again.push_back(VqAlloc(size));
    EXPECT_EQ(before, VqKeptMediumBytes());
    for (void* block : again)
        VqFree(block);
}

// Threads allocating and freeing at once each get distinct blocks that keep their contents.
TEST(Alloc, ThreadsShareTheKeptListsSafely) {
    std::atomic<int> failures{0};
    auto work = [&failures](unsigned char mark) {
        std::vector<unsigned char*> mine;
        for (int round = 0; round < 200; ++round) {
            for (size_t i = 0; i < 50; ++i) {
                size_t n = 16 + (i * 37) % 2000;
                auto* block = static_cast<unsigned char*>(VqAlloc(n));
                if (!block) {
                    ++failures;
                    return;
                }
                std::memset(block, mark, n);
                mine.push_back(block);
            }
            for (size_t i = 0; i < mine.size(); ++i) {
                size_t n = 16 + (i * 37) % 2000;
                for (size_t k = 0; k < n; k += 97)
                    if (mine[i][k] != mark)
                        ++failures;
                VqFreeSized(mine[i], n);
            }
            mine.clear();
        }
    };
    std::thread a(work, 0x11), b(work, 0x22), c(work, 0x33);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
