// VqThread: start routine exit codes, stopping, children, suspension.
#include "vq_exception.h"
#include "vq_thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <memory>
#include <vector>

namespace {

// Runs a scripted body; stops itself in its destructor as subclasses must.
class ScriptThread : public VqThread {
public:
    enum Script { kStopSelf, kRaise, kReturn, kLoopUntilStopped };

    explicit ScriptThread(Script script, uint32_t stack = 0) : VqThread(stack), script_(script) {}
    ~ScriptThread() override {
        // Run uses script_ and the flags of this class, so the thread must have ended before they
        // are destroyed; a base class destructor would be too late.
        if (IsRunning())
            Stop();
    }

    void Run() override {
        started = true;
        switch (script_) {
        case kStopSelf:
            // Stop does not come back when called on the thread itself. The next line is there to
            // show it if it does, and the tests expect afterStop to stay false.
            Stop();
            afterStop = true;
            break;
        case kRaise:
            // Left uncaught here on purpose: the start routine has to turn it into
            // kFailedExitCode.
            throw VqException();
        case kReturn:
            break;
        case kLoopUntilStopped:
            // Stopping is cooperative: the loop ends because it polls the request, at intervals of
            // about a millisecond.
            while (!StopRequested())
                ::Sleep(1);
            break;
        }
    }

