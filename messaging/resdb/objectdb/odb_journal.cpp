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
constexpr uint32_t kVersion = 2;
constexpr uint32_t kHeadFixed = 20; // magic, version, base length, header length, header CRC
constexpr uint32_t kHeaderRegion = 256;
constexpr uint32_t kRecordHead = 12;
constexpr uint32_t kTrailerSize = 16;
constexpr uint32_t kKindWrite = 1;
constexpr uint32_t kKindLength = 2;
constexpr uint32_t kChunk = 65536;
// Records wait in memory up to this many bytes: until the seal, the journal's file only has to
// exist (a commit cut short before it leaves the database untouched), so few large writes do.
// The buffer is reused after each write; it stays small because fresh pages cost far more to
// touch than a few more calls cost.
constexpr size_t kPendingLimit = size_t(256) << 10;
// The apply writes ranges at most kRunGap bytes apart together, up to kRunLimit bytes a call.
constexpr uint32_t kRunGap = 512;
constexpr uint32_t kRunLimit = uint32_t(256) << 10;
// A write that starts at most this many bytes after the end of the last write record, over bytes
// that read as zeros, joins that record with the zeros between: records laid out one after the
// other with their padding between them make one record.
constexpr uint32_t kJoinGap = 64;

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

// What a journal says, once its bytes are checked.
struct JournalFacts {
    uint32_t baseLength = 0;
    std::vector<uint8_t> head; // the database's first bytes when the commit began
    uint32_t recordsAt = 0;
    uint32_t newLength = 0;
    uint32_t count = 0;
    uint32_t reach = 0; // the furthest the base length and the journal's writes reach
};

enum class JournalKind { kIncomplete, kComplete, kOtherVersion, kDamaged };

// Reads and checks a journal. Without its trailer or with a wrong CRC it is incomplete (a
// commit cut short before the seal: the database file was never touched). A sealed journal is
// complete when its head and every record agree and no length it sets lies beyond both the base
// length and its written bytes; else it is damaged (made elsewhere) and is not used.
JournalKind ReadJournal(HANDLE file, JournalFacts& facts) {
    uint32_t size = FileSize(file);
    if (size < 8)
        return JournalKind::kIncomplete;
    uint8_t fixed[kHeadFixed];
    ReadExactly(file, 0, fixed, 8);
    if (OdbLoadBE32(fixed) != kMagic)
        return JournalKind::kIncomplete;
    if (OdbLoadBE32(fixed + 4) != kVersion)
        return JournalKind::kOtherVersion;
    if (size < kHeadFixed + kTrailerSize)
        return JournalKind::kIncomplete;
    uint8_t trailer[kTrailerSize];
    ReadExactly(file, size - kTrailerSize, trailer, kTrailerSize);
    if (OdbLoadBE32(trailer) != kTrailerMagic)
        return JournalKind::kIncomplete;
    std::vector<uint8_t> chunk(kChunk);
    uint32_t crc = 0;
    for (uint32_t at = 0; at < size - 4;) {
        uint32_t n = std::min(kChunk, size - 4 - at);
        ReadExactly(file, at, chunk.data(), n);
        crc = OdbCrc32(crc, chunk.data(), n);
        at += n;
    }
    if (crc != OdbLoadBE32(trailer + 12))
        return JournalKind::kIncomplete;
    facts.newLength = OdbLoadBE32(trailer + 4);
    facts.count = OdbLoadBE32(trailer + 8);
    ReadExactly(file, 0, fixed, kHeadFixed);
    facts.baseLength = OdbLoadBE32(fixed + 8);
    uint32_t headLength = OdbLoadBE32(fixed + 12);
    uint32_t end = size - kTrailerSize;
    if (headLength != std::min(kHeaderRegion, facts.baseLength) || end - kHeadFixed < headLength)
        return JournalKind::kDamaged;
    facts.recordsAt = kHeadFixed + headLength;
    facts.head.resize(headLength);
    if (headLength > 0)
        ReadExactly(file, kHeadFixed, facts.head.data(), headLength);
    if (OdbCrc32(0, facts.head.data(), headLength) != OdbLoadBE32(fixed + 16))
        return JournalKind::kDamaged;
    uint32_t at = facts.recordsAt;
    uint32_t written = facts.baseLength; // the furthest the journal's own bytes reach
    uint32_t longest = facts.newLength;  // the longest length it sets
    for (uint32_t i = 0; i < facts.count; ++i) {
        if (end - at < kRecordHead)
            return JournalKind::kDamaged;
        uint8_t record[kRecordHead];
        ReadExactly(file, at, record, kRecordHead);
        uint32_t kind = OdbLoadBE32(record);
        uint32_t position = OdbLoadBE32(record + 4);
        uint32_t n = OdbLoadBE32(record + 8);
        at += kRecordHead;
        if (kind == kKindWrite) {
            if (end - at < n || uint64_t(position) + n > 0xFFFFFFFFull)
                return JournalKind::kDamaged;
            written = std::max(written, position + n);
            at += n;
        } else if (kind == kKindLength && n == 0) {
            longest = std::max(longest, position);
        } else {
            return JournalKind::kDamaged;
        }
    }
    if (at != end || longest > written)
        return JournalKind::kDamaged;
    facts.reach = written;
    return JournalKind::kComplete;
}

