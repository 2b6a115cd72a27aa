/*
 * Tests how installing and removing handlers changes a window: its procedure, its file acceptance,
 * its OLE drop registration and its record in State().windows. A record is made by the first
 * handler and goes with the last one, and the window then gets back what it had before. Other
 * tests cover windows that cannot be used, a full table, and a window that someone else subclassed
 * later. The table is shared by the whole program, so each test removes the handlers it installed.
 */
#include "dnd_state.h"
#include "protocol.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

WNDPROC ProcOf(HWND window) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

bool AcceptsFiles(HWND window) {
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

// Exists only to be offered to RegisterDragDrop. It lives on the stack, so the reference counts
// are fixed numbers and Release never deletes it.
class DummyTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
};

TEST(WindowTable, InstallAndRemoveSubclassRegisterAndRestore) {
    TestWindow window;
    HWND w = window.hwnd();
    WNDPROC original = ProcOf(w);
    Recorder recorder;
    EXPECT_EQ(InstallTrackingHandler(RecordTracking, w, recorder.refcon()), 0);
    EXPECT_EQ(ProcOf(w), DragTargetWindowProc);
    EXPECT_FALSE(AcceptsFiles(w));
    EXPECT_EQ(InstallReceiveHandler(RecordReceive, w, recorder.refcon()), 0);
    EXPECT_TRUE(AcceptsFiles(w));
    DummyTarget dummy;
    // The refusal shows that the window already has a drop target registered by the library. The
    // same check in reverse follows the last removal, where RevokeDragDrop finds nothing left to
    // revoke.
    EXPECT_EQ(RegisterDragDrop(w, &dummy), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_TRUE(State().windows.CheckInvariants());

    // The tracking handler goes first: the window stays ours while it receives.
    EXPECT_EQ(RemoveTrackingHandler(RecordTracking, w), 0);
    EXPECT_EQ(ProcOf(w), DragTargetWindowProc);
    EXPECT_NE(State().windows.Find(w), nullptr);
    EXPECT_EQ(RemoveReceiveHandler(RecordReceive, w), 0);
    EXPECT_EQ(ProcOf(w), original);
    EXPECT_EQ(State().windows.Find(w), nullptr);
    EXPECT_FALSE(AcceptsFiles(w));
    EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(RemoveReceiveHandler(RecordReceive, w), 0); // no record: nothing to do
    EXPECT_TRUE(State().windows.CheckInvariants());
}

// Covers three kinds of unusable handle: a destroyed window, a living window of another thread,
// and null. None may be changed, and NewDrag over the foreign window must leave the caller's drag
// number at 77.
TEST(WindowTable, HandlesThatAreNotWindowsOrNotThisThreadsAnswer1400) {
    HWND gone;
    {
        TestWindow window;
        gone = window.hwnd();
    }
    HWND foreign = nullptr;
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        // A window dies with its thread, so the thread stays until done is set. The made event
        // ensures that foreign is written before this thread reads it.
        foreign =
            CreateWindowExA(0, "STATIC", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SetEvent(made);
        WaitForSingleObject(done, 10000);
        DestroyWindow(foreign);
    });
    WaitForSingleObject(made, 10000);
    for (HWND w : {gone, foreign, HWND(nullptr)}) {
        EXPECT_EQ(InstallTrackingHandler(RecordTracking, w, 0), 1400);
        EXPECT_EQ(InstallReceiveHandler(RecordReceive, w, 0), 1400);
    }
    EXPECT_FALSE(AcceptsFiles(foreign));
    EXPECT_EQ(RemoveTrackingHandler(RecordTracking, gone), 1400);
    EXPECT_EQ(RemoveReceiveHandler(RecordReceive, gone), 1400);
    ScriptSeam seam;
    seam.windowsByX[100] = foreign;
    {
        SeamScope scope(&seam);
        uint32_t drag = 77;
        EXPECT_EQ(NewDrag(&drag), 1400);
        EXPECT_EQ(drag, 77u);
        EXPECT_EQ(State().store, nullptr);
    }
    // Must come before join, or the join would sit out the thread's ten-second wait.
    SetEvent(done);
    other.join();
    CloseHandle(made);
    CloseHandle(done);
}

