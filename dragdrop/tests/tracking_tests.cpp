/*
 * Plays whole drags through NewDrag and TrackDrag and checks which messages each window's handlers
 * get, which cursor state and cursor result, and what is left in State() afterwards. Most tests
 * script the moves with a ScriptSeam; the last two inject real input and read it back through a
 * BoundedSeam. The order of setup matters: the window under the cursor when NewDrag runs becomes
 * the source, so the seam must be installed, and must know that window, before the drag is made.
 * State() is shared by the whole program, so a test that sets an input procedure clears it again.
 */
#include "dnd_state.h"
#include "protocol.h"
#include "sender.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

// A null module name means the running program, so the cursors 101 to 103 must be resources of the
// test executable. LoadCursor returns a shared handle for a resource, which is why the tests can
// compare handles directly.
HCURSOR Cursor(int id) {
    return LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

using Messages = std::vector<int32_t>;

// Three windows at x 100, 200 and 300. The seam's cursor starts at x 100, so every drag of a Scene
// begins over source unless the test puts another window there.
struct Scene {
    TestWindow source, a, b;
    Recorder recorder; // shared by every window with handlers
    ScriptSeam seam;
    uint32_t drag = 0;
    Scene() {
        seam.windowsByX[100] = source.hwnd();
        seam.windowsByX[200] = a.hwnd();
        seam.windowsByX[300] = b.hwnd();
    }
    // The body runs before the members are destroyed, so the drag is disposed of and the handlers
    // are removed while the windows and the recorder still exist. Windows that never got a handler
    // are included; the answers are ignored.
    ~Scene() {
        DisposeDrag(drag);
        for (HWND w : {source.hwnd(), a.hwnd(), b.hwnd()}) {
            RemoveTrackingHandler(RecordTracking, w);
            RemoveReceiveHandler(RecordReceive, w);
        }
    }
    void Handlers(HWND w) {
        ASSERT_EQ(InstallTrackingHandler(RecordTracking, w, recorder.refcon()), 0);
        ASSERT_EQ(InstallReceiveHandler(RecordReceive, w, recorder.refcon()), 0);
    }
    // The seam is installed only while Run executes, but the drag stays open until the Scene goes,
    // so a test can still read the sender's state after Run. A failed ASSERT here leaves Run, not
    // the calling test.
    void Run() {
        SeamScope scope(&seam);
        ASSERT_EQ(NewDrag(&drag), 0);
        AddDragItemFlavor(drag, 1, FourCC("TEXT"), "x", 1, 0);
        ASSERT_EQ(TrackDrag(drag), 0);
    }
};

// The drag already starts over its source, so one scripted move is enough for two 3s. A window
// entered on the way, as B below, needs two moves for that. The button-up adds the 0 and then 4
// and 5.
TEST(Tracking, ADragThatNeverLeavesItsSourceEntersWithinDropsAndLeaves) {
    Scene s;
    s.Handlers(s.source.hwnd());
    s.seam.MoveTo(100);
    s.seam.Release(100);
    s.Run();
    EXPECT_EQ(s.recorder.Messages(s.source.hwnd()), (Messages{1, 2, 3, 3, 0, 4, 5}));
    EXPECT_EQ(State().sender.cursorState, -10);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    for (const Call& call : s.recorder.calls)
        EXPECT_EQ(call.drag, s.drag);
}

// A gets the same five messages in each case: the move to 200 enters it, the move to 300 leaves
// it. Two moves reach B, giving 3 twice when B has no special answers but once in the other cases.
// Answering 7002 to both 2 and 3 also keeps the 0, the drop, from B.
TEST(Tracking, MovingBetweenWindowsFollowsTheAnswers) {
    struct Case {
        const char* name;
        std::map<int32_t, int32_t> bAnswers;
        Messages a, b;
        int32_t stateOverB;
        int cursorOverB; // resource id, 0 for none checked
    };
    const Case cases[] = {
        {"B accepts", {}, {1, 2, 3, 4, 5}, {1, 2, 3, 3, 0, 4, 5}, 7000, 102},
        {"B keeps the cursor on enter",
         {{2, 7001}},
         {1, 2, 3, 4, 5},
         {1, 2, 3, 0, 4, 5},
         7000,
         102},
        {"B refuses", {{2, 7002}, {3, 7002}}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 7002, 101},
        {"B gives no answer and takes no files",
         {{2, 5}, {3, 5}},
         {1, 2, 3, 4, 5},
         {1, 2, 3, 0, 4, 5},
         0,
         101},
    };
    for (const Case& c : cases) {
        Scene s;
        // Answers belong to a recorder, not to a window, so B needs its own; with the shared one
        // its answers would change what A says as well.
        Recorder bRecorder;
        bRecorder.answers = c.bAnswers;
        s.Handlers(s.a.hwnd());
        ASSERT_EQ(InstallTrackingHandler(RecordTracking, s.b.hwnd(), bRecorder.refcon()), 0);
        ASSERT_EQ(InstallReceiveHandler(RecordReceive, s.b.hwnd(), bRecorder.refcon()), 0);
        // This has to follow InstallReceiveHandler, which turns file acceptance on.
        DragAcceptFiles(s.b.hwnd(), FALSE); // a drop at state 0 still goes to B
        int32_t stateOverB = 0;
        HCURSOR cursorOverB = nullptr;
        // The state must be read during the drag, since the arrow is back once it ends. The drop
        // (0) is the preferred moment; a refusing B gets no 0, so 4 serves instead. When B
        // accepts, 0 stores 7000 and the later 4 returns early. With no answer the state is 0 at
        // the drop, so 4 samples it again.
        bRecorder.onCall = [&](int32_t message, uint32_t) {
            if (message == 0 || message == 4) {
                if (message == 4 && stateOverB != 0)
                    return;
                stateOverB = State().sender.cursorState;
                cursorOverB = GetCursor();
            }
        };
        s.seam.MoveTo(200);
        s.seam.MoveTo(300);
        s.seam.MoveTo(300);
        s.seam.Release(300);
        s.Run();
        EXPECT_EQ(s.recorder.Messages(s.a.hwnd()), c.a) << c.name;
        EXPECT_EQ(bRecorder.Messages(s.b.hwnd()), c.b) << c.name;
        EXPECT_EQ(stateOverB, c.stateOverB) << c.name;
        EXPECT_EQ(cursorOverB, Cursor(c.cursorOverB)) << c.name;
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << c.name;
    }
}

// Kept outside the callback because a plain function pointer cannot capture. Points are stored as
// they arrive, before the shift by 100, and stay here until a test clears them.
std::vector<POINT> inputPoints;
// The refcon points to the caller's move counter, which must outlive the drag. The first call only
// shifts the point, for example from 200 to 300; the second also sets 0x80 in the modifiers, which
// ends the drag.
int32_t __cdecl EndOnSecondMove(POINT* point, uint16_t* modifiers, UINT_PTR refcon, uint32_t) {
    inputPoints.push_back(*point);
    int& moves = *reinterpret_cast<int*>(refcon);
    if (++moves == 2)
        *modifiers |= 0x80;
    point->x += 100; // the drag follows the changed point
    return 0;
}

// The first move is shifted to 300 and gives B 1, 2 and 3. The second sets the ended bit before B
// hears of it, so no further 3, no 0, and no 4 or 5 follow. The procedure is set with drag 0
// before Run makes the drag, so it has to survive NewDrag.
TEST(Tracking, AnInputProcedureThatSetsTheEndedBitEndsWithoutDropOrLeave) {
    Scene s;
    s.Handlers(s.b.hwnd());
    int moves = 0;
    SetDragInputProc(0, EndOnSecondMove, reinterpret_cast<UINT_PTR>(&moves));
    s.seam.MoveTo(200); // followed to 300: B
    s.seam.MoveTo(200);
    s.seam.Release(200);
    s.Run();
    // The refcon points to a local variable, so the procedure must not stay set for later tests.
    State().sender.inputProc = nullptr;
    EXPECT_EQ(s.recorder.Messages(s.b.hwnd()), (Messages{1, 2, 3}));
    EXPECT_EQ(s.seam.steps.size(), 1u); // the button-up was never waited for
    EXPECT_EQ(State().sender.mouse.modifiers & 0x80, 0x80);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// Both endings stop after the first move's 1, 2, 3: A gets neither a drop nor the leaving
// messages, although a button-up is still scripted behind them. Tracking and mouse capture must be
// released too.
TEST(Tracking, AFailedOrQuitQueueEndsTheDragWithoutADrop) {
    for (ScriptSeam::Kind end : {ScriptSeam::Fail, ScriptSeam::Quit}) {
        Scene s;
        s.Handlers(s.a.hwnd());
        s.seam.MoveTo(200);
        s.seam.steps.push_back({end, POINT{200, 100}});
        s.seam.Release(200);
        if (end == ScriptSeam::Quit)
            PostQuitMessage(42);
        s.Run();
        EXPECT_EQ(s.recorder.Messages(s.a.hwnd()), (Messages{1, 2, 3})) << end;
        EXPECT_FALSE(State().sender.tracking);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
        if (end == ScriptSeam::Quit) {
            MSG msg{};
            // The quit must still be in the queue with its exit code 42, so that an outer message
            // loop can see it. PM_REMOVE takes it out so it does not reach the next test.
            ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(msg.wParam, 42u);
        }
    }
}

// The window at x 100 is replaced by one that A's handler destroys during message 3. The drag must
// notice this before it asks for the next step, so the button-up stays in the script and A gets no
// 4 or 5.
TEST(Tracking, ADestroyedSourceEndsTheDrag) {
    Scene s;
    TestWindow doomed;
    s.seam.windowsByX[100] = doomed.hwnd();
    s.Handlers(s.a.hwnd());
    s.recorder.onCall = [&](int32_t message, uint32_t) {
        if (message == 3)
            DestroyWindow(doomed.hwnd());
    };
    s.seam.MoveTo(200);
    s.seam.Release(200);
    s.Run();
    EXPECT_EQ(s.recorder.Messages(s.a.hwnd()), (Messages{1, 2, 3}));
    EXPECT_EQ(s.seam.steps.size(), 1u); // ended before the button-up
}

struct Seen {
    int32_t state = 0;
    HCURSOR cursor = nullptr;
};

// An input procedure runs before its move is handled, as the shifted points above show, so each
// entry holds the state and cursor left by the move before it.
int32_t __cdecl NoteCursor(POINT*, uint16_t*, UINT_PTR refcon, uint32_t) {
    auto* seen = reinterpret_cast<std::vector<Seen>*>(refcon);
    seen->push_back({State().sender.cursorState, GetCursor()});
    return 0;
}

// The child at x 250 has no handlers, and its parent A has only a receive handler, whose
// installation makes A accept files. The drag therefore treats A as the taker, with state 8000 and
// cursor 103, and calls none of its handlers.
TEST(Tracking, OverAChildWithoutHandlersTheAcceptingAncestorTakesTheDrag) {
    Scene s;
    TestWindow child(s.a.hwnd());
    s.seam.windowsByX[250] = child.hwnd();
    Recorder aRecorder;
    ASSERT_EQ(InstallReceiveHandler(RecordReceive, s.a.hwnd(), aRecorder.refcon()), 0);
    std::vector<Seen> seen;
    SetDragInputProc(0, NoteCursor, reinterpret_cast<UINT_PTR>(&seen));
    s.seam.MoveTo(250);
    s.seam.MoveTo(250);
    s.seam.MoveTo(250);
    // A failing queue ends the drag without a drop, so the accepting window can still be read
    // afterwards.
    s.seam.steps.push_back({ScriptSeam::Fail, POINT{}});
    s.Run();
    State().sender.inputProc = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    // Entry 0 was taken before the first move was handled, so it says nothing about A.
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].state, 8000);
        EXPECT_EQ(seen[i].cursor, Cursor(103));
    }
    EXPECT_EQ(State().sender.accepting, s.a.hwnd());
    EXPECT_TRUE(aRecorder.calls.empty()); // no within, no drop over the protocol
}

