// The window guard in one process: a second thread of the test plays the other side for the
// text and clipboard messages, a fake frame answers the form and window services, and tool 17's
// module is loaded by the support library from beside the test program.
#include "kezcore.h"
#include "test_support.h"
#include "window_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kezmgr;
using namespace kezcore_test;

namespace {

// The tests drive the guard by messages: GuardAtom lists a control, FormOpened announces its form,
// and pumping lets the guard's timer put GuardWndProc on the control. FrameObjects plays the
// client and answers from the maps in g_frame, which the fixture and the tests fill.
// FromOtherThread supplies the foreign sender. The order of the tests counts: one needs tool 17 to
// be absent, and the one after it loads the tool for those that follow.
std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// The fake frame: objects belong to forms, and both have windows.
struct FakeFrame {
    // A form is entered as its own form; an object that is missing here is answered with 0, no
    // form.
    std::map<intptr_t, intptr_t> formOf;
    std::map<intptr_t, HWND> windowOf;
};
FakeFrame g_frame;

intptr_t FrameObjects(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 46: {
        *status = 1;
        auto found = g_frame.formOf.find(args[0]);
        return found != g_frame.formOf.end() ? found->second : 0;
    }
    // The object is the second argument here, as FormWindowOf sends 16 first and the form after
    // it.
    case 261: {
        *status = 1;
        auto found = g_frame.windowOf.find(args[1]);
        return found != g_frame.windowOf.end() ? reinterpret_cast<intptr_t>(found->second) : 0;
    }
    default:
        *status = 0;
        return 0;
    }
}

// Runs call on a second thread while this one pumps its messages; answers the call's result.
LRESULT FromOtherThread(const std::function<LRESULT()>& call) {
    // The job lives on this function's stack and the thread works through a pointer to it, so the
    // thread has to be finished before the function returns.
    struct Job {
        std::function<LRESULT()> call;
        LRESULT result = 0;
        volatile LONG done = 0;
    } job{call};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* context) -> DWORD {
            auto* job = static_cast<Job*>(context);
            job->result = job->call();
            // Set after the result, so whoever sees done also finds the result in place.
            InterlockedExchange(&job->done, 1);
            return 0;
        },
        &job, 0, nullptr);
    // A message sent to a window is handled by the thread that owns it. Without pumping here, the
    // other thread's SendMessage would wait for an answer that cannot come.
    EXPECT_TRUE(PumpUntil([&] { return job.done != 0; }, 20000));
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
    return job.result;
}

// The record holds the flags with the highest byte first: 14 becomes 00 00 00 0E. It is written
// before the broadcast, so the new value is already there when the guard hears of it.
void SetFlags(uint32_t flags) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(flags >> 24), static_cast<uint8_t>(flags >> 16),
                              static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)};
    IDB_Put(1, 0x14FF0001, bytes, 4, 0, 0);
    int32_t status = 0;
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 3, &status);
}

intptr_t GuardAtom(intptr_t object, const char* data) {
    AtomArgs args = {
        0, reinterpret_cast<intptr_t>(data), static_cast<intptr_t>(std::strlen(data)), 7, object,
        42};
    // Starts at -1, so the 0 checked below must have been written by the call.
    int32_t status = -1;
    // The struct travels as six pointer-sized arguments, so the order of its fields matters. The
    // last one, 42, is the result the tests expect back.
    const intptr_t result = SendToolMessageV(TOOL_KIND_ATOM, kGuardAtomSet, kGuardAtom, &status, 6,
                                             reinterpret_cast<const intptr_t*>(&args));
    EXPECT_EQ(status, 0);
    return result;
}

// Only announces the form; the guard takes the controls later from a timer, so callers must pump
// messages afterwards.
void FormOpened(intptr_t form) {
    int32_t status = 0;
    kez::Send(TOOL_KIND_SECOND_BROADCAST, TOOL_ID_BROADCAST, 9, &status, 0, 0, form, 0);
}

