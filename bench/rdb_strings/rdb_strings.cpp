// Warm string look-ups of the resource library. Databases of 1,000 and 50,000 string items with
// 1 to 3 variants each are built through the builder's writer (target 5 7), opened with RDBOpen
// and read once whole; then RDBLoadString (the database branch) is timed at random ids spread
// over the whole database.
// Anchor in the same run: LoadStringA (RDBLoadString's module branch) from a resource-only
// module whose string table holds the same strings, at the same ids.
// Targets: the database branch within 2 times LoadStringA at both sizes, growing from 1,000 to
// 50,000 strings by at most 1.3 times LoadStringA's growth. Every string must read back as
// written, from both branches. The build of 50,000 strings is printed (no target).
// The four figures are taken in turns, round after round (each database opened again and read
// whole in its round), and each is the median of its rounds.
#include "bench_main.h"
#include "bench_report.h"
#include "odb_memory.h"
#include "rdb_db_writer.h"
#include "velores.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCallsPerRun = 200000;
constexpr int kRounds = 7; // timed rounds, after one warm-up round

std::string variantText(uint32_t id, int variant) {
    return "String " + std::to_string(id) + " variant " + std::to_string(variant);
}

// Item i has 1 + i % 3 variants: (0, 0, 0), (5, 7, 2) and (5, 0, 2); with the target
// (5, 7, 2) the second wins when it is there.
RdbDescription strings(uint32_t count) {
    RdbDescription d;
    d.target = std::vector<uint32_t>{5, 7};
    const uint32_t targets[3][3] = {{0, 0, 0}, {5, 7, 2}, {5, 0, 2}};
    for (uint32_t id = 1; id <= count; ++id) {
        RdbDescItem item;
        item.classId = 31;
        item.id = id;
        for (int v = 0; v < int(1 + id % 3); ++v) {
            std::string text = variantText(id, v);
            RdbDescRule rule{targets[v][0], targets[v][1], targets[v][2],
                             std::vector<uint8_t>(text.begin(), text.end() + 1)};
            rule.data.back() = 0;
            item.rules.push_back(std::move(rule));
        }
        d.items.push_back(std::move(item));
    }
    return d;
}

std::string expected(uint32_t id) {
    return variantText(id, id % 3 >= 1 ? 1 : 0);
}

std::string tempFolder() {
    char base[MAX_PATH] = "", name[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, base);
    GetTempFileNameA(base, "rdb", 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    return name;
}

// Loads every id once through RDBLoadString (the database branch when module is null) and
// checks the answers.
bool readsBack(HINSTANCE module, uint32_t count) {
    char buffer[64];
    for (uint32_t id = 1; id <= count; ++id) {
        int n = RDBLoadString(module, id, buffer, sizeof(buffer));
        if (n <= 0 || expected(id) != buffer) {
            std::printf("wrong string for id %u: '%s'\n", id, n > 0 ? buffer : "");
            return false;
        }
    }
    return true;
}

using bench::Seconds;

// One size: its database, the module with the same string table, and the random ids looked up.
struct Size {
    uint32_t count = 0;
    std::string path;
    HMODULE module = nullptr;
    std::vector<uint32_t> ids;
    std::vector<int> lengths; // of each id's string
    bool databaseOk = true, windowsOk = true;
    std::vector<double> database, windows; // seconds per run
};

// Every call of a run: RDBLoadString from module (null: the open database) at the size's ids,
// each answer with the expected length.
void run(Size& size, HINSTANCE module, bool& ok) {
    char buffer[64];
    for (size_t k = 0; k < size.ids.size(); ++k)
        ok &= RDBLoadString(module, size.ids[k], buffer, sizeof(buffer)) == size.lengths[k];
}

bool prepare(Size& size, const std::string& folder) {
    std::mt19937 random(20261217 + size.count);
    size.ids.resize(kCallsPerRun);
    for (uint32_t& id : size.ids)
        id = 1 + random() % size.count;
    for (uint32_t id : size.ids)
        size.lengths.push_back(int(expected(id).size()));
    size.path = folder + "\\strings" + std::to_string(size.count) + ".rdb";
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool built = true;
    try {
        rdbWriteDatabase(strings(size.count), size.path);
    } catch (const RdbWriteError& e) {
        std::printf("building %u strings failed: %s\n", size.count, e.what());
        built = false;
    }
    QueryPerformanceCounter(&stop);
    std::printf("figure build of %u strings: %.2f s\n", size.count,
                double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    std::string moduleName = "rdb_strings_" + std::to_string(size.count) + ".dll";
    size.module = LoadLibraryA(moduleName.c_str());
    size.windowsOk = size.module != nullptr && readsBack(size.module, size.count);
    size.databaseOk = built;
    return built && size.windowsOk;
}

// One round at one size: the database opened and read once whole (which fills its string
// index), its calls timed, closed; then the same calls through LoadStringA.
void round(Size& size, bool timed) {
    bool ok = RDBOpen(size.path.c_str()) == 1 && readsBack(nullptr, size.count);
    double seconds = Seconds([&] { run(size, nullptr, ok); });
    RDBClose();
    size.databaseOk &= ok;
    bool windowsOk = true;
    double windowsSeconds = Seconds([&] { run(size, size.module, windowsOk); });
    size.windowsOk &= windowsOk;
    if (timed) {
        size.database.push_back(seconds);
        size.windows.push_back(windowsSeconds);
    }
}

} // namespace

static void RunBenchmark() {
    // The databases stay in memory once read.
    gOdbMemoryLimit = 1024 * 1024 * 1024;
    std::string folder = tempFolder();
    Size sizes[2];
    sizes[0].count = 1000;
    sizes[1].count = 50000;
    bool prepared = true;
    for (Size& size : sizes)
        prepared &= prepare(size, folder);
    if (prepared) {
        // Both branches at both sizes take turns, round after round, so that a change in the
        // machine's load meets all four figures alike. The first round warms up.
        for (int r = 0; r <= kRounds; ++r)
            for (Size& size : sizes)
                round(size, r > 0);
    }
    bench::Sample database[2], windows[2];
    char name[112];
    for (int k = 0; k < 2; ++k) {
        Size& size = sizes[k];
        if (size.module)
            FreeLibrary(size.module);
        DeleteFileA(size.path.c_str());
        std::snprintf(name, sizeof name, "the database branch reads back, %u strings", size.count);
        bench::Check(name, prepared && size.databaseOk);
        std::snprintf(name, sizeof name, "LoadStringA reads back, %u strings", size.count);
        bench::Check(name, prepared && size.windowsOk);
        database[k] = bench::PerUnit(bench::Summarize(size.database), kCallsPerRun);
        windows[k] = bench::PerUnit(bench::Summarize(size.windows), kCallsPerRun);
        std::snprintf(name, sizeof name, "database branch / LoadStringA, %u strings", size.count);
        bench::CheckRatio(name, database[k], windows[k], 2.0, 1e9, "ns/call");
    }
    RemoveDirectoryA(folder.c_str());
    bench::CheckGrowth("database branch 1000 to 50000 strings / LoadStringA", database[0],
                       database[1], windows[0], windows[1]);
}

int main() {
    return bench::Main(RunBenchmark);
}
