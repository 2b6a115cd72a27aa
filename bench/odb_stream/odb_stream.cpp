// Per-record cost of the database stream on 48-byte typed records: sequential writes through
// the write block, sequential reads prepared record by record as objects are read, and random
// prepared reads, each at 10,000 and at 1,000,000 records. Anchors in the same run: WriteFile
// and ReadFile of the same bytes in 64 KB pieces, and one ReadFile of 48 bytes at each random
// record. Targets: a sequential read per record within 3 times a sequential write per record;
// write, read and random read growing from 10,000 to 1,000,000 records by at most 1.3 times
// their anchor's; at most one ReadFile per random prepared read. Every read must give back the
// values written.
#include "bench_main.h"
#include "bench_report.h"
#include "odb_file_calls.h"
#include "odb_win32_stream.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr uint32_t kRecordSize = 48;
constexpr uint32_t kFirstMark = 256;
constexpr uint32_t kRandomReads = 200000;

long gReadFileCalls = 0;

BOOL CountingReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    ++gReadFileCalls;
    return OdbWindowsFileCalls().ReadFile(file, buffer, count, done);
}

// The fields of one record: the persistent head and a spread of typed values, 48 bytes.
void WriteRecord(COdbBlockStream& s, uint32_t i) {
    uint8_t flags[2] = {3, 0};
    s.writeChars(flags, 2);
    s.writeLong(1);
    for (uint32_t k = 0; k < 4; ++k)
        s.writeLong(i * 4 + k);
    double d = i * 0.5;
    s.writeDouble(&d);
    s.writeExtended(&d);
    s.writeShort(uint16_t(i));
    uint8_t tail[6] = {'r', 'e', 'c', 'o', 'r', 'd'};
    s.writeRawChars(tail, 6);
}

uint32_t ReadRecord(COdbBlockStream& s) {
    uint8_t flags[2];
    s.readChars(flags, 2);
    uint32_t sum = s.readLong();
    for (int k = 0; k < 4; ++k)
        sum += s.readLong();
    sum += uint32_t(s.readDouble());
    sum += uint32_t(s.readExtended());
    sum += s.readShort();
    uint8_t tail[6];
    s.readRawChars(tail, 6);
    return sum + tail[0];
}

// The checksum ReadRecord answers for record i.
uint32_t ExpectedSum(uint32_t i) {
    uint32_t sum = 1;
    for (uint32_t k = 0; k < 4; ++k)
        sum += i * 4 + k;
    sum += 2 * uint32_t(i * 0.5);
    return sum + uint16_t(i) + 'r';
}

struct Figures {
    bench::Sample write, read, random;          // ours, per record
    bench::Sample rawWrite, rawRead, rawRandom; // the anchors, per record
    double readFilesPerRandom = 0;
};

constexpr uint32_t kPiece = 64 * 1024;

