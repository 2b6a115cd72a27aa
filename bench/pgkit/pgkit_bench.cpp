// Text kit figures at 10 KB and 1 MB of text: typing at the end and among 10,000 style runs,
// setting styles on seeded random ranges, and undo then redo of a whole typing run. Each
// figure is nanoseconds per operation; the ratio 1 MB / 10 KB shows that costs do not grow
// with the text.
#include "bench_timer.h"
#include "pgkit.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kKeys = 20000;

struct Kit {
    KitMemGlobals mem{};
    KitGlobals globals{};
    Kit() {
        pgMemStartup(&mem, 0);
        pgInit(&globals, &mem);
    }
    ~Kit() {
        pgShutdown(&globals);
        pgMemShutdown(&mem);
    }
    KitRef Text(int32_t size) {
        KitRef obj = pgNew(&globals, 0, 0, 0, 0, 0);
        std::string text(static_cast<size_t>(size), 'x');
        for (int32_t i = 80; i < size; i += 81)
            text[static_cast<size_t>(i)] = 13;
        pgInsert(obj, text.data(), size, 0, 2, 0, 0);
        return obj;
    }
};

void Bold(KitRef obj, int32_t a, int32_t b, bool on) {
    KitStyle s{}, m{};
    s.styles[0] = on ? 1 : 0;
    m.styles[0] = 1;
    select_pair r{a, b};
    pgSetStyleInfo(obj, &r, &s, &m, 0);
}

// Types keys at the caret, one undo record per run of kKeys keys.
void TypeRun(KitRef obj) {
    KitRef rec = 0;
    for (int i = 0; i < kKeys; ++i) {
        rec = pgPrepareUndo(obj, KIT_UNDO_TYPING, reinterpret_cast<void*>(rec));
        char key = static_cast<char>('a' + i % 26);
        pgInsert(obj, &key, 1, -1, 0, 0, 0);
    }
    pgDisposeUndo(rec);
}

double TypingAtEnd(int32_t size) {
    Kit kit;
    KitRef obj = kit.Text(size);
    return bench::BestOfFive([&] {
               int32_t n = pgTextSize(obj);
               pgSetSelection(obj, n, n, 0, 0);
               TypeRun(obj);
           }) *
           1e9 / kKeys;
}

double TypingAmongRuns(int32_t size) {
    Kit kit;
    KitRef obj = kit.Text(size);
    int32_t step = size / 10000;
    for (int32_t i = 0; i < 10000; i += 2)
        Bold(obj, i * step, (i + 1) * step, true);
    return bench::BestOfFive([&] {
               pgSetSelection(obj, size / 2 + 1, size / 2 + 1, 0, 0);
               TypeRun(obj);
           }) *
           1e9 / kKeys;
}

double RandomStyleSets(int32_t size) {
    Kit kit;
    KitRef obj = kit.Text(size);
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    constexpr int kSets = 10000;
    return bench::BestOfFive([&] {
               for (int i = 0; i < kSets; ++i) {
                   int32_t a = static_cast<int32_t>(next(static_cast<uint32_t>(size - 40)));
                   int32_t len = 1 + static_cast<int32_t>(next(32));
                   Bold(obj, a, a + len, next(2) == 0);
               }
           }) *
           1e9 / kSets;
}

double UndoRedoPerByte(int32_t size) {
    Kit kit;
    KitRef obj = kit.Text(size);
    pgSetSelection(obj, size / 2, size / 2, 0, 0);
    KitRef rec = 0;
    for (int i = 0; i < kKeys; ++i) {
        rec = pgPrepareUndo(obj, KIT_UNDO_TYPING, reinterpret_cast<void*>(rec));
        char key = static_cast<char>('a' + i % 26);
        pgInsert(obj, &key, 1, -1, 0, 0, 0);
    }
    constexpr int kRounds = 50;
    double t = bench::BestOfFive([&] {
        for (int i = 0; i < kRounds; ++i) {
            pgUndo(obj, rec, 1, 0);
            pgUndo(obj, rec, 1, 0);
        }
    });
    pgDisposeUndo(rec);
    return t * 1e9 / (static_cast<double>(kKeys) * kRounds);
}

bool Figure(const char* name, double (*measure)(int32_t)) {
    double small = measure(10 * 1024);
    double large = measure(1024 * 1024);
    std::string base(name);
    bench::PrintFigure((base + " at 10 KB").c_str(), small, "ns/op");
    bench::PrintFigure((base + " at 1 MB").c_str(), large, "ns/op");
    return bench::PrintRatio((base + " 1 MB / 10 KB").c_str(), large / small, 1.5);
}

} // namespace

int main() {
    bool met = Figure("typing at the end", TypingAtEnd);
    met = Figure("typing among 10,000 style runs", TypingAmongRuns) && met;
    met = Figure("style set on random ranges", RandomStyleSets) && met;
    met = Figure("undo and redo of a typing run, per byte", UndoRedoPerByte) && met;
    return met ? 0 : 1;
}