// Replays a complete journal onto db in order, except that the bytes of the header region
// (the file's first 256) are gathered and written last, in one call: until then the file is
// recognised by its old header. With a null db nothing is written and only the final header
// bytes are worked out. Answers the final header bytes.
std::vector<uint8_t> Replay(HANDLE journal, HANDLE db, const JournalFacts& facts) {
    // Bytes past the base length that no record wrote read as 0.
    std::vector<uint8_t> header(facts.head);
    header.resize(kHeaderRegion, 0);
    std::vector<uint8_t> chunk(kChunk);
    uint32_t at = facts.recordsAt;
    for (uint32_t i = 0; i < facts.count; ++i) {
        uint8_t record[kRecordHead];
        ReadExactly(journal, at, record, kRecordHead);
        at += kRecordHead;
        uint32_t kind = OdbLoadBE32(record);
        uint32_t position = OdbLoadBE32(record + 4);
        uint32_t n = OdbLoadBE32(record + 8);
        if (kind == kKindLength) {
            if (position < kHeaderRegion)
                std::fill(header.begin() + position, header.end(), 0);
            if (db != nullptr)
                SetFileLength(db, position);
            continue;
        }
        uint32_t skip = 0;
        if (position < kHeaderRegion) {
            skip = std::min(n, kHeaderRegion - position);
            ReadExactly(journal, at, header.data() + position, skip);
        }
        for (uint32_t done = skip; db != nullptr && done < n;) {
            uint32_t part = std::min(kChunk, n - done);
            ReadExactly(journal, at + done, chunk.data(), part);
            WriteExactly(db, position + done, chunk.data(), part);
            done += part;
        }
        at += n;
    }
    header.resize(std::min(kHeaderRegion, facts.newLength));
    if (db == nullptr)
        return header;
    if (!header.empty())
        WriteExactly(db, 0, header.data(), uint32_t(header.size()));
    SetFileLength(db, facts.newLength);
    if (!gOdbFileCalls.FlushFileBuffers(db))
        RaiseFile("File flush failed!");
    return header;
}

// The journal belongs to db when db is no longer than the journal's bytes reach and every byte
// of its header region holds what the journal's head saw there or what the journal gives it:
// the file as the commit found it, or with the header written by a replay that was cut short.
bool BelongsTo(HANDLE journal, HANDLE db, const JournalFacts& facts) {
    uint32_t size = FileSize(db);
    if (size > facts.reach)
        return false; // neither the file the journal began with nor one its replay made
    uint32_t n = std::min(kHeaderRegion, size);
    std::vector<uint8_t> seen(n);
    if (n > 0)
        ReadExactly(db, 0, seen.data(), n);
    std::vector<uint8_t> after = Replay(journal, nullptr, facts);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t before = i < facts.head.size() ? facts.head[i] : 0;
        uint8_t later = i < after.size() ? after[i] : 0;
        if (seen[i] != before && seen[i] != later)
            return false;
    }
    return true;
}

} // namespace

OdbJournal::OdbJournal(const std::string& dbPath, void* dbHandle, uint32_t baseLength)
    : fPath(pathFor(dbPath)), fBaseLength(baseLength), fLowWater(baseLength), fLength(baseLength) {
    fHeadBytes.resize(dbHandle != nullptr ? std::min(kHeaderRegion, baseLength) : 0);
    if (!fHeadBytes.empty())
        ReadExactly(static_cast<HANDLE>(dbHandle), 0, fHeadBytes.data(),
                    uint32_t(fHeadBytes.size()));
    HANDLE h = gOdbFileCalls.CreateFileA(fPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)
        RaiseFile("File create failed!");
    fHandle = h;
    // The head goes out in one call with its bytes, so a cut leaves it whole or visibly short.
    std::vector<uint8_t> head(kHeadFixed + fHeadBytes.size());
    OdbStoreBE32(head.data(), kMagic);
    OdbStoreBE32(head.data() + 4, kVersion);
    OdbStoreBE32(head.data() + 8, baseLength);
    OdbStoreBE32(head.data() + 12, uint32_t(fHeadBytes.size()));
    OdbStoreBE32(head.data() + 16, OdbCrc32(0, fHeadBytes.data(), fHeadBytes.size()));
    std::copy(fHeadBytes.begin(), fHeadBytes.end(), head.begin() + kHeadFixed);
    fRecordsAt = uint32_t(head.size());
    append(head.data(), uint32_t(head.size()));
}