TEST(WindowTable, AThousandWindowsFillTheTable) {
    std::vector<std::unique_ptr<TestWindow>> windows;
    size_t before = State().windows.Count();
    // Starts from the present count, so records that already exist do not upset the filling.
    // TestWindow cannot be copied, hence the pointers.
    for (size_t i = before; i < WindowTable::kSlots; ++i) {
        windows.push_back(std::make_unique<TestWindow>());
        ASSERT_EQ(InstallTrackingHandler(RecordTracking, windows.back()->hwnd(), 0), 0);
    }
    TestWindow extra;
    // With every slot taken, a new window is answered 8 and gets no record, though the receive
    // installation still turns on its file acceptance.
    EXPECT_EQ(InstallTrackingHandler(RecordTracking, extra.hwnd(), 0), 8);
    EXPECT_EQ(InstallReceiveHandler(RecordReceive, extra.hwnd(), 0), 8);
    EXPECT_TRUE(AcceptsFiles(extra.hwnd()));
    EXPECT_EQ(State().windows.Find(extra.hwnd()), nullptr);
    // An existing record still takes a second handler.
    EXPECT_EQ(InstallReceiveHandler(RecordReceive, windows.front()->hwnd(), 0), 0);
    EXPECT_EQ(RemoveReceiveHandler(RecordReceive, windows.front()->hwnd()), 0);
    for (auto& window : windows)
        EXPECT_EQ(RemoveTrackingHandler(RecordTracking, window->hwnd()), 0);
    EXPECT_EQ(State().windows.Count(), before);
    EXPECT_TRUE(State().windows.CheckInvariants());
}

// A window procedure has no parameter for its own data, so the procedure to call next is kept
// here.
WNDPROC laterPrevious = nullptr;
int laterSeen = 0;
LRESULT CALLBACK LaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++laterSeen;
    return CallWindowProcA(laterPrevious, window, message, wParam, lParam);
}

TEST(WindowTable, AWindowSubclassedAfterTheLibraryKeepsWorkingWhenTheHandlersGo) {
    TestWindow window;
    HWND w = window.hwnd();
    ASSERT_EQ(InstallTrackingHandler(RecordTracking, w, 0), 0);
    ASSERT_EQ(InstallReceiveHandler(RecordReceive, w, 0), 0);
    // The chain is now LaterProc, then the library's procedure, then the original. Putting the
    // original back on removal would cut LaterProc out, so the library must leave the window's
    // procedure alone and keep passing messages on.
    laterPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LaterProc)));
    EXPECT_EQ(RemoveTrackingHandler(RecordTracking, w), 0);
    EXPECT_EQ(RemoveReceiveHandler(RecordReceive, w), 0);
    EXPECT_EQ(ProcOf(w), LaterProc); // left alone
    // Leaves only what arrives from here on, so the count below proves that the text message got
    // through the whole chain to the window's own procedure.
    OwnMessages().clear();
    EXPECT_TRUE(SetWindowTextA(w, "still handled"));
    char text[64] = {};
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "still handled");
    ASSERT_EQ(OwnMessages().size(), 1u);
    EXPECT_EQ(OwnMessages()[0].message, UINT(WM_SETTEXT));
    // A drag message finds no record and goes no further.
    COPYDATASTRUCT cds{kCodeBase + kVersion, 0, nullptr};
    EXPECT_EQ(SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1400);
    // Installing again reuses the chain we are still part of.
    ASSERT_EQ(InstallTrackingHandler(RecordTracking, w, 0), 0);
    // The same message was answered 1400 while the window had no record; 12801 shows that the new
    // record is found through the old chain.
    EXPECT_EQ(SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 12801);
    EXPECT_EQ(RemoveTrackingHandler(RecordTracking, w), 0);
    EXPECT_GT(laterSeen, 0);
}

} // namespace
