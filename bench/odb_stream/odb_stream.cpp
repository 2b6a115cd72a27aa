// Per-record cost of the database stream on 48-byte typed records: sequential writes through
// the write block, sequential reads prepared record by record as objects are read, and random
// prepared reads, each at 10,000 and at 1,000,000 records. The cost per record must not grow
// with the file (1,000,000 within 1.5 times 10,000), and a random prepared read must take at
// most one ReadFile.
#include "bench_timer.h"
#include "odb_file_calls.h"
#include "odb_win32_stream.h"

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

struct Figures {
    double write, read, random, readFilesPerRandom;
};

Figures Measure(const std::string& path, uint32_t records) {
    Figures f{};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(h);
    COdbWin32Stream stream(nullptr);
    stream.setPath(path.c_str());
    stream.open(GENERIC_READ | GENERIC_WRITE);

    f.write = bench::BestOfFive([&] {
                  stream.setMark(kFirstMark);
                  for (uint32_t i = 0; i < records; ++i)
                      WriteRecord(stream, i);
                  stream.flush(false);
              }) /
              records;

    volatile uint32_t sink = 0;
    f.read =
        bench::BestOfFive([&] {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < records; ++i) {
                stream.fillReadBlock(kFirstMark + i * kRecordSize, 0); // as an object's read does
                sum += ReadRecord(stream);
            }
            sink = sink + sum;
        }) /
        records;

    std::mt19937 random(7);
    std::vector<uint32_t> order(kRandomReads);
    for (uint32_t& r : order)
        r = random() % records;
    gReadFileCalls = 0;
    OdbFileCalls saved = gOdbFileCalls;
    gOdbFileCalls.ReadFile = &CountingReadFile;
    f.random = bench::BestOfFive([&] {
                   uint32_t sum = 0;
                   for (uint32_t r : order) {
                       stream.fillReadBlock(kFirstMark + r * kRecordSize, 0);
                       sum += ReadRecord(stream);
                   }
                   sink = sink + sum;
               }) /
               kRandomReads;
    gOdbFileCalls = saved;
    f.readFilesPerRandom = double(gReadFileCalls) / (5.0 * kRandomReads);
    stream.close();
    DeleteFileA(path.c_str());
    return f;
}

} // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "odb_stream_bench.db";
    try {
        Figures small = Measure(path, 10000);
        Figures large = Measure(path, 1000000);
        bench::PrintFigure("sequential write per record, 10000 records", small.write * 1e9, "ns");
        bench::PrintFigure("sequential write per record, 1000000 records", large.write * 1e9, "ns");
        bench::PrintFigure("sequential read per record, 10000 records", small.read * 1e9, "ns");
        bench::PrintFigure("sequential read per record, 1000000 records", large.read * 1e9, "ns");
        bench::PrintFigure("random prepared read per record, 10000 records", small.random * 1e9,
                           "ns");
        bench::PrintFigure("random prepared read per record, 1000000 records", large.random * 1e9,
                           "ns");
        bench::PrintFigure("ReadFile calls per random prepared read, 1000000 records",
                           large.readFilesPerRandom, "calls");
        bool met = true;
        met &=
            bench::PrintRatio("sequential write 1000000 / 10000", large.write / small.write, 1.5);
        met &= bench::PrintRatio("sequential read 1000000 / 10000", large.read / small.read, 1.5);
        met &= bench::PrintRatio("random prepared read 1000000 / 10000",
                                 large.random / small.random, 1.5);
        met &= bench::PrintRatio("ReadFile calls per random prepared read",
                                 large.readFilesPerRandom, 1.0);
        return met ? 0 : 1;
    } catch (const OdbError& e) {
        std::printf("odb_stream: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        return 2;
    }
}
