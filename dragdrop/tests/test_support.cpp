/*
 * Shared helpers for the drag tests: real windows, recording callbacks, a scripted mouse and
 * temporary files. Messages that reach a window's own procedure go into OwnMessages, while handler
 * calls go into the Recorder passed as refcon, so a test can tell the two routes apart. ScriptSeam
 * replaces live mouse input with queued steps that it feeds to the drag code.
 */
#include "test_support.h"

#include "sender.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace dndtest {
namespace {

// Logs the messages of interest before handling them; WM_COPYDATA counts only with a non-zero
// lParam. Drops are handled completely here, and everything else goes on to the default procedure.
LRESULT CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DROPFILES || message == WM_SETTEXT || (message == WM_COPYDATA && lParam))
        OwnMessages().push_back({window, message, wParam, {}, {}, false});
    if (message == WM_DROPFILES) {
        auto drop = reinterpret_cast<HDROP>(wParam);
        OwnMessage& own = OwnMessages().back();
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT files = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < files; ++i) {
            char path[MAX_PATH] = {};
            DragQueryFileA(drop, i, path, MAX_PATH);
            own.files.push_back(path);
        }
        own.inClient = DragQueryPoint(drop, &own.point) != FALSE;
        // Frees the drop block, so the paths and the point must have been copied by now.
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers the class on first use only, so that any number of test windows can share it.
const char* ClassName() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DndTestWindow";
        RegisterClassA(&wc);
        registered = true;
    }
    return "DndTestWindow";
}

} // namespace

std::vector<OwnMessage>& OwnMessages() {
    static std::vector<OwnMessage> messages;
    return messages;
}

// With a parent the window is a visible child; without one it is a top-level window that stays
// hidden, as WS_VISIBLE is not set.
TestWindow::TestWindow(HWND parent, DWORD exStyle) {
    DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    window_ = CreateWindowExA(exStyle, ClassName(), "test", style, 0, 0, 300, 200, parent, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
}

TestWindow::~TestWindow() {
    DestroyWindow(window_);
}

std::vector<int32_t> Recorder::Messages(HWND window) const {
    std::vector<int32_t> out;
    for (const Call& call : calls)
        if (call.window == window)
            out.push_back(call.message);
    return out;
}

// The refcon must point to a Recorder that lives as long as the handler is installed. The call is
// logged before onCall runs, so the callback already sees its own entry. Messages without a
// scripted answer return 0.
int32_t __cdecl RecordTracking(int32_t message, HWND window, UINT_PTR refcon, uint32_t drag) {
    auto* recorder = reinterpret_cast<Recorder*>(refcon);
    recorder->calls.push_back({message, window, drag});
    if (recorder->onCall)
        recorder->onCall(message, drag);
    auto found = recorder->answers.find(message);
    return found == recorder->answers.end() ? 0 : found->second;
}

int32_t __cdecl RecordReceive(HWND window, UINT_PTR refcon, uint32_t drag) {
    auto* recorder = reinterpret_cast<Recorder*>(refcon);
    recorder->calls.push_back({0, window, drag});
    if (recorder->onCall)
        recorder->onCall(0, drag);
    return recorder->receiveAnswer;
}

BOOL ScriptSeam::CursorPos(POINT* point) {
    *point = cursor;
    return TRUE;
}

// Only x is compared, and it must match exactly: an entry for 100 is not found at 101, whatever y
// is.
HWND ScriptSeam::WindowAt(POINT point) {
    auto found = windowsByX.find(point.x);
    return found == windowsByX.end() ? nullptr : found->second;
}

// Plays one step per call and returns 1 after a mouse step, 0 for a quit and -1 for a failure. The
// cursor is set before HandleDragMouse, so CursorPos agrees with the event while it is handled.
int ScriptSeam::WaitMouseMessage(HWND, MSG* msg) {
    // A finished script fails the wait, so that no test can hang.
    if (steps.empty())
        return -1;
    Step step = steps.front();
    steps.pop_front();
    switch (step.kind) {
    case Move:
        cursor = step.point;
        dnd::HandleDragMouse(WM_MOUSEMOVE, step.point);
        return 1;
    case Up:
        cursor = step.point;
        dnd::HandleDragMouse(WM_LBUTTONUP, step.point);
        return 1;
    case Fail:
        return -1;
    case Quit:
        // Takes a real WM_QUIT that the test posted.
        if (!PeekMessageA(msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return -1;
        return 0;
    }
    return -1;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posts the quit again so that an outer message loop still sees it. Leaving the loop
            // is essential, as the next peek would otherwise find it again without end.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TempDir::TempDir() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    char name[64];
    // The process id separates test runs going on at once, and the serial separates directories
    // within one run.
    std::snprintf(name, sizeof name, "dndtest%lu_%d", GetCurrentProcessId(), ++serial);
    path_ = std::string(temp) + name;
    CreateDirectoryA(path_.c_str(), nullptr);
    // Added only after the directory is created, so that File can simply append a name.
    path_ += "\\";
}

TempDir::~TempDir() {
    // RemoveDirectoryA removes only an empty directory, so the files go first.
    for (const std::string& file : files_)
        DeleteFileA(file.c_str());
    RemoveDirectoryA(path_.c_str());
}

std::string TempDir::File(const std::string& name, const std::string& content) const {
    std::string path = path_ + name;
    // Binary mode keeps line ends as given, so the size on disk equals content.size(). The stream
    // closes on return, which completes the file before the caller uses its path.
    std::ofstream out(path, std::ios::binary);
    out << content;
    const_cast<std::vector<std::string>&>(files_).push_back(path);
    return path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace dndtest
