#include "odb_journal.h"

#include "odb_byte_order.h"
#include "odb_crc32.h"
#include "odb_error.h"
#include "odb_file_calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMagic = OdbFourCC("ODBJ");
constexpr uint32_t kTrailerMagic = OdbFourCC("JEND");
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kRecordHead = 12;
constexpr uint32_t kTrailerSize = 16;
constexpr uint32_t kKindWrite = 1;
constexpr uint32_t kKindLength = 2;
constexpr uint32_t kChunk = 65536;

[[noreturn]] void RaiseFile(const char* text) {
    RaiseOdbError(OdbLastFileError(), text);
}

void ReadExactly(HANDLE file, uint32_t position, void* out, uint32_t n) {
    if (!OdbSeekFile(file, position))
        RaiseFile("Set file mark failed!");
    DWORD done = 0;
    if (!gOdbFileCalls.ReadFile(file, out, n, &done) || done != n)
        RaiseFile("File read failed!");
}

void WriteExactly(HANDLE file, uint32_t position, const void* data, uint32_t n) {
    if (!OdbSeekFile(file, position))
        RaiseFile("Set file mark failed!");
    DWORD done = 0;
    if (!gOdbFileCalls.WriteFile(file, data, n, &done) || done != n)
        RaiseFile("File write failed!");
}

void SetFileLength(HANDLE file, uint32_t length) {
    if (!OdbSeekFile(file, length))
        RaiseFile("Set file mark failed!");
    if (!gOdbFileCalls.SetEndOfFile(file))
        RaiseFile("Set file length failed!");
}

uint32_t FileSize(HANDLE file) {
    DWORD size = gOdbFileCalls.SetFilePointer(file, 0, FILE_END);
    if (size == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        RaiseFile("Get file length failed!");
    return size;
}

struct ScopedHandle {
    HANDLE h;
    ~ScopedHandle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr)
            gOdbFileCalls.CloseHandle(h);
    }
};

// Answers the trailer's length and record count when the journal is complete and intact.
bool ValidJournal(HANDLE file, uint32_t& newLength, uint32_t& count) {
    uint32_t size = FileSize(file);
    if (size < kHeaderSize + kTrailerSize)
        return false;
    uint8_t head[kHeaderSize];
    ReadExactly(file, 0, head, kHeaderSize);
    if (OdbLoadBE32(head) != kMagic || OdbLoadBE32(head + 4) != kVersion)
        return false;
    uint8_t trailer[kTrailerSize];
    ReadExactly(file, size - kTrailerSize, trailer, kTrailerSize);
    if (OdbLoadBE32(trailer) != kTrailerMagic)
        return false;
    newLength = OdbLoadBE32(trailer + 4);
    count = OdbLoadBE32(trailer + 8);
    uint32_t stored = OdbLoadBE32(trailer + 12);
    std::vector<uint8_t> chunk(kChunk);
    uint32_t crc = 0;
    for (uint32_t at = 0; at < size - 4;) {
        uint32_t n = std::min(kChunk, size - 4 - at);
        ReadExactly(file, at, chunk.data(), n);
        crc = OdbCrc32(crc, chunk.data(), n);
        at += n;
    }
    if (crc != stored)
        return false;
    uint32_t at = kHeaderSize;
    uint32_t end = size - kTrailerSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - at < kRecordHead)
            return false;
        uint8_t record[kRecordHead];
        ReadExactly(file, at, record, kRecordHead);
        uint32_t kind = OdbLoadBE32(record);
        uint32_t n = OdbLoadBE32(record + 8);
        at += kRecordHead;
        if (kind == kKindWrite) {
            if (end - at < n)
                return false;
            at += n;
        } else if (kind != kKindLength || n != 0) {
            return false;
        }
    }
    return at == end;
}

