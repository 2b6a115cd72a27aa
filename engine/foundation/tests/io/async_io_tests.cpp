// The asynchronous worker: order, positions, completions, restarts and shutdown.
#include "io_test_util.h"

#include "vq_async_io.h"
#include "vq_exception.h"
#include "vq_file_stream.h"
#include "vq_thread.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// Counts the thread handles made and closed through the thread calls.
struct HandleCounter {
    static inline std::atomic<int> created{0};
    static inline std::atomic<int> closed{0};
    static inline std::atomic<int> open{0};
    static inline std::atomic<int> mostOpen{0};

    // Forwards to the saved system call and counts only handles that were really made; a null
    // result leaves the counters alone.
    static void* Create(uint32_t stack, VqThreadRoutine routine, void* argument, uint32_t* id) {
        void* handle = kSystem.create(stack, routine, argument, id);
        if (handle) {
            ++created;
            int now = ++open;
            int most = mostOpen.load();
            // Raises mostOpen to now unless it is already as high. A failed exchange reloads most
            // with the current value and the condition is tested again, so a higher mark set by
            // another thread is not overwritten.
            while (now > most && !mostOpen.compare_exchange_weak(most, now)) {
            }
        }
        return handle;
    }
    static int Close(void* handle) {
        ++closed;
        --open;
        return kSystem.close(handle);
    }
    static inline VqThreadCalls kSystem{};
};

const VqThreadCalls kCounting = {HandleCounter::Create, HandleCounter::Close};

// Installs the counting calls for one test, on an idle worker.
class CountingCalls {
public:
    CountingCalls() {
        EXPECT_EQ(1, VqAsyncIoWaitForIdle(10000));
        VqAsyncIoShutdown(); // the next worker is made, and its handles counted, from here on
        // The real calls must be saved before the counting ones are installed. Taken afterwards,
        // kSystem would hold Create itself, which would then call itself without end.
        HandleCounter::kSystem = VqThreadCalls::Current();
        HandleCounter::created = HandleCounter::closed = HandleCounter::open = 0;
        HandleCounter::mostOpen = 0;
        VqThreadCalls::Install(&kCounting);
    }
    CountingCalls(const CountingCalls&) = delete;
    CountingCalls& operator=(const CountingCalls&) = delete;
    // The worker is shut down while the counting calls are still installed, so its handle is
    // closed through the same table that made it.
    ~CountingCalls() {
        VqAsyncIoShutdown();
        VqThreadCalls::Install(nullptr);
    }
};

// The threads of this process; *found tells whether the thread id is among them.
int ThreadsOfThisProcess(uint32_t id = 0, bool* found = nullptr) {
    // A thread snapshot covers the whole system whatever process id is passed, hence the test of
    // the owner process in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    int count = 0;
    DWORD self = GetCurrentProcessId();
    if (found)
        *found = false;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != self)
            continue;
        ++count;
        if (found && entry.th32ThreadID == id)
            *found = true;
    }
    CloseHandle(snapshot);
    return count;
}

// What the completions saw, in order.
struct Event {
    int tag;
    int succeeded;
    uint32_t thread;
};
// Completions append on the worker's thread while the test reads on its own, so gEvents is touched
// only while this lock is held.
std::mutex gEventsLock;
std::vector<Event> gEvents;
std::atomic<int> gNextTag{0};

void Record(int tag, int succeeded) {
    std::lock_guard<std::mutex> hold(gEventsLock);
    gEvents.push_back({tag, succeeded, GetCurrentThreadId()});
}

// Swapping under the lock hands over the events and leaves the list empty, so each call returns
// only what came in since the last one.
std::vector<Event> TakeEvents() {
    std::lock_guard<std::mutex> hold(gEventsLock);
    std::vector<Event> events;
    events.swap(gEvents);
    return events;
}

// Completions record a tag from the buffer's first byte.
void RecordCompletion(VqStream*, void* buffer, uint32_t, int succeeded) {
    Record(*static_cast<char*>(buffer), succeeded);
}

// The queue and the event list are shared by the tests, so each one starts with an idle worker and
// an empty list. TearDown runs after the test's local streams and buffers are gone, which is why
// the tests also wait for idle themselves.
class AsyncIo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
        TakeEvents();
    }
    void TearDown() override { EXPECT_EQ(1, VqAsyncIoWaitForIdle(10000)); }
};

