// Per-operation cost of a document's history and selection at two sizes. Every figure is taken
// at 10,000 and at 1,000,000 commands (selection: 1,000 and 100,000 items): a push, an undo, a
// redo, a trimming push and a group's gathering all cost the same at any depth of history, and
// so does each item of a selection that is built by extension and replaced by one click.
//   push:          n commands pushed onto a stack without limits.
//   undo all:      the n commands undone.
//   redo all:      the n commands redone.
//   trimmed push:  n pushes with an undo count limit of 1,000 and a size limit of 64 KB.
//   group:         n commands executed inside one open group, then the group ended.
//   selection:     n items selected by extension, then a plain click on another item.
// Beside each, the anchor a user would write instead over the same commands and items (a
// std::vector of the commands, each undone or done again as it moves between two vectors, a
// std::deque trimmed at the front, a std::unordered_set of the selected items), whose growth
// our growth may exceed by at most 1.30: that is each figure's target. The larger figure over
// the smaller alone is printed too; the anchor's shows what the caches and the heap add.
#include "bench_main.h"
#include "bench_report.h"

#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_command.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_selection.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bench::Sample Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    bench::Sample sample;
    sample.median = times[times.size() / 2];
    sample.spread = (times.back() - times.front()) / sample.median;
    return sample;
}

struct Figures {
    bench::Sample push, undo, redo, trimmed, group;
};

void DeleteAll(std::vector<VqCommand*>& commands) {
    for (VqCommand* command : commands)
        delete command;
    commands.clear();
}

// The same work on standard containers. The group's anchor is the push's: gathering a command
// into a group is a push onto the group's list.
Figures MeasureAnchors(size_t n) {
    Figures f;
    std::vector<VqCommand*> done, undone;
    bool ok = true;
    f.push = bench::PerUnit(bench::Measure([&] {
                                DeleteAll(done);
                                for (size_t i = 0; i < n; ++i)
                                    done.push_back(new VqCommand(16));
                            }),
                            double(n));
    std::vector<double> undoTimes, redoTimes;
    for (int run = 0; run < 6; ++run) {
        double t = Now();
        for (size_t i = 0; i < n; ++i) {
            done.back()->Undo();
            undone.push_back(done.back());
            done.pop_back();
        }
        const double undoneTime = Now() - t;
        t = Now();
        for (size_t i = 0; i < n; ++i) {
            undone.back()->Do();
            done.push_back(undone.back());
            undone.pop_back();
        }
        const double redoneTime = Now() - t;
        if (run > 0) {
            undoTimes.push_back(undoneTime);
            redoTimes.push_back(redoneTime);
        }
    }
    ok = ok && done.size() == n && undone.empty();
    f.undo = bench::PerUnit(Median(undoTimes), double(n));
    f.redo = bench::PerUnit(Median(redoTimes), double(n));
    DeleteAll(done);
    std::deque<VqCommand*> kept;
    f.trimmed = bench::PerUnit(bench::Measure([&] {
                                   for (VqCommand* command : kept)
                                       delete command;
                                   kept.clear();
                                   for (size_t i = 0; i < n; ++i) {
                                       kept.push_back(new VqCommand(16));
                                       if (kept.size() > 1000) {
                                           delete kept.front();
                                           kept.pop_front();
                                       }
                                   }
                               }),
                               double(n));
    ok = ok && kept.size() == 1000;
    for (VqCommand* command : kept)
        delete command;
    f.group = f.push;
    bench::Check(("anchor history of " + std::to_string(n)).c_str(), ok);
    return f;
}

Figures MeasureHistory(size_t n) {
    Figures f;
    std::unique_ptr<VqCommandStack> stack;
    bool ok = true;
    f.push = bench::PerUnit(bench::Measure([&] {
                                stack = std::make_unique<VqCommandStack>();
                                for (size_t i = 0; i < n; ++i)
                                    stack->Push(new VqCommand(16));
                            }),
                            double(n));
    ok = ok && stack->UndoStack().GetCount() == n;
    // Undo all and redo all alternate over the same history; each is timed on its own.
    std::vector<double> undoTimes, redoTimes;
    for (int run = 0; run < 6; ++run) {
        double t = Now();
        for (size_t i = 0; i < n; ++i)
            stack->Undo();
        const double undone = Now() - t;
        ok = ok && stack->RedoStack().GetCount() == n;
        t = Now();
        for (size_t i = 0; i < n; ++i)
            stack->Redo();
        const double redone = Now() - t;
        ok = ok && stack->UndoStack().GetCount() == n;
        if (run > 0) { // the first runs warm up
            undoTimes.push_back(undone);
            redoTimes.push_back(redone);
        }
    }
    f.undo = bench::PerUnit(Median(undoTimes), double(n));
    f.redo = bench::PerUnit(Median(redoTimes), double(n));
    stack.reset();
    f.trimmed = bench::PerUnit(bench::Measure([&] {
                                   stack = std::make_unique<VqCommandStack>();
                                   stack->UndoStack().countLimit = 1000;
                                   stack->UndoStack().sizeLimit = 64 * 1024;
                                   for (size_t i = 0; i < n; ++i)
                                       stack->Push(new VqCommand(16));
                               }),
                               double(n));
    ok = ok && stack->UndoStack().GetCount() == 1000;
    stack.reset();
    FakeEngineServices services;
    std::unique_ptr<FakeDocument> document;
    f.group = bench::PerUnit(bench::Measure([&] {
                                 document = std::make_unique<FakeDocument>();
                                 document->BeginCommandGroup(16);
                                 for (size_t i = 0; i < n; ++i)
                                     document->ExecuteCommand(new VqCommand(16));
                                 document->EndCommandGroup(false);
                             }),
                             double(n));
    auto* list = dynamic_cast<VqCommandList*>(document->GetCommandStack().GetTopCommand(1));
    ok = ok && list && list->GetCount() == n;
    bench::Check(("history of " + std::to_string(n)).c_str(), ok);
    return f;
}