OdbJournal::~OdbJournal() {
    if (fHandle != nullptr)
        gOdbFileCalls.CloseHandle(fHandle);
}

void OdbJournal::append(const void* data, uint32_t n) {
    makeRoom(n);
    appendWaiting(data, n);
    if (fPending.size() >= kPendingLimit)
        writePending();
}

void OdbJournal::makeRoom(uint64_t n) {
    if (uint64_t(fAppend) + n > 0xFFFFFFFFull - kTrailerSize)
        RaiseOdbError(kOdbErrNoMemory, "journal too large");
    size_t wanted = fPending.size() + size_t(n);
    if (wanted > fPending.capacity())
        fPending.reserve(std::max(wanted, 2 * fPending.capacity()));
}

void OdbJournal::appendWaiting(const void* data, uint32_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    fPending.insert(fPending.end(), bytes, bytes + n);
    fAppend += n;
}

void OdbJournal::writePending() {
    if (fPending.empty())
        return;
    WriteExactly(fHandle, fWrittenTo, fPending.data(), uint32_t(fPending.size()));
    // The CRC covers bytes once they are final: a waiting record may still grow.
    fCrc = OdbCrc32(fCrc, fPending.data(), fPending.size());
    fWrittenTo += uint32_t(fPending.size());
    fPending.clear();
    fLastWrite.open = false;
}

bool OdbJournal::joinLastWrite(uint32_t position, const void* data, uint32_t n) {
    if (!fLastWrite.open || position < fLastWrite.end || position - fLastWrite.end > kJoinGap)
        return false;
    uint64_t end = uint64_t(position) + n;
    // The bytes between must read as zeros: past the file's old bytes, and no extent there.
    if (position > fLastWrite.end && fLastWrite.end < std::min(fLowWater, fBaseLength))
        return false;
    auto next = fExtents.lower_bound(fLastWrite.end);
    if (next != fExtents.end() && next->first < end)
        return false;
    auto last = fExtents.find(fLastWrite.start);
    if (last == fExtents.end() || last->second.end != fLastWrite.end)
        return false;
    uint32_t gap = position - fLastWrite.end;
    uint32_t grown = fLastWrite.count + gap + n;
    makeRoom(uint64_t(gap) + n);
    static const uint8_t kZeros[kJoinGap] = {};
    appendWaiting(kZeros, gap);
    appendWaiting(data, n);
    OdbStoreBE32(fPending.data() + (fLastWrite.headAt - fWrittenTo) + 8, grown);
    fLastWrite.count = grown;
    fLastWrite.end = uint32_t(end);
    last->second.end = uint32_t(end);
    fLength = std::max(fLength, uint32_t(end));
    if (fPending.size() >= kPendingLimit)
        writePending();
    return true;
}

void OdbJournal::readJournal(uint32_t offset, void* out, uint32_t n) {
    // A record is appended whole and the pending bytes are written whole, so a range of one
    // record lies either in the file or in memory.
    if (offset >= fWrittenTo)
        std::memcpy(out, fPending.data() + (offset - fWrittenTo), n);
    else
        ReadExactly(fHandle, offset, out, n);
}

void OdbJournal::apply(void* dbHandle) {
    HANDLE db = static_cast<HANDLE>(dbHandle);
    // The same bytes as replaying the records in order: the file's bytes up to the lowest length
    // set, zeros after them, the journaled extents over both. Extents a few bytes apart go out
    // in one write with the final bytes between them; the header region goes last.
    std::vector<uint8_t> header(std::min(kHeaderRegion, fLength));
    if (!header.empty())
        read(db, 0, header.data(), uint32_t(header.size()));
    if (fLowWater < fBaseLength)
        SetFileLength(db, fLowWater);
    std::vector<uint8_t> run;
    uint32_t runAt = 0, runEnd = 0;
    auto writeRun = [&] {
        if (runEnd > runAt) {
            run.resize(runEnd - runAt);
            read(db, runAt, run.data(), uint32_t(run.size()));
            WriteExactly(db, runAt, run.data(), uint32_t(run.size()));
        }
        runAt = runEnd = 0;
    };
    for (const auto& [start, extent] : fExtents) {
        uint32_t from = std::max(start, kHeaderRegion);
        if (from >= extent.end)
            continue;
        if (runEnd > runAt && from - runEnd <= kRunGap && extent.end - runAt <= kRunLimit) {
            runEnd = extent.end;
            continue;
        }
        writeRun();
        runAt = from;
        runEnd = extent.end;
    }
    writeRun();
    if (!header.empty())
        WriteExactly(db, 0, header.data(), uint32_t(header.size()));
    SetFileLength(db, fLength);
    if (!gOdbFileCalls.FlushFileBuffers(db))
        RaiseFile("File flush failed!");
}

