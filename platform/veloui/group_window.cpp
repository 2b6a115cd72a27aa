// The "VeloCtlGroup" window: a hidden zero-size dialog control that makes its group's
// controls when it is created, so they exist when the dialog gets WM_INITDIALOG, and destroys
// them with itself.
#include "control_group.h"
#include "group_template.h"

namespace veloui {
namespace {

const char kClassName[] = "VeloCtlGroup";
HINSTANCE g_module = nullptr;
bool g_registered = false;

HINSTANCE Module() {
    if (g_module == nullptr)
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&EnsureGroupWindowClass), &g_module);
    return g_module;
}

// The creation data Windows hands a dialog control: a word count of the bytes that follow it,
// then the bytes.
std::span<const uint8_t> CreationData(const CREATESTRUCTA* cs) {
    auto* p = static_cast<const uint8_t*>(cs->lpCreateParams);
    if (p == nullptr)
        return {};
    size_t count = static_cast<size_t>(p[0] | p[1] << 8);
    return {p + 2, count};
}

void MakeControls(HWND window, const CREATESTRUCTA* cs) {
    HWND dialog = GetParent(window);
    CtlGroup* group = CtlGroupCreate(dialog, nullptr);
    if (group == nullptr)
        return;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(group));
    auto items = ParseGroupTemplate(CreationData(cs));
    if (!items)
        return;
    for (const TemplateItem& item : *items) {
        RECT rect{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(dialog, &rect);
        CtlTemplateItem offer{item.classId,
                              item.style,
                              item.exStyle,
                              item.id,
                              rect,
                              item.data.empty() ? nullptr : item.data.data(),
                              static_cast<UINT>(item.data.size())};
        for (auto& [id, proc] : ClassesSnapshot()) {
            intptr_t answer = proc(nullptr, 12, reinterpret_cast<WPARAM>(group),
                                   reinterpret_cast<LPARAM>(&offer));
            if (answer != 0)
                break; // taken, or failed: no other class gets it
        }
    }
    CtlGroupRealize(group);
    CtlGroupLayout(group);
}

LRESULT CALLBACK GroupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Creation and destruction happen on the window's own thread; the same messages sent from
    // another thread (or program) would remake or free the group under the dialog.
    if ((message == WM_CREATE || message == WM_DESTROY) && InSendMessageEx(nullptr) != ISMEX_NOSEND)
        return 0;
    switch (message) {
    case WM_CREATE:
        try {
            MakeControls(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        } catch (...) {
        }
        return 0;
    case WM_DESTROY: {
        auto* group = reinterpret_cast<CtlGroup*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        CtlGroupDestroy(group);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

void EnsureGroupWindowClass() {
    if (g_registered)
        return;
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = GroupWindowProc;
    wc.hInstance = Module();
    wc.lpszClassName = kClassName;
    g_registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterGroupWindowClass() {
    if (g_registered)
        UnregisterClassA(kClassName, Module());
    g_registered = false;
}

} // namespace veloui

// Only the window class is undone here: a class whose procedure outlives this module would
// crash the next dialog that names it.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        veloui::g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        veloui::UnregisterGroupWindowClass();
    }
    return TRUE;
}
