// Text kit layout figures at 100 KB and 1 MB of styled text (500-byte paragraphs, a style
// change every 40 characters over three faces and two sizes, a 600-pixel page): a full layout
// per KB, one character inserted in the middle and near the start with the total height asked
// for, a hit test, and one 600 x 800 screen drawn into a DIB section. Each figure's growth
// from 100 KB to 1 MB is divided by an anchor's growth over the same text (a copy of the
// bytes for the layout, GDI measuring a line of the same text for single operations), so
// caches and the heap cancel out; a quotient above 1.30 misses.
#include "bench_timer.h"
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

// A figure at both sizes with its anchor, both in the same unit.
struct Pair {
    double small, large, anchorSmall, anchorLarge;
};

bool Report(const char* name, const char* unit, const Pair& p) {
    std::string base(name);
    bench::PrintFigure((base + " at 100 KB").c_str(), p.small, unit);
    bench::PrintFigure((base + " at 1 MB").c_str(), p.large, unit);
    bench::PrintFigure((base + " anchor growth").c_str(), p.anchorLarge / p.anchorSmall, "x");
    double growth = (p.large / p.small) / (p.anchorLarge / p.anchorSmall);
    return bench::PrintRatio((base + " 1 MB / 100 KB over the anchor").c_str(), growth, 1.30);
}

double CopyPerKb(const Kit& kit) {
    std::vector<char> out(kit.text.size());
    return bench::BestOfFive([&] {
               for (int i = 0; i < 4; ++i) {
                   std::memcpy(out.data(), kit.text.data(), kit.text.size());
                   gSink = gSink + out[static_cast<size_t>(i)];
               }
           }) *
           1e6 / (4.0 * static_cast<double>(kit.text.size()) / 1024.0);
}

// The call a caller would make instead of asking the kit: GDI measuring one line of the
// text in a font of the text, at the same place of the same text.
double MeasurePerOp(const Kit& kit) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    size_t middle = kit.text.size() / 2;
    double t = bench::BestOfFive([&] {
        for (int i = 0; i < kOps; ++i) {
            SIZE size{};
            GetTextExtentPoint32A(dc, kit.text.data() + middle + static_cast<size_t>(i), 80, &size);
            gSink = gSink + size.cx;
        }
    });
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return t * 1e6 / kOps;
}

double LayoutPerKb(Kit& kit) {
    return bench::BestOfFive([&] {
               pgResetDocBounds(kit.obj);
               gSink = gSink + pgTotalTextHeight(kit.obj, 1);
           }) *
           1e6 / (static_cast<double>(kit.text.size()) / 1024.0);
}

double InsertAt(Kit& kit, int32_t at) {
    return bench::BestOfFive([&] {
               for (int i = 0; i < kOps; ++i) {
                   pgInsert(kit.obj, "e", 1, at, 2, 0, 0);
                   gSink = gSink + pgTotalTextHeight(kit.obj, 1);
               }
               select_pair r{at, at + kOps};
               pgDelete(kit.obj, &r, 0);
               gSink = gSink + pgTotalTextHeight(kit.obj, 1);
           }) *
           1e6 / kOps;
}

double PointToChar(Kit& kit) {
    int32_t height = pgTotalTextHeight(kit.obj, 1);
    return bench::BestOfFive([&] {
               for (int i = 0; i < kOps; ++i) {
                   KitPoint p{static_cast<int32_t>((i * 7919u) % static_cast<uint32_t>(height)),
                              static_cast<int32_t>((i * 31u) % 600u)};
                   gSink = gSink + pgPtToChar(kit.obj, &p, 0);
               }
           }) *
           1e6 / kOps;
}

double DisplayScreen(Kit& kit) {
    testsupport::DibCanvas canvas(600, 800);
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
    double t = bench::BestOfFive([&] {
        for (int i = 0; i < 5; ++i)
            pgDisplay(kit.obj, &device, 0, 0, nullptr, 3);
        GdiFlush();
    });
    pgCloseDevice(&kit.globals, &device);
    return t * 1e6 / 5;
}

} // namespace

int main() {
    Kit small(100 * 1024), large(1024 * 1024);
    bool met = true;
    met = Report("full layout", "us/KB",
                 {LayoutPerKb(small), LayoutPerKb(large), CopyPerKb(small), CopyPerKb(large)}) &&
          met;
    double measureSmall = MeasurePerOp(small), measureLarge = MeasurePerOp(large);
    met = Report("insert in the middle + total height", "us",
                 {InsertAt(small, 50 * 1024 + 3), InsertAt(large, 512 * 1024 + 3), measureSmall,
                  measureLarge}) &&
          met;
    met = Report("insert near the start + total height", "us",
                 {InsertAt(small, 1003), InsertAt(large, 1003), measureSmall, measureLarge}) &&
          met;
    met = Report("pgPtToChar", "us",
                 {PointToChar(small), PointToChar(large), measureSmall, measureLarge}) &&
          met;
    met = Report("pgDisplay of a 600 x 800 screen", "us",
                 {DisplayScreen(small), DisplayScreen(large), measureSmall, measureLarge}) &&
          met;
    return met ? 0 : 1;
}
