// Fixtures of the drag manager tests: real windows, handlers that record their calls, and a
// scripted seam that plays a drag over real windows.
#pragma once

#include "dndkit.h"
#include "drag_seam.h"
#include "type_codes.h"

#include <ole2.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dndtest {

using dnd::FourCC;

// A top-level (or, with a parent, child) window of the test class; destroyed with the object.
class TestWindow {
public:
    explicit TestWindow(HWND parent = nullptr, DWORD exStyle = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND hwnd() const { return window_; }

private:
    HWND window_;
};

// Messages the test window class received that reached its own procedure.
struct OwnMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    std::vector<std::string> files; // of a WM_DROPFILES
    POINT point{};                  // of a WM_DROPFILES
    bool inClient = false;          // of a WM_DROPFILES
};
std::vector<OwnMessage>& OwnMessages();

// One call of a handler.
struct Call {
    int32_t message; // 1..5 tracking, 0 receive
    HWND window;
    uint32_t drag;
    bool operator==(const Call&) const = default;
};

// Records handler calls; its address is the refcon. Answers are per tracking message; the
// receive answer is receiveAnswer. onCall runs inside every call (reads the drag).
struct Recorder {
    std::vector<Call> calls;
    std::map<int32_t, int32_t> answers;
    int32_t receiveAnswer = 0;
    std::function<void(int32_t message, uint32_t drag)> onCall;
    UINT_PTR refcon() { return reinterpret_cast<UINT_PTR>(this); }
    std::vector<int32_t> Messages(HWND window) const;
};

int32_t __cdecl RecordTracking(int32_t message, HWND window, UINT_PTR refcon, uint32_t drag);
int32_t __cdecl RecordReceive(HWND window, UINT_PTR refcon, uint32_t drag);

// A drag played by the test: the cursor and the window under each point come from here.
class ScriptSeam : public dnd::DragSeam {
public:
    enum Kind { Move, Up, Fail, Quit };
    struct Step {
        Kind kind;
        POINT point;
    };
    POINT cursor{100, 100};
    std::map<LONG, HWND> windowsByX; // the window under a point, by its x
    std::deque<Step> steps;
    int pauses = 0;

    void MoveTo(LONG x, LONG y = 100) { steps.push_back({Move, POINT{x, y}}); }
    void Release(LONG x, LONG y = 100) { steps.push_back({Up, POINT{x, y}}); }

    BOOL CursorPos(POINT* point) override;
    HWND WindowAt(POINT point) override;
    int WaitMouseMessage(HWND source, MSG* msg) override;
    void Pause(DWORD) override { ++pauses; }
};

// Installs a seam for the life of the object.
class SeamScope {
public:
    explicit SeamScope(dnd::DragSeam* seam) { dnd::SetSeam(seam); }
    ~SeamScope() { dnd::SetSeam(nullptr); }
    SeamScope(const SeamScope&) = delete;
    SeamScope& operator=(const SeamScope&) = delete;
};

// Dispatches whatever is queued for this thread.
void Pump();

// A unique empty directory under the temporary path (with no '.' in its path); removed with
// its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name, const std::string& content) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

std::string ReadFileText(const std::string& path);

} // namespace dndtest
