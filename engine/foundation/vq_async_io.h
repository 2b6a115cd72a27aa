// The background worker of the asynchronous stream operations (VqStream::WriteAsync and
// ReadAsync) and its process-wide first-in first-out queue.
//
// A request names the stream, the transfer (the stream's Write or Read), the stream's position
// when the request was made, the caller's buffer, the count and an optional completion. One
// worker thread performs the requests in order, each at its own position, putting the stream's
// position back afterwards, and calls each completion on the worker thread with succeeded 1,
// or 0 when the transfer raised. The worker's thread ends when it finds the queue empty, and
// the next request starts it again.
//
// The queue lock is a re-entrant VqSemaphore held as a write lock for each whole request,
// completion included, so a completion may queue further requests (they run after the current
// one, before the worker ends), and a request made on another thread always sees its stream at
// rest. Exceptions from completions are dropped.
//
// The buffer and the stream belong to the caller and must live until the completion has run
// (or the request was dropped by a shutdown); while a stream has queued requests its owner must
// not use it on another thread.
#pragma once

#include "vq_stream.h"
#include "vq_thread.h"

#include <cstddef>
#include <cstdint>

class VqAsyncIoThread : public VqThread {
public:
    explicit VqAsyncIoThread(uint32_t stackSize) : VqThread(stackSize) {}
    // Stops a running worker first (its Run uses the queue, not this object's fields).
    ~VqAsyncIoThread() override;

    // Performs requests until it finds the queue empty (or a shutdown or stop is asked), then
    // clears the running flag under the queue lock and returns.
    void Run() override;
};

// Queues a transfer of count bytes on stream at its current position. write: the stream's
// Write from buffer, else its Read into buffer. The worker is made (stack size 2048) or
// started when needed. Raises VqException while a shutdown runs, VqAllocationException when
// out of memory, and what starting the worker raises; a request that raised is not queued.
void VqAsyncIoQueue(VqStream& stream, int write, void* buffer, uint32_t count,
                    VqAsyncCompletion completion);

// Shutdown for the engine and for tests: takes no more requests, lets the running one finish,
// drops the queued ones without their completions, waits until the worker's thread has ended
// and deletes the worker. Afterwards requests are taken again. On the worker's thread (from a
// completion): VqException. One caller at a time.
void VqAsyncIoShutdown();

// The process-exit hook (registered when the queue is first used): frees what it can take
// without waiting. With the worker's thread still alive, nothing is touched; otherwise, when
// the queue lock is free, the queued requests are dropped and the worker deleted. Never throws.
void VqAsyncIoProcessExit();

// For tests: waits (timeoutMs, -1 without limit) until the queue is empty and the worker's
// thread has ended; 1 when it is so, 0 on time-out.
int VqAsyncIoWaitForIdle(int32_t timeoutMs);
// For tests: whether a shutdown is running; the number of queued requests.
int VqAsyncIoShuttingDown();
size_t VqAsyncIoQueuedCount();
