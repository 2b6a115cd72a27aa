// Cost of one atom through the support library's routing into a session context, with two
// SIDs alternating among 10 and among 1,000 live contexts, and of one client-database read of
// a random record among 1,000 and among 100,000 records of 16 bytes. A used context moves to
// the front, so an atom should not grow with the count: 1000/10 at most 1.30. The database is
// a flat hash table; its reads touch memory at random, so between the two sizes they grow with
// the caches like any table: their growth, divided by the growth of the same reads from a
// std::unordered_map (the anchor, same ids and order), at most 1.30.
#include "bench_timer.h"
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
volatile uint32_t g_sink;

void Count(SessionContext* context) {
    g_sink = g_sink + context->sid;
}

const AtomEntry kEntries[] = {OnContext(1, Count), kAtomListEnd};

intptr_t Atom(uint32_t sid) {
    const intptr_t args[6] = {0, 0, 0, static_cast<intptr_t>(sid), 0, 0};
    int32_t status = 0;
    return SendToolMessageV(TOOL_KIND_ATOM, kSet, 1, &status, 6, args);
}

double NsPerAtom(uint32_t contexts) {
    RegisterAtomTable(kSet, kEntries, nullptr);
    for (uint32_t sid = 1; sid <= contexts; ++sid)
        Atom(sid);
    if (LiveSessionContexts() != contexts) {
        std::fprintf(stderr, "session_dispatch: %zu contexts, not %u\n", LiveSessionContexts(),
                     contexts);
        std::exit(1);
    }
    const double seconds = bench::BestOfFive([] {
        for (int i = 0; i < kAtoms; ++i)
            Atom(1 + (i & 1));
    });
    CloseAllContexts();
    return seconds * 1e9 / kAtoms;
}

struct ReadFigures {
    double ours;
    double anchor;
};

ReadFigures NsPerRead(const std::string& folder, uint32_t records) {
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
    const double seconds = bench::BestOfFive([&] {
        uint8_t buffer[16];
        for (int i = 0; i < kReads; ++i) {
            uint16_t length = sizeof buffer;
            if (IDB_Get(1, order[i & 0xFFFF], buffer, &length, nullptr) == nullptr) {
                std::fprintf(stderr, "session_dispatch: a record is missing\n");
                std::exit(1);
            }
            g_sink = g_sink + buffer[i & 15];
        }
    });
    const double anchorSeconds = bench::BestOfFive([&] {
        uint8_t buffer[16];
        for (int i = 0; i < kReads; ++i) {
            auto found = anchor.find(order[i & 0xFFFF]);
            std::memcpy(buffer, found->second.data(), 16);
            g_sink = g_sink + buffer[i & 15];
        }
    });
    kezcore::CloseDatabases();
    DeleteFileA((folder + "\\client1.idb").c_str());
    return {seconds * 1e9 / kReads, anchorSeconds * 1e9 / kReads};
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

    const double small = NsPerAtom(10);
    const double large = NsPerAtom(1000);
    bench::PrintFigure("atom, 10 contexts", small, "ns");
    bench::PrintFigure("atom, 1000 contexts", large, "ns");
    bool met = bench::PrintRatio("atom 1000/10 contexts", large / small);

    const ReadFigures few = NsPerRead(folder, 1000);
    const ReadFigures many = NsPerRead(folder, 100000);
    bench::PrintFigure("IDB_Get, 1000 records", few.ours, "ns");
    bench::PrintFigure("IDB_Get, 100000 records", many.ours, "ns");
    bench::PrintFigure("unordered_map find, 1000 records", few.anchor, "ns");
    bench::PrintFigure("unordered_map find, 100000 records", many.anchor, "ns");
    bench::PrintFigure("IDB_Get growth 100000/1000", many.ours / few.ours, "x");
    bench::PrintFigure("anchor growth 100000/1000", many.anchor / few.anchor, "x");
    met = bench::PrintRatio("IDB_Get growth / anchor growth",
                            (many.ours / few.ours) / (many.anchor / few.anchor)) &&
          met;

    KezFinalStep();
    DeleteFileA((folder + "\\DIAG.DAT").c_str());
    DeleteFileA((folder + "\\kezcore.log").c_str());
    RemoveDirectoryA(folder.c_str());
    return met ? 0 : 1;
}
