/*
 * Reads and writes a database file through Win32 handle calls and, during a commit, through a
 * journal. beginJournal only asks for one; the first write or length change makes it in
 * journalForChange, after which reads, writes and lengths go to it instead of the file. endJournal
 * flushes the last block and finishes the journal, revertJournal discards it unless it is sealed,
 * and open() recovers one left on disk. Without beginJournal, changes go straight to the file. The
 * location supplies the path, and its database, if there is one, the file's code and type.
 */
#include "odb_win32_stream.h"

#include "odb_database.h"
#include "odb_file_calls.h"
#include "odb_journal.h"
#include "odb_location.h"

#include <algorithm>
#include <cstring>

namespace {

// Must come right after the failed call, before another call can overwrite the thread's last
// error.
[[noreturn]] void RaiseFile(const char* text) {
    RaiseOdbError(OdbLastFileError(), text);
}

} // namespace

COdbWin32Stream::COdbWin32Stream(COdbDatabase* database) : COdbBlockStream(database) {}

COdbWin32Stream::~COdbWin32Stream() {
    try {
        close();
    } catch (...) {
        // A destructor never throws; the handle is let go of regardless.
        dropJournal();
        if (fHandle != nullptr)
            gOdbFileCalls.CloseHandle(fHandle);
        fHandle = nullptr;
    }
}

uint32_t COdbWin32Stream::getFileCode() {
    if (fLocation && fLocation->fDatabase)
        return fLocation->fDatabase->getFileCode();
    return fFileCode;
}

uint32_t COdbWin32Stream::getFileType() {
    if (fLocation && fLocation->fDatabase)
        return fLocation->fDatabase->getFileType();
    return fFileType;
}

void COdbWin32Stream::setFileCode(uint32_t code) {
    if (fLocation && fLocation->fDatabase)
        fLocation->fDatabase->setFileCode(code);
}

void COdbWin32Stream::setFileType(uint32_t type) {
    if (fLocation != nullptr) {
        fLocation->fTypeCode = type;
        if (fLocation->fDatabase)
            fLocation->fDatabase->setFileType(type);
        return;
    }
    auto* made = new COdbFileLocation(type, 0);
    try {
        attachLocation(made);
    } catch (...) {
        made->release();
        throw;
    }
    // Balances the hold that came with new; attachLocation has taken its own, so the location
    // lives on in the stream.
    made->release();
}

COdbFileLocation* COdbWin32Stream::ensureLocation() {
    if (fLocation == nullptr)
        fLocation = new COdbFileLocation(getFileType(), 0);
    return fLocation;
}

void COdbWin32Stream::setPath(const char* path) {
    OdbCheckNativePath(path);
    ensureLocation()->setNativePath(path);
}

void COdbWin32Stream::setPathShared(const char* path) {
    OdbCheckNativePath(path);
    if (fLocation == nullptr) {
        auto* made = new COdbFileLocation(getFileType(), 0);
        try {
            attachLocation(made);
        } catch (...) {
            made->release();
            throw;
        }
        made->release();
    }
    fLocation->setNativePath(path);
}

const char* COdbWin32Stream::getPath() {
    return fLocation ? fLocation->nativePath() : nullptr;
}

