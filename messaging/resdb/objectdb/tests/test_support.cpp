/*
 * Gives the tests scratch files, sibling processes, counted file calls, an in-memory stream and a
 * small stored class. The seam works by swapping the global call table for functions that count
 * and then forward to the Windows table; its counts are global, so all seams share them. Test
 * classes have to be registered before records of them are read back, and a database from OpenAt
 * goes back through CloseAndDelete.
 */
#include "test_support.h"

#include "child_process.h"
#include "odb_app.h"
#include "odb_database.h"
#include "odb_error.h"
#include "odb_subclass.h"
#include "odb_class_index.h"
#include "odb_meta_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

CallCounts gCounts;
// Number of CountingSeam objects alive; the Windows table comes back when it falls to zero.
int gSeamDepth = 0;

HANDLE CountCreate(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    ++gCounts.create;
    // A std::string must not be built from a null pointer, so a null path is logged as an empty
    // one.
    gCounts.createdPaths.push_back(path ? path : "");
    // The forwarders take the Windows table directly, because gOdbFileCalls holds these very
    // functions while a seam is installed and would call them without end.
    return OdbWindowsFileCalls().CreateFileA(path, access, share, disposition, flags);
}
BOOL CountRead(HANDLE f, void* b, DWORD n, DWORD* d) {
    ++gCounts.read;
    return OdbWindowsFileCalls().ReadFile(f, b, n, d);
}
BOOL CountWrite(HANDLE f, const void* b, DWORD n, DWORD* d) {
    ++gCounts.write;
    gCounts.writeSizes.push_back(n);
    return OdbWindowsFileCalls().WriteFile(f, b, n, d);
}
DWORD CountSeek(HANDLE f, LONG distance, DWORD method) {
    ++gCounts.seek;
    return OdbWindowsFileCalls().SetFilePointer(f, distance, method);
}
BOOL CountSetEnd(HANDLE f) {
    ++gCounts.setEnd;
    return OdbWindowsFileCalls().SetEndOfFile(f);
}
BOOL CountFlush(HANDLE f) {
    ++gCounts.flush;
    return OdbWindowsFileCalls().FlushFileBuffers(f);
}
BOOL CountClose(HANDLE f) {
    ++gCounts.close;
    return OdbWindowsFileCalls().CloseHandle(f);
}
BOOL CountDelete(const char* path) {
    ++gCounts.remove;
    gCounts.deletedPaths.push_back(path ? path : "");
    return OdbWindowsFileCalls().DeleteFileA(path);
}
DWORD CountAttributes(const char* path) {
    ++gCounts.attributes;
    gCounts.attributePaths.push_back(path ? path : "");
    return OdbWindowsFileCalls().GetFileAttributesA(path);
}

COdbPersist* MakeTestRecord() {
    return new TestRecord();
}

} // namespace

ScratchDir::ScratchDir() {
    static int serial = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process ID keeps test programs running side by side apart, and the serial keeps several
    // directories of one process apart.
    fDir = std::string(temp) + "odbt" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++serial);
    CreateDirectoryA(fDir.c_str(), nullptr);
}

ScratchDir::~ScratchDir() {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((fDir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Subdirectories are skipped, and RemoveDirectoryA only removes an empty directory, so
            // a test that makes one leaves the scratch directory behind.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((fDir + "\\" + data.cFileName).c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(fDir.c_str());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    // CREATE_ALWAYS has already cut the file to zero length, so empty input needs no write.
    if (!bytes.empty())
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

Bytes ReadWholeFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    Bytes bytes;
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(h, nullptr);
    bytes.resize(size);
    DWORD done = 0;
    if (size)
        ReadFile(h, bytes.data(), size, &done, nullptr);
    CloseHandle(h);
    return bytes;
}

bool FileThere(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Starts a program beside this one; a null handle when it could not start.
HANDLE StartSiblingProgram(const std::string& program, const std::string& args) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    // Keeps the directory with its backslash: in C:\t\a.exe the last one is at index 4, so the
    // first 5 characters stay. Without a backslash, npos + 1 wraps to 0 and the bare program name
    // is used.
    path = path.substr(0, path.find_last_of('\\') + 1) + program;
    std::string line = "\"" + path + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!testsupport::StartProcess(nullptr, line, FALSE, nullptr, &si, &pi))
        return nullptr;
    // Only the process handle is needed for the wait; its ownership passes to the caller, and
    // FinishSiblingProgram closes it.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

uint32_t FinishSiblingProgram(HANDLE process) {
    if (process == nullptr)
        return 1000;
    // Stays 1001 if the exit code cannot be fetched. A run that outlasts the minute is terminated,
    // so it does not linger beside later tests.
    DWORD code = 1001;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 1001);
    CloseHandle(process);
    return code;
}

} // namespace