// Replays a valid journal onto the database file, in order.
void Replay(HANDLE journal, HANDLE db, uint32_t newLength, uint32_t count) {
    std::vector<uint8_t> chunk(kChunk);
    uint32_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[kRecordHead];
        ReadExactly(journal, at, record, kRecordHead);
        at += kRecordHead;
        uint32_t kind = OdbLoadBE32(record);
        uint32_t position = OdbLoadBE32(record + 4);
        uint32_t n = OdbLoadBE32(record + 8);
        if (kind == kKindLength) {
            SetFileLength(db, position);
            continue;
        }
        for (uint32_t done = 0; done < n;) {
            uint32_t part = std::min(kChunk, n - done);
            ReadExactly(journal, at + done, chunk.data(), part);
            WriteExactly(db, position + done, chunk.data(), part);
            done += part;
        }
        at += n;
    }
    SetFileLength(db, newLength);
    if (!gOdbFileCalls.FlushFileBuffers(db))
        RaiseFile("File flush failed!");
}

} // namespace

OdbJournal::OdbJournal(const std::string& dbPath, uint32_t baseLength)
    : fPath(pathFor(dbPath)), fBaseLength(baseLength), fLowWater(baseLength), fLength(baseLength) {
    HANDLE h = gOdbFileCalls.CreateFileA(fPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)
        RaiseFile("File create failed!");
    fHandle = h;
    uint8_t head[kHeaderSize];
    OdbStoreBE32(head, kMagic);
    OdbStoreBE32(head + 4, kVersion);
    // A failed head write must not leave the journal open: the next commit creates it anew.
    try {
        append(head, kHeaderSize);
    } catch (...) {
        gOdbFileCalls.CloseHandle(h);
        fHandle = nullptr;
        gOdbFileCalls.DeleteFileA(fPath.c_str());
        throw;
    }
}

OdbJournal::~OdbJournal() {
    if (fHandle != nullptr)
        gOdbFileCalls.CloseHandle(fHandle);
}

void OdbJournal::append(const void* data, uint32_t n) {
    WriteExactly(fHandle, fAppend, data, n);
    fCrc = OdbCrc32(fCrc, data, n);
    fAppend += n;
}

void OdbJournal::write(uint32_t position, const void* data, uint32_t n) {
    if (n == 0)
        return;
    if (fSealed)
        RaiseOdbError(kOdbErrCorrupt);
    if (uint64_t(position) + n > 0xFFFFFFFFull)
        RaiseOdbError(kOdbErrCorrupt);
    // One call for the head and the bytes keeps a record whole or visibly cut.
    std::vector<uint8_t> record(kRecordHead + size_t(n));
    OdbStoreBE32(record.data(), kKindWrite);
    OdbStoreBE32(record.data() + 4, position);
    OdbStoreBE32(record.data() + 8, n);
    std::memcpy(record.data() + kRecordHead, data, n);
    uint32_t offset = fAppend + kRecordHead;
    append(record.data(), uint32_t(record.size()));
    ++fRecordCount;
    noteExtent(position, n, offset);
    fLength = std::max(fLength, position + n);
}

void OdbJournal::setLength(uint32_t length) {
    if (fSealed)
        RaiseOdbError(kOdbErrCorrupt);
    uint8_t record[kRecordHead];
    OdbStoreBE32(record, kKindLength);
    OdbStoreBE32(record + 4, length);
    OdbStoreBE32(record + 8, 0);
    append(record, kRecordHead);
    ++fRecordCount;
    fLength = length;
    fLowWater = std::min(fLowWater, length);
    clipExtents(length);
}

void OdbJournal::noteExtent(uint32_t position, uint32_t n, uint32_t journalOffset) {
    uint32_t end = position + n;
    // Cut every extent that overlaps [position, end).
    auto it = fExtents.lower_bound(position);
    if (it != fExtents.begin()) {
        auto before = std::prev(it);
        if (before->second.end > position) {
            Extent tail{before->second.end, before->second.journalOffset + (end - before->first)};
            bool hasTail = before->second.end > end;
            before->second.end = position;
            if (hasTail)
                fExtents[end] = tail;
        }
    }
    it = fExtents.lower_bound(position);
    while (it != fExtents.end() && it->first < end) {
        if (it->second.end > end) {
            Extent tail{it->second.end, it->second.journalOffset + (end - it->first)};
            fExtents.erase(it);
            fExtents[end] = tail;
            break;
        }
        it = fExtents.erase(it);
    }
    fExtents[position] = Extent{end, journalOffset};
}

