/*
 * Runs a system thread around Run and keeps threads in a family, where stopping a parent also
 * stops its children. Start creates the thread, StartRoutine runs it and catches whatever escapes,
 * and Stop asks it to end, waits and then unlinks it. The running flag decides who does the
 * unlinking: the thread itself when Run ends unasked, otherwise the caller of Stop.
 */
#include "vq_thread.h"

#include "vq_debug_report.h"
#include "vq_exception.h"
#include "vq_semaphore_lock.h"

#include <windows.h>

namespace {
void* SystemCreate(uint32_t stackCommit, VqThreadRoutine routine, void* argument,
                   uint32_t* threadId) {
    DWORD id = 0;
    // Without STACK_SIZE_PARAM_IS_A_RESERVATION the size is the initial commit, and the
    // reserve stays the module's default.
    HANDLE thread = CreateThread(nullptr, stackCommit, routine, argument, 0, &id);
    *threadId = id;
    return thread;
}

int SystemClose(void* handle) {
    return CloseHandle(handle) ? 1 : 0;
}

const VqThreadCalls kSystemCalls = {SystemCreate, SystemClose};
std::atomic<const VqThreadCalls*> gCalls{&kSystemCalls};
} // namespace

void VqThreadCalls::Install(const VqThreadCalls* calls) {
    gCalls = calls ? calls : &kSystemCalls;
}

const VqThreadCalls& VqThreadCalls::Current() {
    return *gCalls.load();
}

VqThread::VqThread(uint32_t stackSize) : stackSize_(stackSize) {}

VqThread::~VqThread() {
    try {
        if (threadId_.load() == GetCurrentThreadId()) {
            // Deleting itself: nothing can be waited for; at least leave the family.
            ClearRunningFlag();
            LeaveFamily();
        } else if (IsRunning()) {
            Stop();
        } else {
            // The flag may already be clear while the thread is still finishing in StartRoutine,
            // so the handle is waited on before the object goes.
            ReleaseHandle();
            LeaveFamily();
        }
    } catch (...) {
        VqDebugReport("VqThread: stopping the thread failed\n");
    }
    // Children outlive their parent without it.
    for (VqThread* child = firstChild_; child; child = child->next_)
        child->owner_ = nullptr;
}

unsigned long __stdcall VqThread::StartRoutine(void* argument) {
    auto* thread = static_cast<VqThread*>(argument);
    // Stop, Suspend and the destructor compare this id with the caller's to tell whether the
    // thread is acting on itself.
    thread->threadId_ = GetCurrentThreadId();
    unsigned long code = 0;
    try {
        thread->Run();
    } catch (const VqTerminateThread&) {
        // Stop called on the thread itself throws this to unwind Run, so it counts as a normal
        // end.
        code = 0;
    } catch (...) {
        // Nothing may leave a thread: an escaping exception would end the process.
        code = kFailedExitCode;
    }
    // A flag still set means nobody called Stop. Otherwise Stop has cleared it and leaves the
    // family itself.
    if (thread->IsRunning()) {
        thread->ClearRunningFlag();
        try {
            thread->LeaveFamily();
        } catch (...) {
        }
    }
    // Windows may give the id to a later thread, which would then pass for this one.
    thread->threadId_ = 0;
    return code;
}

void VqThread::AddChild(VqThread* child) {
    if (!child)
        return;
    // Parent first, then child, the same order as in RemoveChild; opposite orders could deadlock.
    VqSemaphoreWriteLock mine(lock_, -1);
    VqSemaphoreWriteLock theirs(child->lock_, -1);
    child->owner_ = this;
    child->previous_ = nullptr;
    child->next_ = firstChild_;
    if (firstChild_)
        firstChild_->previous_ = child;
    firstChild_ = child;
    ++childCount_;
}

VqThread* VqThread::RemoveChild(VqThread* child) {
    if (!child)
        return nullptr;
    VqSemaphoreWriteLock mine(lock_, -1);
    VqSemaphoreWriteLock theirs(child->lock_, -1);
    // The child is looked up in this list before its links are touched, so a thread of another
    // family is left alone and null is answered.
    VqThread* found = firstChild_;
    while (found && found != child)
        found = found->next_;
    if (!found)
        return nullptr;
    if (child->previous_)
        child->previous_->next_ = child->next_;
    else
        firstChild_ = child->next_;
    if (child->next_)
        child->next_->previous_ = child->previous_;
    child->previous_ = child->next_ = nullptr;
    child->owner_ = nullptr;
    --childCount_;
    return child;
}

void VqThread::DeleteChild(VqThread* child) {
    // Unlinking first leaves owner_ null, so the child's destructor does not call back into this
    // parent. For a thread that is not a child here, null is deleted, which does nothing.
    delete RemoveChild(child);
}