WNDPROC ProcOf(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

// Gives each test an empty fake frame and a real form window. Init is left to Start, so a test can
// check the state before it. The control's id belongs to the form from the beginning, but has no
// window until Control makes one.
class Guarded : public ::testing::Test {
protected:
    static constexpr intptr_t kForm = 100;
    static constexpr intptr_t kControl = 101;

    void SetUp() override {
        StartLibraryOnce();
        g_frame = FakeFrame{};
        RegisterToolHandler(1, 1, FrameObjects, nullptr, 0);
        block_.instance = GetModuleHandleA(nullptr);
        WNDCLASSA form = {};
        form.lpfnWndProc = DefWindowProcA;
        form.hInstance = GetModuleHandleA(nullptr);
        form.lpszClassName = "GuardTestForm";
        // From the second test on the class already exists and this call fails; the result is not
        // needed, as the window can still be created.
        RegisterClassA(&form);
        form_ = CreateWindowExA(0, "GuardTestForm", "form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                10, 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        g_frame.formOf[kControl] = kForm;
        g_frame.formOf[kForm] = kForm;
        g_frame.windowOf[kForm] = form_;
    }
    void TearDown() override {
        // A test that calls End itself clears started_, so End does not run twice.
        if (started_)
            End(0);
        if (IsWindow(form_))
            DestroyWindow(form_);
        UnregisterToolHandler(1, 1, FrameObjects);
        // Writes the record without bytes, so that one test's flags do not carry over to the next.
        IDB_Put(1, 0x14FF0001, nullptr, 0, 0, 0);
    }
    void Start() {
        ASSERT_EQ(Init(&block_, &record_), 0);
        // ASSERT_EQ leaves Start when Init fails, so started_ stays false and TearDown skips End.
        started_ = true;
    }
    HWND Control(const char* className = kGuardedClass, intptr_t object = kControl) {
        // The six characters of "secret" are what the text tests count and compare.
        HWND control = CreateWindowExA(0, className, "secret", WS_CHILD | WS_VISIBLE, 20, 20, 200,
                                       24, form_, nullptr, GetModuleHandleA(nullptr), nullptr);
        g_frame.windowOf[object] = control;
        return control;
    }
    // Puts the control under guard and waits for its subclass.
    void GuardIt(HWND control, intptr_t object = kControl) {
        // The atom goes first: the control must be listed by the time the form's opening is
        // announced.
        EXPECT_EQ(GuardAtom(object, "1"), 42);
        FormOpened(kForm);
        ASSERT_TRUE(PumpUntil([&] { return ProcOf(control) == GuardWndProc; }, 10000));
    }

    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
    HWND form_ = nullptr;
    bool started_ = false;
};

TEST(GuardModule, TheRequirementResourceNamesToolSeventeen) {
    // Loaded as data only, so no code of the module runs.
    HMODULE module = LoadLibraryExA(WinePath(KEZMGR_DLL).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, "KEZTOOLREQ", MAKEINTRESOURCEA(10));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    const std::vector<uint8_t> actual(bytes, bytes + SizeofResource(module, found));
    const std::vector<uint8_t> expected = {0x4B, 0x45, 0x5A, 0x5F, 0x54, 0x4F, 0x4F, 0x4C,
                                           0x5F, 0x52, 0x45, 0x51, 0x20, 0x20, 0x20, 0x00,
                                           0x01, 0x00, 0x01, 0x00, 0x11, 0x00, 0x00, 0x00};
    EXPECT_EQ(actual, expected);
    FreeLibrary(module);
}

// Runs before the library loads tool 17 (tests run in the order they are written).
TEST_F(Guarded, WithoutToolSeventeenNothingIsSubclassed) {
    ASSERT_EQ(GetToolRecord(kControlToolId), nullptr);
    Start();
    EXPECT_EQ(Guard().parking, nullptr);
    HWND control = Control("EDIT");
    const WNDPROC before = ProcOf(control);
    SetFlags(14);
    GuardAtom(kControl, "1");
    FormOpened(kForm);
    // A timer of 0 means the guard has had its turn. Checking the procedure earlier would pass
    // merely because nothing had happened yet.
    PumpUntil([] { return Guard().forms != nullptr && Guard().forms->timer == 0; }, 5000);
    EXPECT_EQ(ProcOf(control), before);
}

TEST_F(Guarded, TheLibraryLoadsToolSeventeen) {
    // The loaded tool stays for the rest of the run, and later tests create their controls from
    // its class.
    ASSERT_NE(KezStart(), 0);
    ASSERT_NE(GetToolRecord(kControlToolId), nullptr);
    WNDCLASSA info = {};
    EXPECT_TRUE(GetClassInfoA(nullptr, kGuardedClass, &info));
}

TEST_F(Guarded, TextStaysWithTheWindowsOwnThread) {
    Start();
    ASSERT_NE(Guard().controlProc, nullptr);
    HWND control = Control();
    SetFlags(14);
    GuardIt(control);

    for (UINT message : {WM_GETTEXT, WM_GETTEXTLENGTH, EM_GETLINE}) {
        SCOPED_TRACE(message);
        char buffer[64];
        std::memset(buffer, 'z', sizeof buffer);
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer; // EM_GETLINE's capacity
        const WPARAM wParam = message == WM_GETTEXT ? sizeof buffer : 0;
        const LPARAM lParam = message == WM_GETTEXTLENGTH ? 0 : reinterpret_cast<LPARAM>(buffer);
        EXPECT_EQ(FromOtherThread([&] { return SendMessageA(control, message, wParam, lParam); }),
                  0);
        // Index 2 is the first byte to tell anything, since the capacity written above fills bytes
        // 0 and 1. Both threads share one address space, so a text that got through would show
        // here.
        EXPECT_EQ(buffer[2], 'z') << "the buffer is untouched";
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer;
        // The same message from the window's own thread gets the full answer, 6 for "secret".
        EXPECT_EQ(SendMessageA(control, message, wParam, lParam), 6);
        if (message != WM_GETTEXTLENGTH) {
            // Compares exactly six bytes, because EM_GETLINE does not put a terminator after the
            // text.
            EXPECT_EQ(std::string(buffer, 6), "secret");
        }
    }
}

TEST_F(Guarded, TextChangesFromOtherThreadsFollowTheFlags) {
    Start();
    HWND control = Control();
    // The flags differ by single bits: 15 is 14 plus 1, and with it every foreign change is
    // refused; 12 is 14 without 2, and without that bit an empty text passes. With 14 only the
    // empty text is refused.
    struct Case {
        uint32_t flags;
        const char* text;
        bool passes;
    } cases[] = {
        {14, "changed", true}, {14, "", false}, {15, "changed", false},
        {15, "", false},       {12, "", true},
    };
    SetFlags(14);
    GuardIt(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " '" + c.text + "'");
        SetFlags(c.flags);
        // Set from the window's own thread, which the guard lets through, so every case starts
        // from the same text and a refused change leaves "before" standing.
        SetWindowTextA(control, "before");
        const LRESULT answer = FromOtherThread(
            [&] { return SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text)); });
        char text[32] = {};
        GetWindowTextA(control, text, sizeof text);
        EXPECT_EQ(answer != 0, c.passes);
        EXPECT_EQ(std::string(text), c.passes ? c.text : "before");
    }
    SetFlags(15);
    EXPECT_NE(SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("own")), 0)
        << "the window's own thread may change it";
}