// The anchor of a selection: the selected items in a std::unordered_set, extended one by one,
// then replaced by one.
bench::Sample MeasureSelectionAnchor(size_t n) {
    std::vector<RecordingItem> items(n + 1);
    std::unordered_set<RecordingItem*> selected;
    const bench::Sample sample = bench::PerUnit(bench::Measure([&] {
                                                    selected.clear();
                                                    for (size_t i = 0; i < n; ++i)
                                                        selected.insert(&items[i]);
                                                    selected.clear();
                                                    selected.insert(&items[n]);
                                                }),
                                                double(n));
    bench::Check(("anchor selection of " + std::to_string(n)).c_str(),
                 selected.size() == 1 && selected.count(&items[n]) == 1);
    return sample;
}

bench::Sample MeasureSelection(size_t n) {
    FakeEngineServices services;
    FakeDocument document;
    std::vector<RecordingItem*> items;
    for (size_t i = 0; i <= n; ++i) {
        items.push_back(new RecordingItem());
        document.AddChild(items.back());
    }
    VqSelection& selection = document.GetSelection();
    const bench::Sample sample = bench::PerUnit(bench::Measure([&] {
                                                    selection.Select(items[0], 0);
                                                    for (size_t i = 1; i < n; ++i)
                                                        selection.Select(items[i], 1);
                                                    selection.Select(items[n], 0);
                                                }),
                                                double(n));
    bench::Check(("selection of " + std::to_string(n)).c_str(),
                 selection.GetCount() == 1 && selection.GetFirst() == items[n] &&
                     selection.CheckInvariants() == nullptr);
    return sample;
}

} // namespace

static void RunBenchmark() {
    const Figures small = MeasureHistory(10000);
    const Figures large = MeasureHistory(1000000);
    const Figures anchorSmall = MeasureAnchors(10000);
    const Figures anchorLarge = MeasureAnchors(1000000);
    const char* names[] = {"push", "undo all", "redo all", "trimmed push", "group"};
    auto fields = [](const Figures& f) {
        return std::vector<const bench::Sample*>{&f.push, &f.undo, &f.redo, &f.trimmed, &f.group};
    };
    const auto s = fields(small), l = fields(large), as = fields(anchorSmall),
               al = fields(anchorLarge);
    for (int i = 0; i < 5; ++i) {
        const std::string name = names[i];
        bench::PrintSample((name + " at 10,000").c_str(), *s[i], 1e9, "ns/op");
        bench::PrintSample((name + " at 1,000,000").c_str(), *l[i], 1e9, "ns/op");
        bench::PrintSample((name + " anchor at 10,000").c_str(), *as[i], 1e9, "ns/op");
        bench::PrintSample((name + " anchor at 1,000,000").c_str(), *al[i], 1e9, "ns/op");
        bench::PrintSizeRatio((name + ": 1,000,000 against 10,000").c_str(), *l[i], *s[i]);
        bench::CheckGrowth((name + " growth against the anchor's").c_str(), *s[i], *l[i], *as[i],
                           *al[i]);
    }
    const bench::Sample selectSmall = MeasureSelection(1000);
    const bench::Sample selectLarge = MeasureSelection(100000);
    const bench::Sample anchorSelectSmall = MeasureSelectionAnchor(1000);
    const bench::Sample anchorSelectLarge = MeasureSelectionAnchor(100000);
    bench::PrintSample("selection at 1,000", selectSmall, 1e9, "ns/item");
    bench::PrintSample("selection at 100,000", selectLarge, 1e9, "ns/item");
    bench::PrintSample("selection anchor at 1,000", anchorSelectSmall, 1e9, "ns/item");
    bench::PrintSample("selection anchor at 100,000", anchorSelectLarge, 1e9, "ns/item");
    bench::PrintSizeRatio("selection: 100,000 against 1,000", selectLarge, selectSmall);
    bench::CheckGrowth("selection growth against the anchor's", selectSmall, selectLarge,
                       anchorSelectSmall, anchorSelectLarge);
}

int main() {
    return bench::Main(RunBenchmark);
}
