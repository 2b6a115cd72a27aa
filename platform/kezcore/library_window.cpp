/*
 * Runs a message-only window whose procedure turns kWakePosts into DeliverPosts and WM_TIMER into
 * FireTimer. Its messages are handled on the thread that called CreateLibraryWindow, so that
 * thread has to pump messages. The handle is atomic because other threads read it through
 * LibraryWindow.
 */
#include "library_window.h"

#include "post_queue.h"
#include "timers.h"

#include <atomic>

namespace kezcore {
namespace {

std::atomic<HWND> g_window{nullptr};
constexpr char kClassName[] = "KezCoreLibraryWindow";

LRESULT CALLBACK LibraryWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == kWakePosts) {
            DeliverPosts();
            return 0;
        }
        if (message == WM_TIMER) {
            FireTimer(static_cast<intptr_t>(wParam));
            return 0;
        }
    } catch (...) {
        // An exception must not unwind into the system's dispatch code, so it ends here and the
        // message counts as handled.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

bool CreateLibraryWindow() {
    if (g_window.load() != nullptr)
        return true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = LibraryWindowProc;
    wc.hInstance = LibraryModule();
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // fails harmlessly when already registered
    HWND window = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    g_window.store(window);
    return window != nullptr;
}

void DestroyLibraryWindow() {
    HWND window = g_window.exchange(nullptr);
    if (window != nullptr)
        DestroyWindow(window);
}

HWND LibraryWindow() {
    return g_window.load();
}

HINSTANCE LibraryModule() {
    HMODULE module = nullptr;
    // The lookup by address takes no reference, so callers have nothing to release.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&LibraryModule), &module);
    return module;
}

} // namespace kezcore