TEST_F(Guarded, ClipboardCommandsAreRefusedForEveryone) {
    Start();
    HWND control = Control();
    SetFlags(14);
    GuardIt(control);
    // Selects the whole text, so that a cut that got through would empty the control and show in
    // the comparison at the end.
    SendMessageA(control, EM_SETSEL, 0, -1);
    for (UINT message : {WM_CUT, WM_COPY, WM_PASTE}) {
        EXPECT_EQ(SendMessageA(control, message, 0, 0), 1);
        EXPECT_EQ(FromOtherThread([&] { return SendMessageA(control, message, 0, 0); }), 1);
    }
    char text[32] = {};
    GetWindowTextA(control, text, sizeof text);
    EXPECT_STREQ(text, "secret");
}

TEST_F(Guarded, ClosingTheLastFormRestoresTheProcedureAndStopsTheTick) {
    Start();
    HWND control = Control();
    const WNDPROC before = ProcOf(control);
    SetFlags(14);
    GuardIt(control);
    EXPECT_TRUE(Guard().active);
    EXPECT_NE(Guard().tick, 0);
    int32_t status = 0;
    // Message 52 tells of the form's closing. No pumping follows, so the guard has to restore the
    // procedure and stop its tick within this call.
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 52, &status, kForm);
    EXPECT_EQ(ProcOf(control), before);
    EXPECT_FALSE(Guard().active);
    EXPECT_EQ(Guard().tick, 0);
    EXPECT_EQ(Guard().forms, nullptr);
}

