/*
 * Stands in for the program around the engine. Calls reach the host by two routes: engine events
 * arrive at the static Receive, which finds the host through current_, and window messages arrive
 * at HostProc, which finds it through a window property. Both routes depend on the object staying
 * alive until its window is gone.
 */
#include "test_host.h"

#include <stdexcept>

TestHost* TestHost::current_ = nullptr;

namespace {

// The window property that leads the forwarding procedure to its host.
constexpr char kHostProperty[] = "FolioTestHost";

} // namespace

TestHost::TestHost(int width, int height, SetCallback setCallback) : setCallback_(setCallback) {
    RECT frame{0, 0, width, height};
    // Turns the wanted client size into a window size. The adjusted left and top can be negative,
    // hence the subtractions below.
    AdjustWindowRectEx(&frame, WS_POPUP, FALSE, 0);
    window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    // The callback is not installed yet, so a throw here leaves nothing to undo, and the
    // destructor will not run.
    if (!window_)
        throw std::runtime_error("the host window was not made");
    InstallCallback();
}

void TestHost::InstallCallback() {
    // Set before the callback is installed, so an event sent during installation already finds its
    // host.
    current_ = this;
    if (setCallback_)
        setCallback_(&Receive);
}

TestHost::~TestHost() {
    if (setCallback_)
        setCallback_(nullptr);
    if (current_ == this)
        current_ = nullptr;
    // Comes last, with the engine callback already gone. HostProc still runs during this call and
    // uses the render functions.
    DestroyWindow(window_);
}

void TestHost::ForwardRendering(RenderFormat renderFormat, RenderAll renderAll) {
    renderFormat_ = renderFormat;
    renderAll_ = renderAll;
    // A later call only swaps the two functions. Subclassing twice could store HostProc as its own
    // predecessor, and passing a message on would then never end.
    if (previousProc_)
        return;
    // The drag manager and the engine may subclass the window later; this procedure stays in
    // their chain for the window's life and passes on whatever it does not answer.
    SetPropA(window_, kHostProperty, this);
    previousProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
}

LRESULT CALLBACK TestHost::HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = static_cast<TestHost*>(GetPropA(window, kHostProperty));
    if (!host)
        return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_RENDERFORMAT && host->renderFormat_) {
        host->renderFormat_(static_cast<uint32_t>(wParam));
        return 0;
    }
    if (message == WM_RENDERALLFORMATS && host->renderAll_) {
        host->renderAll_();
        return 0;
    }
    // Read before the property goes, so WM_NCDESTROY still reaches the older procedure.
    const WNDPROC previous = host->previousProc_;
    if (message == WM_NCDESTROY)
        RemovePropA(window, kHostProperty);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

size_t TestHost::Count(uint32_t event) const {
    size_t count = 0;
    for (const Event& e : events)
        count += e.event == event;
    return count;
}

int32_t TestHost::Receive(foDocumentDefaults* handle, uint32_t event, void* data) {
    TestHost* host = current_;
    if (!host)
        return 0;
    Event record{handle, event, {}};
    const int32_t* words = static_cast<const int32_t*>(data);
    // Only these events have their data read; for others words stays empty.
    if (words && (event == 600 || event == 602))
        record.words.assign(words, words + 4);
    else if (words && event == 603)
        record.words.assign(words, words + 2);
    host->events.push_back(record);
    if (host->onEvent)
        host->onEvent(handle, event, data);
    // Looked up after onEvent, which can therefore still set the answer to this very event.
    const auto answer = host->answers.find(event);
    return answer == host->answers.end() ? 0 : answer->second;
}
