/*
 * Wraps the Windows file calls in functions with shorter argument lists and gathers them in a
 * constant table. Callers go through a separate copy of it, so replacing an entry there leaves the
 * defaults intact. Seeking takes the most care, because Windows expects signed distances while the
 * kit's positions are unsigned, and one valid position looks like the failure value.
 */
#include "odb_file_calls.h"

namespace {

HANDLE WinCreateFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return ::CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL WinReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    return ::ReadFile(file, buffer, count, done, nullptr);
}

BOOL WinWriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    return ::WriteFile(file, buffer, count, done, nullptr);
}

DWORD WinSetFilePointer(HANDLE file, LONG distance, DWORD method) {
    // Positions are unsigned 32-bit: pass the high part so that 2 to 4 GB stay reachable.
    LONG high = (method == FILE_BEGIN) ? 0 : (distance < 0 ? -1 : 0);
    DWORD low = ::SetFilePointer(file, distance, &high, method);
    // 0xFFFFFFFF can also be a valid low half, so the last error decides.
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return INVALID_SET_FILE_POINTER;
    // A nonzero high half means a position of 4 GB or more, which 32 bits cannot carry.
    if (high != 0) {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return INVALID_SET_FILE_POINTER;
    }
    ::SetLastError(NO_ERROR);
    return low;
}

BOOL WinSetEndOfFile(HANDLE file) {
    return ::SetEndOfFile(file);
}
BOOL WinFlushFileBuffers(HANDLE file) {
    return ::FlushFileBuffers(file);
}
BOOL WinCloseHandle(HANDLE file) {
    return ::CloseHandle(file);
}
BOOL WinDeleteFile(const char* path) {
    return ::DeleteFileA(path);
}
DWORD WinGetFileAttributes(const char* path) {
    return ::GetFileAttributesA(path);
}

} // namespace

const OdbFileCalls& OdbWindowsFileCalls() {
    static const OdbFileCalls calls = {
        &WinCreateFile,     &WinReadFile,     &WinWriteFile,
        &WinSetFilePointer, &WinSetEndOfFile, &WinFlushFileBuffers,
        &WinCloseHandle,    &WinDeleteFile,   &WinGetFileAttributes,
    };
    return calls;
}

OdbFileCalls gOdbFileCalls = OdbWindowsFileCalls();

int32_t OdbLastFileError() {
    DWORD error = ::GetLastError();
    return error != 0 ? int32_t(error) : int32_t(ERROR_HANDLE_EOF);
}

bool OdbSeekFile(HANDLE file, uint32_t position) {
    DWORD at = gOdbFileCalls.SetFilePointer(file, LONG(position), FILE_BEGIN);
    // Comparing with the requested position also rejects a call that succeeded but landed
    // elsewhere.
    return !(at == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) && at == position;
}
