// The document tool over a recording engine: local files of 1 MB and 16 MB fed through
// LoadDocumentFile (per KB), and one tick of the tool's timer with 100 and 1,000 documents each
// waiting for a delivery that has not arrived (per record). Each pair is timed in turns, and the
// larger size's figure per unit over the smaller's must stay within 1.30: a file is read once in
// fixed chunks, and a tick looks at each waiting delivery once.
#include "bench_main.h"
#include "bench_report.h"
#include "delivery.h"
#include "doctool_harness.h"
#include "document_loading.h"
#include "kezcore.h"
#include "tool_state.h"

#include <windows.h>

#include <numeric>
#include <string>
#include <vector>

using namespace doctool_test;

namespace {

constexpr int kRounds = 7;
// A tick over 100 records takes microseconds: each timed run averages this many.
constexpr int kTicks = 20;

class Bench : public DocToolHarness {
public:
    bool Begin() { return Install() && StartTool(); }
    ~Bench() { Remove(); }

    // Loads the file through a new form and closes the form again; the seconds of the load and
    // whether every byte reached the document.
    double LoadOnce(const std::string& path, size_t size, bool* whole) {
        Recorder().calls.clear();
        Frame().calls.clear();
        const size_t forms = Frame().forms.size();
        const double seconds = bench::Seconds([&] { foliotool::LoadDocumentFile(path.c_str()); });
        bool ok = Frame().forms.size() == forms + 1;
        if (ok) {
            FakeForm* form = Frame().forms.back().get();
            const FakeDocument* document = DocumentOf(HandleOf(form));
            ok = document != nullptr &&
                 std::accumulate(document->adds.begin(), document->adds.end(), size_t{0}) == size;
            DestroyWindow(form->parent);
            form->parent = nullptr;
        }
        *whole = *whole && ok;
        return seconds;
    }

    // count forms, each asking for a database record that is not there; the forms made.
    std::vector<FakeForm*> WaitingForms(int count, uint32_t firstId) {
        std::vector<FakeForm*> forms;
        for (int i = 0; i < count; ++i) {
            FakeForm* form = CreateForm();
            const uint32_t id = firstId + static_cast<uint32_t>(i);
            SendAtom(31, 19, &id, sizeof id, form->formId);
            forms.push_back(form);
        }
        return forms;
    }

    // kTicks ticks in a row as the timer window receives them; the seconds of one.
    double Tick() {
        const HWND timer = foliotool::Tool().timerWindow;
        return bench::Seconds([&] {
                   for (int i = 0; i < kTicks; ++i)
                       SendMessageA(timer, foliotool::FOLIO_MSG_TICK, 0, 0);
               }) /
               kTicks;
    }
};

size_t QueuedDeliveries() {
    size_t count = 0;
    for (const foliotool::DodNode* node = foliotool::Tool().deliveries; node != nullptr;
         node = node->next)
        ++count;
    return count;
}

// Ids no run stored in client database 1 (which keeps its records between runs).
uint32_t FreeIds(uint32_t count) {
    uint32_t first = 0x7E000000;
    for (uint32_t i = 0; i < count; ++i)
        if (IDB_Exists(1, first + i) != 0) {
            first += i + 1;
            i = static_cast<uint32_t>(-1);
        }
    return first;
}

void FileFigures(Bench& bench) {
    const size_t small = size_t{1} << 20, large = size_t{16} << 20;
    const std::string smallPath = Bench::WriteFile("bench1mb.flx", small);
    const std::string largePath = Bench::WriteFile("bench16mb.flx", large);
    bool whole = true;
    std::vector<double> smallRuns, largeRuns;
    bench.LoadOnce(smallPath, small, &whole);
    bench.LoadOnce(largePath, large, &whole);
    for (int round = 0; round < kRounds; ++round) {
        smallRuns.push_back(bench.LoadOnce(smallPath, small, &whole));
        largeRuns.push_back(bench.LoadOnce(largePath, large, &whole));
    }
    DeleteFileA(smallPath.c_str());
    DeleteFileA(largePath.c_str());
    bench::Check("every file reached its document whole", whole);
    const bench::Sample perKbSmall = bench::PerUnit(bench::Summarize(smallRuns), small / 1024.0);
    const bench::Sample perKbLarge = bench::PerUnit(bench::Summarize(largeRuns), large / 1024.0);
    bench::PrintSample("LoadDocumentFile per KB, 1 MB", perKbSmall, 1e9, "ns");
    bench::PrintSample("LoadDocumentFile per KB, 16 MB", perKbLarge, 1e9, "ns");
    bench::CheckRatio("LoadDocumentFile per KB, 16 MB over 1 MB", perKbLarge, perKbSmall, 1.30, 1e9,
                      "ns");
}

void TickFigures(Bench& bench) {
    constexpr int kSmall = 100, kLarge = 1000;
    const uint32_t smallIds = FreeIds(kSmall + kLarge);
    const uint32_t largeIds = smallIds + kSmall;
    std::vector<double> smallRuns, largeRuns;
    bool waiting = true;
    // The two sets of forms in turn: each timed with only its own documents open and waiting.
    auto run = [&](int count, uint32_t ids, std::vector<double>* runs) {
        std::vector<FakeForm*> forms = bench.WaitingForms(count, ids);
        waiting = waiting && QueuedDeliveries() == static_cast<size_t>(count);
        Recorder().calls.clear();
        const double seconds = bench.Tick();
        waiting = waiting && QueuedDeliveries() == static_cast<size_t>(count) &&
                  Recorder().Count("idle") == kTicks && Recorder().Count("streamBegin") == 0;
        if (runs != nullptr)
            runs->push_back(seconds);
        for (FakeForm* form : forms) {
            DestroyWindow(form->parent);
            form->parent = nullptr;
        }
        waiting = waiting && QueuedDeliveries() == 0;
    };
    run(kSmall, smallIds, nullptr);
    run(kLarge, largeIds, nullptr);
    for (int round = 0; round < kRounds; ++round) {
        run(kSmall, smallIds, &smallRuns);
        run(kLarge, largeIds, &largeRuns);
    }
    bench::Check("every delivery waited through the tick and went with its form", waiting);
    const bench::Sample perSmall = bench::PerUnit(bench::Summarize(smallRuns), kSmall);
    const bench::Sample perLarge = bench::PerUnit(bench::Summarize(largeRuns), kLarge);
    bench::PrintSample("tick per waiting record, 100", perSmall, 1e9, "ns");
    bench::PrintSample("tick per waiting record, 1,000", perLarge, 1e9, "ns");
    bench::CheckRatio("tick per waiting record, 1,000 over 100", perLarge, perSmall, 1.30, 1e9,
                      "ns");
}

void RunBenchmark() {
    Bench bench;
    if (!bench::Check("the tool started over the recording engine", bench.Begin()))
        return;
    FileFigures(bench);
    TickFigures(bench);
}

} // namespace

int main() {
    return bench::Main(RunBenchmark);
}
