/*
 * Exercises VqSemaphore through its scoped read and write locks, which take a hold when built,
 * give it back when destroyed and raise VqException when the hold is refused. Holds belong to
 * threads, so a test cannot learn from its own thread what others may do; the two probe helpers
 * therefore try a lock on a fresh thread and hand back a yes or no. Tests that need a certain
 * interleaving share atomics with their threads and poll them, so a failure ends in a false answer
 * instead of a hang.
 */
#include "vq_exception.h"
#include "vq_semaphore.h"
#include "vq_semaphore_lock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Waits (up to 10 s) until the condition holds; answers whether it did.
template <class Condition> bool Eventually(Condition condition) {
    // The bound is on rounds, not on the clock: the 10 s come from 1000 sleeps of 10 ms, and a
    // condition that itself takes time adds to that.
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        Sleep(10);
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return condition();
}

// Whether another thread can take a write hold within 50 ms.
bool OtherThreadCanWrite(VqSemaphore& s) {
    bool got = false;
    // The thread is joined before got is read, so a plain bool is enough. The exception has to be
    // caught in the thread, as one that left the thread's function would end the process.
    std::thread([&] {
        try {
            VqSemaphoreWriteLock lock(s, 50);
            got = true;
        } catch (const VqException&) {
        }
    }).join();
    return got;
}

bool OtherThreadCanRead(VqSemaphore& s) {
    bool got = false;
    std::thread([&] {
        try {
            VqSemaphoreReadLock lock(s, 50);
            got = true;
        } catch (const VqException&) {
        }
    }).join();
    return got;
}

TEST(Semaphore, HoldersTakeFurtherHoldsOfTheirKindAtOnce) {
    VqSemaphore s;
    {
        VqSemaphoreReadLock a(s, -1);
        // A time-out of 0 leaves no room for waiting, so the hold must be granted on the spot.
        VqSemaphoreReadLock b(s, 0);
        VqSemaphoreReadLock c(s, -1);
        // Threads are counted, not holds: three read holds of one thread make 1.
        EXPECT_EQ(s.ReaderThreadCount(), 1u);
        EXPECT_TRUE(OtherThreadCanRead(s));
        EXPECT_FALSE(OtherThreadCanWrite(s));
    }
    {
        VqSemaphoreWriteLock w1(s, -1);
        VqSemaphoreWriteLock w2(s, 0);
        VqSemaphoreReadLock r(s, 0); // a writer also reads
        EXPECT_FALSE(OtherThreadCanRead(s));
    }
    // The locks went in reverse order: r, w2, w1. One hold left over from either block would keep
    // the other thread out.
    EXPECT_TRUE(OtherThreadCanWrite(s));
    EXPECT_FALSE(s.IsWriteHeld());
    EXPECT_EQ(s.ReaderThreadCount(), 0u);
}

TEST(Semaphore, AWritersReadHoldsOutliveItsWriteHold) {
    VqSemaphore s;
    // On the heap, so that the write hold can end before the read hold taken after it; plain
    // scoping would release them the other way round.
    auto write = std::make_unique<VqSemaphoreWriteLock>(s, -1);
    VqSemaphoreReadLock read(s, -1);
    write.reset();
    EXPECT_FALSE(s.IsWriteHeld());
    EXPECT_EQ(s.ReaderThreadCount(), 1u);
    EXPECT_FALSE(OtherThreadCanWrite(s));
    EXPECT_TRUE(OtherThreadCanRead(s));
}

TEST(Semaphore, TwoReadersAreInsideAtOnce) {
    VqSemaphore s;
    std::atomic<int> inside{0};
    std::atomic<bool> bothSeen[2] = {false, false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&, i] {
            VqSemaphoreReadLock lock(s, -1);
            ++inside;
            // A barrier: each reader stays inside until it has seen the other inside too.
            bothSeen[i] = Eventually([&] { return inside.load() == 2; });
        });
    }
    for (auto& t : readers)
        t.join();
    // Both flags matter. Were readers let in one by one, the first would give up with false, yet
    // the second would find the count at 2, because inside is never lowered.
    EXPECT_TRUE(bothSeen[0]);
    EXPECT_TRUE(bothSeen[1]);
}