TEST_F(AsyncIo, WritesRunInOrderAtTheirQueuedPositions) {
    VqMemoryStream stream;
    stream.Write("..........", 10);
    stream.Seek(2);
    char first[] = "ABCD";
    char second[] = "XY";
    // Both requests take position 2 when queued, and neither moves the stream. ABCD fills 2 to 5,
    // then XY overwrites 2 and 3, which leaves XYCD. In the opposite order ABCD would have covered
    // XY.
    stream.WriteAsync(first, 4, RecordCompletion);
    stream.WriteAsync(second, 2, RecordCompletion);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ(2u, stream.Tell());
    EXPECT_EQ(Bytes({'.', '.', 'X', 'Y', 'C', 'D', '.', '.', '.', '.'}), Contents(stream));
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ('A', events[0].tag);
    EXPECT_EQ('X', events[1].tag);
    EXPECT_NE(GetCurrentThreadId(), events[0].thread);

    stream.Seek(6);
    char read[4] = {};
    stream.ReadAsync(read, 4, nullptr);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ(6u, stream.Tell());
    EXPECT_EQ('.', read[0]);
    // Positions 3 to 5 now hold Y, C and D.
    stream.Seek(3);
    stream.ReadAsync(read, 3, nullptr);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ('Y', read[0]);
    EXPECT_EQ('D', read[2]);
}

TEST_F(AsyncIo, CompletionsTellWhetherTheTransferSucceeded) {
    VqMemoryStream stream;
    stream.Write("0123456789", 10);
    // A read succeeds only when all its bytes are there. From position 8 of 10, two bytes succeed
    // and three fail; one byte at the end fails, while zero bytes succeed.
    const struct {
        uint32_t position;
        uint32_t count;
        int succeeded;
    } cases[] = {{0, 10, 1}, {8, 2, 1}, {8, 3, 0}, {10, 1, 0}, {0, 0, 1}};
    std::vector<std::vector<char>> buffers;
    for (const auto& c : cases) {
        // The owner may move the stream only while none of its requests is queued.
        ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
        stream.Seek(c.position);
        // The spare byte gives RecordCompletion something to read even when the count is 0, and
        // the t filling shows whether a read touched the buffer.
        buffers.emplace_back(c.count + 1, 't');
        stream.ReadAsync(buffers.back().data(), c.count, RecordCompletion);
    }
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(std::size(cases), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(cases[i].succeeded, events[i].succeeded) << "case " << i;
    EXPECT_EQ('8', buffers[1][0]);
    EXPECT_EQ('t', buffers[2][0]); // a failed read leaves the buffer alone
    EXPECT_EQ(0u, stream.Tell());
}

void QueueAnother(VqStream* stream, void*, uint32_t, int succeeded) {
    Record(1, succeeded);
    // Static because the queued write uses these bytes after this function has returned.
    static char second[] = "second";
    stream->WriteAsync(second, 6, [](VqStream*, void*, uint32_t, int ok) { Record(2, ok); });
    Record(3, 1); // the new request waits for this completion to end
}

TEST_F(AsyncIo, ACompletionMayQueueAnotherRequest) {
    CountingCalls counting;
    VqMemoryStream stream;
    char first[] = "first";
    stream.WriteAsync(first, 5, QueueAnother);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(1, events[0].tag);
    EXPECT_EQ(3, events[1].tag);
    EXPECT_EQ(2, events[2].tag);
    EXPECT_EQ(events[0].thread, events[2].thread);
    EXPECT_EQ(1, HandleCounter::created.load()); // one worker run did both
    // Both writes went to position 0, since a request leaves the stream where it was, so the six
    // bytes of the second cover the five of the first.
    EXPECT_EQ(Bytes({'s', 'e', 'c', 'o', 'n', 'd'}), Contents(stream));
}

TEST_F(AsyncIo, EveryRequestAfterAnEmptyQueueStartsTheWorkerAgain) {
    CountingCalls counting;
    VqMemoryStream stream;
    int baseline = ThreadsOfThisProcess();
    char byte[] = "r";
    for (int i = 0; i < 100; ++i) {
        stream.WriteAsync(byte, 1, RecordCompletion);
        ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000)) << "restart " << i;
        std::vector<Event> events = TakeEvents();
        ASSERT_EQ(1u, events.size());
        bool alive = true;
        int now = ThreadsOfThisProcess(events[0].thread, &alive);
        EXPECT_FALSE(alive) << "restart " << i;
        // The system's own helper threads may end meanwhile, never the worker stay.
        ASSERT_LE(now, baseline) << "restart " << i;
        // Following the count downwards keeps a helper thread that ended from hiding a worker that
        // stayed.
        if (now < baseline)
            baseline = now;
    }
    EXPECT_EQ(100, HandleCounter::created.load());
    EXPECT_EQ(1, HandleCounter::mostOpen.load());
    // The last worker's handle may still be open here, so 99 closes are enough. The maximum of 1
    // above shows that each earlier handle was closed before the next was made.
    EXPECT_GE(HandleCounter::closed.load(), 99);
}

