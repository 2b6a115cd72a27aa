// The block stream over a Windows file: the only stream the database makes. The file is named
// by the stream's file location; every file call goes through the OdbFileCalls seam. Failures
// raise the Windows error code with a text ("File open failed!" and the others).
//
// The commit wraps its work in beginJournal/endJournal (see OdbJournal): in between, no byte of
// the database file changes, and reads see the journaled bytes. The journal file is made by the
// first write or length change of the commit, so a commit that changes nothing leaves the file
// and the disk alone. A journal left by a failed commit stays open and the next beginJournal
// continues it; revertJournal and close delete it. A journal whose trailer was written (sealed)
// but whose apply failed is never appended to: the next beginJournal or revertJournal applies
// it first, and close leaves it for the next open. Open first applies or deletes a journal
// left behind by a process that ended.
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
    // Both refuse a path over 255 characters before anything changes (OdbCheckNativePath).
    void setPath(const char* path) override;
    void setPathShared(const char* path) override;
    bool fileExists() override;
    void deleteFile() override;
    void readRaw(void* destination, uint32_t n) override;
    void writeRaw(const void* source, uint32_t n) override;
    // Inside a commit the journal tells (bytes past the file's old end that no record wrote).
    bool readsZeros(uint32_t position, uint32_t n) override;

    // Starts a commit's journal (made on the first change), or continues the one a failed
    // commit left; a sealed one is applied first.
    void beginJournal();
    // Writes out the write block and completes the journal onto the file (see
    // OdbJournal::finish); nothing without one.
    void endJournal();
    // Forgets what a failed commit left: blocks are dropped unwritten, an unsealed journal is
    // deleted (the file keeps the last committed state), a sealed one is applied.
    void revertJournal();
    bool journalOpen() const { return fJournal != nullptr; }

private:
    COdbFileLocation* ensureLocation();
    void dropJournal();
    // The journal that a change goes to: made now when a commit wants one; null outside commits.
    OdbJournal* journalForChange();
    // Applies and deletes a sealed journal; a delete that fails after the apply is let go.
    void settleSealedJournal();

    void* fHandle = nullptr; // the file's handle, or null when closed
    std::unique_ptr<OdbJournal> fJournal;
    bool fJournalWanted = false; // between beginJournal and the end of the commit
};
