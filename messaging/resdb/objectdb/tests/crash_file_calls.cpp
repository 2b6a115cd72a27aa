/*
 * Passes each file call through Count, which numbers it from 1 and appends its letter to gKinds,
 * before the real Windows call is made. Letter n thus belongs to call n, and a run without an end
 * point shows where later runs can be cut. The counters are shared by the whole process and are
 * not reset here, so the end point must be set before the counted calls start.
 */
#include "crash_file_calls.h"

#include <cstdio>
#include <windows.h>

namespace {

int gEndAt = 0;
bool gHalf = false;
int gCalls = 0;
std::string gKinds;
void Count(char kind) {
    ++gCalls;
    gKinds.push_back(kind);
    // Ends before the real call is made, without running destructors or handlers. A half write is
    // let through because Write must first put out its bytes.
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
    // The half rounds down: 7 bytes leave 3 written, and 1 byte leaves none.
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

void CrashSetEndAt(int endAt, bool half) {
    gEndAt = endAt;
    gHalf = half;
}

int CrashEndAt() {
    return gEndAt;
}

OdbFileCalls CrashCountingFileCalls() {
    return OdbFileCalls{&Create, &Read,  &Write,  &Seek,      &SetEnd,
                        &Flush,  &Close, &Delete, &Attributes};
}

int CrashWriteKinds(const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return 5;
    std::fputs(gKinds.c_str(), out);
    std::fclose(out);
    return 0;
}
