/*
 * Tests the small-block pool VqSmallBlocks, both directly and through classes that draw their
 * storage from it. Free is told the size that was asked for, so the tests carry each size along
 * with its pointer. The pool is shared by the whole process, which is why its count of blocks in
 * use is compared with a value taken at the start of a test and not with zero. CheckInvariants
 * answers null when it finds nothing wrong, and is asked once the blocks have gone back.
 */
#include "vq_small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

// A live block: n is the size asked for, which Free needs again, and fill is the byte written all
// over it, so that a stray write shows up later.
struct Block {
    unsigned char* p;
    size_t n;
    unsigned char fill;
};

// Ranges are half open, so neighbours do not overlap: for 0 to 16 and 16 to 32 the second test, 16
// < 16, fails.
bool Overlap(const Block& a, const Block& b) {
    return a.p < b.p + b.n && b.p < a.p + a.n;
}

// A class that takes its storage from the pool, with a derived class of another size.
class Pooled {
public:
    VQ_SMALL_BLOCK_ALLOCATION()
    explicit Pooled(int v) : value(v) {}
    // Being virtual, it makes delete through a Pooled pointer pass the size of the real object to
    // the class's operator delete.
    virtual ~Pooled() = default;
    int value;
};
class BigPooled : public Pooled {
public:
    explicit BigPooled(int v) : Pooled(v) { std::memset(payload, v, sizeof payload); }
    unsigned char payload[200];
};
class HugePooled : public Pooled {
public:
    explicit HugePooled(int v) : Pooled(v) {}
    unsigned char payload[VqSmallBlocks::kLargestPooled + 64] = {};
};

TEST(SmallBlocks, RandomSequenceKeepsBlocksApartAndIntact) {
    const size_t before = VqSmallBlocks::BlocksInUse();
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    std::vector<Block> live;
    for (int step = 0; step < 20000; ++step) {
        // About one step in three frees, so the live set keeps growing, to several thousand blocks
        // by the end.
        if (!live.empty() && random() % 3 == 0) {
            const size_t i = random() % live.size();
            const Block b = live[i];
            // Checked just before the block goes back, which catches a write by any neighbour
            // during the block's whole life.
            for (size_t k = 0; k < b.n; ++k)
                ASSERT_EQ(b.p[k], b.fill) << "block of " << b.n << " overwritten";
            VqSmallBlocks::Free(b.p, b.n);
            // The last entry fills the gap; the order of live blocks does not matter.
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        // Sizes across every class, the edges of classes and beyond the pooled range.
        const size_t n = random() % 8 == 0 ? VqSmallBlocks::kLargestPooled + random() % 100
                                           : random() % (VqSmallBlocks::kLargestPooled + 1);
        auto* p = static_cast<unsigned char*>(VqSmallBlocks::Allocate(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % VqSmallBlocks::kGranule, 0u);
        const Block b{p, n, static_cast<unsigned char>(random())};
        std::memset(p, b.fill, n);
        // Blocks of size 0 cover no bytes and are left out of the comparison.
        for (const Block& other : live)
            ASSERT_FALSE(n && other.n && Overlap(b, other));
        live.push_back(b);
    }
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);
    for (const Block& b : live)
        VqSmallBlocks::Free(b.p, b.n);
    EXPECT_EQ(VqSmallBlocks::BlocksInUse(), before);
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);
}

TEST(SmallBlocks, FreedBlockIsReusedWithinItsClassOnly) {
    // The cases follow classes in steps of 16 bytes: a freed block of 24 serves 17 to 32 but not
    // 33, and a request for 0 shares the class of 1 to 16.
    struct Case {
        size_t freed, asked;
        bool reused;
    } cases[] = {
        {24, 24, true}, {24, 17, true},  {24, 32, true},     {24, 33, false},     {1, 16, true},
        {0, 1, true},   {16, 17, false}, {1024, 1009, true}, {1024, 1025, false},
    };
    for (const Case& c : cases) {
        void* first = VqSmallBlocks::Allocate(c.freed);
        VqSmallBlocks::Free(first, c.freed);
        // Nothing may be allocated between the Free and this call, or the freed block could
        // already have been taken.
        void* second = VqSmallBlocks::Allocate(c.asked);
        EXPECT_EQ(second == first, c.reused) << c.freed << " then " << c.asked;
        VqSmallBlocks::Free(second, c.asked);
    }
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);
}

