// Builds the crash scenario's S0, or commits its change set and ends the process at a chosen
// file call of that commit, optionally after writing half of that call's bytes.
//   odb_commit_helper s0 <db path>
//   odb_commit_helper s1 <db path> <call to end at, 0 for none> <half 0|1> <result>
// With 0 it writes the kinds of the commit's calls, one letter each, to the result file.
#include "commit_scenario.h"
#include "odb_file_calls.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

int gEndAt = 0;
bool gHalf = false;
int gCalls = 0;
std::string gKinds;

void Count(char kind) {
    ++gCalls;
    gKinds.push_back(kind);
    if (gEndAt != 0 && gCalls == gEndAt && !(kind == 'w' && gHalf))
        TerminateProcess(GetCurrentProcess(), 3);
}

HANDLE Create(const char* p, DWORD a, DWORD s, DWORD d, DWORD f) {
    Count('c');
    return OdbWindowsFileCalls().CreateFileA(p, a, s, d, f);
}
BOOL Read(HANDLE h, void* b, DWORD n, DWORD* done) {
    Count('r');
    return OdbWindowsFileCalls().ReadFile(h, b, n, done);
}
BOOL Write(HANDLE h, const void* b, DWORD n, DWORD* done) {
    Count('w');
    if (gEndAt != 0 && gCalls == gEndAt && gHalf) {
        OdbWindowsFileCalls().WriteFile(h, b, n / 2, done);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return OdbWindowsFileCalls().WriteFile(h, b, n, done);
}
DWORD Seek(HANDLE h, LONG d, DWORD m) {
    Count('s');
    return OdbWindowsFileCalls().SetFilePointer(h, d, m);
}
BOOL SetEnd(HANDLE h) {
    Count('e');
    return OdbWindowsFileCalls().SetEndOfFile(h);
}
BOOL Flush(HANDLE h) {
    Count('f');
    return OdbWindowsFileCalls().FlushFileBuffers(h);
}
BOOL Close(HANDLE h) {
    Count('x');
    return OdbWindowsFileCalls().CloseHandle(h);
}
BOOL Delete(const char* p) {
    Count('d');
    return OdbWindowsFileCalls().DeleteFileA(p);
}
DWORD Attributes(const char* p) {
    Count('a');
    return OdbWindowsFileCalls().GetFileAttributesA(p);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    if (mode == "s1" && argc != 6)
        return 2;
    crash::RegisterClasses();
    int status = 0;
    try {
        COdbDatabase db;
        db.setFileName(argv[2]);
        crash::Model model;
        if (mode == "s0") {
            db.create();
            if (db.open(kOdbAccessReadWrite, true) != 0)
                return 6;
            gOdbCurrentDatabase = &db;
            crash::BuildS0(&db, model);
        } else {
            gEndAt = std::atoi(argv[3]);
            gHalf = std::atoi(argv[4]) != 0;
            if (db.open(kOdbAccessReadWrite, false) != 0)
                return 6;
            gOdbCurrentDatabase = &db;
            model = crash::Read(&db);
            crash::ChangeToS1(&db, model);
            gOdbFileCalls = OdbFileCalls{&Create, &Read,  &Write,  &Seek,      &SetEnd,
                                         &Flush,  &Close, &Delete, &Attributes};
            db.commit(true, 1, nullptr);
            gOdbFileCalls = OdbWindowsFileCalls();
        }
        db.close(true);
        gOdbCurrentDatabase = nullptr;
    } catch (const OdbError& e) {
        gOdbFileCalls = OdbWindowsFileCalls();
        std::fprintf(stderr, "helper: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        status = 4;
    }
    if (mode == "s1" && gEndAt == 0) {
        FILE* out = std::fopen(argv[5], "wb");
        if (out == nullptr)
            return 5;
        std::fputs(gKinds.c_str(), out);
        std::fclose(out);
    }
    return status;
}
