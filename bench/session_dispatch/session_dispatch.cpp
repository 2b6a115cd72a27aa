// Cost of one atom through the support library's routing into a session context, with two
// SIDs alternating among 10 and among 1,000 live contexts, and of one client-database read of
// a random record among 1,000 and among 100,000 records of 16 bytes.
//   - A used context moves to the front of the context list, so an atom does not grow with the
//     count: 1,000 / 10 at most 1.30. The anchor is what a tool would do without the family:
//     find the SID's context in a std::unordered_map and call the handler; our growth over its
//     growth at most 1.30.
//   - A read touches one slot of the record table whatever the count: 100,000 / 1,000 at most
//     1.30. The anchor is the same reads (same ids, same order) from a std::unordered_map of
//     the same records; our growth over its growth at most 1.30.
// Every atom must reach its handler and every read must give back the record's bytes.
#include "bench_report.h"
#include "kezcore.h"
#include "record_store.h"
#include "session_context.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kAtoms = 200000;
constexpr int kReads = 400000;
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

Figures ReadCosts(const std::string& folder, uint32_t records) {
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
    std::vector<uint32_t> order(1 << 16);
    for (uint32_t& id : order)
        id = ids[random() % records];

    // Both loops fold every byte read into one sum, so both read whole records and the two
    // sums must agree.
    uint32_t oursSum = 0, anchorSum = 0;
    bool found = true;
    Figures f;
    f.ours = bench::PerUnit(bench::Measure(
                                [&] {
                                    uint32_t sum = 0;
                                    uint8_t buffer[16];
                                    for (int i = 0; i < kReads; ++i) {
                                        uint16_t length = sizeof buffer;
                                        found &= IDB_Get(1, order[i & 0xFFFF], buffer, &length,
                                                         nullptr) != nullptr &&
                                                 length == 16;
                                        sum += buffer[i & 15];
                                    }
                                    oursSum = sum;
                                },
                                9),
                            kReads);
    f.anchor = bench::PerUnit(bench::Measure(
                                  [&] {
                                      uint32_t sum = 0;
                                      uint8_t buffer[16];
                                      for (int i = 0; i < kReads; ++i) {
                                          auto at = anchor.find(order[i & 0xFFFF]);
                                          std::memcpy(buffer, at->second.data(), 16);
                                          sum += buffer[i & 15];
                                      }
                                      anchorSum = sum;
                                  },
                                  9),
                              kReads);
    g_sink = oursSum + anchorSum;
    kezcore::CloseDatabases();
    DeleteFileA((folder + "\\client1.idb").c_str());

    char name[96];
    std::snprintf(name, sizeof name, "IDB_Get finds every record of %u with its bytes", records);
    bench::Check(name, found && oursSum == anchorSum);
    std::snprintf(name, sizeof name, "IDB_Get among %u records", records);
    bench::PrintSample(name, f.ours, 1e9, "ns");
    std::snprintf(name, sizeof name, "std::unordered_map find among %u records", records);
    bench::PrintSample(name, f.anchor, 1e9, "ns");
    return f;
}

} // namespace

int main() {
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
    bench::CheckRatio("atom among 1000 contexts / among 10", many.ours, few.ours, 1.30, 1e9, "ns");
    bench::CheckGrowth("atom 10 to 1000 contexts / std::unordered_map", few.ours, many.ours,
                       few.anchor, many.anchor);

    const Figures small = ReadCosts(folder, 1000);
    const Figures large = ReadCosts(folder, 100000);
    bench::CheckRatio("IDB_Get among 100000 records / among 1000", large.ours, small.ours, 1.30,
                      1e9, "ns");
    bench::CheckGrowth("IDB_Get 1000 to 100000 records / std::unordered_map", small.ours,
                       large.ours, small.anchor, large.anchor);

    KezFinalStep();
    DeleteFileA((folder + "\\DIAG.DAT").c_str());
    DeleteFileA((folder + "\\kezcore.log").c_str());
    RemoveDirectoryA(folder.c_str());
    return bench::ExitCode();
}
