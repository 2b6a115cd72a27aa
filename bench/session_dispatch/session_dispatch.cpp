// Cost of one atom through the support library's routing into a session context, with two
// SIDs alternating among 10 and among 1,000 live contexts, and of one client-database read of
// a random record among 1,000 and among 100,000 records of 16 bytes.
//   - A used context moves to the front of the context list, so an atom does not grow with the
//     count. The anchor is what a tool would do without the family: find the SID's context in
//     a std::unordered_map and call the handler; our growth from 10 to 1,000 over its growth at
//     most 1.30 (1,000 / 10 alone is printed too).
//   - A read touches one slot of the record table whatever the count: reads of the same number
//     of hot records (1,000 drawn at random) among 100,000 records and among 1,000 show the
//     count's cost apart from the caches' (reads spread over 100,000 records leave the caches
//     at every read, whatever the store). The anchor is the same reads (same ids, same order)
//     from a std::unordered_map of the same records; our growth over its growth at most 1.30.
//     Reads of random records among all of them have the same target. Each size's figure over
//     the other's alone is printed too.
// Every atom must reach its handler and every read must give back the record's bytes.
#include "bench_main.h"
#include "bench_report.h"
#include "kezcore.h"
#include "record_store.h"
#include "session_context.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kAtoms = 200000;
constexpr int kReads = 400000;
// Timed runs per read figure: reads that leave the caches vary with what else the machine runs.
constexpr int kReadRuns = 15;
constexpr uint16_t kSet = 70;
int64_t g_handled;
volatile uint32_t g_sink;

void Count(SessionContext* context) {
    ++g_handled;
    g_sink = g_sink + context->sid;
}

const AtomEntry kEntries[] = {OnContext(1, Count), kAtomListEnd};

intptr_t Atom(uint32_t sid) {
    const intptr_t args[6] = {0, 0, 0, static_cast<intptr_t>(sid), 0, 0};
    int32_t status = 0;
    return SendToolMessageV(TOOL_KIND_ATOM, kSet, 1, &status, 6, args);
}

struct Figures {
    bench::Sample ours, anchor; // seconds per operation
};

Figures AtomCosts(uint32_t contexts) {
    RegisterAtomTable(kSet, kEntries, nullptr);
    for (uint32_t sid = 1; sid <= contexts; ++sid)
        Atom(sid);
    char name[96];
    std::snprintf(name, sizeof name, "%u live contexts", contexts);
    bench::Check(name, LiveSessionContexts() == contexts);
    std::unordered_map<uint32_t, SessionContext*> anchor;
    for (uint32_t sid = 1; sid <= contexts; ++sid)
        anchor[sid] = FindSessionContext(sid);

    Figures f;
    bool everyAtom = true;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                const int64_t before = g_handled;
                                for (int i = 0; i < kAtoms; ++i)
                                    Atom(1 + (i & 1));
                                everyAtom &= g_handled - before == kAtoms;
                            }),
                            kAtoms);
    std::snprintf(name, sizeof name, "every atom handled, %u contexts", contexts);
    bench::Check(name, everyAtom);
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int i = 0; i < kAtoms; ++i) {
                                      SessionContext* context = anchor.find(1 + (i & 1))->second;
                                      Count(context);
                                  }
                              }),
                              kAtoms);
    CloseAllContexts();
    std::snprintf(name, sizeof name, "atom among %u contexts", contexts);
    bench::PrintSample(name, f.ours, 1e9, "ns");
    std::snprintf(name, sizeof name, "std::unordered_map find and call among %u contexts",
                  contexts);
    bench::PrintSample(name, f.anchor, 1e9, "ns");
    return f;
}

using bench::Seconds;

// Reads of the ids in order through IDB_Get and through the anchor map. The two are timed in
// turns, kReadRuns times each after a warm-up of both, so a change in what else the machine runs
// falls on both alike. Both loops fold every byte read into one sum, so both read whole records
// and the two sums must agree.
Figures TimeReads(const std::vector<uint32_t>& order,
                  const std::unordered_map<uint32_t, std::array<uint8_t, 16>>& anchor, bool& ok) {
    uint32_t oursSum = 0, anchorSum = 0;
    bool found = true;
    auto ours = [&] {
        uint32_t sum = 0;
        uint8_t buffer[16];
        for (int i = 0; i < kReads; ++i) {
            uint16_t length = sizeof buffer;
            found &=
                IDB_Get(1, order[i & 0xFFFF], buffer, &length, nullptr) != nullptr && length == 16;
            sum += buffer[i & 15];
        }
        oursSum = sum;
    };
    auto map = [&] {
        uint32_t sum = 0;
        uint8_t buffer[16];
        for (int i = 0; i < kReads; ++i) {
            auto at = anchor.find(order[i & 0xFFFF]);
            std::memcpy(buffer, at->second.data(), 16);
            sum += buffer[i & 15];
        }
        anchorSum = sum;
    };
    ours();
    map();
    std::vector<double> oursTimes, mapTimes;
    for (int run = 0; run < kReadRuns; ++run) {
        oursTimes.push_back(Seconds(ours));
        mapTimes.push_back(Seconds(map));
    }
    g_sink = oursSum + anchorSum;
    ok &= found && oursSum == anchorSum;
    return {bench::PerUnit(bench::Summarize(oursTimes), kReads),
            bench::PerUnit(bench::Summarize(mapTimes), kReads)};
}