TEST_F(Guarded, EndRestoresTheProcedureUnlessAnotherSubclassFollowed) {
    Start();
    HWND first = Control(kGuardedClass, kControl);
    HWND second = Control(kGuardedClass, kControl + 1);
    // SetUp enters only the first control, and the guard needs the form when the atom arrives, so
    // this comes before GuardAtom.
    g_frame.formOf[kControl + 1] = kForm;
    const WNDPROC before = ProcOf(first);
    SetFlags(14);
    // Listed before GuardIt announces the form, so that one opening takes both controls.
    GuardAtom(kControl + 1, "1");
    GuardIt(first);
    ASSERT_TRUE(PumpUntil([&] { return ProcOf(second) == GuardWndProc; }, 10000));
    // A later subclass of the second control keeps its own procedure.
    SetWindowLongPtrA(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    // The old procedure may go back only where GuardWndProc is still in place; on the second
    // control that would cut off the later subclass.
    End(0);
    started_ = false;
    EXPECT_EQ(ProcOf(first), before);
    EXPECT_EQ(ProcOf(second), reinterpret_cast<WNDPROC>(DefWindowProcA));
    EXPECT_EQ(Guard().parking, nullptr);
}

TEST_F(Guarded, ADestroyedControlIsForgotten) {
    Start();
    HWND control = Control();
    SetFlags(14);
    GuardIt(control);
    // No closing is announced: the end of the window alone removes the control, and the form goes
    // with its last control.
    DestroyWindow(control);
    EXPECT_EQ(Guard().forms, nullptr);
    EXPECT_FALSE(Guard().active);
}

TEST_F(Guarded, ControlsOfAnotherClassAndAtomsWithoutTextAreLeftAlone) {
    Start();
    HWND plain = Control("EDIT");
    const WNDPROC before = ProcOf(plain);
    SetFlags(14);
    EXPECT_EQ(GuardAtom(kControl, ""), 42);
    EXPECT_EQ(Guard().forms, nullptr);
    GuardAtom(kControl, "1");
    GuardAtom(kControl, "1");
    ASSERT_NE(Guard().forms, nullptr);
    EXPECT_EQ(Guard().forms->controls->next, nullptr) << "a control is listed once";
    FormOpened(kForm);
    // The control is listed whatever its class; the class only matters when the timer comes to
    // subclass it, so the test waits for that.
    PumpUntil([] { return Guard().forms->timer == 0; }, 5000);
    EXPECT_EQ(ProcOf(plain), before);
    // Makes sure the fake frame answers 0 for this object, so the atom must not add a second form.
    g_frame.formOf.erase(kControl + 5);
    GuardAtom(kControl + 5, "1"); // no form
    EXPECT_EQ(Guard().forms->next, nullptr);
}

TEST_F(Guarded, TheClientsOwnWindowsAreNeverParked) {
    Start();
    HWND control = Control();
    SetFlags(14 | GUARD_PARK_CHILDREN);
    GuardIt(control);
    RECT r;
    GetWindowRect(control, &r);
    // The box has exactly the control's rectangle and leaves the form around it free, the position
    // in which a foreign window would be parked. Belonging to this process is what has to keep it
    // in place.
    HWND box = CreateWindowExA(WS_EX_TOPMOST, "GuardTestForm", "box", WS_POPUP | WS_VISIBLE, r.left,
                               r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    // Called directly, so the check has run in full before the box is looked at.
    GuardTick(0, 0);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(GetParent(box), nullptr);
    EXPECT_FALSE(ParkWindow(box));
    DestroyWindow(box);
}

} // namespace
