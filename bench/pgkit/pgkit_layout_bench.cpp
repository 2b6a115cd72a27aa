// Text kit layout figures at 100 KB and 1 MB of styled text (500-byte paragraphs, a style
// change every 40 characters over three faces and two sizes, a 600-pixel page): a full layout
// per KB, one character inserted in the middle and near the start with the total height asked
// for, a hit test, and one 600 x 800 screen drawn into a DIB section. Each figure's growth
// from 100 KB to 1 MB is divided by an anchor's growth over the same text (a copy of the
// bytes for the layout, GDI measuring a line of the same text for single operations), so
// caches and the heap cancel out; a quotient above 1.30 misses. Each run checks its work: the
// layout's height is the same every time, an insertion and its deletion leave the text as it
// was, hit tests land inside the text, and the screen is drawn.
#include "bench_report.h"
#include "dib_canvas.h"
#include "pgkit.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile int64_t gSink = 0;
constexpr int kOps = 200;

struct Kit {
    KitMemGlobals mem{};
    KitGlobals globals{};
    KitRef obj = 0;
    std::string text;
    std::vector<int32_t> parStarts;

    explicit Kit(int32_t size) {
        pgMemStartup(&mem, 0);
        pgInit(&globals, &mem);
        KitRect page{0, 0, 800, 600};
        KitRef shape = pgRectToShape(&mem, &page);
        obj = pgNew(&globals, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        static const char* const kWords[] = {"layout", "of",    "styled", "text",   "measures",
                                             "every",  "line",  "with",   "widths", "from",
                                             "the",    "fonts", "it",     "keeps"};
        uint32_t w = 0;
        while (static_cast<int32_t>(text.size()) < size) {
            if (text.size() % 500 >= 490 && !text.empty() && text.back() != 13) {
                text += '\r';
                continue;
            }
            text += kWords[w++ % 14];
            text += ' ';
        }
        text.resize(static_cast<size_t>(size));
        for (size_t i = 0; i < text.size(); ++i)
            if (i == 0 || text[i - 1] == 13)
                parStarts.push_back(static_cast<int32_t>(i));
        pgInsert(obj, text.data(), size, 0, 2, 0, 0);
        const char* const faces[] = {"Times New Roman", "Arial", "Courier New"};
        for (int32_t a = 0, k = 0; a < size; a += 40, ++k) {
            KitFont f{}, fm{};
            std::strcpy(reinterpret_cast<char*>(f.name), faces[k % 3]);
            f.flags = KIT_FONT_C_STRING;
            std::memset(fm.name, 1, sizeof fm.name);
            fm.flags = 1;
            KitStyle s{}, sm{};
            s.pointSize = (k % 2 ? 14 : 10) << 16;
            sm.pointSize = 1;
            select_pair r{a, std::min(size, a + 40)};
            pgSetStyleAndFont(obj, &r, &s, &sm, &f, &fm, 0);
        }
        pgPaginateNow(obj, -1, 0);
    }
    ~Kit() {
        pgShutdown(&globals);
        pgMemShutdown(&mem);
    }
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;
};

// A figure at both sizes with its anchor, all in seconds per unit.
struct Pair {
    bench::Sample small, large, anchorSmall, anchorLarge;
};

void Report(const char* name, const char* anchor, const char* unit, const Pair& p) {
    std::string base(name);
    bench::PrintSample((base + " at 100 KB").c_str(), p.small, 1e6, unit);
    bench::PrintSample((base + " at 1 MB").c_str(), p.large, 1e6, unit);
    bench::PrintSample((std::string(anchor) + " at 100 KB").c_str(), p.anchorSmall, 1e6, unit);
    bench::PrintSample((std::string(anchor) + " at 1 MB").c_str(), p.anchorLarge, 1e6, unit);
    bench::CheckGrowth((base + " 100 KB to 1 MB / " + anchor).c_str(), p.small, p.large,
                       p.anchorSmall, p.anchorLarge);
}

// "what, at 100 KB" for the check lines.
std::string At(const char* what, const Kit& kit) {
    return std::string(what) + (kit.text.size() >= 1024 * 1024 ? ", at 1 MB" : ", at 100 KB");
}

double Kilobytes(const Kit& kit) {
    return static_cast<double>(kit.text.size()) / 1024.0;
}

bench::Sample CopyPerKb(const Kit& kit) {
    std::vector<char> out(kit.text.size());
    return bench::PerUnit(bench::Measure([&] {
                              for (int i = 0; i < 4; ++i) {
                                  std::memcpy(out.data(), kit.text.data(), kit.text.size());
                                  gSink = gSink + out[static_cast<size_t>(i)];
                              }
                          }),
                          4.0 * Kilobytes(kit));
}

// The call a caller would make instead of asking the kit: GDI measuring one line of the
// text in a font of the text, at the same place of the same text.
bench::Sample MeasurePerOp(const Kit& kit) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    size_t middle = kit.text.size() / 2;
    bench::Sample t = bench::Measure([&] {
        for (int i = 0; i < kOps; ++i) {
            SIZE size{};
            GetTextExtentPoint32A(dc, kit.text.data() + middle + static_cast<size_t>(i), 80, &size);
            gSink = gSink + size.cx;
        }
    });
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return bench::PerUnit(t, kOps);
}

