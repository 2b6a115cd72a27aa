// VqThread: one system thread with start, stop, suspend and resume, and a list of child threads
// that stop with it. Subclasses supply Run.
//
// Stopping never kills a thread. Stop on the thread itself ends its life by raising
// VqTerminateThread, which the start routine turns into exit code 0; Stop from another thread
// sets a stop request (StopRequested), resumes a suspended thread and waits until the thread
// has ended, so Run must look at StopRequested often enough. The start routine catches
// everything: VqTerminateThread gives exit code 0, any other exception -1, a normal return 0.
//
// Start makes a new system thread; the handle of an earlier one that has ended (or is ending)
// is waited for and closed first, so an object holds at most one thread handle. The stack size
// is the initial commit (at least kMinStackSize); the reserve stays the module's default.
//
// Child list invariants (CheckInvariants): the children form a doubly linked list from the
// first child, with no previous link at the head; each names this thread as its owner; the
// count is the list's length. The list is guarded by the thread's lock; AddChild and
// RemoveChild take the parent's lock before the child's.
//
// Ownership: a child is not owned by its parent (DeleteChild deletes one explicitly). The
// object must outlive its system thread: the destructor stops a running thread and waits for
// an ending one, and must not run on the thread itself. A subclass whose Run uses its own
// fields stops the thread in its own destructor, before those fields go. Copying is deleted.
//
// Threads: Start, Stop, Suspend, Resume and the destructor are called by one controlling thread
// at a time (Stop also on the thread itself); the flags and the stop request may be read from
// any thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_semaphore.h"

#include <atomic>
#include <cstdint>

using VqThreadRoutine = unsigned long(__stdcall*)(void* argument);

// The calls that make and close system thread handles; tests install counting versions.
struct VqThreadCalls {
    // A running thread on routine(argument) with the given initial stack commit; answers its
    // handle and id, or null (the system's last error set).
    void* (*create)(uint32_t stackCommit, VqThreadRoutine routine, void* argument,
                    uint32_t* threadId);
    // Closes a handle that create answered; nonzero on success.
    int (*close)(void* handle);

    // Installs calls (kept by pointer; null: the system's). Only while no VqThread runs.
    static void Install(const VqThreadCalls* calls);
    static const VqThreadCalls& Current();
};

class VqThread : public VqExceptionAware {
public:
    enum Flag : uint8_t { kRunning = 0x1, kSuspended = 0x2, kOption = 0x4 };
    static constexpr uint32_t kMinStackSize = 5120;
    // Exit code of a thread whose Run raised anything but VqTerminateThread.
    static constexpr uint32_t kFailedExitCode = 0xFFFFFFFFu;

    // Flags 0, no owner, no children, no handle.
    explicit VqThread(uint32_t stackSize);
    VqThread(const VqThread&) = delete;
    VqThread& operator=(const VqThread&) = delete;
    // When running, as Stop from another thread; an ending thread is waited for; then the
    // thread leaves its owner's list and its children lose their owner. Never throws.
    ~VqThread() override;

    // Null does nothing. The child (which must not be in another list) is linked at the head.
    virtual void AddChild(VqThread* child);
    // Unlinks child when it is in the list; answers it, or null when it was not found.
    virtual VqThread* RemoveChild(VqThread* child);
    // RemoveChild, then the child found is deleted.
    virtual void DeleteChild(VqThread* child);
    // Sets the running flag and makes the system thread. Already running (or called on the
    // thread itself): VqException. No thread: VqException, and the running flag is cleared.
    virtual void Start();
    // Clears the running flag, ends the thread as told above, leaves the owner's list and stops
    // every child (each leaving this list). On the thread itself: raises VqTerminateThread
    // after that.
    virtual void Stop();
    // The calling thread sleeps.
    virtual void Sleep(uint32_t milliseconds);
    virtual void ClearSpareWord();
    // When not suspended: sets the flag and suspends the thread (failure: VqException, flag
    // cleared again). Resume: when suspended, clears the flag and resumes the thread (failure:
    // VqException).
    virtual void Suspend();
    virtual void Resume();
    // Sets (nonzero) or clears the option bit.
    virtual void SetOption(int flag);
    // The thread's work, on the thread.
    virtual void Run() = 0;

    uint8_t GetFlags() const { return flags_.load(); }
    bool IsRunning() const { return (flags_.load() & kRunning) != 0; }
    bool StopRequested() const { return stopRequested_.load(); }
    uint32_t GetStackSize() const { return stackSize_; }
    uint32_t GetSpareWord() const { return spareWord_; }
    VqThread* GetOwner() const { return owner_; }
    VqThread* GetFirstChild() const { return firstChild_; }
    VqThread* GetNextSibling() const { return next_; }
    uint32_t GetChildCount() const { return childCount_; }
    // The id of the thread while it lives, else 0.
    uint32_t GetThreadId() const { return threadId_.load(); }
    // Waits until the last system thread has ended: 1 when it has (or there is none), 0 when
    // timeoutMs (-1: no limit) passed first. Not on the thread itself.
    int WaitForEnd(int32_t timeoutMs);
    // The exit code of the last system thread (259 while it runs); kFailedExitCode when none
    // was started.
    uint32_t GetExitCode() const;
    // Null when the child list invariants hold, else the first broken one.
    const char* CheckInvariants() const;

protected:
    // For Run: ends the running state without ending the thread (the worker does this under
    // its queue lock before returning).
    void ClearRunningFlag() { flags_ &= static_cast<uint8_t>(~kRunning); }

private:
    static unsigned long __stdcall StartRoutine(void* argument);
    // Leaves the owner's list and stops every child.
    void LeaveFamily();
    // Closes the handle of the last thread after waiting for its end; nothing when none.
    void ReleaseHandle();

    VqSemaphore lock_; // guards the child list
    uint32_t stackSize_;
    std::atomic<uint8_t> flags_{0};
    uint32_t spareWord_ = 0; // read by nothing
    VqThread* owner_ = nullptr;
    VqThread* firstChild_ = nullptr;
    uint32_t childCount_ = 0;
    VqThread* previous_ = nullptr; // links in the owner's child list
    VqThread* next_ = nullptr;
    void* handle_ = nullptr;            // the last system thread; null when none
    std::atomic<uint32_t> threadId_{0}; // 0 while no thread lives
    std::atomic<bool> stopRequested_{false};
};