TEST(SmallBlocks, SlabsAreKeptAndReusedAfterASweep) {
    constexpr size_t kCount = 50000;
    std::vector<void*> blocks(kCount);
    for (void*& b : blocks)
        b = VqSmallBlocks::Allocate(48);
    // Taken at the peak, with 50000 blocks live. The second round asks for just as many of the
    // same size, so a higher count afterwards would mean that freed room was not used again.
    const size_t slabs = VqSmallBlocks::SlabCount();
    for (void* b : blocks)
        VqSmallBlocks::Free(b, 48);
    for (void*& b : blocks)
        b = VqSmallBlocks::Allocate(48);
    EXPECT_EQ(VqSmallBlocks::SlabCount(), slabs);
    for (void* b : blocks)
        VqSmallBlocks::Free(b, 48);
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);
}

TEST(SmallBlocks, ClassAllocationFreesWithTheDynamicSize) {
    const size_t before = VqSmallBlocks::BlocksInUse();
    std::vector<Pooled*> objects;
    // Makes 100 objects of each class, so the pooled two account for the 200 blocks expected.
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0)
            objects.push_back(new Pooled(i));
        else if (i % 3 == 1)
            objects.push_back(new BigPooled(i));
        else
            objects.push_back(new (std::nothrow) HugePooled(i));
    }
    // Huge objects are beyond the pooled range and never counted.
    EXPECT_EQ(VqSmallBlocks::BlocksInUse(), before + 200);
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]->value, static_cast<int>(i));
    for (Pooled* p : objects)
        delete p; // through the base: the derived size goes back to its own class
    EXPECT_EQ(VqSmallBlocks::BlocksInUse(), before);
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);

    // Placement new must still work in a class with its own operator new, and must leave the
    // pool's count alone.
    alignas(Pooled) unsigned char place[sizeof(Pooled)];
    Pooled* placed = new (place) Pooled(7);
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(place));
    // The storage is a local array, so only the destructor is run; delete would hand that array to
    // the pool.
    placed->~Pooled();
    EXPECT_EQ(VqSmallBlocks::BlocksInUse(), before);
}

TEST(SmallBlocks, ThreadsAllocateAndFreeTogether) {
    const size_t before = VqSmallBlocks::BlocksInUse();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<std::pair<unsigned char*, size_t>> mine;
            for (unsigned i = 0; i < 20000; ++i) {
                // Runs through the sizes 1 to 200; as 7 and 200 share no factor, each turns up
                // once in 200 rounds.
                const size_t n = 1 + (i * 7 + t) % 200;
                auto* p = static_cast<unsigned char*>(VqSmallBlocks::Allocate(n));
                std::memset(p, static_cast<int>(t), n);
                mine.emplace_back(p, n);
                // Frees the block before the newest: round 1 frees block 0, round 3 frees block 2.
                // The odd ones stay, so each thread ends up holding 10000 blocks.
                if (i % 2 == 1) {
                    // The pair is copied, so q and m do not depend on the entry erased below.
                    auto [q, m] = mine[mine.size() - 2];
                    for (size_t k = 0; k < m; ++k)
                        if (q[k] != t)
                            std::abort(); // another thread wrote into this block
                    VqSmallBlocks::Free(q, m);
                    mine.erase(mine.end() - 2);
                }
            }
            for (auto [p, n] : mine)
                VqSmallBlocks::Free(p, n);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(VqSmallBlocks::BlocksInUse(), before);
    EXPECT_EQ(VqSmallBlocks::CheckInvariants(), nullptr);
}

} // namespace
