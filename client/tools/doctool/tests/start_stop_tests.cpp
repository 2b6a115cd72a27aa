// Starting and stopping the tool: the classes, the engine and its callback, the timer window and
// the tick that at most one message waits for.
#include "doctool_fixture.h"

#include "kezcore.h"
#include "tool_lifecycle.h"
#include "tool_state.h"

#include <cstdio>
#include <functional>

#include <mmsystem.h>

using namespace doctool_test;
using namespace foliotool;

namespace {

// Only the return value matters; the class details are thrown away. The module handle is the one
// Take and Init use, so classes from either are found.
bool ClassRegistered(const char* name) {
    WNDCLASSA info;
    return GetClassInfoA(GetModuleHandleA(nullptr), name, &info) != 0;
}

// Looks for the three fixed class names and the ten numbered timer names, the first of them
// FOLIO_TimerWndClass_0.
bool AnyToolClassRegistered() {
    for (const char* name : {kFolioWndClass, kMatteWndClass, kBubbleWndClass})
        if (ClassRegistered(name))
            return true;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kTimerClassFormat, i);
        if (ClassRegistered(name))
            return true;
    }
    return false;
}

// Registers a class of that name beforehand, as another instance of the tool would.
void Take(const char* name) {
    // Windows refuses a second class of the same name for the same module. Using this module's
    // handle, which Init is given too, is what makes the tool's own registration fail.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

// The status starts at 0, so 0 also comes back when nothing handles the message.
int32_t Notify(int message, intptr_t argument = 0) {
    int32_t status = 0;
    SendToolMessage(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, message, &status, 1, argument);
    return status;
}

} // namespace

TEST_F(DocTool, StartsTheEngineWithCursorsPaletteTimerAndFileType) {
    // Static because the frame is given its address, which must stay valid after the test body
    // returns.
    static LOGPALETTE palette = {0x300, 1, {{1, 2, 3, 0}}};
    Frame().palette = &palette;
    Start();
    // The whole list is compared, so order counts: the callback is set right after the engine
    // starts, and the cursors come before the palette.
    EXPECT_EQ(Recorder().calls,
              (std::vector<std::string>{"startUp", "setCallbackFunction", "setCursor 4 1",
                                        "setCursor 6 1", "setCursor 10 1", "setCursor 11 1",
                                        "setCursor 3 1", "setPalette"}));
    EXPECT_NE(Recorder().callback, nullptr);
    EXPECT_TRUE(ClassRegistered(kFolioWndClass));
    // The timer class takes the first free number, which is 0 here since no other class was
    // registered beforehand.
    EXPECT_TRUE(ClassRegistered("FOLIO_TimerWndClass_0"));
    EXPECT_NE(foliotool::Tool().timerWindow, nullptr);
    EXPECT_EQ(foliotool::Tool().fileType, 7);
    EXPECT_EQ(Frame().CallsOf("(1, 8, 66)"),
              (std::vector<std::string>{"(1, 8, 66) 0 FLX FOLIO Files(*.FLX)"}));
}

TEST_F(DocTool, EveryFailedStartLeavesNothingRegistered) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> engineCalls;
        const char* report; // the report string's text
    };
    // An empty engineCalls list means that the calls are not compared, not that none are expected.
    // A null report marks the timer case, which gets its own check of the first and last call
    // because cursor calls lie between them.
    const Case cases[] = {
        {"view class taken",
         [] { Take(kFolioWndClass); },
         {},
         "Couldn't initialize FOLIO window class"},
        {"matte class taken",
         [] { Take(kMatteWndClass); },
         {},
         "Couldn't initialize FOLIO window class"},
        {"bubble class taken",
         [] { Take(kBubbleWndClass); },
         {},
         "Couldn't initialize FOLIO window class"},
        {"engine refuses",
         [] { Recorder().answers["startUp"] = 0x747E; },
         {"startUp"},
         "Couldn't initialize FOLIO"},
        {"callback refused",
         [] { Recorder().answers["setCallbackFunction"] = 0x747E; },
         {"startUp", "setCallbackFunction", "shutDown"},
         "Couldn't initialize FOLIO"},
        {"all timer classes taken",
         [] {
             // All ten numbers have to be taken, since a single free one would let the timer
             // window be made and the start succeed.
             for (int i = 0; i < 10; ++i) {
                 char name[32];
                 std::snprintf(name, sizeof name, kTimerClassFormat, i);
                 Take(name);
             }
         },
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder drops the answers that an earlier case arranged; otherwise its refusal
        // would also fail the cases after it.
        Recorder() = RecordingEngine{};
        c.arrange();
        EXPECT_EQ(Init(GetModuleHandleA(nullptr), &block_, &record_), -1);
        // A callback refused after startUp still has to end in shutDown, while an engine that
        // refused startUp is not shut down.
        if (!c.engineCalls.empty()) {
            EXPECT_EQ(Recorder().calls, c.engineCalls);
        }
        if (c.report == nullptr) { // the timer window failed: the engine was shut down again
            EXPECT_EQ(Recorder().calls.back(), "shutDown");
            EXPECT_EQ(Recorder().calls.front(), "startUp");
        }
        // The names taken by the case are given back here. Left in place, a taken view class would
        // make each later case fail for that reason instead of its own.
        for (const char* name : {kFolioWndClass, kMatteWndClass, kBubbleWndClass})
            UnregisterClassA(name, GetModuleHandleA(nullptr));
        for (int i = 0; i < 10; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, kTimerClassFormat, i);
            UnregisterClassA(name, GetModuleHandleA(nullptr));
        }
        EXPECT_FALSE(AnyToolClassRegistered());
        if (c.report != nullptr) {
            const auto reports = LogSince("REPORT");
            // Stops the test when nothing was reported, because back() on an empty vector is
            // undefined.
            ASSERT_FALSE(reports.empty());
            EXPECT_NE(reports.back().find(c.report), std::string::npos) << reports.back();
        }
        End();
    }
}