// Records read: "hot" reads keep to kHotRecords records drawn at random from the whole set
// (every record at the small size), so both sizes touch the same amount of memory and the
// figures differ only by what the record count costs a read; "sweep" reads draw from every
// record, so at the large size nearly every read leaves the caches, for the anchor as for us.
struct ReadFigures {
    Figures hot, sweep;
};
constexpr uint32_t kHotRecords = 1000;

ReadFigures ReadCosts(const std::string& folder, uint32_t records) {
    CreateDirectoryA(folder.c_str(), nullptr);
    DeleteFileA((folder + "\\client1.idb").c_str());
    DatabaseInit(folder.c_str());
    std::mt19937 random(records);
    std::vector<uint32_t> ids(records);
    std::unordered_map<uint32_t, std::array<uint8_t, 16>> anchor;
    for (uint32_t i = 0; i < records; ++i) {
        ids[i] = random();
        std::array<uint8_t, 16> data;
        for (int b = 0; b < 16; ++b)
            data[b] = static_cast<uint8_t>(ids[i] >> (b % 4 * 8));
        IDB_Put(1, ids[i], data.data(), 16, 0, 0);
        anchor[ids[i]] = data;
    }
    std::vector<uint32_t> sweep(1 << 16);
    for (uint32_t& id : sweep)
        id = ids[random() % records];
    std::vector<uint32_t> hotIds = ids;
    std::shuffle(hotIds.begin(), hotIds.end(), random);
    hotIds.resize(std::min(records, kHotRecords));
    std::vector<uint32_t> hot(1 << 16);
    for (uint32_t& id : hot)
        id = hotIds[random() % hotIds.size()];

    bool ok = true;
    ReadFigures f;
    f.hot = TimeReads(hot, anchor, ok);
    f.sweep = TimeReads(sweep, anchor, ok);
    kezcore::CloseDatabases();
    DeleteFileA((folder + "\\client1.idb").c_str());

    char name[96];
    std::snprintf(name, sizeof name, "IDB_Get finds every record of %u with its bytes", records);
    bench::Check(name, ok);
    std::snprintf(name, sizeof name, "IDB_Get of %u hot records among %u", kHotRecords, records);
    bench::PrintSample(name, f.hot.ours, 1e9, "ns");
    std::snprintf(name, sizeof name, "std::unordered_map find of %u hot records among %u",
                  kHotRecords, records);
    bench::PrintSample(name, f.hot.anchor, 1e9, "ns");
    std::snprintf(name, sizeof name, "IDB_Get across all %u records", records);
    bench::PrintSample(name, f.sweep.ours, 1e9, "ns");
    std::snprintf(name, sizeof name, "std::unordered_map find across all %u records", records);
    bench::PrintSample(name, f.sweep.anchor, 1e9, "ns");
    return f;
}

} // namespace

static void RunBenchmark() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    const std::string folder =
        std::string(base) + "session_dispatch_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    DiagConfigure((folder + "\\DIAG.DAT").c_str(), 8, 10000, 4, 5000);
    static SharedInfoBlock block = {};
    KezInit(&block);
    SetContextSize(sizeof(SessionContext) + 8, nullptr, nullptr);

    const Figures few = AtomCosts(10);
    const Figures many = AtomCosts(1000);
    bench::PrintSizeRatio("atom among 1000 contexts / among 10", many.ours, few.ours);
    bench::CheckGrowth("atom 10 to 1000 contexts / std::unordered_map", few.ours, many.ours,
                       few.anchor, many.anchor);

    const ReadFigures small = ReadCosts(folder, 1000);
    const ReadFigures large = ReadCosts(folder, 100000);
    bench::PrintSizeRatio("IDB_Get of 1000 hot records among 100000 / among 1000", large.hot.ours,
                          small.hot.ours);
    bench::CheckGrowth("IDB_Get of 1000 hot records, 1000 to 100000 records / std::unordered_map",
                       small.hot.ours, large.hot.ours, small.hot.anchor, large.hot.anchor);
    // What a tool sees: random records among all 100,000 against among 1,000. At the large size
    // each read waits for memory, for the anchor as for us: the growth against the anchor's is
    // the target.
    bench::PrintSizeRatio("IDB_Get among 100000 records / among 1000", large.sweep.ours,
                          small.sweep.ours);
    bench::CheckGrowth("IDB_Get 1000 to 100000 records / std::unordered_map", small.sweep.ours,
                       large.sweep.ours, small.sweep.anchor, large.sweep.anchor);

    KezFinalStep();
    DeleteFileA((folder + "\\DIAG.DAT").c_str());
    DeleteFileA((folder + "\\kezcore.log").c_str());
    RemoveDirectoryA(folder.c_str());
}

int main() {
    return bench::Main(RunBenchmark);
}
