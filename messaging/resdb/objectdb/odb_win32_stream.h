// The block stream over a Windows file: the only stream the database makes. The file is named
// by the stream's file location; every file call goes through the OdbFileCalls seam. Failures
// raise the Windows error code with a text ("File open failed!" and the others).
//
// The commit wraps its work in beginJournal/endJournal (see OdbJournal): in between, no byte of
// the database file changes, and reads see the journaled bytes. A journal left by a failed
// commit stays open and the next beginJournal continues it; close deletes it. A journal whose
// trailer was written (sealed) but whose apply failed is never appended to: the next
// beginJournal applies it first, and close leaves it for the next open. Open first applies or
// deletes a journal left behind by a process that ended.
#pragma once

#include "odb_block_stream.h"

#include <memory>

class OdbJournal;

class COdbWin32Stream : public COdbBlockStream {
public:
    explicit COdbWin32Stream(COdbDatabase* database);
    // Closes (flushing), then lets go of the blocks and the location.
    ~COdbWin32Stream() override;

    OdbTag getStreamKind() override { return OdbFourCC("file"); }
    uint32_t getFileCode() override;
    uint32_t getFileType() override;
    void setFileCode(uint32_t code) override;
    void setFileType(uint32_t type) override;
    bool isOpen() override { return fHandle != nullptr; }
    // Applies or deletes a left-behind journal, then opens the file (no sharing, existing only)
    // and takes its size as length and physical end. A read-only open that finds a complete
    // journal raises "~cps".
    void open(uint32_t access) override;
    // The location's createFile.
    void create() override;
    // Flushes, deletes an unfinished journal and closes the handle.
    void close() override;
    void flush(bool sync) override;
    void setLength(uint32_t length, bool commit) override;

    uint32_t getFileLength() override;
    const char* getPath() override;
    uint32_t getFileName(char* buffer) override;
    uint32_t getFullPath(char* buffer) override;
    void setPath(const char* path) override;
    void setPathShared(const char* path) override;
    bool fileExists() override;
    void deleteFile() override;
    void readRaw(void* destination, uint32_t n) override;
    void writeRaw(const void* source, uint32_t n) override;

    // Starts a journal, or continues the one a failed commit left.
    void beginJournal();
    // Completes the journal onto the file (see OdbJournal::finish); nothing without one.
    void endJournal();
    bool journalOpen() const { return fJournal != nullptr; }

private:
    COdbFileLocation* ensureLocation();
    void dropJournal();

    void* fHandle = nullptr; // the file's handle, or null when closed
    std::unique_ptr<OdbJournal> fJournal;
};
