// Text kit editing at 10 KB and 1 MB of text, each figure per operation and its growth from
// 10 KB to 1 MB divided by an anchor's growth over the same sizes (at most 1.30), so what the
// caches and the heap add at 1 MB cancels:
//   typing at the end:       keys typed at the end, one undo record per run of kKeys keys;
//   typing among style runs: the same in the middle of text with 10,000 style runs;
//     anchor of both: the same keys appended to a std::string holding the same text.
//   style set on random ranges: bold set or cleared on seeded random ranges; anchor: the same
//     sets on a std::map of run starts, the structure a caller would keep instead.
//   undo and redo of a typing run, per byte; anchor: copying the run's bytes out and back.
// Every run checks its work: the text grows by each run's keys, the styles read back agree
// with the map's, an undo takes the run away again.
#include "bench_main.h"
#include "bench_report.h"
#include "pgkit.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kKeys = 20000;
volatile uint32_t gSink;

struct Kit {
    KitMemGlobals mem{};
    KitGlobals globals{};
    std::string text;
    KitRef obj = 0;
    explicit Kit(int32_t size) : text(static_cast<size_t>(size), 'x') {
        pgMemStartup(&mem, 0);
        pgInit(&globals, &mem);
        obj = pgNew(&globals, 0, 0, 0, 0, 0);
        for (int32_t i = 80; i < size; i += 81)
            text[static_cast<size_t>(i)] = 13;
        pgInsert(obj, text.data(), size, 0, 2, 0, 0);
    }
    ~Kit() {
        pgShutdown(&globals);
        pgMemShutdown(&mem);
    }
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;
};

// "what, at 10 KB" for the check lines.
std::string At(const char* what, int32_t size) {
    return std::string(what) + (size >= 1024 * 1024 ? ", at 1 MB" : ", at 10 KB");
}

struct Figures {
    bench::Sample ours, anchor; // seconds per operation
};

void Bold(KitRef obj, int32_t a, int32_t b, bool on) {
    KitStyle s{}, m{};
    s.styles[0] = on ? 1 : 0;
    m.styles[0] = 1;
    select_pair r{a, b};
    pgSetStyleInfo(obj, &r, &s, &m, 0);
}

bool IsBold(KitRef obj, int32_t at) {
    KitStyle s{}, m{};
    select_pair r{at, at + 1};
    pgGetStyleInfo(obj, &r, &s, &m, 0);
    return s.styles[0] != 0;
}

// Types kKeys keys at the caret as one typing run.
KitRef TypeRun(KitRef obj) {
    KitRef rec = 0;
    for (int i = 0; i < kKeys; ++i) {
        rec = pgPrepareUndo(obj, KIT_UNDO_TYPING, reinterpret_cast<void*>(rec));
        char key = static_cast<char>('a' + i % 26);
        pgInsert(obj, &key, 1, -1, 0, 0, 0);
    }
    return rec;
}

// The anchor of typing: the same keys appended to a string holding the same text.
bench::Sample AppendKeys(const std::string& text) {
    std::string copy = text;
    return bench::PerUnit(bench::Measure([&] {
                              for (int i = 0; i < kKeys; ++i)
                                  copy.push_back(static_cast<char>('a' + i % 26));
                              gSink = static_cast<uint32_t>(copy.size());
                              copy.resize(text.size());
                          }),
                          kKeys);
}

// Types a run at the end or in the middle, then deletes it again so that every run types
// into the same text.
Figures Typing(int32_t size, bool amongRuns) {
    Kit kit(size);
    if (amongRuns) {
        const int32_t step = size / 10000;
        for (int32_t i = 0; i < 10000; i += 2)
            Bold(kit.obj, i * step, (i + 1) * step, true);
    }
    bool grew = true;
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                const int32_t before = pgTextSize(kit.obj);
                                const int32_t at = amongRuns ? size / 2 + 1 : before;
                                pgSetSelection(kit.obj, at, at, 0, 0);
                                pgDisposeUndo(TypeRun(kit.obj));
                                grew &= pgTextSize(kit.obj) == before + kKeys;
                                select_pair typed{at, at + kKeys};
                                pgDelete(kit.obj, &typed, 0);
                            }),
                            kKeys);
    bench::Check(At(amongRuns ? "typing among style runs adds every key"
                              : "typing at the end adds every key",
                    size)
                     .c_str(),
                 grew);
    f.anchor = AppendKeys(kit.text);
    return f;
}