void VqThread::Start() {
    // A thread restarting itself would wait for its own end in ReleaseHandle.
    if (IsRunning() || threadId_.load() == GetCurrentThreadId())
        throw VqException();
    // Waits out the previous run, if its handle is still held, so that two runs do not overlap.
    ReleaseHandle();
    stopRequested_ = false;
    // Set before the thread exists, because a short Run could end before create returns, and a
    // flag set afterwards would stay on.
    flags_ = static_cast<uint8_t>((flags_.load() | kRunning) & ~kSuspended);
    if (stackSize_ < kMinStackSize)
        stackSize_ = kMinStackSize;
    uint32_t id = 0;
    void* handle = VqThreadCalls::Current().create(stackSize_, StartRoutine, this, &id);
    if (!handle) {
        ClearRunningFlag();
        throw VqException(GetLastError());
    }
    handle_ = handle;
}

void VqThread::LeaveFamily() {
    if (owner_)
        owner_->RemoveChild(this);
    while (VqThread* child = firstChild_) {
        // The child's Stop normally ends in its own LeaveFamily, which unlinks it through
        // RemoveChild, so firstChild_ moves on.
        child->Stop();
        // A child whose Stop left it linked would be met again forever.
        if (firstChild_ == child)
            RemoveChild(child);
    }
}

void VqThread::ReleaseHandle() {
    if (!handle_)
        return;
    // There is no time limit: the object must not go away under a thread that still uses it.
    WaitForSingleObject(handle_, INFINITE);
    void* handle = handle_;
    handle_ = nullptr;
    if (!VqThreadCalls::Current().close(handle))
        VqDebugReport("VqThread: closing the thread handle failed\n");
}

void VqThread::Stop() {
    ClearRunningFlag();
    // A thread cannot wait for itself, so it leaves the family and unwinds to StartRoutine; this
    // call does not return.
    if (threadId_.load() == GetCurrentThreadId()) {
        LeaveFamily();
        throw VqTerminateThread();
    }
    // This is only a request. Nothing here cuts Run short, so the wait below lasts until Run ends.
    stopRequested_ = true;
    if (handle_) {
        // A suspended thread could never see the request.
        if (flags_.load() & kSuspended) {
            flags_ &= static_cast<uint8_t>(~kSuspended);
            ResumeThread(handle_);
        }
        ReleaseHandle();
    }
    LeaveFamily();
}

void VqThread::Sleep(uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

void VqThread::ClearSpareWord() {
    spareWord_ = 0;
}

void VqThread::Suspend() {
    // Windows counts suspensions. Keeping the count at one lets a single Resume wake the thread.
    if (flags_.load() & kSuspended)
        return;
    // Set before the call, since a thread suspending itself gets no further until resumed, and
    // Resume does nothing when the flag is clear.
    flags_ |= kSuspended;
    // On itself the thread uses the pseudo handle, as Start may not have stored handle_ yet.
    HANDLE thread = threadId_.load() == GetCurrentThreadId() ? GetCurrentThread() : handle_;
    if (!thread || SuspendThread(thread) == static_cast<DWORD>(-1)) {
        flags_ &= static_cast<uint8_t>(~kSuspended);
        throw VqException(GetLastError());
    }
}

void VqThread::Resume() {
    if (!(flags_.load() & kSuspended))
        return;
    // Cleared before waking the thread, which might suspend itself again at once and would lose
    // its new flag.
    flags_ &= static_cast<uint8_t>(~kSuspended);
    if (!handle_ || ResumeThread(handle_) == static_cast<DWORD>(-1))
        throw VqException(GetLastError());
}

void VqThread::SetOption(int flag) {
    if (flag)
        flags_ |= kOption;
    else
        flags_ &= static_cast<uint8_t>(~kOption);
}

int VqThread::WaitForEnd(int32_t timeoutMs) {
    if (!handle_)
        return 1;
    // A negative timeout waits without limit, and 0 only polls.
    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(handle_, wait) == WAIT_OBJECT_0 ? 1 : 0;
}

uint32_t VqThread::GetExitCode() const {
    DWORD code = kFailedExitCode;
    // While the thread runs, Windows reports STILL_ACTIVE (259). Once ReleaseHandle has closed the
    // handle, the answer is kFailedExitCode.
    if (!handle_ || !GetExitCodeThread(handle_, &code))
        return kFailedExitCode;
    return code;
}

const char* VqThread::CheckInvariants() const {
    uint32_t count = 0;
    const VqThread* previous = nullptr;
    for (const VqThread* child = firstChild_; child; child = child->next_) {
        if (child->previous_ != previous)
            return "a child's previous link is wrong";
        if (child->owner_ != this)
            return "a child names another owner";
        // The bound also ends the walk if the links form a loop: with childCount_ 2, a third step
        // returns.
        if (++count > childCount_)
            return "more children than counted";
        previous = child;
    }
    if (count != childCount_)
        return "fewer children than counted";
    return nullptr;
}
