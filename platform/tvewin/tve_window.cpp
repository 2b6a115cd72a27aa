// The text window: its object, its window class and its drawing.
#include "line_breaker.h"
#include "tvewin.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

// Shows plain text in a window of its own class. One map per process leads from a window handle to
// its object, and both the window procedure and the setters look the object up there. A setter
// stores its value and, where the shape of the text depends on it, goes through Changed to rebuild
// the font and the lines. Painting only draws lines laid out earlier, and these are offsets into
// the text, so a new text, font or width needs Layout first. The object outlives its window:
// WM_NCDESTROY clears the handle, and TveWindowDestroy frees the rest.
struct TveWindow {
    HWND hwnd = nullptr; // null once the window is gone
    UINT margin = 0;
    bool wrap = false;
    COLORREF back = RGB(255, 255, 255);
    std::string face = "Arial";
    int points = 10;
    DWORD styleBits = 0;
    COLORREF colour = RGB(0, 0, 0);
    int magnification = 100;
    std::string text;
    HFONT font = nullptr;
    int lineHeight = 0;
    std::vector<tvewin::Line> lines;
};

namespace tvewin {
namespace {

const char kClassName[] = "TveWindow";
HINSTANCE g_module = nullptr;
bool g_registered = false;

// Allocated once and never freed, so a message that arrives while static objects are being
// destroyed still finds a valid map.
std::unordered_map<HWND, TveWindow*>& Windows() {
    static auto* map = new std::unordered_map<HWND, TveWindow*>;
    return *map;
}

TveWindow* Find(HWND hwnd) {
    auto it = Windows().find(hwnd);
    return it != Windows().end() ? it->second : nullptr;
}

void MakeFont(TveWindow* w) {
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    // 7200 is 72 points per inch times 100 percent: 10 points at 100 percent and 96 dpi give 13
    // pixels. The minus sign asks for that character height, without the internal leading.
    HFONT font = CreateFontA(-MulDiv(w->points * w->magnification, dpi, 7200), 0, 0, 0,
                             (w->styleBits & 2) != 0 ? FW_BOLD : FW_NORMAL, (w->styleBits & 4) != 0,
                             (w->styleBits & 1) != 0, (w->styleBits & 8) != 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, w->face.c_str());
    if (font == nullptr)
        return; // the old font stays
    if (w->font != nullptr)
        DeleteObject(w->font);
    w->font = font;
}

// Lays the text out once for the current font, text and width.
void Layout(TveWindow* w) {
    // Cleared first, so that without a window or a DC no stale offsets into a replaced text remain
    // to be drawn.
    w->lines.clear();
    if (w->hwnd == nullptr)
        return;
    HDC dc = GetDC(w->hwnd);
    if (dc == nullptr)
        return;
    HGDIOBJ old = SelectObject(dc, w->font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    w->lineHeight = tm.tmHeight;
    RECT client{};
    GetClientRect(w->hwnd, &client);
    // The margin is taken from both sides: a client width of 200 with margin 5 leaves 190. A
    // window narrower than its margins gets 1, and the text then wraps at about one character a
    // line.
    int width = std::max<int>(1, client.right - 2 * static_cast<int>(w->margin));
    Measure m;
    m.width = [dc](std::string_view s) {
        SIZE size{};
        GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    // If the call fails, fit stays 0; BreakLines then takes one character and still moves on.
    m.fit = [dc](std::string_view s, int max) {
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointA(dc, s.data(), static_cast<int>(s.size()), max, &fit, nullptr, &size);
        return static_cast<size_t>(std::max(fit, 0));
    };
    w->lines = BreakLines(w->text, width, w->wrap, m);
    // The window's font must not stay selected, since MakeFont deletes it when the next one is
    // made.
    SelectObject(dc, old);
    ReleaseDC(w->hwnd, dc);
}

// Pass true when the face, size, style or magnification changed. The font is made before the
// layout because the lines are measured with it.
void Changed(TveWindow* w, bool font) {
    if (font)
        MakeFont(w);
    Layout(w);
    if (w->hwnd != nullptr)
        InvalidateRect(w->hwnd, nullptr, TRUE);
}

// Fills the whole client area itself, so it also serves WM_PRINTCLIENT, where the caller supplies
// the DC.
void Paint(TveWindow* w, HDC dc) {
    RECT client{};
    GetClientRect(w->hwnd, &client);
    HBRUSH brush = CreateSolidBrush(w->back);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    HGDIOBJ old = SelectObject(dc, w->font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, w->colour);
    int y = static_cast<int>(w->margin);
    for (const Line& line : w->lines) {
        // A line cut by the bottom edge is still drawn; those starting at or below it are not.
        if (y >= client.bottom)
            break;
        TextOutA(dc, static_cast<int>(w->margin), y, w->text.data() + line.start,
                 static_cast<int>(line.length));
        y += w->lineHeight;
    }
    SelectObject(dc, old);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TveWindow* w = Find(hwnd);
    if (w == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(w, reinterpret_cast<HDC>(wParam));
        return 0;
    // Claims the erasing is done, because Paint fills the background; erasing here as well would
    // flicker.
    case WM_ERASEBKGND:
        return 1;
    // A new width moves the wrap points, so the lines are rebuilt before the repaint.
    case WM_SIZE:
        Layout(w);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<char*>(lParam);
        if (out == nullptr || wParam == 0)
            return 0;
        // wParam counts the terminator: with room for 5, "Hello" is copied as "Hell" and the
        // answer is 4.
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT:
        TveSetText(hwnd, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_NCDESTROY:
        Windows().erase(hwnd);
        // Tells TveWindowDestroy that no window is left to destroy. The map held only a pointer,
        // so w is still valid here.
        w->hwnd = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool EnsureClass() {
    if (g_registered)
        return true;
    // When DllMain has not set the module, it is found from the address of WindowProc, without
    // adding a reference to it.
    if (g_module == nullptr)
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&WindowProc), &g_module);
    WNDCLASSA wc{};
    // A global class can be used with another module's instance, which is what TveWindowCreate
    // passes on.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = g_module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    g_registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_registered;
}

} // namespace
} // namespace tvewin

using namespace tvewin;

extern "C" {

TveWindow* WINAPI TveWindowCreate(DWORD style, const RECT* rect, HWND parent, UINT id,
                                  HINSTANCE instance, UINT margin, UINT options) {
    try {
        if (!EnsureClass())
            return nullptr;
        RECT r = rect != nullptr ? *rect : RECT{};
        auto* w = new TveWindow;
        w->margin = margin;
        w->wrap = (options & 1) != 0;
        MakeFont(w);
        // Messages before the window is entered (creation, first size) go to DefWindowProc;
        // the text is laid out once it is.
        HWND hwnd = CreateWindowExA(
            0, kClassName, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
            (style & WS_CHILD) != 0 ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))
                                    : nullptr, // a top-level window's menu, not an id
            instance, nullptr);
        if (hwnd == nullptr) {
            if (w->font != nullptr)
                DeleteObject(w->font);
            delete w;
            return nullptr;
        }
        // Handle and map entry come before Layout, which does nothing without a handle.
        w->hwnd = hwnd;
        Windows()[hwnd] = w;
        Layout(w);
        return w;
    } catch (...) {
        return nullptr;
    }
}

HWND WINAPI TveWindowGetWindow(TveWindow* window) {
    return window != nullptr ? window->hwnd : nullptr;
}

void WINAPI TveWindowDestroy(TveWindow* window) {
    if (window == nullptr)
        return;
    if (window->hwnd != nullptr)
        DestroyWindow(window->hwnd); // WM_NCDESTROY forgets the handle
    if (window->hwnd != nullptr)     // another thread's window: forget it all the same
        Windows().erase(window->hwnd);
    if (window->font != nullptr)
        DeleteObject(window->font);
    delete window;
}

HDWP WINAPI TveWindowDeferWindowPos(TveWindow* window, HDWP batch, HWND insertAfter, int x, int y,
                                    int cx, int cy, UINT flags) {
    // The batch goes back unchanged, so a caller chaining several windows does not lose it.
    if (window == nullptr || window->hwnd == nullptr)
        return batch;
    if (batch == nullptr) {
        SetWindowPos(window->hwnd, insertAfter, x, y, cx, cy, flags);
        return nullptr;
    }
    return DeferWindowPos(batch, window->hwnd, insertAfter, x, y, cx, cy, flags);
}

int WINAPI TveGetNearestPointSize(int points) {
    static const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    int best = kSizes[0];
    for (int size : kSizes) {
        // The wider type keeps the difference from overflowing for extreme values. The strict
        // comparison below keeps the earlier size on a tie: 13 gives 12, and 60 gives 48.
        long long d = static_cast<long long>(size) - points;
        long long bestD = static_cast<long long>(best) - points;
        if ((d < 0 ? -d : d) < (bestD < 0 ? -bestD : bestD))
            best = size;
    }
    return best;
}

BOOL WINAPI TveSetBackColor(HWND hwnd, COLORREF colour) {
    TveWindow* w = Find(hwnd);
    if (w == nullptr)
        return FALSE;
    w->back = colour;
    // Colour does not affect the line breaks, so a repaint is enough.
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WINAPI TveSetDefaultFont(HWND hwnd, const char* face, int points, DWORD styleBits,
                              COLORREF colour) {
    try {
        TveWindow* w = Find(hwnd);
        if (w == nullptr)
            return FALSE;
        // A null face keeps the current one. A longer name is cut to 31 characters, the most a GDI
        // face name holds beside its terminator.
        if (face != nullptr)
            w->face.assign(face, strnlen(face, LF_FACESIZE - 1));
        w->points = TveGetNearestPointSize(points);
        w->styleBits = styleBits & 15;
        w->colour = colour;
        Changed(w, true);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL WINAPI TveSetMagnification(HWND hwnd, int percent) {
    TveWindow* w = Find(hwnd);
    if (w == nullptr)
        return FALSE;
    // The limits also keep the product in MakeFont small: at most 72 times 400.
    w->magnification = std::clamp(percent, 25, 400);
    Changed(w, true);
    return TRUE;
}

BOOL WINAPI TveSetText(HWND hwnd, const char* text) {
    try {
        TveWindow* w = Find(hwnd);
        if (w == nullptr)
            return FALSE;
        w->text = text != nullptr ? text : "";
        Changed(w, false);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        tvewin::g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr && tvewin::g_registered) {
        UnregisterClassA(tvewin::kClassName, instance);
    }
    return TRUE;
}
