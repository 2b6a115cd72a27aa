// Layout and text figures of the preferences page's controls: a layout pass over 100 and
// 1,000 rich-text controls on a hidden window, and setting and painting wrapped text of 200
// and 4,000 characters. Each pair's growth per control or character must stay within 1.30.
#include "bench_timer.h"
#include "prefs_module.h"
#include "prefs_records.h"
#include "rich_text_class.h"
#include "test_host.h"
#include "tvewin.h"
#include "veloui.h"

#include <cstdio>
#include <string>

namespace {

double MicrosecondsPerControl(int count) {
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr,
                                nullptr, nullptr);
    CtlGroup* group = CtlGroupCreate(host, nullptr);
    const uint8_t data[] = {2, 0, 1, 0};
    for (int i = 0; i < count; ++i) {
        CtlTemplateItem item{auxui::kRichTextItem,
                             WS_VISIBLE,
                             0,
                             static_cast<UINT>(100 + i),
                             RECT{i % 700, i / 700, i % 700 + 40, i / 700 + 20},
                             data,
                             sizeof data};
        auxui::RichTextClassProc(nullptr, 12, reinterpret_cast<WPARAM>(group),
                                 reinterpret_cast<LPARAM>(&item));
    }
    int made = CtlGroupRealize(group);
    double best = bench::BestOfFive([&] {
        for (int i = 0; i < count; ++i) {
            CtlControl* c = CtlGroupFindControl(group, static_cast<UINT>(100 + i));
            c->left ^= 1;
            c->right ^= 1;
        }
        CtlGroupLayout(group);
    });
    CtlGroupDestroy(group);
    DestroyWindow(host);
    if (made != count)
        std::printf("only %d of %d controls made\n", made, count);
    return best * 1e6 / count;
}

double NanosecondsPerCharacter(size_t length) {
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
    double best = bench::BestOfFive([&] {
        for (int round = 0; round < 10; ++round) {
            TveSetText(hwnd, text.c_str());
            SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        }
    });
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    TveWindowDestroy(w);
    DestroyWindow(parent);
    return best * 1e9 / (10.0 * static_cast<double>(length));
}

} // namespace

int main() {
    qim::TestHost host;
    if (auxui::Open(host.Context()) != 1)
        return 1;
    double small = MicrosecondsPerControl(100);
    double large = MicrosecondsPerControl(1000);
    bench::PrintFigure("layout 100 controls", small, "us/control");
    bench::PrintFigure("layout 1000 controls", large, "us/control");
    bool ok = bench::PrintRatio("layout 1000/100 per control", large / small);
    double shortText = NanosecondsPerCharacter(200);
    double longText = NanosecondsPerCharacter(4000);
    bench::PrintFigure("text 200 characters", shortText, "ns/char");
    bench::PrintFigure("text 4000 characters", longText, "ns/char");
    ok &= bench::PrintRatio("text 4000/200 per character", longText / shortText);
    auxui::Close();
    return ok ? 0 : 1;
}
