// Warm string look-ups of the resource library. Databases of 1,000 and 50,000 string items with
// 1 to 3 variants each are built through the builder's writer (target 5 7), opened with RDBOpen
// and read once whole; then RDBLoadString (the database branch) is timed at random ids spread
// over the whole database.
// Anchor in the same run: LoadStringA (RDBLoadString's module branch) from a resource-only
// module whose string table holds the same strings, at the same ids.
// Targets: the database branch within 2 times LoadStringA at both sizes, growing from 1,000 to
// 50,000 strings by at most 1.3 times LoadStringA's growth. Every string must read back as
// written, from both branches. The build of 50,000 strings is printed (no target).
#include "bench_report.h"
#include "odb_memory.h"
#include "rdb_db_writer.h"
#include "velores.h"

#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCallsPerRun = 200000;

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

// Per call: RDBLoadString from module (null: the open database) at ids. Every answer must have
// the expected length.
bench::Sample timeCalls(HINSTANCE module, const std::vector<uint32_t>& ids, bool& ok) {
    std::vector<int> lengths;
    lengths.reserve(ids.size());
    for (uint32_t id : ids)
        lengths.push_back(int(expected(id).size()));
    char buffer[64];
    return bench::PerUnit(bench::Measure([&] {
                              for (size_t k = 0; k < ids.size(); ++k)
                                  ok &= RDBLoadString(module, ids[k], buffer, sizeof(buffer)) ==
                                        lengths[k];
                          }),
                          double(ids.size()));
}

struct Figures {
    bench::Sample database, windows; // per call
};

Figures measure(const std::string& folder, uint32_t count) {
    Figures f;
    char name[112];
    std::mt19937 random(20261217 + count);
    std::vector<uint32_t> ids(kCallsPerRun);
    for (uint32_t& id : ids)
        id = 1 + random() % count;

    std::string path = folder + "\\strings" + std::to_string(count) + ".rdb";
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool built = true;
    try {
        rdbWriteDatabase(strings(count), path);
    } catch (const RdbWriteError& e) {
        std::printf("building %u strings failed: %s\n", count, e.what());
        built = false;
    }
    QueryPerformanceCounter(&stop);
    std::printf("figure build of %u strings: %.2f s\n", count,
                double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    bool ok = built && RDBOpen(path.c_str()) == 1;
    if (ok) {
        ok = readsBack(nullptr, count);
        f.database = timeCalls(nullptr, ids, ok);
        RDBClose();
    }
    DeleteFileA(path.c_str());
    std::snprintf(name, sizeof name, "the database branch reads back, %u strings", count);
    bench::Check(name, ok);

    std::string moduleName = "rdb_strings_" + std::to_string(count) + ".dll";
    HMODULE module = LoadLibraryA(moduleName.c_str());
    ok = module != nullptr && readsBack(module, count);
    if (ok)
        f.windows = timeCalls(module, ids, ok);
    if (module)
        FreeLibrary(module);
    std::snprintf(name, sizeof name, "LoadStringA reads back, %u strings", count);
    bench::Check(name, ok);

    std::snprintf(name, sizeof name, "database branch / LoadStringA, %u strings", count);
    bench::CheckRatio(name, f.database, f.windows, 2.0, 1e9, "ns/call");
    return f;
}

} // namespace

int main() {
    // The databases stay in memory once read.
    gOdbMemoryLimit = 1024 * 1024 * 1024;
    std::string folder = tempFolder();
    Figures small = measure(folder, 1000);
    Figures large = measure(folder, 50000);
    RemoveDirectoryA(folder.c_str());
    bench::CheckGrowth("database branch 1000 to 50000 strings / LoadStringA", small.database,
                       large.database, small.windows, large.windows);
    return bench::ExitCode();
}