    // Atomic because the new thread writes it while the test's thread reads it.
    std::atomic<bool> started{false};
    std::atomic<bool> afterStop{false};

private:
    Script script_;
};

void WaitStarted(ScriptThread& thread) {
    for (int i = 0; i < 5000 && !thread.started; ++i)
        ::Sleep(1);
    // A fatal check leaves only this function, so the calling test carries on after a failure.
    ASSERT_TRUE(thread.started);
}

TEST(Threads, ExitCodesOfTheStartRoutine) {
    const struct {
        const char* what;
        ScriptThread::Script script;
        uint32_t code;
    } cases[] = {
        {"Run calls Stop", ScriptThread::kStopSelf, 0},
        {"Run raises VqException", ScriptThread::kRaise, VqThread::kFailedExitCode},
        {"Run returns", ScriptThread::kReturn, 0},
    };
    for (const auto& c : cases) {
        ScriptThread thread(c.script);
        thread.Start();
        // The result 1 means that the thread has ended, which must be so before its exit code is
        // read.
        ASSERT_EQ(1, thread.WaitForEnd(10000)) << c.what;
        EXPECT_EQ(c.code, thread.GetExitCode()) << c.what;
        EXPECT_FALSE(thread.IsRunning()) << c.what;
        EXPECT_FALSE(thread.afterStop) << c.what;
        EXPECT_EQ(0u, thread.GetThreadId()) << c.what;
    }
}

TEST(Threads, StartRaisesTheStackSizeAndRefusesASecondStart) {
    const struct {
        uint32_t asked;
        uint32_t used;
    } cases[] = {{0, 5120}, {2048, 5120}, {5120, 5120}, {65536, 65536}};
    // The constructor keeps the size as asked and Start raises it to at least 5120: 2048 becomes
    // 5120, while 65536 stays.
    for (const auto& c : cases) {
        ScriptThread thread(ScriptThread::kLoopUntilStopped, c.asked);
        EXPECT_EQ(c.asked, thread.GetStackSize());
        thread.Start();
        EXPECT_EQ(c.used, thread.GetStackSize());
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_THROW(thread.Start(), VqException);
        thread.Stop();
        // A wait of 0 succeeds at once, which shows that Stop returns only after the thread has
        // ended.
        EXPECT_EQ(1, thread.WaitForEnd(0));
        EXPECT_FALSE(thread.IsRunning());
        thread.Start(); // again, after the end
        EXPECT_TRUE(thread.IsRunning());
        thread.Stop();
    }
}

TEST(Threads, StopStopsEveryChildAndEmptiesTheList) {
    ScriptThread parent(ScriptThread::kLoopUntilStopped);
    ScriptThread a(ScriptThread::kLoopUntilStopped);
    ScriptThread b(ScriptThread::kLoopUntilStopped);
    parent.Start();
    a.Start();
    b.Start();
    parent.AddChild(&a);
    parent.AddChild(&b);
    EXPECT_EQ(nullptr, parent.CheckInvariants());
    EXPECT_EQ(2u, parent.GetChildCount());
    // AddChild puts a new child at the front, so b, added last, comes first.
    EXPECT_EQ(&b, parent.GetFirstChild());
    EXPECT_EQ(&parent, a.GetOwner());
    parent.Stop();
    for (ScriptThread* t : {&parent, &a, &b}) {
        EXPECT_FALSE(t->IsRunning());
        EXPECT_EQ(1, t->WaitForEnd(0));
    }
    // Stopping unlinks the children as well and clears their owner. They are local variables here,
    // so the list must not delete them.
    EXPECT_EQ(0u, parent.GetChildCount());
    EXPECT_EQ(nullptr, parent.GetFirstChild());
    EXPECT_EQ(nullptr, a.GetOwner());
    EXPECT_EQ(nullptr, parent.CheckInvariants());
}

TEST(Threads, AThreadThatStopsItselfStopsItsChildren) {
    ScriptThread child(ScriptThread::kLoopUntilStopped);
    child.Start();
    ScriptThread parent(ScriptThread::kStopSelf);
    // Linked before the parent starts, because the parent stops itself as soon as it runs.
    parent.AddChild(&child);
    parent.Start();
    ASSERT_EQ(1, parent.WaitForEnd(10000));
    EXPECT_EQ(0u, parent.GetExitCode());
    // The child has ended by the time the parent's end is seen, so no further waiting is needed.
    EXPECT_EQ(1, child.WaitForEnd(0));
    EXPECT_EQ(0u, parent.GetChildCount());
}

TEST(Threads, SuspendAndResumeChangeTheFlags) {
    ScriptThread thread(ScriptThread::kLoopUntilStopped);
    thread.Start();
    // Makes sure that Run has been entered before the thread is suspended.
    WaitStarted(thread);
    EXPECT_EQ(VqThread::kRunning, thread.GetFlags());
    thread.Suspend();
    EXPECT_EQ(VqThread::kRunning | VqThread::kSuspended, thread.GetFlags());
    thread.Suspend(); // suspended already: nothing
    thread.Resume();
    EXPECT_EQ(VqThread::kRunning, thread.GetFlags());
    thread.Resume(); // not suspended: nothing
    thread.SetOption(1);
    EXPECT_EQ(VqThread::kRunning | VqThread::kOption, thread.GetFlags());
    thread.SetOption(0);
    thread.Suspend();
    thread.Stop(); // a suspended thread is resumed to see the stop
    EXPECT_EQ(0, thread.GetFlags());
    EXPECT_EQ(1, thread.WaitForEnd(0));
    thread.ClearSpareWord();
    EXPECT_EQ(0u, thread.GetSpareWord());
}

// Random AddChild and RemoveChild against a list model; the invariants hold after every step.
TEST(Threads, ChildListsFollowAModel) {
    ScriptThread parent(ScriptThread::kReturn);
    std::vector<std::unique_ptr<ScriptThread>> pool;
    for (int i = 0; i < 6; ++i)
        pool.push_back(std::make_unique<ScriptThread>(ScriptThread::kReturn));
    std::list<VqThread*> model;
    // A fixed seed gives the same steps on each run, so the step number in a failure can be
    // reproduced.
    uint32_t state = 99;
    for (int step = 0; step < 400; ++step) {
        state = state * 1103515245u + 12345u;
        VqThread* child = pool[(state >> 16) % pool.size()].get();
        bool listed = std::find(model.begin(), model.end(), child) != model.end();
        // Bit 8 chooses between adding and removing, while the bits from 16 up chose the child. A
        // child already listed is not added again.
        if ((state >> 8) & 1) {
            if (!listed) {
                parent.AddChild(child);
                model.push_front(child);
            }
        } else {
            // RemoveChild returns the child it unlinked, or null for one that is not in the list.
            EXPECT_EQ(listed ? child : nullptr, parent.RemoveChild(child));
            model.remove(child);
        }
        ASSERT_EQ(nullptr, parent.CheckInvariants()) << "step " << step;
        ASSERT_EQ(model.size(), parent.GetChildCount());
        VqThread* walk = parent.GetFirstChild();
        for (VqThread* expected : model) {
            ASSERT_EQ(expected, walk);
            walk = walk->GetNextSibling();
        }
    }
    // Adding null is accepted and leaves the list as it was.
    parent.AddChild(nullptr);
    EXPECT_EQ(model.size(), parent.GetChildCount());
    if (!model.empty()) {
        auto* doomed = new ScriptThread(ScriptThread::kReturn);
        parent.AddChild(doomed);
        parent.DeleteChild(doomed);
        EXPECT_EQ(model.size(), parent.GetChildCount());
    }
    // The pool is declared after the parent and so destroyed before it; children still linked
    // would leave the parent with dangling pointers.
    while (VqThread* child = parent.GetFirstChild())
        parent.RemoveChild(child);
}

} // namespace