uint32_t COdbWin32Stream::getFileName(char* buffer) {
    if (fLocation == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    return fLocation->getFileName(buffer);
}

uint32_t COdbWin32Stream::getFullPath(char* buffer) {
    if (fLocation == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    return fLocation->getNativePath(buffer);
}

bool COdbWin32Stream::fileExists() {
    return fLocation ? fLocation->fileExists() : false;
}

void COdbWin32Stream::deleteFile() {
    if (fLocation)
        fLocation->deleteFile();
}

void COdbWin32Stream::create() {
    if (fLocation)
        fLocation->createFile(getFileCode());
}

void COdbWin32Stream::open(uint32_t access) {
    if (isOpen())
        close(); // a second open must not leak the first handle
    fReadOnly = (access & GENERIC_WRITE) == 0;
    const char* path = getPath();
    std::string native = path ? path : "";
    // Recovery comes before the open, as share mode 0 shuts out a second open of the file, and the
    // length taken below has to include what recovery applied.
    if (!native.empty())
        OdbJournal::recover(native, fReadOnly);
    HANDLE h = gOdbFileCalls.CreateFileA(native.c_str(), access, 0, OPEN_EXISTING,
                                         FILE_FLAG_RANDOM_ACCESS);
    if (h == INVALID_HANDLE_VALUE)
        RaiseFile("File open failed!");
    DWORD size = gOdbFileCalls.SetFilePointer(h, 0, FILE_END);
    // INVALID_SET_FILE_POINTER is also the low half of a possible size, 4294967295 bytes, so only
    // the last error tells failure from success.
    if (size == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) {
        // Saved first because CloseHandle may change the last error.
        int32_t error = OdbLastFileError();
        gOdbFileCalls.CloseHandle(h);
        RaiseOdbError(error, "Get file length failed!");
    }
    fHandle = h;
    fLength = size;
    fPhysicalEnd = size;
}

void COdbWin32Stream::dropJournal() {
    fJournalWanted = false;
    if (!fJournal)
        return;
    // A sealed journal holds a complete commit: it stays for the next open to apply.
    if (fJournal->sealed())
        fJournal->leave();
    else
        fJournal->discard();
    fJournal.reset();
}

// A journal that endJournal has not finished is dropped here, so closing in the middle of a commit
// abandons its unsealed changes. If the flush fails, the handle stays open for the caller or the
// destructor to deal with.
void COdbWin32Stream::close() {
    if (!isOpen())
        return;
    try {
        flush(false);
    } catch (...) {
        dropJournal();
        throw;
    }
    dropJournal();
    if (!gOdbFileCalls.CloseHandle(fHandle))
        RaiseFile("File close failed!");
    fHandle = nullptr;
}

void COdbWin32Stream::flush(bool sync) {
    // Buffered bytes go out first, then FlushFileBuffers pushes the system's cache to the disk;
    // without sync they may still sit in that cache.
    COdbBlockStream::flush(sync);
    if (sync && fHandle != nullptr && !gOdbFileCalls.FlushFileBuffers(fHandle))
        RaiseFile("File flush failed!");
}

void COdbWin32Stream::setLength(uint32_t length, bool commit) {
    COdbBlockStream::setLength(length, commit);
    if (!commit || fHandle == nullptr)
        return;
    if (fJournal == nullptr && fJournalWanted && length == getFileLength())
        return; // nothing changes: no journal for it
    if (OdbJournal* journal = journalForChange()) {
        journal->setLength(length);
        return;
    }
    // SetEndOfFile cuts or extends the file at its file pointer, so this seek decides the new
    // length.
    if (!OdbSeekFile(fHandle, length))
        RaiseFile("Set file mark failed!");
    if (!gOdbFileCalls.SetEndOfFile(fHandle))
        RaiseFile("Set file length failed!");
}

uint32_t COdbWin32Stream::getFileLength() {
    if (fHandle == nullptr)
        return 256;
    if (fJournal)
        return fJournal->length();
    DWORD size = gOdbFileCalls.SetFilePointer(fHandle, 0, FILE_END);
    if (size == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        RaiseFile("Get file length failed!");
    return size;
}

void COdbWin32Stream::readRaw(void* destination, uint32_t n) {
    if (n == 0)
        return;
    if (fHandle == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        RaiseFile("File read failed!");
    }
    // Reads go through the journal so that a commit sees its own writes, which the file does not
    // have yet.
    if (fJournal) {
        fJournal->read(fHandle, fMark, destination, n);
        return;
    }
    if (!OdbSeekFile(fHandle, fMark))
        RaiseFile("Set file mark failed!");
    DWORD done = 0;
    // ReadFile succeeds at the end of the file with fewer bytes: asking for 256 with 100 left
    // gives done 100, which counts as a failure here.
    if (!gOdbFileCalls.ReadFile(fHandle, destination, n, &done) || done != n)
        RaiseFile("File read failed!");
}

void COdbWin32Stream::writeRaw(const void* source, uint32_t n) {
    // A block being flushed goes to the position it was filled for, since fMark may have moved on:
    // a block for 512 is written at 512 even with the mark at 900.
    uint32_t position =
        (fWriteBlock != nullptr && source == fWriteBlock->data) ? fWriteBlock->filePosition : fMark;
    if (fHandle == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        RaiseFile("File write failed!");
    }
    if (OdbJournal* journal = journalForChange()) {
        journal->write(position, source, n);
    } else {
        if (!OdbSeekFile(fHandle, position))
            RaiseFile("Set file mark failed!");
        DWORD done = 0;
        if (!gOdbFileCalls.WriteFile(fHandle, source, n, &done) || done != n)
            RaiseFile("File write failed!");
    }
    // This only grows: from 1000, writing 256 bytes at 900 makes it 1156, while 256 bytes at 100
    // leave it at 1000.
    fPhysicalEnd = std::max<uint32_t>(fPhysicalEnd, position + n);
    dropWriteBlockAfterWrite();
}

bool COdbWin32Stream::readsZeros(uint32_t position, uint32_t n) {
    return fJournal != nullptr && !fJournal->sealed() && fJournal->readsZeros(position, n);
}

OdbJournal* COdbWin32Stream::journalForChange() {
    // Null tells the caller to write to the file directly. Making the journal this late means that
    // a commit without changes creates none.
    if (fJournal || !fJournalWanted)
        return fJournal.get();
    const char* path = getPath();
    if (path == nullptr || *path == 0)
        RaiseOdbError(kOdbErrCorrupt);
    DWORD size = gOdbFileCalls.SetFilePointer(fHandle, 0, FILE_END);
    if (size == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        RaiseFile("Get file length failed!");
    fJournal = std::make_unique<OdbJournal>(path, fHandle, size);
    return fJournal.get();
}

void COdbWin32Stream::settleSealedJournal() {
    if (!fJournal || !fJournal->sealed())
        return;
    try {
        fJournal->finish(fHandle);
    } catch (...) {
        // Applied but not deleted: the file holds the commit, and the next journal made here
        // replaces the old one. An apply that failed is kept for the next try.
        if (!fJournal->applied())
            throw;
    }
    fJournal.reset();
}

void COdbWin32Stream::beginJournal() {
    // A sealed journal is a complete earlier commit whose apply failed: finish it first.
    settleSealedJournal();
    // Reached only when settling did not throw, so new changes do not mix with an unfinished
    // earlier commit.
    if (fHandle != nullptr)
        fJournalWanted = true;
}

void COdbWin32Stream::endJournal() {
    // Bytes still in the write block belong to this commit.
    COdbBlockStream::flush(false);
    if (fJournal) {
        fJournal->finish(fHandle);
        fJournal.reset();
    }
    // Cleared last, because the flush above may make the commit's first change and still needs a
    // journal for it. If finish() throws, the journal is kept for revertJournal to settle or
    // discard.
    fJournalWanted = false;
}

void COdbWin32Stream::revertJournal() {
    // Bytes of the failed commit still in a block never reach the file.
    dropReadBlock();
    dropWriteBlockAfterWrite();
    fJournalWanted = false;
    // A sealed journal is a complete commit, so it is carried out even though the caller is
    // reverting; an unsealed one is discarded with its changes.
    if (fJournal && fJournal->sealed()) {
        settleSealedJournal();
    } else if (fJournal) {
        fJournal->discard();
        fJournal.reset();
    }
    // The failed commit set lengths that the file never took.
    fPhysicalEnd = getFileLength();
}
