// Text kit layout figures at 100 KB and 1 MB of styled text (500-byte paragraphs, a style
// change every 40 characters over three faces and two sizes, a 600-pixel page): a full layout
// per KB, one character inserted in the middle and near the start with the total height asked
// for, a hit test, and one 600 x 800 screen drawn into a DIB section. Each figure's growth
// from 100 KB to 1 MB is divided by an anchor's growth over the same text (a copy of the
// bytes for the layout, GDI measuring a line of the same text for single operations), so
// caches and the heap cancel out; a quotient above 1.30 misses. The four figures of a target
// are timed in turns, nine rounds after a warm-up, so that a change in the machine's load falls
// on all four alike. Each run checks its work: the
// layout's height is the same every time, an insertion and its deletion leave the text as it
// was, hit tests land inside the text, and the screen is drawn.
#include "bench_main.h"
#include "bench_report.h"
#include "dib_canvas.h"
#include "pgkit.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

volatile int64_t gSink = 0;
constexpr int kOps = 200;
// Timed rounds of every figure: the four of a target are timed in turns.
constexpr int kRuns = 9;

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

// One timed step and how many units of work it does (KB, operations).
struct Step {
    std::function<void()> work;
    double units;
};

// Times ours and the anchor at both sizes in turns (so that a change in the machine's load
// falls on all four alike), prints the four figures and checks ours' growth over the anchor's.
void Report(const char* name, const char* anchor, const char* unit, const Step& small,
            const Step& large, const Step& anchorSmall, const Step& anchorLarge) {
    const std::vector<bench::Sample> t =
        bench::MeasureInTurns({small.work, large.work, anchorSmall.work, anchorLarge.work}, kRuns);
    const bench::Sample s = bench::PerUnit(t[0], small.units),
                        l = bench::PerUnit(t[1], large.units),
                        as = bench::PerUnit(t[2], anchorSmall.units),
                        al = bench::PerUnit(t[3], anchorLarge.units);
    std::string base(name);
    bench::PrintSample((base + " at 100 KB").c_str(), s, 1e6, unit);
    bench::PrintSample((base + " at 1 MB").c_str(), l, 1e6, unit);
    bench::PrintSample((std::string(anchor) + " at 100 KB").c_str(), as, 1e6, unit);
    bench::PrintSample((std::string(anchor) + " at 1 MB").c_str(), al, 1e6, unit);
    bench::CheckGrowth((base + " 100 KB to 1 MB / " + anchor).c_str(), s, l, as, al);
}

// "what, at 100 KB" for the check lines.
std::string At(const char* what, const Kit& kit) {
    return std::string(what) + (kit.text.size() >= 1024 * 1024 ? ", at 1 MB" : ", at 100 KB");
}

double Kilobytes(const Kit& kit) {
    return static_cast<double>(kit.text.size()) / 1024.0;
}

// The anchor of the layout: the text's bytes copied, four times a step.
class Copy {
public:
    explicit Copy(const Kit& kit) : kit_(kit), out_(kit.text.size()) {}
    Step step() {
        return {[this] {
                    for (int i = 0; i < 4; ++i) {
                        std::memcpy(out_.data(), kit_.text.data(), kit_.text.size());
                        gSink = gSink + out_[static_cast<size_t>(i)];
                    }
                },
                4.0 * Kilobytes(kit_)};
    }

private:
    const Kit& kit_;
    std::vector<char> out_;
};

