// Extraction through the unzip kit as an install does it: a count of the archive (every entry
// read and checked once), then every entry extracted into a folder, one call each. Archives of
// 1 MB and 16 MB made of 64 KB entries, stored and deflated. Every call reads the archive's
// directory afresh, so a per-entry cost that grew with the entry count would show as growth per
// byte. The anchor is raw file I/O of the same bytes: ReadFile of the archive and WriteFile of
// every entry's size. Target: our growth per byte, 1 MB to 16 MB, at most 1.30 × the anchor's.
// Ours and the anchor at both sizes are timed in turns, fifteen rounds after a warm-up.
// Extracted files are checked against their sources.
#include "bench_main.h"
#include "bench_report.h"
#include "dunzip.h"
#include "zip_writer.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kEntrySize = 64 * 1024;
// Timed rounds of each figure: file I/O under a loaded machine varies from run to run.
constexpr int kRuns = 15;

struct Fixture {
    std::string zip;
    std::vector<ziptest::ZipFixtureEntry> entries;
    size_t bytes = 0;
};

std::string g_folder;

Fixture Make(size_t total, bool deflate) {
    Fixture fixture;
    for (size_t i = 0; i * kEntrySize < total; ++i) {
        ziptest::ZipFixtureEntry entry;
        entry.name = "dir" + std::to_string(i % 7) + "/entry" + std::to_string(i) + ".bin";
        // Half text, half noise: deflate has work on both kinds of data.
        entry.data = ziptest::TextBytes(kEntrySize / 2, static_cast<uint32_t>(i));
        const auto noise = ziptest::NoiseBytes(kEntrySize / 2, static_cast<uint32_t>(i));
        entry.data.insert(entry.data.end(), noise.begin(), noise.end());
        entry.deflate = deflate;
        fixture.bytes += entry.data.size();
        fixture.entries.push_back(std::move(entry));
    }
    fixture.zip = g_folder + "\\" + std::to_string(total >> 20) + (deflate ? "d" : "s") + ".zip";
    ziptest::WriteFileBytes(fixture.zip, ziptest::WriteZip(fixture.entries));
    return fixture;
}

bool Extract(const Fixture& fixture, const std::string& out) {
    DunzipParams block{};
    block.size = sizeof block;
    block.zipPath = fixture.zip.c_str();
    block.destination = out.c_str();
    block.action = DUNZIP_COUNT;
    if (dunzip(&block) != 0 || block.entryCount != fixture.entries.size())
        return false;
    block.action = DUNZIP_EXTRACT;
    for (uint32_t i = 0; i < block.entryCount; ++i) {
        block.entryIndex = i;
        if (dunzip(&block) != 0)
            return false;
    }
    return true;
}

// Raw I/O of the same bytes: the archive read whole, each entry's size written to a file.
void Anchor(const Fixture& fixture, const std::string& out) {
    std::vector<uint8_t> bytes = ziptest::ReadFileBytes(fixture.zip);
    for (size_t i = 0; i < fixture.entries.size(); ++i) {
        const std::string path = out + "\\anchor" + std::to_string(i % 7) + ".bin";
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data() + (i * kEntrySize) % (bytes.size() - kEntrySize), kEntrySize,
                  &written, nullptr);
        CloseHandle(file);
    }
}

} // namespace

static void RunBenchmark() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    g_folder = std::string(base) + "exapi_unzip_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(g_folder.c_str(), nullptr);
    const std::string out = g_folder + "\\out";
    CreateDirectoryA(out.c_str(), nullptr);

    for (bool deflate : {false, true}) {
        const char* kind = deflate ? "deflated" : "stored";
        Fixture small = Make(1 << 20, deflate);
        Fixture large = Make(16 << 20, deflate);
        bool ok = Extract(large, out);
        for (size_t i = 0; ok && i < large.entries.size(); i += 37)
            ok = ziptest::ReadFileBytes(out + "\\" + "dir" + std::to_string(i % 7) + "\\entry" +
                                        std::to_string(i) + ".bin") == large.entries[i].data;
        bench::Check((std::string(kind) + " extraction equals the sources").c_str(), ok);

        // The four timed in turns, so that a change in the machine's load falls on all alike.
        const std::vector<bench::Sample> t =
            bench::MeasureInTurns({[&] { Extract(small, out); }, [&] { Extract(large, out); },
                                   [&] { Anchor(small, out); }, [&] { Anchor(large, out); }},
                                  kRuns);
        const double smallBytes = static_cast<double>(small.bytes);
        const double largeBytes = static_cast<double>(large.bytes);
        const bench::Sample ours1 = bench::PerUnit(t[0], smallBytes);
        const bench::Sample ours2 = bench::PerUnit(t[1], largeBytes);
        const bench::Sample anchor1 = bench::PerUnit(t[2], smallBytes);
        const bench::Sample anchor2 = bench::PerUnit(t[3], largeBytes);
        const std::string name(kind);
        bench::PrintSample((name + " extraction at 1 MB").c_str(), ours1, 1e9, "ns/byte");
        bench::PrintSample((name + " extraction at 16 MB").c_str(), ours2, 1e9, "ns/byte");
        bench::PrintSample((name + " anchor at 1 MB").c_str(), anchor1, 1e9, "ns/byte");
        bench::PrintSample((name + " anchor at 16 MB").c_str(), anchor2, 1e9, "ns/byte");
        for (const auto& [size, sample] : {std::pair{"1 MB", ours1}, std::pair{"16 MB", ours2}}) {
            char name[80];
            std::snprintf(name, sizeof name, "%s %s MB/s", kind, size);
            std::printf("figure %s: %.1f\n", name, 1.0 / (sample.median * 1048576.0));
        }
        bench::CheckGrowth((std::string(kind) + " extraction per byte, 1 MB to 16 MB").c_str(),
                           ours1, ours2, anchor1, anchor2, 1.30);
    }
    std::string command = "rmdir /s /q \"" + g_folder + "\"";
    std::system(command.c_str());
}

int main() {
    return bench::Main(RunBenchmark);
}
