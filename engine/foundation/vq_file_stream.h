// VqFileStream (class 0x280, registered): a stream over one open file.
//
// The stream operations go straight to its VqFile: failures of the system raise
// VqFileException (error code, path, operation code). A Read that finds fewer bytes than asked
// raises VqStreamEmpty(count) and leaves the position where it was, as memory streams do, so
// format probes can tell a short file from a broken one.
//
// The class registry makes a file stream with an empty path and no open file: every operation
// on it raises VqFileException, so an archive that holds the record of a file stream cannot
// make the engine open, write or delete any path it names.
//
// A clone opens the same file again (access mode 3) with its own handle and its own position;
// both see each other's writes. Copying is deleted (Clone is the copy). Threads: the
// user-interface thread, and the asynchronous worker while one of the stream's requests runs.
#pragma once

#include "vq_file.h"
#include "vq_stream.h"

#include <cstdint>

class VqFileStream : public VqStream {
public:
    static constexpr int32_t kClassId = 0x280;

    // No path, no file (the registry's object).
    VqFileStream();
    // Copies the path; when openExisting is 0 the file is first created or truncated
    // (VqFileSpec::Create); then Open(accessMode) and SetAccessMode(accessMode). Raises what
    // those raise (operation 0 or 3).
    VqFileStream(const VqFileSpec& spec, int openExisting, int32_t accessMode);
    VqFileStream(const VqFileStream&) = delete;
    VqFileStream& operator=(const VqFileStream&) = delete;
    // Closes the file when open; a failing close is reported on the debugger channel.
    ~VqFileStream() override;

    // A new file stream on the same path, opened as an existing file with access mode 3, at
    // position 0; the caller owns it. Null when out of memory; VqFileException when the file
    // cannot be opened (the registry's object: always).
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    void Write(const void* source, uint32_t count) override;
    // Fewer than count bytes left: VqStreamEmpty(count), position unchanged.
    void Read(void* destination, uint32_t count) override;
    // Seeking past the end does not extend the file; the next Write does (with zeros between).
    uint32_t Seek(uint32_t position) override;
    uint32_t Tell() override;
    // origin 1 start, 2 end, 3 current; a position before 0 or past 0xFFFFFFFF raises
    // VqFileException (operation 7) and moves nothing.
    uint32_t SeekFrom(int32_t offset, int32_t origin) override;
    // The position ends at length.
    uint32_t SetLength(uint32_t length) override;
    uint32_t Length() override;
    void Flush() override;

    // While the file is open: VqStreamException. Else as the constructor on the stream's path.
    virtual void Reopen(int openExisting, int32_t accessMode);
    // Closes the file when it is open (failure: VqFileException, operation 4; closed anyway).
    virtual void CloseFile();

    const VqFileSpec& GetSpec() const { return file_.GetSpec(); }
    bool IsOpen() const { return file_.IsOpen(); }

protected:
    // For subclasses that open their file themselves: sets the path (the file must be closed)
    // and opens the existing file with accessMode, sharing deletion when shareDelete is set.
    void OpenExisting(const VqFileSpec& spec, int32_t accessMode, int shareDelete);

private:
    VqFile file_;
};
