// VqSemaphore: the engine's re-entrant reader-writer lock, embedded in the objects it guards.
//
// Many read holds or one writer at a time. A thread that holds the semaphore gets further holds
// of its kind at once; a writer also gets read holds at once (and keeps them as read holds when
// its write holds end). A thread that holds only read holds and asks for a write hold gets a
// VqException: waiting would deadlock against its own read holds. A waiting writer holds off
// threads that do not yet hold a read hold, so writers are not starved.
//
// Holds are taken through VqSemaphoreReadLock and VqSemaphoreWriteLock (vq_semaphore_lock.h).
// Time-outs are in milliseconds; -1 waits without limit; a finite time-out that passes raises
// VqException, with nothing held.
//
// Thread-safe. Must not be held by any thread when destroyed.
#pragma once

#include "vq_exception_aware.h"

#include <cstddef>
#include <cstdint>

class VqSemaphore : public VqExceptionAware {
public:
    VqSemaphore();
    VqSemaphore(const VqSemaphore&) = delete;
    VqSemaphore& operator=(const VqSemaphore&) = delete;
    ~VqSemaphore() override;

    // Take or give back one hold of the calling thread. Releasing a hold the thread does not
    // have does nothing. Prefer the lock classes, which pair them.
    void AcquireRead(int32_t timeoutMs);
    void ReleaseRead();
    void AcquireWrite(int32_t timeoutMs);
    void ReleaseWrite();

    // Snapshot figures for tests and diagnostics.
    size_t ReaderThreadCount() const;
    bool IsWriteHeld() const;

private:
    struct Reader {
        uint32_t thread;
        uint32_t holds;
    };

    Reader* FindReader(uint32_t thread);
    void ReserveReaderSlot(); // raises VqAllocationException when refused
    void AddReader(uint32_t thread, uint32_t holds);
    void RemoveReader(Reader* reader);
    // Waits on the condition until ready() or the deadline; false on time-out. Inside the lock.
    template <class Ready> bool WaitUntil(Ready ready, int32_t timeoutMs);

    // Room for an SRWLOCK guarding the fields below and a CONDITION_VARIABLE, kept opaque so
    // that the many headers that embed a semaphore need not see the Windows headers (sizes
    // checked in the source). Both start zeroed and need no clean-up: every item and stream
    // embeds a semaphore, and a critical section costs a heap record (or, without one, a call
    // to the server when deleted) under Wine for each.
    struct alignas(void*) Storage {
        unsigned char lock[sizeof(void*)];
        unsigned char condition[sizeof(void*)];
    } storage_ = {};
    uint32_t writer_ = 0;          // thread id of the writer; 0: none
    uint32_t writeHolds_ = 0;      // write holds of the writer
    uint32_t writerReadHolds_ = 0; // read holds the writer took while writing
    uint32_t waitingWriters_ = 0;  // writers waiting, which hold off new readers
    Reader* readers_ = nullptr;    // threads with read holds (VqAlloc block)
    size_t readerCount_ = 0;
    size_t readerCapacity_ = 0;
};