Figures TypingAtEnd(int32_t size) {
    return Typing(size, false);
}

Figures TypingAmongRuns(int32_t size) {
    return Typing(size, true);
}

// Sets bold on or off over [a, b) in a map of run starts (start -> bold from there on).
void MapBold(std::map<int32_t, bool>& runs, int32_t a, int32_t b, bool on) {
    auto boldAt = [&](int32_t at) {
        auto it = runs.upper_bound(at);
        return it != runs.begin() && std::prev(it)->second;
    };
    const bool after = boldAt(b);
    runs.erase(runs.lower_bound(a), runs.upper_bound(b));
    runs[a] = on;
    runs[b] = after;
}

Figures RandomStyleSets(int32_t size) {
    Kit kit(size);
    constexpr int kSets = 10000;
    struct Set {
        int32_t a, b;
        bool on;
    };
    std::vector<Set> sets;
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kSets; ++i) {
        const auto a = static_cast<int32_t>(next(static_cast<uint32_t>(size - 40)));
        const auto len = 1 + static_cast<int32_t>(next(32));
        sets.push_back({a, a + len, next(2) == 0});
    }
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                for (const Set& s : sets)
                                    Bold(kit.obj, s.a, s.b, s.on);
                            }),
                            kSets);
    std::map<int32_t, bool> runs;
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (const Set& s : sets)
                                      MapBold(runs, s.a, s.b, s.on);
                                  gSink = static_cast<uint32_t>(runs.size());
                              }),
                              kSets);
    bool agree = true;
    for (int32_t at = 7; at < size; at += size / 500) {
        auto it = runs.upper_bound(at);
        agree &= IsBold(kit.obj, at) == (it != runs.begin() && std::prev(it)->second);
    }
    bench::Check(At("styles set on random ranges read back as set", size).c_str(), agree);
    return f;
}

Figures UndoRedoPerByte(int32_t size) {
    Kit kit(size);
    pgSetSelection(kit.obj, size / 2, size / 2, 0, 0);
    KitRef rec = TypeRun(kit.obj);
    constexpr int kRounds = 50;
    bool whole = true;
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                for (int i = 0; i < kRounds; ++i) {
                                    pgUndo(kit.obj, rec, 1, 0);
                                    whole &= pgTextSize(kit.obj) == size;
                                    pgUndo(kit.obj, rec, 1, 0);
                                }
                                whole &= pgTextSize(kit.obj) == size + kKeys;
                            }),
                            static_cast<double>(kKeys) * kRounds);
    pgDisposeUndo(rec);
    bench::Check(At("undo takes the typing run away and redo puts it back", size).c_str(), whole);
    std::vector<char> run(kKeys, 'r'), saved(kKeys);
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int i = 0; i < kRounds; ++i) {
                                      std::memcpy(saved.data(), run.data(), run.size());
                                      std::memcpy(run.data(), saved.data(), run.size());
                                  }
                                  gSink = static_cast<uint32_t>(run[kKeys / 2]);
                              }),
                              static_cast<double>(kKeys) * kRounds);
    return f;
}

void Figure(const char* name, const char* anchor, Figures (*measure)(int32_t)) {
    const Figures small = measure(10 * 1024);
    const Figures large = measure(1024 * 1024);
    const std::string base(name);
    bench::PrintSample((base + " at 10 KB").c_str(), small.ours, 1e9, "ns/op");
    bench::PrintSample((base + " at 1 MB").c_str(), large.ours, 1e9, "ns/op");
    bench::PrintSample((std::string(anchor) + " at 10 KB").c_str(), small.anchor, 1e9, "ns/op");
    bench::PrintSample((std::string(anchor) + " at 1 MB").c_str(), large.anchor, 1e9, "ns/op");
    bench::CheckGrowth((base + " 10 KB to 1 MB / " + anchor).c_str(), small.ours, large.ours,
                       small.anchor, large.anchor);
}

} // namespace

static void RunBenchmark() {
    Figure("typing at the end", "std::string append", TypingAtEnd);
    Figure("typing among 10,000 style runs", "std::string append", TypingAmongRuns);
    Figure("style set on random ranges", "std::map of run starts", RandomStyleSets);
    Figure("undo and redo of a typing run, per byte", "memcpy of the run", UndoRedoPerByte);
}

int main() {
    return bench::Main(RunBenchmark);
}
