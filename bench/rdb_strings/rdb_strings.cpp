// Warm string lookups of the resource library. Builds databases of 1,000 and 100,000 string
// items with 1-3 variants each through the builder's writer (target 5 7), opens each with
// RDBOpen, loads every id once, then times RDBLoadString on random ids spread over the whole
// database being measured and prints calls per second. The Windows branch runs over a
// resource-only module with the first 1,000 strings, on the same ids as the 1,000-string
// database. The rate at 100,000 strings on ids drawn from the first 1,000 only is printed too,
// without a target: it shows what the spread costs.
// A floor is printed too, without a target: the same strings in a std::unordered_map from id to
// text, copied out as RDBLoadString copies, each call waiting for the one before. Its ratio
// between the sizes is what memory alone costs once the strings no longer fit the caches.
// Targets: the database branch at 100,000 strings at least half its rate at 1,000; at 1,000
// strings at least one twentieth of the Windows branch's rate in the same run.
#include "bench_timer.h"
#include "odb_memory.h"
#include "rdb_db_writer.h"
#include "velores.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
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

// Loads every id once and checks the answers; false on any wrong one.
bool warm(HINSTANCE module, uint32_t count) {
    char buffer[64];
    for (uint32_t id = 1; id <= count; ++id) {
        int n = RDBLoadString(module, id, buffer, sizeof(buffer));
        if (n <= 0 || expected(id) != buffer) {
            std::printf("wrong string for id %u: '%s'\n", id, buffer);
            return false;
        }
    }
    return true;
}

double callsPerSecond(HINSTANCE module, const std::vector<uint32_t>& ids) {
    char buffer[64];
    volatile int sink = 0;
    double seconds = bench::BestOfFive([&] {
        for (uint32_t id : ids) {
            sink = sink + RDBLoadString(module, id, buffer, sizeof(buffer));
        }
    });
    return double(ids.size()) / seconds;
}

// Calls per second of the floor over count strings on ids.
double floorRate(uint32_t count, const std::vector<uint32_t>& ids) {
    std::unordered_map<uint32_t, std::string> texts;
    for (uint32_t id = 1; id <= count; ++id) {
        texts[id] = expected(id);
    }
    char buffer[64];
    volatile uint32_t zeroSource = 0;
    uint32_t zero = zeroSource; // 0, unknown to the compiler: each call waits for the last
    volatile int sink = 0;
    double seconds = bench::BestOfFive([&] {
        uint32_t carry = 0;
        for (uint32_t id : ids) {
            const std::string& text = texts.find(id + carry)->second;
            size_t n = std::min(text.size(), sizeof(buffer) - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            carry = uint32_t(buffer[0]) & zero;
        }
        sink = sink + int(carry);
    });
    return double(ids.size()) / seconds;
}

// kCallsPerRun random ids from 1 to count.
std::vector<uint32_t> spreadIds(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> ids(kCallsPerRun);
    for (uint32_t& id : ids) {
        id = 1 + random() % count;
    }
    return ids;
}

// Builds, opens, warms and times a database of count strings on ids spread over all of it;
// with firstIds, also on those (printed without a target). 0 on failure.
double databaseRate(const std::string& folder, uint32_t count, const std::vector<uint32_t>& ids,
                    const std::vector<uint32_t>* firstIds) {
    std::string path = folder + "\\strings" + std::to_string(count) + ".rdb";
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    try {
        rdbWriteDatabase(strings(count), path);
    } catch (const RdbWriteError& e) {
        std::printf("building %u strings failed: %s\n", count, e.what());
        return 0;
    }
    QueryPerformanceCounter(&stop);
    bench::PrintFigure(("build " + std::to_string(count) + " strings").c_str(),
                       double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart), "s");
    if (RDBOpen(path.c_str()) != 1) {
        std::printf("RDBOpen failed for %s\n", path.c_str());
        return 0;
    }
    double rate = 0;
    if (warm(nullptr, count)) {
        rate = callsPerSecond(nullptr, ids);
        if (firstIds != nullptr) {
            bench::PrintFigure(("database branch, " + std::to_string(count) +
                                " strings, ids of the first 1000 only (no target)")
                                   .c_str(),
                               callsPerSecond(nullptr, *firstIds), "calls/s");
        }
    }
    RDBClose();
    DeleteFileA(path.c_str());
    bench::PrintFigure(
        ("database branch, " + std::to_string(count) + " strings, random ids").c_str(), rate,
        "calls/s");
    return rate;
}

} // namespace

int main() {
    // The databases stay in memory once warmed.
    gOdbMemoryLimit = 1024 * 1024 * 1024;
    std::vector<uint32_t> smallIds = spreadIds(1000, 20261217);
    std::vector<uint32_t> largeIds = spreadIds(100000, 20261218);
    std::string folder = tempFolder();
    double small = databaseRate(folder, 1000, smallIds, nullptr);
    double large = databaseRate(folder, 100000, largeIds, &smallIds);
    RemoveDirectoryA(folder.c_str());

    HMODULE module = LoadLibraryA("rdb_strings_res.dll");
    if (!module || !warm(module, 1000)) {
        std::printf("the string module did not load\n");
        return 1;
    }
    double windows = callsPerSecond(module, smallIds);
    bench::PrintFigure("Windows branch, 1000 strings, random ids", windows, "calls/s");
    double floorSmall = floorRate(1000, smallIds);
    double floorLarge = floorRate(100000, largeIds);
    bench::PrintFigure("floor: unordered_map, 1000 strings, random ids", floorSmall, "calls/s");
    bench::PrintFigure("floor: unordered_map, 100000 strings, random ids", floorLarge, "calls/s");
    bench::PrintFigure("floor ratio 1000 / 100000 strings (no target)", floorSmall / floorLarge,
                       "");
    if (small <= 0 || large <= 0) {
        return 1;
    }
    bool met = bench::PrintRatio("database 1000 / database 100000 strings", small / large, 2.0);
    met =
        bench::PrintRatio("Windows branch / database, 1000 strings", windows / small, 20.0) && met;
    return met ? 0 : 1;
}