uint32_t RunSiblingProgram(const std::string& program, const std::string& args) {
    return FinishSiblingProgram(StartSiblingProgram(program, args));
}

std::vector<uint32_t> RunSiblingPrograms(const std::string& program,
                                         const std::vector<std::string>& argLines, int width) {
    std::vector<uint32_t> codes(argLines.size(), 1000);
    // Works in batches, and the next one starts only when the whole batch has ended: 10 lines at
    // width 4 run as 4, 4 and 2. The width must be positive, or first would not advance.
    for (size_t first = 0; first < argLines.size(); first += size_t(width)) {
        size_t last = std::min(argLines.size(), first + size_t(width));
        std::vector<HANDLE> running;
        for (size_t i = first; i < last; ++i)
            running.push_back(StartSiblingProgram(program, argLines[i]));
        // Waits in starting order, so each code lands at the index of its argument line whichever
        // run ends first.
        for (size_t i = first; i < last; ++i)
            codes[i] = FinishSiblingProgram(running[i - first]);
    }
    return codes;
}

std::vector<CrashCut> ChangingCuts(const std::string& kinds) {
    std::vector<CrashCut> cuts;
    for (size_t call = 1; call <= kinds.size(); ++call) {
        char kind = kinds[call - 1];
        if (kind != 'c' && kind != 'w' && kind != 'e' && kind != 'd')
            continue;
        // Call numbers count the skipped kinds too: "crw" gives a cut before call 1, one before
        // call 3 and one half-way through call 3.
        cuts.push_back({call, false});
        if (kind == 'w')
            cuts.push_back({call, true});
    }
    return cuts;
}

CountingSeam::CountingSeam() {
    ++gSeamDepth;
    // A nested seam also clears what the outer one has counted so far.
    gCounts = CallCounts{};
    gOdbFileCalls =
        OdbFileCalls{&CountCreate, &CountRead,  &CountWrite,  &CountSeek,      &CountSetEnd,
                     &CountFlush,  &CountClose, &CountDelete, &CountAttributes};
}

CountingSeam::~CountingSeam() {
    if (--gSeamDepth == 0)
        gOdbFileCalls = OdbWindowsFileCalls();
}

CallCounts& CountingSeam::counts() {
    return gCounts;
}
void CountingSeam::reset() {
    gCounts = CallCounts{};
}

MemoryStream::~MemoryStream() {
    // An exception leaving a destructor would end the program, so a failing flush is swallowed.
    // Flushing here rather than in the base destructor lets virtual calls still reach this class's
    // overrides.
    try {
        flush(false);
    } catch (...) {
    }
}

void MemoryStream::readRaw(void* destination, uint32_t n) {
    // The sum is taken in 64 bits: a mark of 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits
    // and pass the check.
    if (uint64_t(fMark) + n > bytes.size())
        RaiseOdbError(int32_t(ERROR_HANDLE_EOF), "File read failed!");
    std::memcpy(destination, bytes.data() + fMark, n);
}

