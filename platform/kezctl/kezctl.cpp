// kezctl.dll, tool 17: the edit control that the window guard protects. Its class
// "KezGuardEdit" is a global superclass of EDIT, registered at ToolInit and removed at ToolEnd;
// its procedure is exported so the guard can hand messages on to it.
#include "kezcore_contract.h"

namespace {

constexpr char kClassName[] = "KezGuardEdit";

HINSTANCE g_instance;
WNDPROC g_editProc;
bool g_registered;

WNDPROC EditProc() {
    if (g_editProc == nullptr) {
        WNDCLASSA edit = {};
        if (GetClassInfoA(nullptr, "EDIT", &edit))
            g_editProc = edit.lpfnWndProc;
    }
    return g_editProc;
}

} // namespace

extern "C" LRESULT CALLBACK KezGuardEditProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    WNDPROC edit = EditProc();
    return edit != nullptr ? CallWindowProcA(edit, window, message, wParam, lParam)
                           : DefWindowProcA(window, message, wParam, lParam);
}

extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t instance, intptr_t,
                             intptr_t, intptr_t) {
    g_instance = reinterpret_cast<HINSTANCE>(instance);
    WNDCLASSA guarded = {};
    if (!GetClassInfoA(nullptr, "EDIT", &guarded))
        return -1;
    g_editProc = guarded.lpfnWndProc;
    guarded.style |= CS_GLOBALCLASS;
    guarded.lpfnWndProc = KezGuardEditProc;
    guarded.hInstance = g_instance;
    guarded.lpszClassName = kClassName;
    g_registered = RegisterClassA(&guarded) != 0;
    return g_registered ? 0 : -1;
}

extern "C" intptr_t ToolEnd(intptr_t) {
    if (g_registered)
        UnregisterClassA(kClassName, g_instance);
    g_registered = false;
    return 1;
}
