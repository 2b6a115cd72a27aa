/*
 * Superclasses the Windows "static" control so that a window's creation text selects a database
 * icon. Registration copies the class data of "static" and swaps in iconProc, which loads the icon
 * on creation, destroys it on destruction and forwards the messages to the saved procedure.
 * gStaticProc must therefore be set before any window of the class exists.
 */
#include "rdb_icon_class.h"

#include "velores.h"
#include "rdb_state.h"

const char kRdbIconClassName[] = "_KezRDB_Icon";

namespace {

bool gRegistered = false;
WNDPROC gStaticProc = nullptr;

LRESULT CALLBACK iconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        UINT id = create ? rdbParseIconId(create->lpszName) : 0;
        HICON icon = RDBLoadIcon(nullptr, id);
        SendMessageA(window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        if (create) {
            // Cleared so the static procedure does not treat the id as its own text or icon name.
            create->lpszName = nullptr;
        }
        // Answering -1 to WM_CREATE makes window creation fail.
        return CallWindowProcA(gStaticProc, window, message, wParam, lParam) == 0 ? 0 : -1;
    }
    case WM_DESTROY: {
        auto icon = reinterpret_cast<HICON>(SendMessageA(window, STM_GETICON, 0, 0));
        if (icon) {
            DestroyIcon(icon);
        }
        return CallWindowProcA(gStaticProc, window, message, wParam, lParam);
    }
    default:
        return CallWindowProcA(gStaticProc, window, message, wParam, lParam);
    }
}

} // namespace

UINT rdbParseIconId(const char* text) {
    if (!text) {
        return 0;
    }
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    UINT value = 0;
    // Stops at the first non-digit, so "12abc" gives 12. The arithmetic is unsigned and wraps:
    // "-1" gives 4294967295.
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + UINT(*text - '0');
        ++text;
    }
    return negative ? 0u - value : value;
}

int rdbRegisterIconClass() {
    if (gRegistered) {
        return 1;
    }
    WNDCLASSA info{};
    if (!GetClassInfoA(nullptr, "static", &info)) {
        return 0;
    }
    gStaticProc = info.lpfnWndProc;
    info.lpfnWndProc = iconProc;
    info.hInstance = rdbInstance();
    info.lpszClassName = kRdbIconClassName;
    if (!RegisterClassA(&info)) {
        return 0;
    }
    gRegistered = true;
    return 1;
}

void rdbUnregisterIconClass() {
    if (!gRegistered) {
        return;
    }
    UnregisterClassA(kRdbIconClassName, rdbInstance());
    gRegistered = false;
}
