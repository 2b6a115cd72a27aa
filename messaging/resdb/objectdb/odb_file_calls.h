// The seam through which every file call of the kit goes: by default the Windows calls. Tests
// replace entries to count calls, fail them or end the process at a chosen call. One thread.
#pragma once

#include <windows.h>

#include <cstdint>

struct OdbFileCalls {
    // CreateFileA without security attributes or template.
    HANDLE(*CreateFileA)
    (const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    BOOL (*ReadFile)(HANDLE file, void* buffer, DWORD count, DWORD* done);
    BOOL (*WriteFile)(HANDLE file, const void* buffer, DWORD count, DWORD* done);
    // Moves to a 32-bit unsigned position (FILE_BEGIN) or by a distance (FILE_END); answers the
    // new position, or INVALID_SET_FILE_POINTER with the last error set.
    DWORD (*SetFilePointer)(HANDLE file, LONG distance, DWORD method);
    BOOL (*SetEndOfFile)(HANDLE file);
    BOOL (*FlushFileBuffers)(HANDLE file);
    BOOL (*CloseHandle)(HANDLE file);
    BOOL (*DeleteFileA)(const char* path);
    DWORD (*GetFileAttributesA)(const char* path);
};

// The calls in force.
extern OdbFileCalls gOdbFileCalls;
// The Windows calls.
const OdbFileCalls& OdbWindowsFileCalls();

// The last error of a failed call, never 0: a short read or write without a Windows error
// reports ERROR_HANDLE_EOF, so a failure is never taken for success.
int32_t OdbLastFileError();

// Positions a file at an absolute 32-bit position; answers false on failure.
bool OdbSeekFile(HANDLE file, uint32_t position);