TEST_F(DocTool, StopClosesTheFormsThenTheClassesAndTheEngine) {
    Start();
    FakeForm* first = CreateForm();
    FakeForm* second = CreateForm();
    // Creating the forms made calls too. They are dropped, so that what follows comes from End
    // alone.
    Frame().calls.clear();
    Recorder().calls.clear();
    End();
    started_ = false;
    // Newest first: each form is asked for and closed.
    EXPECT_EQ(Frame().CallsOf("(1, 1, 46)"),
              (std::vector<std::string>{"(1, 1, 46) " + std::to_string(second->object),
                                        "(1, 1, 46) " + std::to_string(first->object)}));
    EXPECT_EQ(Frame().CallsOf("(1, 1, 232)").size(), 2u);
    // The engine goes last, after the documents of both forms are closed.
    EXPECT_EQ(Recorder().calls.back(), "shutDown");
    EXPECT_FALSE(AnyToolClassRegistered());
    EXPECT_FALSE(Frame().typeRegistered);
    int32_t status = 0;
    // While the tool runs, this atom stops all sound. Here the status keeps its initial 0 because
    // nobody answers.
    SendToolMessage(TOOL_KIND_ATOM, 20, 8, &status, 0);
    EXPECT_EQ(status, 0) << "no handler is left registered";
}

TEST_F(DocTool, TwoTimerCallsWithoutProcessingPostOneTick) {
    Start();
    MSG message;
    // Empties the timer window's queue without dispatching, so that a tick left over from the
    // start is not counted below.
    while (PeekMessageA(&message, foliotool::Tool().timerWindow, 0, 0, PM_REMOVE)) {
    }
    // Gives the one permit a tick needs. The first timer call uses it up and posts; the second
    // finds none and posts nothing.
    PermitTicks(true);
    // The timer procedure is called directly, so the number of calls does not depend on real time.
    IdleTimerProc(0, 0, 0, 0, 0);
    IdleTimerProc(0, 0, 0, 0, 0);
    int ticks = 0;
    while (PeekMessageA(&message, foliotool::Tool().timerWindow, FOLIO_MSG_TICK, FOLIO_MSG_TICK,
                        PM_REMOVE)) {
        ++ticks;
        // Dispatching is what runs the engine's idle call and gives the permit back. If the
        // message were only removed, the timer call further down would post nothing.
        DispatchMessageA(&message);
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Recorder().Count("idle"), 1u);
    EXPECT_EQ(foliotool::Tool().tickPermitted.load(), 1u) << "the processed tick permits the next";
    IdleTimerProc(0, 0, 0, 0, 0);
    EXPECT_TRUE(PeekMessageA(&message, foliotool::Tool().timerWindow, FOLIO_MSG_TICK,
                             FOLIO_MSG_TICK, PM_REMOVE));
}

TEST_F(DocTool, BroadcastsRegisterTheFileTypeAndOfferEditMode) {
    Start();
    // The status the frame answers with decides the flag: 1 offers edit mode and 0 withdraws it,
    // so each broadcast overwrites the earlier result.
    Frame().offerStatus = 1;
    Notify(35);
    EXPECT_TRUE(foliotool::Tool().offerEditMode);
    // The old registration is removed first.
    EXPECT_EQ(Frame().CallsOf("(1, 8, 67)").size(), 1u);
    Frame().offerStatus = 0;
    Notify(35);
    EXPECT_FALSE(foliotool::Tool().offerEditMode);
    // Message 45 only removes the registration, whereas 35 removes it and registers again.
    Notify(45);
    EXPECT_FALSE(Frame().typeRegistered);
}
