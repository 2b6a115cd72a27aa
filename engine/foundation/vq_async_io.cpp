#include "vq_async_io.h"

#include "vq_exception.h"
#include "vq_semaphore_lock.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
using Transfer = void (*)(VqStream& stream, void* buffer, uint32_t count);

void WriteTransfer(VqStream& stream, void* buffer, uint32_t count) {
    stream.Write(buffer, count);
}

void ReadTransfer(VqStream& stream, void* buffer, uint32_t count) {
    stream.Read(buffer, count);
}

struct Request {
    VqStream* stream; // not owned
    Transfer transfer;
    uint32_t position;
    void* buffer; // not owned
    uint32_t count;
    VqAsyncCompletion completion; // may be null
    Request* next;
};

// Invariants: head is null exactly when last is null and count is 0; following next from head
// reaches last after count - 1 steps. Guarded by lock, as is the worker pointer.
struct Queue {
    VqSemaphore lock;
    VqAsyncIoThread* worker = nullptr;
    Request* head = nullptr;
    Request* last = nullptr;
    size_t count = 0;
    std::atomic<bool> closing{false}; // a shutdown runs: the worker takes no further request
};

std::atomic<Queue*> gQueue{nullptr};
thread_local bool tOnWorker = false;

void AtExit() {
    VqAsyncIoProcessExit();
}

// Made on first use and never destroyed: a worker may still be alive when the process ends.
Queue& GetQueue() {
    static Queue* queue = [] {
        auto* made = new Queue();
        gQueue = made;
        std::atexit(AtExit);
        return made;
    }();
    return *queue;
}

Request* PopHead(Queue& queue) {
    Request* request = queue.head;
    if (!request)
        return nullptr;
    queue.head = request->next;
    if (!queue.head)
        queue.last = nullptr;
    --queue.count;
    return request;
}

void DropAll(Queue& queue) {
    while (Request* request = PopHead(queue))
        delete request;
}

// The transfer at the request's position, the stream's position put back, then the completion.
void Perform(const Request& request) {
    int succeeded = 1;
    try {
        VqStream::Positioner keep(request.stream);
        request.stream->Seek(request.position);
        request.transfer(*request.stream, request.buffer, request.count);
    } catch (...) {
        succeeded = 0;
    }
    if (!request.completion)
        return;
    try {
        request.completion(request.stream, request.buffer, request.count, succeeded);
    } catch (...) {
        // The worker must go on with the queue whatever a completion does.
    }
}
} // namespace

VqAsyncIoThread::~VqAsyncIoThread() {
    try {
        if (IsRunning())
            Stop();
    } catch (...) {
    }
}

void VqAsyncIoThread::Run() {
    tOnWorker = true;
    Queue& queue = GetQueue();
    for (;;) {
        {
            VqSemaphoreWriteLock hold(queue.lock, -1);
            Request* request = nullptr;
            if (!queue.closing.load() && !StopRequested())
                request = PopHead(queue);
            if (!request) {
                // Under the lock, so a request queued from now on finds the worker stopped and
                // starts it again.
                ClearRunningFlag();
                return;
            }
            Perform(*request);
            delete request;
        }
        // Let the user-interface thread run between requests.
        ::Sleep(0);
    }
}

void VqAsyncIoQueue(VqStream& stream, int write, void* buffer, uint32_t count,
                    VqAsyncCompletion completion) {
    Queue& queue = GetQueue();
    auto* request = new (std::nothrow) Request{
        &stream, write ? WriteTransfer : ReadTransfer, 0, buffer, count, completion, nullptr};
    if (!request)
        throw VqAllocationException(0, sizeof(Request));
    try {
        VqSemaphoreWriteLock hold(queue.lock, -1);
        if (queue.closing.load())
            throw VqException();
        // Under the lock no request of the worker is moving the stream's position.
        request->position = stream.Tell();
        if (!queue.worker) {
            queue.worker = new (std::nothrow) VqAsyncIoThread(2048);
            if (!queue.worker)
                throw VqAllocationException(0, sizeof(VqAsyncIoThread));
        }
        if (!queue.worker->IsRunning())
            queue.worker->Start();
        if (queue.last)
            queue.last->next = request;
        else
            queue.head = request;
        queue.last = request;
        ++queue.count;
    } catch (...) {
        delete request;
        throw;
    }
}

void VqAsyncIoShutdown() {
    if (tOnWorker)
        throw VqException();
    Queue& queue = GetQueue();
    // Before the lock: the worker must not take another request once the running one ends.
    queue.closing = true;
    VqAsyncIoThread* worker = nullptr;
    {
        VqSemaphoreWriteLock hold(queue.lock, -1);
        DropAll(queue);
        worker = queue.worker;
    }
    if (worker)
        worker->WaitForEnd(-1);
    {
        VqSemaphoreWriteLock hold(queue.lock, -1);
        delete queue.worker;
        queue.worker = nullptr;
        queue.closing = false;
    }
}

void VqAsyncIoProcessExit() {
    Queue* queue = gQueue.load();
    if (!queue)
        return;
    try {
        // Nothing here may wait: the loader lock may be held, and a worker that still lives
        // may hold the queue lock.
        VqAsyncIoThread* worker = queue->worker;
        if (worker && !worker->WaitForEnd(0))
            return;
        queue->lock.AcquireWrite(0);
        DropAll(*queue);
        if (queue->worker && queue->worker->WaitForEnd(0)) {
            delete queue->worker;
            queue->worker = nullptr;
        }
        queue->lock.ReleaseWrite();
    } catch (...) {
    }
}

int VqAsyncIoWaitForIdle(int32_t timeoutMs) {
    Queue& queue = GetQueue();
    DWORD start = GetTickCount();
    for (;;) {
        {
            VqSemaphoreWriteLock hold(queue.lock, -1);
            if (!queue.head &&
                (!queue.worker || (!queue.worker->IsRunning() && queue.worker->WaitForEnd(0))))
                return 1;
        }
        if (timeoutMs >= 0 && GetTickCount() - start >= static_cast<DWORD>(timeoutMs))
            return 0;
        ::Sleep(1);
    }
}

int VqAsyncIoShuttingDown() {
    return GetQueue().closing.load() ? 1 : 0;
}

size_t VqAsyncIoQueuedCount() {
    Queue& queue = GetQueue();
    VqSemaphoreWriteLock hold(queue.lock, -1);
    return queue.count;
}