// NewDrag subclasses the source window and sets the hook at once, before any tracking. A second
// NewDrag must undo this for the first window, empty the store and take the next drag number.
// Disposing of the second drag leaves no hook, record or store, and TrackDrag then answers 6.
TEST(Tracking, ANewDragEndsTheOpenOne) {
    TestWindow first, second;
    ScriptSeam seam;
    seam.windowsByX[100] = first.hwnd();
    SeamScope scope(&seam);
    WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(first.hwnd(), GWLP_WNDPROC));
    uint32_t one = 0, two = 0;
    ASSERT_EQ(NewDrag(&one), 0);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(first.hwnd(), GWLP_WNDPROC)),
              DragSourceWindowProc);
    AddDragItemFlavor(one, 1, FourCC("TEXT"), "x", 1, 0);
    EXPECT_NE(State().sender.hook, nullptr);
    seam.windowsByX[100] = second.hwnd();
    ASSERT_EQ(NewDrag(&two), 0);
    EXPECT_EQ(two, one + 1);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(first.hwnd(), GWLP_WNDPROC)), original);
    EXPECT_EQ(State().store->ItemCount(), 0u);
    EXPECT_EQ(State().sender.record.source, FromHandle(second.hwnd()));
    EXPECT_EQ(DisposeDrag(two), 0);
    EXPECT_EQ(State().sender.hook, nullptr);
    EXPECT_EQ(State().sender.record, DragRecord{});
    EXPECT_EQ(State().store, nullptr);
    EXPECT_EQ(TrackDrag(two), 6); // nothing to run
}

