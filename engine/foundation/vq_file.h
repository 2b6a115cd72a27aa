// VqFile: one open file of the system, named by a VqFileSpec.
//
// Every failure of the system raises VqFileException carrying the system's error code, the path
// and the operation code (VqFileException::Operation). An operation on a closed file raises the
// same exception with ERROR_INVALID_HANDLE (6) and the operation's code, without asking the
// system.
//
// Every open shares reading and writing with other openers, so a file may be opened again (a
// clone of a file stream) while it is open. Positions are unsigned 32-bit: a position or size
// past 0xFFFFFFFF raises (seek: operation 7, size: operation 5, error code 0).
//
// The destructor closes an open file; a failing close there is reported on the debugger
// channel, never raised. Copying is deleted: the handle has one owner. Threads: one thread at a
// time.
#pragma once

#include "vq_exception_aware.h"
#include "vq_file_spec.h"

#include <cstdint>

class VqFile : public VqExceptionAware {
public:
    enum AccessMode : int32_t { kRead = 1, kWrite = 2, kReadWrite = 3 };
    enum Origin : int32_t { kFromStart = 1, kFromEnd = 2, kFromCurrent = 3 };

    // Closed, on the empty path.
    VqFile() = default;
    // Closed, on spec's path.
    explicit VqFile(const VqFileSpec& spec) : spec_(spec) {}
    VqFile(const VqFile&) = delete;
    VqFile& operator=(const VqFile&) = delete;
    ~VqFile() override;

    // Opens the existing file: access mode 1 read, 2 write, 3 both, any other value read.
    // shareDelete nonzero lets others delete or rename the file meanwhile (and lets this open
    // succeed on a file that another holder will delete on close). Requires: closed (an open
    // file is closed first). Failure: the file stays closed, operation 3.
    void Open(int32_t accessMode, int shareDelete = 0);
    // Closed: nothing. Else the handle is cleared first, then closed; failure: operation 4 (the
    // file counts as closed).
    void Close();
    // Asks for count bytes at the file position and answers how many came (fewer at the end of
    // the file); the position moves past them. Failure: operation 5.
    uint32_t Read(void* buffer, uint32_t count);
    // Writes count bytes at the file position. Failure, or fewer bytes written: operation 6.
    void Write(const void* buffer, uint32_t count);
    // Moves the position by distance from origin (kFromStart, kFromEnd, kFromCurrent; any other
    // value counts as kFromStart) and answers it. A position before 0 or past 0xFFFFFFFF leaves
    // the position where it was. Failure: operation 7.
    uint32_t Seek(int64_t distance, int32_t origin);
    // The position. Failure: operation 7.
    uint32_t Tell();
    // Ends the file at length; the position stays at length. Failure: operation 6.
    void SetLength(uint32_t length);
    // The file's size in bytes. Failure: operation 5.
    uint32_t GetSize();
    // Writes the system's buffers of the file to the disk. Failure: operation 6.
    void Flush();

    bool IsOpen() const { return handle_ != nullptr; }
    const VqFileSpec& GetSpec() const { return spec_; }
    // Requires: closed (the path of an open file does not change).
    void SetSpec(const VqFileSpec& spec) { spec_ = spec; }

private:
    // Raises VqFileException for operation with the system's last error.
    [[noreturn]] void Fail(int32_t operation) const;
    // Raises VqFileException(ERROR_INVALID_HANDLE, operation) when the file is closed.
    void RequireOpen(int32_t operation) const;

    VqFileSpec spec_;
    void* handle_ = nullptr; // the system handle; null while closed
};
