// Shared fixtures of the object database tests: scratch files, a counting file-call seam and a
// small persistent test class.
#pragma once

#include "odb_block_stream.h"
#include "odb_file_calls.h"
#include "odb_persist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh scratch directory per test, removed with its files at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name) const { return fDir + "\\" + name; }

private:
    std::string fDir;
};

// The seed of a random sequence test: fixed, so every run checks the same sequence, unless
// ODB_TEST_SEED names another one to explore with.
uint32_t TestSeed(uint32_t fixed);

void WriteWholeFile(const std::string& path, const Bytes& bytes);
// The file's bytes; empty when it cannot be opened (the kit opens files without sharing).
Bytes ReadWholeFile(const std::string& path);
bool FileThere(const std::string& path);
// Runs the program of that name beside the test program with args and waits for it (a minute
// at most); answers its exit code, 1000 when it could not be started, 1001 when it gave none.
uint32_t RunSiblingProgram(const std::string& program, const std::string& args);
// Runs a program beside this one for each argument line, up to `width` at once; answers each
// run's exit code in order (1000 when it could not start, 1001 when it did not end in time).
std::vector<uint32_t> RunSiblingPrograms(const std::string& program,
                                         const std::vector<std::string>& argLines, int width);

// Where a crash helper is ended: before its call number `call` (1-based), or half-way through
// that call when it is a write.
struct CrashCut {
    size_t call;
    bool half;
};
// The cuts that can leave distinct bytes, from the kinds of a full run's calls (one letter
// each, see crash_file_calls.h): before every create, write, set-end and delete, and half-way
// through every write. A cut at a read, seek, flush or close leaves the bytes of the cut at the
// next changing call.
std::vector<CrashCut> ChangingCuts(const std::string& kinds);

// Counts every call through the seam while installed; the original calls do the work.
struct CallCounts {
    int create = 0, read = 0, write = 0, seek = 0, setEnd = 0, flush = 0, close = 0, remove = 0,
        attributes = 0;
    std::vector<std::string> createdPaths;   // CreateFileA paths
    std::vector<std::string> deletedPaths;   // DeleteFileA paths
    std::vector<std::string> attributePaths; // GetFileAttributesA paths
    std::vector<uint32_t> writeSizes;        // bytes asked of each WriteFile
    int total() const {
        return create + read + write + seek + setEnd + flush + close + remove + attributes;
    }
};

class CountingSeam {
public:
    CountingSeam();
    ~CountingSeam();
    CountingSeam(const CountingSeam&) = delete;
    CountingSeam& operator=(const CountingSeam&) = delete;
    CallCounts& counts();
    void reset();
};

// A block stream over memory, for the encodings: no file, no Windows.
class MemoryStream : public COdbBlockStream {
public:
    MemoryStream() : COdbBlockStream(nullptr) {}
    ~MemoryStream() override;
    OdbTag getStreamKind() override { return OdbFourCC("memo"); }
    bool isOpen() override { return true; }
    uint32_t getFileLength() override { return uint32_t(bytes.size()); }
    const char* getPath() override { return nullptr; }
    uint32_t getFileName(char* b) override { return b[0] = 0, 0; }
    uint32_t getFullPath(char* b) override { return b[0] = 0, 0; }
    void setPath(const char*) override {}
    void setPathShared(const char*) override {}
    bool fileExists() override { return true; }
    void deleteFile() override {}
    void readRaw(void* destination, uint32_t n) override;
    void writeRaw(const void* source, uint32_t n) override;
    // Makes what was written readable: flushes and sets the physical end.
    void settle();

    Bytes bytes;
};

// A small stored class: the persistent base, then a long and a string.
constexpr int32_t kTestRecordClass = 50;
class TestRecord : public COdbPersist {
public:
    int32_t classID() const override { return kTestRecordClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    OdbTag fieldTag(int32_t& index) const override;
    void copyFrom(COdbPersist& other) override;

    uint32_t value = 0;
    char name[32] = {};
};
// Registers TestRecord (and the kit's classes) in the registry.
void RegisterTestClasses();

class COdbDatabase;
// A database on path, opened for reading and writing (made first when create, in format
// version when nonzero); the caller
// owns it. CloseAndDelete closes and deletes it, nulls the pointer and the current database.
COdbDatabase* OpenAt(const std::string& path, bool create, uint32_t version = 0);
void CloseAndDelete(COdbDatabase*& db);

// The code of the kit error that fn raises, or 0 when it raises none.
int32_t CodeOf(const std::function<void()>& fn);

class COdbClass;
// Gives class cls (already entered) a stored subclass list that names other, as a damaged
// file could; for tests of walks that must refuse such lists.
void PlantSubclassList(COdbDatabase* db, int32_t cls, int32_t other);
