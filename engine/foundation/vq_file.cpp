/*
 * Wraps one Win32 file handle and reports failed system calls as VqFileException with the path and
 * an operation code. Open stores the handle, Close clears it, and the other operations pass
 * RequireOpen before they reach the system. Read, Write, Seek and SetLength share the system's
 * single file position, so the order of calls decides where bytes land.
 */
#include "vq_file.h"

#include "vq_debug_report.h"
#include "vq_exception.h"

#include <windows.h>

namespace {
// The largest value the uint32_t results of Seek, Tell and GetSize can hold; the check against it
// keeps their casts from losing bits.
constexpr int64_t kMaxPosition = 0xFFFFFFFFll;
}

VqFile::~VqFile() {
    try {
        Close();
    } catch (const VqFileException&) {
        VqDebugReport("VqFile: closing the file failed\n");
    }
}

// Call it directly after the failing system call, since another call in between may overwrite the
// value GetLastError reads.
void VqFile::Fail(int32_t operation) const {
    throw VqFileException(static_cast<int32_t>(GetLastError()), operation, spec_);
}

void VqFile::RequireOpen(int32_t operation) const {
    if (!handle_)
        throw VqFileException(ERROR_INVALID_HANDLE, operation, spec_);
}

void VqFile::Open(int32_t accessMode, int shareDelete) {
    Close();
    DWORD access = GENERIC_READ;
    if (accessMode == kWrite)
        access = GENERIC_WRITE;
    else if (accessMode == kReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
    if (!spec_.IsWhole())
        throw VqFileException(ERROR_FILENAME_EXCED_RANGE, VqFileException::kOpen, spec_);
    HANDLE file = CreateFileA(spec_.Path(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null, so handle_ is set only
    // after this test and null keeps meaning closed.
    if (file == INVALID_HANDLE_VALUE)
        Fail(VqFileException::kOpen);
    handle_ = file;
}

void VqFile::Close() {
    if (!handle_)
        return;
    // Clearing the member first means that a throw below cannot lead the destructor to close the
    // same handle twice.
    HANDLE file = handle_;
    handle_ = nullptr;
    if (!CloseHandle(file))
        Fail(VqFileException::kClose);
}

uint32_t VqFile::Read(void* buffer, uint32_t count) {
    RequireOpen(VqFileException::kRead);
    DWORD got = 0;
    if (count != 0 && !ReadFile(handle_, buffer, count, &got, nullptr))
        Fail(VqFileException::kRead);
    return got;
}

void VqFile::Write(const void* buffer, uint32_t count) {
    RequireOpen(VqFileException::kWrite);
    if (count == 0)
        return;
    DWORD written = 0;
    if (!WriteFile(handle_, buffer, count, &written, nullptr))
        Fail(VqFileException::kWrite);
    // WriteFile may succeed with a short count and then sets no error of its own, so a fixed code
    // is raised. The position has already moved past the bytes written.
    if (written != count)
        throw VqFileException(ERROR_HANDLE_DISK_FULL, VqFileException::kWrite, spec_);
}

uint32_t VqFile::Seek(int64_t distance, int32_t origin) {
    RequireOpen(VqFileException::kSeek);
    DWORD method = FILE_BEGIN;
    if (origin == kFromEnd)
        method = FILE_END;
    else if (origin == kFromCurrent)
        method = FILE_CURRENT;
    LARGE_INTEGER zero{};
    LARGE_INTEGER old{};
    // A move by zero from the current position changes nothing and yields the old position, needed
    // for the way back below.
    if (!SetFilePointerEx(handle_, zero, &old, FILE_CURRENT))
        Fail(VqFileException::kSeek);
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(handle_, move, &now, method))
        Fail(VqFileException::kSeek);
    // From 0xFFFFFFF0, a distance of 0x20 gives 0x100000010, so the file returns to 0xFFFFFFF0. No
    // system call failed, hence error code 0.
    if (now.QuadPart > kMaxPosition) {
        // Positions are 32-bit: put the file back where it was rather than leave it unreachable.
        SetFilePointerEx(handle_, old, nullptr, FILE_BEGIN);
        throw VqFileException(0, VqFileException::kSeek, spec_);
    }
    return static_cast<uint32_t>(now.QuadPart);
}

uint32_t VqFile::Tell() {
    RequireOpen(VqFileException::kSeek);
    LARGE_INTEGER zero{};
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(handle_, zero, &now, FILE_CURRENT))
        Fail(VqFileException::kSeek);
    if (now.QuadPart > kMaxPosition)
        throw VqFileException(0, VqFileException::kSeek, spec_);
    return static_cast<uint32_t>(now.QuadPart);
}

void VqFile::SetLength(uint32_t length) {
    RequireOpen(VqFileException::kWrite);
    LARGE_INTEGER at{};
    at.QuadPart = length;
    // SetEndOfFile cuts or extends at the current position, so the move must come first; if only
    // the second call fails, the position stays at length.
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
        Fail(VqFileException::kWrite);
}

uint32_t VqFile::GetSize() {
    RequireOpen(VqFileException::kRead);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size))
        Fail(VqFileException::kRead);
    if (size.QuadPart > kMaxPosition)
        throw VqFileException(0, VqFileException::kRead, spec_);
    return static_cast<uint32_t>(size.QuadPart);
}

void VqFile::Flush() {
    RequireOpen(VqFileException::kWrite);
    if (!FlushFileBuffers(handle_))
        Fail(VqFileException::kWrite);
}
