// TestHost: a host of the engine for tests: a shown window of a known client size and the host
// callback, which records every event and answers as the test set. One callback per process,
// as the engine has one: the host installs it through the export it is given and removes it
// when it ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class foDocumentDefaults;

class TestHost {
public:
    using Callback = int32_t (*)(foDocumentDefaults* handle, uint32_t event, void* data);
    using SetCallback = uint16_t (*)(Callback callback);

    // A shown popup window whose client area is width x height. setCallback: the engine's
    // foSetCallbackFunction (linked in or found with GetProcAddress); null installs nothing.
    TestHost(int width, int height, SetCallback setCallback);
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;
    ~TestHost();

    HWND Window() const { return window_; }
    // Installs the callback again (after the engine was shut down and started).
    void InstallCallback();

    // Keeps the Windows clipboard supplied as a host does while the engine owns it: the window
    // answers WM_RENDERFORMAT with renderFormat(format) and WM_RENDERALLFORMATS (sent while the
    // window is destroyed, this object's destructor included) with renderAll(): the engine's
    // foWriteTypeToPublicClipboard and foWriteAllToPublicClipboard. Null stops forwarding.
    using RenderFormat = uint16_t (*)(uint32_t format);
    using RenderAll = uint16_t (*)();
    void ForwardRendering(RenderFormat renderFormat, RenderAll renderAll);

    struct Event {
        foDocumentDefaults* handle;
        uint32_t event;
        std::vector<int32_t> words; // events 600, 602 and 603: the four or two values sent
    };
    std::vector<Event> events;
    // The answer of each event (0 when absent).
    std::map<uint32_t, int32_t> answers;
    // Runs inside the callback, after recording (may call the engine again).
    std::function<void(foDocumentDefaults* handle, uint32_t event, void* data)> onEvent;

    size_t Count(uint32_t event) const;

private:
    static int32_t Receive(foDocumentDefaults* handle, uint32_t event, void* data);
    static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    WNDPROC previousProc_ = nullptr; // the window's procedure before forwarding was set up
    RenderFormat renderFormat_ = nullptr;
    RenderAll renderAll_ = nullptr;
    SetCallback setCallback_;
    static TestHost* current_;
};