// The real hook, fed by injected input. Each input is injected only once the one before it has
// been read and the queue is empty, so the system cannot merge two moves into one however slowly
// the drag loop runs. The wait is bounded so that a system without injected input fails instead
// of hanging.
class BoundedSeam : public DragSeam {
public:
    std::deque<INPUT> pending;

    // Returns 1 with a mouse message for the source, or -1 after 30 seconds. Looking in the queue
    // comes first: only when it holds nothing and no injected input is outstanding does the next
    // one go out.
    int WaitMouseMessage(HWND source, MSG* msg) override {
        DWORD deadline = GetTickCount() + 30000;
        while (GetTickCount() < deadline) {
            if (PeekMessageA(msg, source, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) {
                awaiting_ = false;
                return 1;
            }
            if (!awaiting_ && !pending.empty()) {
                SendInput(1, &pending.front(), sizeof(INPUT));
                pending.pop_front();
                awaiting_ = true;
                continue;
            }
            // The 50 ms limit makes the loop look at the queue and the deadline again even if no
            // new input wakes it.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return -1;
    }

private:
    bool awaiting_ = false;
};

// Absolute mouse input spans the primary screen in 65536 steps. The added 1 makes up for the
// division rounding down: at width 1920, x 350 gives 11946 + 1, which scales back to 350, while
// 11946 would fall just short, at 349.
INPUT MoveInput(LONG x, LONG y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = x * 65536 / width + 1;
    input.mi.dy = y * 65536 / height + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

// Carries no position, so the button goes up wherever the last move left the cursor.
INPUT UpInput() {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return input;
}

// The windows lie side by side with a gap: source covers x 0 to 199, target 300 to 499. Both are
// put on top, because real input goes by what is on the screen.
struct HookScene {
    TestWindow source, target;
    Recorder recorder;
    BoundedSeam seam;
    HookScene() {
        SetWindowPos(source.hwnd(), HWND_TOP, 0, 0, 200, 200, SWP_SHOWWINDOW);
        SetWindowPos(target.hwnd(), HWND_TOP, 300, 0, 200, 200, SWP_SHOWWINDOW);
        SetForegroundWindow(source.hwnd());
        Pump();
        InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
        InstallReceiveHandler(RecordReceive, target.hwnd(), recorder.refcon());
    }
    ~HookScene() {
        RemoveTrackingHandler(RecordTracking, target.hwnd());
        RemoveReceiveHandler(RecordReceive, target.hwnd());
    }
};

TEST(TrackingHook, InjectedInputDragsOntoAnotherWindow) {
    HookScene s;
    SetCursorPos(100, 100);
    Pump(); // the move to the start point is not part of the drag
    SeamScope scope(&s.seam);
    uint32_t drag = 0;
    ASSERT_EQ(NewDrag(&drag), 0);
    // Fails here, with a clear cause, if some other window covers the start point.
    ASSERT_EQ(WindowFromPoint(POINT{100, 100}), s.source.hwnd());
    AddDragItemFlavor(drag, 1, FourCC("TEXT"), "hooked", 6, 0);
    POINT dropped{};
    s.recorder.onCall = [&](int32_t message, uint32_t d) {
        if (message == 0) {
            POINT pinned;
            GetDragMouse(d, &dropped, &pinned);
        }
    };
    s.seam.pending = {MoveInput(350, 50), MoveInput(360, 60), UpInput()};
    ASSERT_EQ(TrackDrag(drag), 0);
    DisposeDrag(drag);
    EXPECT_EQ(s.recorder.Messages(s.target.hwnd()), (Messages{1, 2, 3, 3, 0, 4, 5}));
    EXPECT_NEAR(dropped.x, 360, 1);
    EXPECT_NEAR(dropped.y, 60, 1);
}

// Both moves go to x 250, in the gap between the windows; the procedure shifts them to 350, over
// the target. The second call ends the drag, so no button-up is queued. The recorded points are
// the unshifted ones, hence 250.
TEST(TrackingHook, InjectedInputEndedByTheInputProcedure) {
    HookScene s;
    SetCursorPos(100, 100);
    Pump(); // the move to the start point is not part of the drag
    SeamScope scope(&s.seam);
    uint32_t drag = 0;
    ASSERT_EQ(NewDrag(&drag), 0);
    int moves = 0;
    // The scripted test above leaves its points in the same vector.
    inputPoints.clear();
    SetDragInputProc(drag, EndOnSecondMove, reinterpret_cast<UINT_PTR>(&moves));
    s.seam.pending = {MoveInput(250, 50), MoveInput(250, 60)};
    ASSERT_EQ(TrackDrag(drag), 0);
    State().sender.inputProc = nullptr;
    DisposeDrag(drag);
    EXPECT_EQ(moves, 2);
    ASSERT_EQ(inputPoints.size(), 2u);
    EXPECT_NEAR(inputPoints[1].x, 250, 1);
    EXPECT_NEAR(inputPoints[1].y, 60, 1);
    EXPECT_EQ(s.recorder.Messages(s.target.hwnd()), (Messages{1, 2, 3}));
}

} // namespace