void OdbJournal::write(uint32_t position, const void* data, uint32_t n) {
    if (n == 0)
        return;
    if (fSealed)
        RaiseOdbError(kOdbErrCorrupt);
    if (uint64_t(position) + n > 0xFFFFFFFFull)
        RaiseOdbError(kOdbErrCorrupt);
    if (joinLastWrite(position, data, n))
        return;
    // The head and the bytes wait together, so the file gets a record whole or visibly cut.
    uint8_t head[kRecordHead];
    OdbStoreBE32(head, kKindWrite);
    OdbStoreBE32(head + 4, position);
    OdbStoreBE32(head + 8, n);
    uint32_t headAt = fAppend;
    makeRoom(uint64_t(kRecordHead) + n);
    appendWaiting(head, kRecordHead);
    appendWaiting(data, n);
    ++fRecordCount;
    noteExtent(position, n, headAt + kRecordHead);
    fLength = std::max(fLength, position + n);
    fLastWrite = LastWrite{true, headAt, position, position + n, n};
    if (fPending.size() >= kPendingLimit)
        writePending();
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
    fLastWrite.open = false; // a write after the length change is replayed after it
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

bool OdbJournal::readsZeros(uint32_t position, uint32_t n) const {
    if (position < std::min(fLowWater, fBaseLength))
        return false;
    uint64_t end = uint64_t(position) + n;
    auto it = fExtents.upper_bound(position);
    if (it != fExtents.begin() && std::prev(it)->second.end > position)
        return false;
    return it == fExtents.end() || it->first >= end;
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
        readJournal(it->second.journalOffset + (from - it->first), bytes + (from - position),
                    to - from);
    }
}

void OdbJournal::finish(void* dbHandle) {
    if (!fSealed) {
        uint8_t trailer[kTrailerSize];
        OdbStoreBE32(trailer, kTrailerMagic);
        OdbStoreBE32(trailer + 4, fLength);
        OdbStoreBE32(trailer + 8, fRecordCount);
        uint32_t crc = OdbCrc32(fCrc, fPending.data(), fPending.size());
        crc = OdbCrc32(crc, trailer, 12);
        OdbStoreBE32(trailer + 12, crc);
        // The last records and the trailer in one call: cut short, the journal has no trailer.
        // The waiting bytes stay in memory for the apply to read.
        size_t kept = fPending.size();
        fPending.insert(fPending.end(), trailer, trailer + kTrailerSize);
        try {
            WriteExactly(fHandle, fWrittenTo, fPending.data(), uint32_t(fPending.size()));
        } catch (...) {
            fPending.resize(kept);
            throw;
        }
        if (!gOdbFileCalls.FlushFileBuffers(fHandle))
            RaiseFile("File flush failed!");
        fAppend += kTrailerSize;
        fSealed = true;
    }
    if (!fApplied) {
        apply(dbHandle);
        fApplied = true;
        HANDLE h = fHandle;
        fHandle = nullptr;
        gOdbFileCalls.CloseHandle(h);
    }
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
    return fLowWater <= fBaseLength && fAppend == fWrittenTo + fPending.size();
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
    JournalFacts facts;
    JournalKind kind = ReadJournal(journal, facts);
    // Whether such a journal was finished cannot be told: neither replayed nor deleted.
    if (kind == JournalKind::kOtherVersion)
        RaiseOdbError(kOdbErrCorrupt, "Journal of another version!");
    if (kind == JournalKind::kDamaged)
        RaiseOdbError(kOdbErrCorrupt, "Journal damaged!");
    bool complete = kind == JournalKind::kComplete;
    if (readOnly) {
        if (complete)
            RaiseOdbError(kOdbErrCorrupt, "Journal not yet applied!");
        return 0;
    }
    if (complete) {
        HANDLE db = gOdbFileCalls.CreateFileA(dbPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                              OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS);
        if (db == INVALID_HANDLE_VALUE)
            RaiseFile("File open failed!");
        ScopedHandle dbGuard{db};
        if (!BelongsTo(journal, db, facts))
            RaiseOdbError(kOdbErrCorrupt, "Journal of another file!");
        Replay(journal, db, facts);
    }
    gOdbFileCalls.CloseHandle(journal);
    journalGuard.h = nullptr;
    if (!gOdbFileCalls.DeleteFileA(path.c_str()))
        RaiseFile("File delete failed!");
    return complete ? 1 : 2;
}
