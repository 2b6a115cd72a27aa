// Temporary files of the engine: MakeTempFileSpec and VqTempFileStream (class 0x2C0,
// registered).
//
// Names are "%sVQ%06lX.TMP" in the temporary directory. The counter is kept for the process:
// the first name tried is 1, each later one follows the last name tried, and after 0xFFFFFF it
// starts at 1 again, so making n files costs about n attempts however many the process made. The
// directory is the value of "TEMP", "temp", "TMP" or "tmp", the first one set, else the system's
// temporary path; it is read once per process (an empty value raises VqException on every use).
// Each name is created with CREATE_NEW, so a file that exists, or that another party creates
// meanwhile, is never opened or truncated: the counter moves on while the name exists.
//
// Lifetime: the file is created with a handle that deletes it on close, held by a
// reference-counted VqTempFileOwner. The stream and each of its clones hold a reference and
// their own handle (own position). The file disappears when the last of them is destroyed, and
// the system removes it when the process ends, even when an object was never destroyed.
//
// Only the class registry makes a temporary file stream (when an archive holds its record); the
// stream's bytes then come from the archive. Threads: the user-interface thread; the name maker
// may be called from any thread.
#pragma once

#include "vq_file_spec.h"
#include "vq_file_stream.h"

#include <atomic>
#include <cstdint>

// The delete-on-close handle of one temporary file, shared by the streams on it.
class VqTempFileOwner {
public:
    VqTempFileOwner(const VqTempFileOwner&) = delete;
    VqTempFileOwner& operator=(const VqTempFileOwner&) = delete;

    void AddRef() { ++references_; }
    // At the last reference the handle is closed (the system deletes the file once no other
    // handle is open on it) and the owner deletes itself. Never throws.
    void Release();
    const VqFileSpec& GetSpec() const { return spec_; }

private:
    friend VqTempFileOwner* MakeTempFileSpec(VqFileSpec& spec);
    VqTempFileOwner(const VqFileSpec& spec, void* handle) : spec_(spec), handle_(handle) {}
    ~VqTempFileOwner();

    VqFileSpec spec_;
    void* handle_; // the delete-on-close handle
    std::atomic<int32_t> references_{1};
};

// Fills spec with a fresh temporary name and creates that file (empty). Answers the file's
// owner with one reference, which the caller releases. No usable directory, or a directory too
// long for a name: VqException. Creation failures: VqFileException (operation 0); every one of
// the 0xFFFFFF names taken: VqFileException(ERROR_FILE_EXISTS, operation 0).
VqTempFileOwner* MakeTempFileSpec(VqFileSpec& spec);

// Tests only: forget the remembered directory and the counter, so the next name reads the
// environment again and starts at 1.
void VqResetTempDirectory();

// The call that creates each candidate name: it answers the new file's handle (a
// delete-on-close handle, created only when no file of that name exists), or
// INVALID_HANDLE_VALUE with the system's last error set. The default is CreateFileA.
struct VqTempFileSeam {
    void* (*createFile)(const char* path);

    // The real call, for seams that count and pass on.
    static const VqTempFileSeam& Real();
    // Tests only: installs seam (not owned; must outlive its use), or the real call again when
    // null. Not safe while another thread makes a name.
    static void Install(const VqTempFileSeam* seam);
};

class VqTempFileStream : public VqFileStream {
public:
    static constexpr int32_t kClassId = 0x2C0;

    VqTempFileStream(const VqTempFileStream&) = delete;
    VqTempFileStream& operator=(const VqTempFileStream&) = delete;
    // Closes this stream's handle and drops its reference; the file goes with the last one.
    ~VqTempFileStream() override;

    // Another temporary file stream on the same file, access mode 3, position 0, own handle;
    // the caller owns it. Null when out of memory; VqFileException when the file cannot be
    // opened again.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Opens this stream's file again (sharing deletion, as every handle on it must); with
    // openExisting 0 it is emptied. While open: VqStreamException.
    void Reopen(int openExisting, int32_t accessMode) override;

    // The registry's factory: a new stream on a new temporary file, access mode 3. Raises what
    // MakeTempFileSpec and opening raise.
    static VqTempFileStream* Create();

private:
    // Takes over one reference of owner (released when construction fails) and opens the file.
    explicit VqTempFileStream(VqTempFileOwner* owner);

    VqTempFileOwner* owner_;
};