void OdbJournal::clipExtents(uint32_t length) {
    auto it = fExtents.lower_bound(length);
    fExtents.erase(it, fExtents.end());
    if (!fExtents.empty()) {
        auto last = std::prev(fExtents.end());
        if (last->second.end > length)
            last->second.end = length;
    }
}

void OdbJournal::read(void* dbHandle, uint32_t position, void* out, uint32_t n) {
    if (n == 0)
        return;
    if (uint64_t(position) + n > fLength) {
        ::SetLastError(ERROR_HANDLE_EOF);
        RaiseFile("File read failed!");
    }
    auto* bytes = static_cast<uint8_t*>(out);
    uint32_t end = position + n;
    uint32_t base = std::min(fLowWater, fBaseLength);
    if (position < base)
        ReadExactly(static_cast<HANDLE>(dbHandle), position, bytes, std::min(end, base) - position);
    if (end > base) {
        uint32_t from = std::max(position, base);
        std::memset(bytes + (from - position), 0, end - from);
    }
    auto it = fExtents.upper_bound(position);
    if (it != fExtents.begin())
        --it;
    for (; it != fExtents.end() && it->first < end; ++it) {
        uint32_t from = std::max(position, it->first);
        uint32_t to = std::min(end, it->second.end);
        if (from >= to)
            continue;
        ReadExactly(fHandle, it->second.journalOffset + (from - it->first),
                    bytes + (from - position), to - from);
    }
}

void OdbJournal::finish(void* dbHandle) {
    if (!fSealed) {
        uint8_t trailer[kTrailerSize];
        OdbStoreBE32(trailer, kTrailerMagic);
        OdbStoreBE32(trailer + 4, fLength);
        OdbStoreBE32(trailer + 8, fRecordCount);
        uint32_t crc = OdbCrc32(fCrc, trailer, 12);
        OdbStoreBE32(trailer + 12, crc);
        WriteExactly(fHandle, fAppend, trailer, kTrailerSize);
        if (!gOdbFileCalls.FlushFileBuffers(fHandle))
            RaiseFile("File flush failed!");
        fAppend += kTrailerSize;
        fSealed = true;
    }
    Replay(fHandle, static_cast<HANDLE>(dbHandle), fLength, fRecordCount);
    HANDLE h = fHandle;
    fHandle = nullptr;
    gOdbFileCalls.CloseHandle(h);
    if (!gOdbFileCalls.DeleteFileA(fPath.c_str()))
        RaiseFile("File delete failed!");
}

void OdbJournal::leave() {
    if (fHandle != nullptr) {
        gOdbFileCalls.CloseHandle(fHandle);
        fHandle = nullptr;
    }
}

void OdbJournal::discard() {
    if (fHandle != nullptr) {
        gOdbFileCalls.CloseHandle(fHandle);
        fHandle = nullptr;
    }
    gOdbFileCalls.DeleteFileA(fPath.c_str());
}

bool OdbJournal::check() const {
    uint32_t last = 0;
    for (const auto& [start, extent] : fExtents) {
        if (start < last || extent.end <= start || extent.end > fLength)
            return false;
        last = extent.end;
    }
    return fLowWater <= fBaseLength;
}

int32_t OdbJournal::recover(const std::string& dbPath, bool readOnly) {
    std::string path = pathFor(dbPath);
    HANDLE journal = gOdbFileCalls.CreateFileA(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL);
    if (journal == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return 0;
        RaiseOdbError(OdbLastFileError(), "File open failed!");
    }
    ScopedHandle journalGuard{journal};
    uint32_t newLength = 0;
    uint32_t count = 0;
    bool valid = ValidJournal(journal, newLength, count);
    if (readOnly) {
        if (valid)
            RaiseOdbError(kOdbErrCorrupt);
        return 0;
    }
    if (valid) {
        HANDLE db = gOdbFileCalls.CreateFileA(dbPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                              OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS);
        if (db == INVALID_HANDLE_VALUE)
            RaiseFile("File open failed!");
        ScopedHandle dbGuard{db};
        Replay(journal, db, newLength, count);
    }
    gOdbFileCalls.CloseHandle(journal);
    journalGuard.h = nullptr;
    if (!gOdbFileCalls.DeleteFileA(path.c_str()))
        RaiseFile("File delete failed!");
    return valid ? 1 : 2;
}
