/*
 * Runs work from the message loop through timers on a hidden window, and takes console scripts
 * sent to that window. RunLater starts a timer and files the work under its id; LinkProc takes the
 * work out when the timer fires and calls it. A script goes the same way, so its sender is
 * answered before it runs. CreateServiceLink has to come first, since RunLater refuses work
 * without the window.
 */
#include "service_link.h"

#include "core_log.h"
#include "kezcore.h"
#include "library_window.h"
#include "service_console.h"

#include <map>
#include <string>

namespace kezcore {
namespace {

constexpr char kLinkClass[] = "KezCoreLink";
constexpr UINT_PTR kFirstTimer = 0x100;

struct LinkState {
    HWND window = nullptr;
    UINT_PTR nextTimer = kFirstTimer;
    std::map<UINT_PTR, std::function<void()>> pending;
};

LinkState& State() {
    static LinkState* state = new LinkState; // lives until the process ends
    return *state;
}

bool ConsoleEnabled() {
    return KezGetProfileInt("wkez", "ServiceConsole", 0) == 1;
}

// Answers 1 when the script is queued, not when it succeeded; its outcome shows only in the log.
LRESULT TakeScript(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != kConsoleCode)
        return 0;
    if (!ConsoleEnabled()) {
        LogLine("CONSOLE", "refused: the console is off");
        return 0;
    }
    // Copied now: the sender's bytes are valid only during the message.
    std::string script;
    if (data->lpData != nullptr && data->cbData != 0)
        script.assign(static_cast<const char*>(data->lpData), data->cbData);
    const size_t end = script.find('\0');
    if (end != std::string::npos)
        script.resize(end);
    return RunLater(0, [script] { RunConsoleScript(script); }) ? 1 : 0;
}

LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No exception may cross into the system code that calls a window procedure; one thrown by the
    // work ends here.
    try {
        if (message == WM_COPYDATA)
            return TakeScript(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        if (message == WM_TIMER) {
            // Windows timers repeat, so this one is stopped before its work runs.
            KillTimer(window, wParam);
            auto& pending = State().pending;
            auto found = pending.find(wParam);
            if (found == pending.end())
                return 0;
            // Taken out of the map first: the work may itself call DestroyServiceLink, and
            // clearing the map would then destroy the function while it runs.
            std::function<void()> work = std::move(found->second);
            pending.erase(found);
            work();
            return 0;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

bool CreateServiceLink() {
    LinkState& state = State();
    if (state.window != nullptr)
        return true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = LinkProc;
    wc.hInstance = LibraryModule();
    wc.lpszClassName = kLinkClass;
    RegisterClassA(&wc); // fails harmlessly when already registered
    state.window = CreateWindowExA(0, kLinkClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   wc.hInstance, nullptr);
    return state.window != nullptr;
}

void DestroyServiceLink() {
    LinkState& state = State();
    if (state.window == nullptr)
        return;
    for (const auto& [timer, work] : state.pending)
        KillTimer(state.window, timer);
    state.pending.clear();
    DestroyWindow(state.window);
    state.window = nullptr;
}

HWND ServiceLinkWindow() {
    return State().window;
}

bool RunLater(unsigned delay, std::function<void()> work) {
    LinkState& state = State();
    if (state.window == nullptr)
        return false;
    UINT_PTR timer = state.nextTimer++;
    if (state.nextTimer == 0)
        state.nextTimer = kFirstTimer;
    // The work is filed only once the timer exists. Its WM_TIMER cannot come in between, as this
    // thread has to return to handling messages first.
    if (SetTimer(state.window, timer, delay, nullptr) == 0)
        return false;
    state.pending[timer] = std::move(work);
    return true;
}

} // namespace kezcore
