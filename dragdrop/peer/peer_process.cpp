/*
 * Starts a helper process and exchanges text with it, all on one thread. The controller window
 * comes first, because its handle goes on the helper's command line. ControllerProc appends
 * incoming reports to reports_, and Find searches them, pumping messages between looks so that new
 * ones can arrive. After a failed start window stays null, and the other methods then give up
 * early.
 */
#include "peer_process.h"

#include "child_process.h"
#include "dnd_state.h"
#include "peer_messages.h"

#include <cstdio>

namespace dndpeer {

namespace {

constexpr char kControllerClass[] = "DndPeerController";

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit meant for the caller's own loop stays for it.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            // Without leaving here, the loop would fetch the quit it has just posted again,
            // forever.
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

LRESULT CALLBACK PeerProcess::ControllerProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    std::string text;
    // Null until the constructor has stored the object, so messages during window creation get
    // default handling.
    auto* self = reinterpret_cast<PeerProcess*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self && TextOf(lParam, kPeerReport, &text)) {
        self->reports_.push_back(text);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

PeerProcess::PeerProcess(const std::string& program, const std::string& arguments) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ControllerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kControllerClass;
    RegisterClassA(&wc); // fails harmlessly when a previous peer registered it
    controller_ = CreateWindowExA(0, kControllerClass, "controller", WS_OVERLAPPEDWINDOW, 0, 0, 10,
                                  10, nullptr, nullptr, wc.hInstance, nullptr);
    if (!controller_)
        return;
    // Has to precede the start of the process, or the ready report would find no object to store
    // it.
    SetWindowLongPtrA(controller_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file = path;
    // Keeps the folder with its backslash. With no backslash, npos + 1 wraps to 0 and program is
    // used alone.
    file = file.substr(0, file.rfind('\\') + 1) + program;
    const std::string command = "\"" + file + "\" " + Hex(controller_) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!testsupport::StartProcess(file.c_str(), command, FALSE, nullptr, &startup, &process_))
        return;
    const std::string ready = WaitReport("ready");
    unsigned long main = 0, second = 0;
    if (std::sscanf(ready.c_str(), "ready %lx %lx", &main, &second) == 2) {
        window = dnd::ToHandle(uint32_t(main));
        secondWindow = dnd::ToHandle(uint32_t(second));
    } else {
        std::fprintf(stderr, "the peer did not report ready: \"%s\"\n", ready.c_str());
    }
}

PeerProcess::~PeerProcess() {
    if (window)
        SendText(window, kPeerCommand, controller_, "quit");
    testsupport::EndProcess(process_, 10000);
    if (controller_)
        DestroyWindow(controller_);
}

// The iterator is valid only until another report is appended, so callers use it before pumping
// again.
std::vector<std::string>::iterator PeerProcess::Find(const std::string& prefix) {
    const DWORD deadline = GetTickCount() + 120000;
    bool ended = false;
    while (GetTickCount() < deadline) {
        // Oldest first; rfind from position 0 matches only at the start of the text.
        for (auto it = reports_.begin(); it != reports_.end(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return it;
        if (ended)
            break;
        // Reports the peer sent before it ended are pumped once more before giving up.
        ended = !process_.hProcess || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
        // Wakes for a message, or after 50 ms to check the process again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    return reports_.end();
}

std::string PeerProcess::WaitReport(const std::string& prefix) {
    auto it = Find(prefix);
    return it == reports_.end() ? std::string() : *it;
}

std::string PeerProcess::TakeReport(const std::string& prefix) {
    auto it = Find(prefix);
    if (it == reports_.end())
        return {};
    // Moved out first, since erase destroys or overwrites the element.
    std::string report = std::move(*it);
    reports_.erase(it);
    return report;
}

// While SendMessage waits, this thread still takes incoming sends, so reports made during the
// command are stored before it returns.
LRESULT PeerProcess::Command(const std::string& text) {
    return window ? SendText(window, kPeerCommand, controller_, text) : -1;
}

std::string PeerProcess::Hex(HWND window) {
    // Eight hex digits and the terminator fit easily.
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(dnd::FromHandle(window)));
    return text;
}

} // namespace dndpeer