std::atomic<bool> gFirstRunning{false};
std::atomic<int> gShutdownCompletions{0};

void CountCompletion(VqStream*, void*, uint32_t, int) {
    ++gShutdownCompletions;
}

// Queues fifty more requests, then holds the worker until a shutdown has begun.
void HoldUntilShutdown(VqStream* stream, void* buffer, uint32_t, int) {
    ++gShutdownCompletions;
    for (int i = 0; i < 50; ++i)
        stream->WriteAsync(buffer, 1, CountCompletion);
    // Set only after the fifty requests are queued, so the shutdown that the test then starts
    // finds them waiting.
    gFirstRunning = true;
    // The limit on the sleeps turns a shutdown that never begins into a failed check instead of a
    // hang.
    for (int i = 0; i < 10000 && !VqAsyncIoShuttingDown(); ++i)
        ::Sleep(1);
}

TEST_F(AsyncIo, ShutdownFinishesTheRunningRequestAndDropsTheRest) {
    CountingCalls counting;
    VqMemoryStream stream;
    char byte[] = "s";
    gShutdownCompletions = 0;
    gFirstRunning = false;
    stream.WriteAsync(byte, 1, HoldUntilShutdown);
    for (int i = 0; i < 10000 && !gFirstRunning; ++i)
        ::Sleep(1);
    ASSERT_TRUE(gFirstRunning);
    VqAsyncIoShutdown();
    // Of the 51 requests only the one already running reached its completion; the fifty behind it
    // were dropped without a call.
    EXPECT_EQ(1, gShutdownCompletions.load());
    EXPECT_EQ(0u, VqAsyncIoQueuedCount());
    EXPECT_EQ(0, VqAsyncIoShuttingDown());
    EXPECT_EQ(0, HandleCounter::open.load()); // the worker's thread ended and its handle closed
    ::Sleep(50);
    // The count is read again after a pause, because a dropped request that still ran would show
    // up only later.
    EXPECT_EQ(1, gShutdownCompletions.load());

    // A shutdown is not final: the next request makes a second worker, which brings both the
    // completions and the created handles to 2.
    stream.WriteAsync(byte, 1, CountCompletion);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ(2, gShutdownCompletions.load());
    EXPECT_EQ(2, HandleCounter::created.load());
}

// Tag 1 records that the shutdown raised and tag 0 that it returned. The exception is caught here,
// on the worker, and the result is judged later on the test's thread.
void ShutdownFromTheWorker(VqStream*, void*, uint32_t, int) {
    try {
        VqAsyncIoShutdown();
        Record(0, 0);
    } catch (const VqException&) {
        Record(1, 1);
    }
}

TEST_F(AsyncIo, TheWorkerCannotShutItselfDown) {
    VqMemoryStream stream;
    char byte[] = "w";
    stream.WriteAsync(byte, 1, ShutdownFromTheWorker);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].tag);
}

TEST_F(AsyncIo, TheExitHookFreesAnIdleWorker) {
    CountingCalls counting;
    VqMemoryStream stream;
    char byte[] = "e";
    stream.WriteAsync(byte, 1, RecordCompletion);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    // An idle worker can leave its handle open, and the hook has to close it. The request after it
    // then needs a second worker, as the count of 2 shows.
    VqAsyncIoProcessExit();
    EXPECT_EQ(0, HandleCounter::open.load());
    stream.WriteAsync(byte, 1, RecordCompletion);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ(2u, TakeEvents().size());
    EXPECT_EQ(2, HandleCounter::created.load());
}

TEST_F(AsyncIo, FileStreamsWorkToo) {
    ScratchDirectory dir("async");
    VqFileStream stream(VqFileSpec(dir.File("async.dat").c_str()), 0, VqStream::kReadWrite);
    stream.Write("0000000000", 10);
    stream.Seek(4);
    char text[] = "file";
    // Queued at position 4, the text replaces bytes 4 to 7 of the ten zeros, and the stream still
    // stands at 4 afterwards.
    stream.WriteAsync(text, 4, RecordCompletion);
    ASSERT_EQ(1, VqAsyncIoWaitForIdle(10000));
    EXPECT_EQ(4u, stream.Tell());
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].succeeded);
    stream.CloseFile();
    EXPECT_EQ(Bytes({'0', '0', '0', '0', 'f', 'i', 'l', 'e', '0', '0'}),
              ReadWholeFile(dir.File("async.dat")));
}

} // namespace
