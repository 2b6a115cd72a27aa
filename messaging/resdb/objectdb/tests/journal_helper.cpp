// Runs the journal scenario (or an open that recovers a journal) and ends the process at a
// chosen file call, optionally after writing half of that call's bytes.
//   odb_journal_helper write|recover <db path> <call to end at, 0 for none> <half 0|1> <result>
// With 0 it writes the kinds of its calls, one letter each, to the result file and exits 0.
#include "journal_scenario.h"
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
    if (argc != 6)
        return 2;
    std::string mode = argv[1];
    std::string path = argv[2];
    gEndAt = std::atoi(argv[3]);
    gHalf = std::atoi(argv[4]) != 0;
    gOdbFileCalls =
        OdbFileCalls{&Create, &Read, &Write, &Seek, &SetEnd, &Flush, &Close, &Delete, &Attributes};
    int status = 0;
    try {
        COdbWin32Stream stream(nullptr);
        stream.setPath(path.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        if (mode == "write" && !scenario::Run(stream))
            status = 1;
        stream.close();
    } catch (const OdbError& e) {
        std::fprintf(stderr, "helper: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        status = 4;
    }
    gOdbFileCalls = OdbWindowsFileCalls();
    if (gEndAt == 0) {
        FILE* out = std::fopen(argv[5], "wb");
        if (out == nullptr)
            return 5;
        std::fputs(gKinds.c_str(), out);
        std::fclose(out);
    }
    return status;
}