Figures Measure(const std::string& path, uint32_t records) {
    Figures f;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(h);
    COdbWin32Stream stream(nullptr);
    stream.setPath(path.c_str());
    stream.open(GENERIC_READ | GENERIC_WRITE);

    f.write = bench::PerUnit(bench::Measure([&] {
                                 stream.setMark(kFirstMark);
                                 for (uint32_t i = 0; i < records; ++i)
                                     WriteRecord(stream, i);
                                 stream.flush(false);
                             }),
                             records);

    uint32_t expected = 0;
    for (uint32_t i = 0; i < records; ++i)
        expected += ExpectedSum(i);
    bool readBack = true;
    volatile uint32_t sink = 0;
    f.read = bench::PerUnit(bench::Measure([&] {
                                uint32_t sum = 0;
                                for (uint32_t i = 0; i < records; ++i) {
                                    // as an object's read does
                                    stream.fillReadBlock(kFirstMark + i * kRecordSize, 0);
                                    sum += ReadRecord(stream);
                                }
                                readBack &= sum == expected;
                                sink = sink + sum;
                            }),
                            records);

    std::mt19937 random(7);
    std::vector<uint32_t> order(kRandomReads);
    uint32_t expectedRandom = 0;
    for (uint32_t& r : order) {
        r = random() % records;
        expectedRandom += ExpectedSum(r);
    }
    gReadFileCalls = 0;
    OdbFileCalls saved = gOdbFileCalls;
    gOdbFileCalls.ReadFile = &CountingReadFile;
    int randomRuns = 0;
    f.random = bench::PerUnit(bench::Measure([&] {
                                  uint32_t sum = 0;
                                  for (uint32_t r : order) {
                                      stream.fillReadBlock(kFirstMark + r * kRecordSize, 0);
                                      sum += ReadRecord(stream);
                                  }
                                  readBack &= sum == expectedRandom;
                                  sink = sink + sum;
                                  ++randomRuns;
                              }),
                              kRandomReads);
    gOdbFileCalls = saved;
    f.readFilesPerRandom = double(gReadFileCalls) / (double(randomRuns) * kRandomReads);
    stream.close();
    DeleteFileA(path.c_str());

    // The anchors: the same bytes through the file calls themselves.
    std::string rawPath = path + ".raw";
    std::vector<uint8_t> bytes(size_t(records) * kRecordSize, 0x5A);
    HANDLE raw = CreateFileA(rawPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool rawOk = raw != INVALID_HANDLE_VALUE;
    auto io = [&](bool write) {
        SetFilePointer(raw, kFirstMark, nullptr, FILE_BEGIN);
        for (size_t at = 0; at < bytes.size(); at += kPiece) {
            DWORD n = DWORD(std::min<size_t>(kPiece, bytes.size() - at)), done = 0;
            BOOL ok = write ? WriteFile(raw, bytes.data() + at, n, &done, nullptr)
                            : ReadFile(raw, bytes.data() + at, n, &done, nullptr);
            rawOk &= ok && done == n;
        }
    };
    f.rawWrite = bench::PerUnit(bench::Measure([&] { io(true); }), records);
    f.rawRead = bench::PerUnit(bench::Measure([&] { io(false); }), records);
    f.rawRandom = bench::PerUnit(
        bench::Measure([&] {
            uint8_t record[kRecordSize];
            for (uint32_t r : order) {
                DWORD done = 0;
                SetFilePointer(raw, kFirstMark + r * kRecordSize, nullptr, FILE_BEGIN);
                rawOk &= ReadFile(raw, record, kRecordSize, &done, nullptr) && done == kRecordSize;
            }
            sink = sink + record[0];
        }),
        kRandomReads);
    CloseHandle(raw);
    DeleteFileA(rawPath.c_str());

    char name[96];
    std::snprintf(name, sizeof name, "reads give back what was written, %u records", records);
    bench::Check(name, readBack);
    std::snprintf(name, sizeof name, "raw file calls succeed, %u records", records);
    bench::Check(name, rawOk);
    std::snprintf(name, sizeof name, "sequential read / sequential write, %u records", records);
    bench::CheckRatio(name, f.read, f.write, 3.0, 1e9, "ns/record");
    std::snprintf(name, sizeof name, "WriteFile of the same bytes in 64 KB pieces, %u records",
                  records);
    bench::PrintSample(name, f.rawWrite, 1e9, "ns/record");
    std::snprintf(name, sizeof name, "ReadFile of the same bytes in 64 KB pieces, %u records",
                  records);
    bench::PrintSample(name, f.rawRead, 1e9, "ns/record");
    std::snprintf(name, sizeof name, "random prepared read, %u records", records);
    bench::PrintSample(name, f.random, 1e9, "ns/record");
    std::snprintf(name, sizeof name, "ReadFile of each random record, %u records", records);
    bench::PrintSample(name, f.rawRandom, 1e9, "ns/record");
    return f;
}

} // namespace

static void RunBenchmark() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "odb_stream_bench.db";
    try {
        Figures small = Measure(path, 10000);
        Figures large = Measure(path, 1000000);
        bench::CheckGrowth("sequential write 10000 to 1000000 / WriteFile", small.write,
                           large.write, small.rawWrite, large.rawWrite);
        bench::CheckGrowth("sequential read 10000 to 1000000 / ReadFile", small.read, large.read,
                           small.rawRead, large.rawRead);
        bench::CheckGrowth("random prepared read 10000 to 1000000 / ReadFile", small.random,
                           large.random, small.rawRandom, large.rawRandom);
        char name[96];
        std::snprintf(name, sizeof name, "at most one ReadFile per random prepared read (%.2f)",
                      large.readFilesPerRandom);
        bench::Check(name, large.readFilesPerRandom <= 1.0);
    } catch (const OdbError& e) {
        // The runner knows the error's type only: its code and detail are printed here.
        std::printf("odb_stream: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        throw;
    }
}

int main() {
    return bench::Main(RunBenchmark);
}
