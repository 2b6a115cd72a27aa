// Per-operation cost of a document's history and selection at two sizes. Every figure is taken
// at 10,000 and at 1,000,000 commands (selection: 1,000 and 100,000 items) and the larger
// figure may be at most 1.30 times the smaller one per operation: a push, an undo, a redo, a
// trimming push and a group's gathering all cost the same at any depth of history, and so does
// each item of a selection that is built by extension and replaced by one click.
//   push:          n commands pushed onto a stack without limits.
//   undo all:      the n commands undone.
//   redo all:      the n commands redone.
//   trimmed push:  n pushes with an undo count limit of 1,000 and a size limit of 64 KB.
//   group:         n commands executed inside one open group, then the group ended.
//   selection:     n items selected by extension, then a plain click on another item.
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
#include <string>
#include <memory>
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

int main() {
    const Figures small = MeasureHistory(10000);
    const Figures large = MeasureHistory(1000000);
    const char* names[] = {"push", "undo all", "redo all", "trimmed push", "group"};
    const bench::Sample* s[] = {&small.push, &small.undo, &small.redo, &small.trimmed,
                                &small.group};
    const bench::Sample* l[] = {&large.push, &large.undo, &large.redo, &large.trimmed,
                                &large.group};
    for (int i = 0; i < 5; ++i) {
        bench::PrintSample((std::string(names[i]) + " at 10,000").c_str(), *s[i], 1e9, "ns/op");
        bench::PrintSample((std::string(names[i]) + " at 1,000,000").c_str(), *l[i], 1e9, "ns/op");
        bench::CheckRatio((std::string(names[i]) + ": 1,000,000 against 10,000").c_str(), *l[i],
                          *s[i], 1.30, 1e9, "ns/op");
    }
    const bench::Sample selectSmall = MeasureSelection(1000);
    const bench::Sample selectLarge = MeasureSelection(100000);
    bench::PrintSample("selection at 1,000", selectSmall, 1e9, "ns/item");
    bench::PrintSample("selection at 100,000", selectLarge, 1e9, "ns/item");
    bench::CheckRatio("selection: 100,000 against 1,000", selectLarge, selectSmall, 1.30, 1e9,
                      "ns/item");
    return bench::ExitCode();
}
