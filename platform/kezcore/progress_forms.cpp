/*
 * Shows small progress windows, one for each template id, drawn from state kept in a map.
 * ShowProgress creates the window if needed, updates the entry and invalidates the window;
 * ProgressProc later looks the entry up by window handle and paints it. The map has no lock, so
 * both have to run on the same thread.
 */
#include "progress_forms.h"

#include "builtins.h"
#include "core_log.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace kezcore {
namespace {

constexpr char kClass[] = "Kez Progress Form";
constexpr uint32_t kTransferStatusForm = 2101776;
constexpr size_t kMaxText = 259;

struct ProgressForm {
    HWND window = nullptr;
    std::string lines[2];
    int percent = 0;
};

std::map<uint32_t, ProgressForm>& Forms() {
    static auto* forms = new std::map<uint32_t, ProgressForm>; // lives until the process ends
    return *forms;
}

const ProgressForm* FormOf(HWND window) {
    for (const auto& [id, form] : Forms())
        if (form.window == window)
            return &form;
    return nullptr;
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // Without an entry nothing is drawn, but BeginPaint and EndPaint still run, as WM_PAINT
        // would otherwise keep coming back.
        if (const ProgressForm* form = FormOf(window)) {
            RECT client;
            GetClientRect(window, &client);
            SetBkMode(dc, TRANSPARENT);
            SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            for (int i = 0; i < 2; ++i) {
                // The first line spans 6 to 22 and the second 24 to 40, which leaves the bar its
                // place from 46.
                RECT line = {8, 6 + 18 * i, client.right - 8, 22 + 18 * i};
                DrawTextA(dc, form->lines[i].c_str(), -1, &line,
                          DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            }
            RECT bar = {8, 46, client.right - 8, 60};
            FrameRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            RECT done = bar;
            // With a client width of 300 the bar runs from 8 to 292; 50 percent gives 8 + 284 * 50
            // / 100 = 150. ShowProgress admits only 0 to 100, so the fill stays inside the frame.
            done.right = bar.left + (bar.right - bar.left) * form->percent / 100;
            FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_HIDE); // the tool that fills the form decides when it goes
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(uint32_t templateId) {
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA kind = {};
        kind.lpfnWndProc = ProgressProc;
        kind.hInstance = instance;
        kind.hCursor = LoadCursor(nullptr, IDC_ARROW);
        kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        kind.lpszClassName = kClass;
        // After a failure this stays false, and the next form tries again.
        registered = RegisterClassA(&kind) != 0;
    }
    SharedInfoBlock* block = ClientBlock();
    // The file-transfer status form has its own title; the others are named by their template.
    char title[32];
    if (templateId == kTransferStatusForm)
        std::snprintf(title, sizeof title, "File Transfer Status");
    else
        std::snprintf(title, sizeof title, "Progress %u", templateId);
    // For a popup the parent argument is the owner: the form stays above the frame window and is
    // destroyed with it.
    return CreateWindowExA(WS_EX_TOOLWINDOW, kClass, title, WS_POPUP | WS_CAPTION, CW_USEDEFAULT,
                           CW_USEDEFAULT, 320, 100, block != nullptr ? block->frameWindow : nullptr,
                           nullptr, instance, nullptr);
}

} // namespace

intptr_t ShowProgress(uint32_t templateId, int line, const char* text, int percent) {
    if (line != 1 && line != 2)
        return 0;
    std::string shown = text != nullptr ? std::string(text).substr(0, kMaxText) : std::string();
    // Logged before the text is moved into the form, which may leave shown empty.
    LogLine("PROGRESS", "%u %d %d %s", templateId, line, percent, shown.c_str());
    ProgressForm& form = Forms()[templateId];
    // The window can be gone with its owner although the entry remains; a new one then shows the
    // stored lines. A form hidden by WM_CLOSE is still a window, so it is updated but not shown
    // again.
    if (form.window == nullptr || !IsWindow(form.window)) {
        form.window = MakeWindow(templateId);
        if (form.window != nullptr)
            ShowWindow(form.window, SW_SHOWNOACTIVATE);
    }
    if (text != nullptr)
        form.lines[line - 1] = std::move(shown);
    if (percent >= 0 && percent <= 100)
        form.percent = percent;
    // The background has to be erased because the text is drawn transparent and would overlap the
    // old one.
    if (form.window != nullptr)
        InvalidateRect(form.window, nullptr, TRUE);
    return 1;
}

// Clearing the map also forgets texts and percents, so a later ShowProgress starts from an empty
// form.
void CloseProgressForms() {
    for (auto& [id, form] : Forms())
        if (form.window != nullptr && IsWindow(form.window))
            DestroyWindow(form.window);
    Forms().clear();
}

void* ProgressFormWindow(uint32_t templateId) {
    auto found = Forms().find(templateId);
    return found != Forms().end() ? found->second.window : nullptr;
}

} // namespace kezcore
