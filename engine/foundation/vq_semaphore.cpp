#include "vq_semaphore.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"
#include "vq_exception.h"

#include <windows.h>

namespace {
SRWLOCK* Lock(const void* p) {
    return static_cast<SRWLOCK*>(const_cast<void*>(p));
}
CONDITION_VARIABLE* Condition(void* p) {
    return static_cast<CONDITION_VARIABLE*>(p);
}

// Holds the semaphore's own lock for one scope.
class Inside {
public:
    explicit Inside(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    ~Inside() { ReleaseSRWLockExclusive(lock_); }

private:
    SRWLOCK* lock_;
};
} // namespace

VqSemaphore::VqSemaphore() {
    static_assert(sizeof(SRWLOCK) <= sizeof(storage_.lock));
    static_assert(alignof(SRWLOCK) <= alignof(Storage));
    static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(storage_.condition));
    // Both are ready when zeroed, as the storage is; the calls keep that explicit.
    InitializeSRWLock(Lock(storage_.lock));
    InitializeConditionVariable(Condition(storage_.condition));
}

VqSemaphore::~VqSemaphore() {
    VqFree(readers_);
}

VqSemaphore::Reader* VqSemaphore::FindReader(uint32_t thread) {
    for (size_t i = 0; i < readerCount_; ++i)
        if (readers_[i].thread == thread)
            return &readers_[i];
    return nullptr;
}

void VqSemaphore::ReserveReaderSlot() {
    if (readerCount_ < readerCapacity_)
        return;
    size_t capacity = readerCapacity_ ? 2 * readerCapacity_ : 4;
    readers_ =
        static_cast<Reader*>(VqReallocChecked(readers_, VqCheckedSize(capacity, sizeof(Reader))));
    readerCapacity_ = capacity;
}

void VqSemaphore::AddReader(uint32_t thread, uint32_t holds) {
    ReserveReaderSlot();
    readers_[readerCount_++] = Reader{thread, holds};
}

void VqSemaphore::RemoveReader(Reader* reader) {
    *reader = readers_[--readerCount_];
}

template <class Ready> bool VqSemaphore::WaitUntil(Ready ready, int32_t timeoutMs) {
    ULONGLONG deadline = timeoutMs < 0 ? 0 : GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (!ready()) {
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return false;
            wait = static_cast<DWORD>(deadline - now);
        }
        SleepConditionVariableSRW(Condition(storage_.condition), Lock(storage_.lock), wait, 0);
    }
    return true;
}

void VqSemaphore::AcquireRead(int32_t timeoutMs) {
    uint32_t self = GetCurrentThreadId();
    Inside inside(Lock(storage_.lock));
    if (writer_ == self) {
        // No other thread reads while this one writes, so one slot is all the writer's read
        // holds need when its write holds end first; it is made now, where raising is safe.
        if (readerCapacity_ == 0)
            ReserveReaderSlot();
        ++writerReadHolds_;
        return;
    }
    if (Reader* reader = FindReader(self)) {
        ++reader->holds;
        return;
    }
    if (!WaitUntil([&] { return writer_ == 0 && waitingWriters_ == 0; }, timeoutMs))
        throw VqException();
    AddReader(self, 1);
}

void VqSemaphore::ReleaseRead() {
    uint32_t self = GetCurrentThreadId();
    Inside inside(Lock(storage_.lock));
    if (writer_ == self) {
        if (writerReadHolds_)
            --writerReadHolds_;
        return;
    }
    Reader* reader = FindReader(self);
    if (!reader)
        return;
    if (--reader->holds == 0) {
        RemoveReader(reader);
        if (readerCount_ == 0)
            WakeAllConditionVariable(Condition(storage_.condition));
    }
}

void VqSemaphore::AcquireWrite(int32_t timeoutMs) {
    uint32_t self = GetCurrentThreadId();
    Inside inside(Lock(storage_.lock));
    if (writer_ == self) {
        ++writeHolds_;
        return;
    }
    if (FindReader(self))
        throw VqException(); // an upgrade would wait for its own read holds forever
    ++waitingWriters_;
    bool ready = WaitUntil([&] { return writer_ == 0 && readerCount_ == 0; }, timeoutMs);
    --waitingWriters_;
    if (!ready) {
        // Readers held off by this writer may go on now.
        WakeAllConditionVariable(Condition(storage_.condition));
        throw VqException();
    }
    writer_ = self;
    writeHolds_ = 1;
}

void VqSemaphore::ReleaseWrite() {
    uint32_t self = GetCurrentThreadId();
    Inside inside(Lock(storage_.lock));
    if (writer_ != self || writeHolds_ == 0)
        return;
    if (--writeHolds_ != 0)
        return;
    writer_ = 0;
    if (writerReadHolds_) {
        // The writer's read holds outlive its write holds: they become an ordinary reader, in
        // the slot made when the first of them was taken (no allocation here).
        AddReader(self, writerReadHolds_);
        writerReadHolds_ = 0;
    }
    WakeAllConditionVariable(Condition(storage_.condition));
}

size_t VqSemaphore::ReaderThreadCount() const {
    Inside inside(Lock(storage_.lock));
    return readerCount_;
}

bool VqSemaphore::IsWriteHeld() const {
    Inside inside(Lock(storage_.lock));
    return writer_ != 0;
}