void MemoryStream::writeRaw(const void* source, uint32_t n) {
    // Data coming from the write block belongs at the position the block recorded, which may
    // differ from the current mark; other data goes to the mark.
    uint32_t position =
        (fWriteBlock != nullptr && source == fWriteBlock->data) ? fWriteBlock->filePosition : fMark;
    // Only grows, so rewriting earlier bytes keeps the tail. A gap is filled with zeros: 4 bytes
    // at position 16 of a 10-byte stream make it 20 long, with bytes 10 to 15 zero.
    if (bytes.size() < size_t(position) + n)
        bytes.resize(size_t(position) + n);
    std::memcpy(bytes.data() + position, source, n);
    if (position + n > fPhysicalEnd)
        fPhysicalEnd = position + n;
    dropWriteBlockAfterWrite();
}

void MemoryStream::settle() {
    flush(false);
    fPhysicalEnd = uint32_t(bytes.size());
    fLength = fPhysicalEnd;
}

uint32_t TestRecord::recordLength(const COdbFormat* format) const {
    // 4 bytes for value and 32 for name; keep this in step with writeRecord.
    return COdbPersist::recordLength(format) + 4 + 32;
}

void TestRecord::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    // Fields are read in the order and with the tags writeRecord uses.
    value = stream.readLong(OdbFourCC("valu"));
    stream.readString(name, sizeof name, OdbFourCC("name"));
}

void TestRecord::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    stream.writeLong(value, OdbFourCC("valu"));
    stream.writeString(name, sizeof name, OdbFourCC("name"));
}

OdbTag TestRecord::fieldTag(int32_t& index) const {
    OdbTag tag = COdbPersist::fieldTag(index);
    if (tag != kOdbTagNull)
        return tag;
    if (index == 0)
        return OdbFourCC("valu");
    // Takes this class's one field off the index, so that a subclass could go on counting from its
    // own first field.
    index -= 1;
    return kOdbTagNull;
}

void TestRecord::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    // An object of another class passes on only its base part.
    if (auto* record = dynamic_cast<TestRecord*>(&other)) {
        value = record->value;
        std::memcpy(name, record->name, sizeof name);
    }
}

void RegisterTestClasses() {
    OdbApplication();
    OdbRegisterKitClasses();
    COdbMetaClass::registerClass(kTestRecordClass, 1, "TestRecord", &MakeTestRecord, nullptr,
                                 kOdbTagNull);
}

uint32_t TestSeed(uint32_t fixed) {
    const char* text = std::getenv("ODB_TEST_SEED");
    // An unset or empty variable gives the fixed seed; text that is no number makes strtoul answer
    // 0.
    return text && *text ? uint32_t(std::strtoul(text, nullptr, 10)) : fixed;
}

COdbDatabase* OpenAt(const std::string& path, bool create, uint32_t version) {
    auto* db = new COdbDatabase();
    // Set ahead of create, which makes the file in this format.
    if (version != 0)
        db->fVersion = version;
    db->setFileName(path.c_str());
    if (create)
        db->create();
    // ASSERT_EQ would need a function returning void, so a failed open is reported and the
    // database is still handed back.
    EXPECT_EQ(db->open(kOdbAccessReadWrite, create), 0);
    return db;
}

void CloseAndDelete(COdbDatabase*& db) {
    if (db == nullptr)
        return;
    db->close(true);
    delete db;
    db = nullptr;
    gOdbCurrentDatabase = nullptr;
}

int32_t CodeOf(const std::function<void()>& fn) {
    try {
        // Only OdbError is turned into a code; other exceptions go on to the test.
        fn();
    } catch (const OdbError& e) {
        return e.code();
    }
    return 0;
}

void PlantSubclassList(COdbDatabase* db, int32_t cls, int32_t other) {
    // The calls below take no database argument, so db is made the current one for them.
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    int16_t i = 0;
    COdbClass* node = findClassEntry(cls, &i, false);
    ASSERT_NE(node, nullptr);
    COdbNode* list = newSubclassList(0, true, node, uint32_t(cls));
    list->setFlag(kOdbRootFlag, true);
    // The entry gets the list both as a pointer and as its mark, and i is the slot findClassEntry
    // filled in.
    node->fEntry[i].fSubclassList = list;
    node->fEntry[i].fSubclassMark = list->fMark;
    EXPECT_EQ(appendSubclass(list, uint32_t(other)), nullptr);
}