TEST(Semaphore, AWriterWaitsForReadersAndHoldsOffNewOnes) {
    VqSemaphore s;
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0}, lateReaderAt{0};
    auto firstRead = std::make_unique<VqSemaphoreReadLock>(s, -1);

    std::thread writer([&] {
        VqSemaphoreWriteLock lock(s, -1);
        writerAt = ++order;
        Sleep(50); // the late reader must still be held off meanwhile
    });
    // The writer is waiting once a new reader is refused; give it time to queue.
    ASSERT_TRUE(Eventually([&] { return !OtherThreadCanRead(s); }));
    std::thread lateReader([&] {
        VqSemaphoreReadLock lock(s, -1);
        lateReaderAt = ++order;
    });
    // Leaves both threads ample time to get in wrongly before the two zeros are checked.
    Sleep(100);
    EXPECT_EQ(writerAt.load(), 0);     // still waiting for the first reader
    EXPECT_EQ(lateReaderAt.load(), 0); // held off by the waiting writer
    {
        // Queued behind the writer, this hold would wait for a thread that is itself waiting for
        // this one's first hold.
        VqSemaphoreReadLock again(s, 0); // the first reader still re-enters at once
    }
    // Must come before the joins: the writer waits without limit for this hold, and the late
    // reader waits behind the writer.
    firstRead.reset();
    writer.join();
    lateReader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(lateReaderAt.load(), 2);
}

TEST(Semaphore, AskingToWriteWhileOnlyReadingRaises) {
    VqSemaphore s;
    VqSemaphoreReadLock read(s, -1);
    // Even -1 has to raise, since a wait could never end: the thread would be waiting for its own
    // read hold to go.
    for (int32_t timeout : {-1, 0, 50})
        EXPECT_THROW(VqSemaphoreWriteLock(s, timeout), VqException);
    EXPECT_EQ(s.ReaderThreadCount(), 1u);
    EXPECT_FALSE(s.IsWriteHeld());
}

TEST(Semaphore, AFiniteTimeOutThatPassesRaisesWithNothingHeld) {
    VqSemaphore s;
    std::atomic<bool> held{false}, done{false};
    std::thread owner([&] {
        VqSemaphoreWriteLock lock(s, -1);
        held = true;
        Eventually([&] { return done.load(); });
    });
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    ULONGLONG start = GetTickCount64();
    EXPECT_THROW(VqSemaphoreReadLock(s, 50), VqException);
    EXPECT_THROW(VqSemaphoreWriteLock(s, 50), VqException);
    // Two waits of 50 ms make 100; the bound of 90 allows for the coarse steps in which
    // GetTickCount64 advances.
    EXPECT_GE(GetTickCount64() - start, 90u); // both waited (about 50 ms each) before giving up
    EXPECT_EQ(s.ReaderThreadCount(), 0u);
    done = true;
    owner.join();
    EXPECT_TRUE(OtherThreadCanWrite(s));
}

TEST(Semaphore, ManyThreadsKeepWritesExclusive) {
    VqSemaphore s;
    int shared = 0; // guarded by s
    std::atomic<int> readersInsideDuringWrite{0};
    std::atomic<int> readers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // True for 100 of the 300 rounds whatever t is, so six threads make the 600 writes
                // expected below.
                if ((i + t) % 3 == 0) {
                    VqSemaphoreWriteLock lock(s, -1);
                    if (readers.load() != 0)
                        ++readersInsideDuringWrite;
                    // The read and the store are split by a yield so that two writers inside
                    // together would lose a count: both read 5, both store 6.
                    int v = shared;
                    std::this_thread::yield();
                    shared = v + 1;
                } else {
                    VqSemaphoreReadLock lock(s, -1);
                    ++readers;
                    // Taken while writers may be queued, so a nested read that lined up behind
                    // them would hang the test.
                    VqSemaphoreReadLock nested(s, -1);
                    std::this_thread::yield();
                    // Lowered before the two locks go at the end of the block, so a writer that
                    // sees a count above 0 has truly met a reader inside.
                    --readers;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 600);
    EXPECT_EQ(readersInsideDuringWrite.load(), 0);
}

} // namespace
