// Layout and text figures of the preferences page's controls, each against what a page would
// do with plain Windows calls instead, in the same run on the same data:
//   - a layout pass over 100 and 1,000 rich-text controls on a hidden window, against moving
//     as many plain child windows to the same rectangles in one DeferWindowPos batch;
//   - setting and painting wrapped text of 200 and 4,000 characters, against wrapping the same
//     text into the same width with GetTextExtentExPointA and drawing it with TextOutA.
// Each growth per control or per character, divided by the anchor's, must stay within 1.30.
// Every control must be made and end where the layout put it, and the text must be set whole.
#include "bench_main.h"
#include "bench_report.h"
#include "prefs_module.h"
#include "prefs_records.h"
#include "rich_text_class.h"
#include "test_host.h"
#include "tvewin.h"
#include "veloui.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Figures {
    bench::Sample ours, anchor; // seconds per control or per character
};

RECT ControlRect(int i) {
    return RECT{i % 700, i / 700, i % 700 + 40, i / 700 + 20};
}

// Whether window sits at rect in its parent's client coordinates.
bool At(HWND window, int left, int top, int right, int bottom) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r))
        return false;
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

Figures LayoutCosts(int count) {
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr,
                                nullptr, nullptr);
    CtlGroup* group = CtlGroupCreate(host, nullptr);
    const uint8_t data[] = {2, 0, 1, 0};
    for (int i = 0; i < count; ++i) {
        CtlTemplateItem item{
            auxui::kRichTextItem, WS_VISIBLE, 0,          static_cast<UINT>(100 + i),
            ControlRect(i),       data,       sizeof data};
        auxui::RichTextClassProc(nullptr, 12, reinterpret_cast<WPARAM>(group),
                                 reinterpret_cast<LPARAM>(&item));
    }
    char name[96];
    std::snprintf(name, sizeof name, "all %d controls made", count);
    bench::Check(name, CtlGroupRealize(group) == count);
    // Both sizes move 10,000 controls per run: the pass over 100 runs a hundred times.
    const int passes = 10000 / count;
    auto layout = [&] {
        for (int i = 0; i < count; ++i) {
            CtlControl* c = CtlGroupFindControl(group, static_cast<UINT>(100 + i));
            c->left ^= 1;
            c->right ^= 1;
        }
        CtlGroupLayout(group);
    };
    Figures f;
    f.ours = bench::PerUnit(bench::Measure(
                                [&] {
                                    for (int pass = 0; pass < passes; ++pass)
                                        layout();
                                },
                                7),
                            10000);
    bool placed = true;
    for (int i = 0; i < count; ++i) {
        const CtlControl* c = CtlGroupFindControl(group, static_cast<UINT>(100 + i));
        placed &= c && At(GetDlgItem(host, 100 + i), c->left, c->top, c->right, c->bottom);
    }
    std::snprintf(name, sizeof name, "all %d controls where the layout put them", count);
    bench::Check(name, placed);
    CtlGroupDestroy(group);
    DestroyWindow(host);

    // The anchor: as many plain child windows, moved to the same rectangles in one batch.
    host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr, nullptr,
                           nullptr);
    std::vector<HWND> children;
    std::vector<RECT> rects;
    for (int i = 0; i < count; ++i) {
        const RECT r = ControlRect(i);
        rects.push_back(r);
        children.push_back(CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, r.left, r.top,
                                           r.right - r.left, r.bottom - r.top, host, nullptr,
                                           nullptr, nullptr));
    }
    auto move = [&] {
        HDWP batch = BeginDeferWindowPos(count);
        for (int i = 0; i < count; ++i) {
            RECT& r = rects[i];
            r.left ^= 1;
            r.right ^= 1;
            if (batch)
                batch = DeferWindowPos(batch, children[i], nullptr, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (batch)
            EndDeferWindowPos(batch);
    };
    f.anchor = bench::PerUnit(bench::Measure(
                                  [&] {
                                      for (int pass = 0; pass < passes; ++pass)
                                          move();
                                  },
                                  7),
                              10000);
    placed = true;
    for (int i = 0; i < count; ++i)
        placed &= At(children[i], rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    std::snprintf(name, sizeof name, "all %d plain windows moved", count);
    bench::Check(name, placed);
    DestroyWindow(host);

    std::snprintf(name, sizeof name, "layout of %d rich-text controls", count);
    bench::PrintSample(name, f.ours, 1e6, "us/control");
    std::snprintf(name, sizeof name, "DeferWindowPos of %d plain windows", count);
    bench::PrintSample(name, f.anchor, 1e6, "us/control");
    return f;
}

// Wraps text at spaces into lines of at most width pixels and draws each line: how a window
// without the text control would show it. Answers the number of lines. (DrawTextA's own
// wrapping costs more per character the longer the text, so it would hide a slow path here.)
int WrapAndDraw(HDC dc, const std::string& text, int width) {
    int lines = 0;
    int y = 0;
    size_t at = 0;
    while (at < text.size()) {
        // No line of this width holds more than a couple of hundred characters.
        const int window = static_cast<int>(std::min<size_t>(text.size() - at, 256));
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointA(dc, text.data() + at, window, width, &fit, nullptr, &size);
        size_t end = at + static_cast<size_t>(std::max(fit, 1));
        if (end < text.size()) {
            const size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at)
                end = space + 1;
        }
        TextOutA(dc, 0, y, text.data() + at, static_cast<int>(end - at));
        y += size.cy;
        at = end;
        ++lines;
    }
    return lines;
}

Figures TextCosts(size_t length) {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 4000, nullptr, nullptr,
                                  nullptr, nullptr);
    RECT r{0, 0, 300, 4000};
    TveWindow* w =
        TveWindowCreate(WS_CHILD | WS_VISIBLE, &r, parent, 1, GetModuleHandleA(nullptr), 4, 1);
    HWND hwnd = TveWindowGetWindow(w);
    std::string text;
    while (text.size() < length)
        text += "lorem ipsum dolor sit amet ";
    text.resize(length);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 4000);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    constexpr int kRounds = 10;
    const double characters = kRounds * static_cast<double>(length);
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                for (int round = 0; round < kRounds; ++round) {
                                    TveSetText(hwnd, text.c_str());
                                    SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                                                 PRF_CLIENT);
                                }
                            }),
                            characters);
    char name[96];
    std::snprintf(name, sizeof name, "the whole text of %zu characters is set", length);
    bench::Check(name, GetWindowTextLengthA(hwnd) == static_cast<int>(length));
    // The anchor: the same text wrapped into the same width and drawn with GDI, in the
    // control's font.
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int lines = 0;
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int round = 0; round < kRounds; ++round)
                                      lines = WrapAndDraw(dc, text, 300);
                              }),
                              characters);
    std::snprintf(name, sizeof name, "GDI wraps %zu characters into lines", length);
    bench::Check(name, lines > static_cast<int>(length) / 200);
    if (oldFont)
        SelectObject(dc, oldFont);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    TveWindowDestroy(w);
    DestroyWindow(parent);

    std::snprintf(name, sizeof name, "text of %zu characters set and painted", length);
    bench::PrintSample(name, f.ours, 1e9, "ns/char");
    std::snprintf(name, sizeof name, "GDI wrapping and drawing %zu characters", length);
    bench::PrintSample(name, f.anchor, 1e9, "ns/char");
    return f;
}

} // namespace

static void RunBenchmark() {
    qim::TestHost host;
    if (!bench::Check("the preferences module opens", auxui::Open(host.Context()) == 1))
        return;
    const Figures few = LayoutCosts(100);
    const Figures many = LayoutCosts(1000);
    bench::CheckGrowth("layout 100 to 1000 controls / DeferWindowPos", few.ours, many.ours,
                       few.anchor, many.anchor);
    const Figures shortText = TextCosts(200);
    const Figures longText = TextCosts(4000);
    bench::CheckGrowth("text 200 to 4000 characters / GDI wrapping", shortText.ours, longText.ours,
                       shortText.anchor, longText.anchor);
    auxui::Close();
}

int main() {
    return bench::Main(RunBenchmark);
}