bench::Sample LayoutPerKb(Kit& kit) {
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    bool same = height > 0;
    bench::Sample t = bench::Measure([&] {
        pgResetDocBounds(kit.obj);
        same &= pgTotalTextHeight(kit.obj, 1) == height;
    });
    bench::Check(At("a full layout gives the same height every time", kit).c_str(), same);
    return bench::PerUnit(t, Kilobytes(kit));
}

bench::Sample InsertAt(Kit& kit, int32_t at) {
    const int32_t size = pgTextSize(kit.obj);
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    bool restored = true;
    bench::Sample t = bench::Measure([&] {
        for (int i = 0; i < kOps; ++i) {
            pgInsert(kit.obj, "e", 1, at, 2, 0, 0);
            gSink = gSink + pgTotalTextHeight(kit.obj, 1);
        }
        select_pair r{at, at + kOps};
        pgDelete(kit.obj, &r, 0);
        restored &= pgTextSize(kit.obj) == size && pgTotalTextHeight(kit.obj, 1) == height;
    });
    bench::Check(At("insertions and their deletion leave the text as it was", kit).c_str(),
                 restored);
    return bench::PerUnit(t, kOps);
}

bench::Sample PointToChar(Kit& kit) {
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    const int32_t size = pgTextSize(kit.obj);
    bool inside = true;
    bench::Sample t = bench::Measure([&] {
        for (int i = 0; i < kOps; ++i) {
            KitPoint p{static_cast<int32_t>((i * 7919u) % static_cast<uint32_t>(height)),
                       static_cast<int32_t>((i * 31u) % 600u)};
            const int32_t at = pgPtToChar(kit.obj, &p, 0);
            inside &= at >= 0 && at <= size;
            gSink = gSink + at;
        }
    });
    bench::Check(At("every hit test lands inside the text", kit).c_str(), inside);
    return bench::PerUnit(t, kOps);
}

bench::Sample DisplayScreen(Kit& kit) {
    testsupport::DibCanvas canvas(600, 800); // starts white
    HDC dc = canvas.dc();
    // The screen in the middle of the text.
    pgSetScrollValues(kit.obj, 0, 0, 0, 0);
    KitObjectProcs procs{};
    pgGetHooks(kit.obj, nullptr, &procs);
    procs.scrollAdjust = nullptr;
    pgSetHooks(kit.obj, nullptr, &procs);
    KitRect visible{0, 0, 800, 600};
    pgSetAreaBounds(kit.obj, nullptr, &visible);
    pgSetScrollValues(kit.obj, 0, 16000, 0, 0);
    KitDevice device{};
    pgInitDevice(&kit.globals, 0, reinterpret_cast<intptr_t>(dc), &device);
    bench::Sample t = bench::Measure([&] {
        for (int i = 0; i < 5; ++i)
            pgDisplay(kit.obj, &device, 0, 0, nullptr, 3);
        GdiFlush();
    });
    // The screen starts white and the text is black: some pixel is dark.
    bool drawn = false;
    for (uint32_t pixel : canvas.Pixels())
        drawn |= (pixel & 0xFF) < 0x80;
    bench::Check(At("the screen shows text", kit).c_str(), drawn);
    pgCloseDevice(&kit.globals, &device);
    return bench::PerUnit(t, 5);
}

} // namespace

int main() {
    Kit small(100 * 1024), large(1024 * 1024);
    Report("full layout", "memcpy of the text", "us/KB",
           {LayoutPerKb(small), LayoutPerKb(large), CopyPerKb(small), CopyPerKb(large)});
    const bench::Sample measureSmall = MeasurePerOp(small), measureLarge = MeasurePerOp(large);
    const char* const measuring = "GetTextExtentPoint32A of a line";
    Report("insert in the middle + total height", measuring, "us",
           {InsertAt(small, 50 * 1024 + 3), InsertAt(large, 512 * 1024 + 3), measureSmall,
            measureLarge});
    Report("insert near the start + total height", measuring, "us",
           {InsertAt(small, 1003), InsertAt(large, 1003), measureSmall, measureLarge});
    Report("pgPtToChar", measuring, "us",
           {PointToChar(small), PointToChar(large), measureSmall, measureLarge});
    Report("pgDisplay of a 600 x 800 screen", measuring, "us",
           {DisplayScreen(small), DisplayScreen(large), measureSmall, measureLarge});
    return bench::ExitCode();
}