// The anchor of single operations, the call a caller would make instead of asking the kit: GDI
// measuring one line of the text in a font of the text, at the same place of the same text.
class LineMeasure {
public:
    explicit LineMeasure(const Kit& kit)
        : kit_(kit), dc_(CreateCompatibleDC(nullptr)),
          font_(CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial")),
          old_(SelectObject(dc_, font_)) {}
    ~LineMeasure() {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    LineMeasure(const LineMeasure&) = delete;
    LineMeasure& operator=(const LineMeasure&) = delete;
    Step step() {
        return {[this] {
                    const size_t middle = kit_.text.size() / 2;
                    for (int i = 0; i < kOps; ++i) {
                        SIZE size{};
                        GetTextExtentPoint32A(
                            dc_, kit_.text.data() + middle + static_cast<size_t>(i), 80, &size);
                        gSink = gSink + size.cx;
                    }
                },
                kOps};
    }

private:
    const Kit& kit_;
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

// A full layout of the text, which must give the same height every time.
Step Layout(Kit& kit, bool& same) {
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    same = height > 0;
    return {[&kit, &same, height] {
                pgResetDocBounds(kit.obj);
                same &= pgTotalTextHeight(kit.obj, 1) == height;
            },
            Kilobytes(kit)};
}

// kOps characters inserted at one place with the total height asked for after each, then
// deleted, which must leave the text as it was.
Step InsertAt(Kit& kit, int32_t at, bool& restored) {
    const int32_t size = pgTextSize(kit.obj);
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    restored = true;
    return {[&kit, &restored, at, size, height] {
                for (int i = 0; i < kOps; ++i) {
                    pgInsert(kit.obj, "e", 1, at, 2, 0, 0);
                    gSink = gSink + pgTotalTextHeight(kit.obj, 1);
                }
                select_pair r{at, at + kOps};
                pgDelete(kit.obj, &r, 0);
                restored &= pgTextSize(kit.obj) == size && pgTotalTextHeight(kit.obj, 1) == height;
            },
            kOps};
}

// kOps hit tests over the whole text, each of which must land inside it.
Step PointToChar(Kit& kit, bool& inside) {
    const int32_t height = pgTotalTextHeight(kit.obj, 1);
    const int32_t size = pgTextSize(kit.obj);
    inside = true;
    return {[&kit, &inside, height, size] {
                for (int i = 0; i < kOps; ++i) {
                    KitPoint p{static_cast<int32_t>((i * 7919u) % static_cast<uint32_t>(height)),
                               static_cast<int32_t>((i * 31u) % 600u)};
                    const int32_t at = pgPtToChar(kit.obj, &p, 0);
                    inside &= at >= 0 && at <= size;
                    gSink = gSink + at;
                }
            },
            kOps};
}

// One 600 x 800 screen in the middle of the text drawn into a DIB section, five times a step.
class Screen {
public:
    explicit Screen(Kit& kit) : kit_(kit), canvas_(600, 800) { // starts white
        pgSetScrollValues(kit.obj, 0, 0, 0, 0);
        KitObjectProcs procs{};
        pgGetHooks(kit.obj, nullptr, &procs);
        procs.scrollAdjust = nullptr;
        pgSetHooks(kit.obj, nullptr, &procs);
        KitRect visible{0, 0, 800, 600};
        pgSetAreaBounds(kit.obj, nullptr, &visible);
        pgSetScrollValues(kit.obj, 0, 16000, 0, 0);
        pgInitDevice(&kit.globals, 0, reinterpret_cast<intptr_t>(canvas_.dc()), &device_);
    }
    ~Screen() { pgCloseDevice(&kit_.globals, &device_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    Step step() {
        return {[this] {
                    for (int i = 0; i < 5; ++i)
                        pgDisplay(kit_.obj, &device_, 0, 0, nullptr, 3);
                    GdiFlush();
                },
                5};
    }
    // The screen starts white and the text is black: some pixel is dark.
    bool Drawn() {
        bool drawn = false;
        for (uint32_t pixel : canvas_.Pixels())
            drawn |= (pixel & 0xFF) < 0x80;
        return drawn;
    }

private:
    Kit& kit_;
    testsupport::DibCanvas canvas_;
    KitDevice device_{};
};

} // namespace

static void RunBenchmark() {
    Kit small(100 * 1024), large(1024 * 1024);
    Kit* const kits[2] = {&small, &large};
    {
        bool same[2];
        Copy copySmall(small), copyLarge(large);
        Report("full layout", "memcpy of the text", "us/KB", Layout(small, same[0]),
               Layout(large, same[1]), copySmall.step(), copyLarge.step());
        for (int k = 0; k < 2; ++k)
            bench::Check(At("a full layout gives the same height every time", *kits[k]).c_str(),
                         same[k]);
    }
    LineMeasure measureSmall(small), measureLarge(large);
    const char* const measuring = "GetTextExtentPoint32A of a line";
    for (const auto& [name, smallAt, largeAt] :
         {std::tuple{"insert in the middle + total height", 50 * 1024 + 3, 512 * 1024 + 3},
          std::tuple{"insert near the start + total height", 1003, 1003}}) {
        bool restored[2];
        Report(name, measuring, "us", InsertAt(small, smallAt, restored[0]),
               InsertAt(large, largeAt, restored[1]), measureSmall.step(), measureLarge.step());
        for (int k = 0; k < 2; ++k)
            bench::Check(
                At("insertions and their deletion leave the text as it was", *kits[k]).c_str(),
                restored[k]);
    }
    {
        bool inside[2];
        Report("pgPtToChar", measuring, "us", PointToChar(small, inside[0]),
               PointToChar(large, inside[1]), measureSmall.step(), measureLarge.step());
        for (int k = 0; k < 2; ++k)
            bench::Check(At("every hit test lands inside the text", *kits[k]).c_str(), inside[k]);
    }
    {
        Screen screenSmall(small), screenLarge(large);
        Report("pgDisplay of a 600 x 800 screen", measuring, "us", screenSmall.step(),
               screenLarge.step(), measureSmall.step(), measureLarge.step());
        bench::Check(At("the screen shows text", small).c_str(), screenSmall.Drawn());
        bench::Check(At("the screen shows text", large).c_str(), screenLarge.Drawn());
    }
}

int main() {
    return bench::Main(RunBenchmark);
}
