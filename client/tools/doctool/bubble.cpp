/*
 * Sizes, places, shows and paints a pop-up text bubble over a document's view. CreateBubbleWindow
 * normalizes line breaks, measures the text, fits it into the client area and stores the new
 * window in the record. The text travels as the window's own text, which the window procedure
 * reads back on each paint. Measuring and painting each create the status font anew, so both must
 * use the same font and padding for the text to fit.
 */
#include "bubble.h"

#include "document_record.h"
#include "tool_state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace foliotool {
namespace {

constexpr UINT kMetricsSize = 340; // the size the bubble asks the metrics for
constexpr int kPadding = 8;

// The system's status font; the caller deletes it.
HFONT StatusFont() {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = kMetricsSize;
    // The system checks the size it is given, so a refusal of the fixed size is followed by a
    // second try with the structure's full size.
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, kMetricsSize, &metrics, 0)) {
        metrics.cbSize = sizeof metrics;
        if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return nullptr;
    }
    return CreateFontIndirectA(&metrics.lfStatusFont);
}

} // namespace

SIZE MeasureBubbleText(HDC dc, HFONT font, const char* text) {
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    int widest = 0;
    int lines = 0;
    const char* line = text;
    for (;;) {
        const char* end = std::strchr(line, '\r');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        SIZE extent = {};
        GetTextExtentPoint32A(dc, line, static_cast<int>(length), &extent);
        widest = std::max(widest, static_cast<int>(static_cast<uint16_t>(extent.cx)));
        // Counted before the end test, so an empty text still gets the height of one line.
        ++lines;
        if (end == nullptr)
            break;
        line = end + 1;
    }
    // The old font goes back in so that the caller can delete its own, which must not be selected
    // in a device context at that time.
    if (old != nullptr)
        SelectObject(dc, old);
    // With a line height of 13 and no external leading, three lines give 3 * 13 + 8 = 47.
    return {widest + kPadding, (metrics.tmHeight + metrics.tmExternalLeading) * lines + kPadding};
}

POINT PlaceBubble(POINT requested, SIZE size, const RECT& client) {
    POINT place = requested;
    // With a client right edge of 400, a bubble 100 wide requested at x 350 would pass 392, so it
    // moves to 292.
    if (place.x + size.cx > client.right - kPadding)
        place.x = client.right - size.cx - kPadding;
    // A bubble wider than the view would get a negative x; 0 keeps the start of its text visible.
    place.x = std::max<LONG>(place.x, 0);
    if (place.y + size.cy > client.bottom)
        place.y = client.bottom - size.cy;
    place.y = std::max<LONG>(place.y, 0);
    return place;
}

void CreateBubbleWindow(DocumentRecord* record, char* text, int x, int y) {
    HWND view = ViewOf(record);
    if (view == nullptr || text == nullptr)
        return;
    // This must come before measuring, which splits lines at carriage returns only. It writes into
    // the caller's text, which therefore has to be writable.
    for (char* at = text; *at != '\0'; ++at)
        if (*at == 127)
            *at = '\r';
    HFONT font = StatusFont();
    // An information context is enough here, since the text is only measured and nothing is drawn.
    HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    const SIZE size = dc != nullptr ? MeasureBubbleText(dc, font, text) : SIZE{kPadding, kPadding};
    if (dc != nullptr)
        DeleteDC(dc);
    if (font != nullptr)
        DeleteObject(font);
    RECT client = {};
    GetClientRect(view, &client);
    POINT place = PlaceBubble({x, y}, size, client);
    // Placement works in client coordinates, but a pop-up window is positioned in screen
    // coordinates.
    ClientToScreen(view, &place);
    // The previous bubble goes before the field is overwritten, as its handle would otherwise be
    // lost.
    DestroyBubble(record);
    record->bubble =
        CreateWindowExA(WS_EX_TOPMOST, kBubbleWndClass, text, WS_POPUP | WS_CLIPSIBLINGS, place.x,
                        place.y, size.cx, size.cy, view, nullptr, Tool().instance, nullptr);
    // Shown without activation, so the keyboard focus stays where it was.
    if (record->bubble != nullptr)
        ShowWindow(record->bubble, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK vq_BubbleTextWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the erase as done, which avoids flicker because the paint below fills the whole
        // client area when there is text.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        const int length = GetWindowTextLengthA(window);
        if (length > 0) {
            // One character more than the length, for the terminator that GetWindowTextA writes;
            // the resize below drops it again.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            GetWindowTextA(window, text.data(), length + 1);
            text.resize(static_cast<size_t>(length));
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_INFOTEXT));
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            Rectangle(dc, client.left, client.top, client.right, client.bottom);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            HFONT font = StatusFont();
            HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
            RECT inner = client;
            // Half of kPadding on the left and top, which leaves the other half for the right and
            // bottom.
            inner.left += 4;
            inner.top += 4;
            // DT_NOPREFIX draws an ampersand as itself instead of underlining the next character.
            DrawTextA(dc, text.c_str(), length, &inner, DT_NOPREFIX | DT_NOCLIP | DT_WORDBREAK);
            if (oldFont != nullptr)
                SelectObject(dc, oldFont);
            if (font != nullptr)
                DeleteObject(font);
            // The pen and brush must be out of the device context before they are deleted.
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace foliotool
