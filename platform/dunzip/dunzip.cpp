// The file layer of the unzip kit: the archive is read at offsets (other writers are shut out
// while it is open), and extracted entries are written through a checked path under the
// destination.
#include "dunzip.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

using namespace unzipkit;

namespace {

// The archive file, open for the life of one call; other writers are shut out meanwhile.
class ArchiveFile : public ByteSource {
public:
    // Runs on each return path of the action, including an Open that got the handle but failed to
    // read the size, so callers never close the archive themselves.
    ~ArchiveFile() override {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    // Meant to be called once per object, since a second call would overwrite the first handle.
    // The size is taken once and stays valid because sharing allows readers only; a file some
    // program already holds open for writing fails here with kNoArchive.
    int Open(const char* path) {
        file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE)
            return kNoArchive;
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(file_, &size))
            return kNoArchive;
        size_ = static_cast<uint64_t>(size.QuadPart);
        return kOk;
    }
    uint64_t Size() const override { return size_; }
    int Read(uint64_t offset, uint8_t* bytes, size_t count) override {
        // The offset is tested first so that the subtraction cannot wrap. With 100 bytes, offset
        // 90 and count 20, 10 bytes remain and the read is refused.
        if (offset > size_ || size_ - offset < count)
            return kBadArchive;
        // The position travels with the request, so no seek is needed and reads may come in any
        // order; it is split into two 32-bit halves to reach past 4 GB.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!ReadFile(file_, bytes, static_cast<DWORD>(count), &read, &at) || read != count)
            return kBadArchive;
        return kOk;
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

// Drops the bytes and only counts them, which lets DUNZIP_COUNT decode an entry in full without
// writing anything. An entry of size 0 delivers no piece, so its callback is never called.
class ProgressSink : public EntrySink {
public:
    ProgressSink(DunzipProgress progress, uint32_t total) : progress_(progress), total_(total) {}
    int Write(const uint8_t*, size_t count) override {
        done_ += static_cast<uint32_t>(count);
        if (progress_ != nullptr && progress_(done_, total_) != 0)
            return kCancelled;
        return kOk;
    }

protected:
    DunzipProgress progress_;
    uint32_t total_;
    uint32_t done_ = 0;
};

// The handle is borrowed: Extract opens it and closes it after decoding. Progress is reported only
// once the piece has been written in full, and a short write counts as a failure.
class FileSink : public ProgressSink {
public:
    FileSink(HANDLE file, DunzipProgress progress, uint32_t total)
        : ProgressSink(progress, total), file_(file) {}
    int Write(const uint8_t* bytes, size_t count) override {
        DWORD written = 0;
        if (!WriteFile(file_, bytes, static_cast<DWORD>(count), &written, nullptr) ||
            written != count)
            return kWriteError;
        return ProgressSink::Write(bytes, count);
    }

private:
    HANDLE file_;
};

// Resolves the path by text alone, so it need not exist. Empty means failure or a path of MAX_PATH
// characters or more, in which case the call returns the size it needs rather than a length.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : std::string();
}

// Compares without case and then asks for a separator at the boundary: "C:\out" accepts "C:\out\a"
// but not "C:\outer\a". A drive root such as "C:\" already ends in one. The folder must not be
// empty, because its last character is read.
bool StartsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() &&
           _strnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           (folder.back() == '\\' || path[folder.size()] == '\\');
}

// Makes every folder of relative (a path under root) that does not exist yet.
bool MakeFolders(const std::string& root, const std::string& relative, bool last) {
    std::string path = root;
    size_t start = 0;
    while (true) {
        const size_t stop = relative.find('\\', start);
        // Without last, the final component is a file name and is left alone: "a\b\c.txt" makes a
        // and a\b only. With last, the final component becomes a folder too.
        if (stop == std::string::npos && !last)
            return true;
        path += '\\';
        path += relative.substr(start, stop == std::string::npos ? stop : stop - start);
        // A name that already exists is no failure, since many entries share the same folders.
        if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (stop == std::string::npos)
            return true;
        start = stop + 1;
    }
}

// All refusals come before the first folder or file is made, so an entry turned down for its name,
// destination or method leaves the disk as it was.
int Extract(ByteSource& archive, const ZipEntry& entry, const char* destination,
            DunzipProgress progress) {
    std::string relative;
    bool directory = false;
    if (!SafeEntryPath(entry.name, &relative, &directory))
        return kUnsafeName;
    if (destination == nullptr || destination[0] == 0)
        return kCannotCreate;
    const std::string root = FullPath(destination);
    const DWORD rootAttributes =
        root.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(root.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES || !(rootAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return kCannotCreate;
    std::string base = root;
    // Trims "C:\out\" to "C:\out", but stops at three characters because "C:" without its slash
    // would mean the current folder of that drive.
    while (base.size() > 3 && base.back() == '\\')
        base.pop_back();
    // A second check after SafeEntryPath, made on the path as Windows resolves it. A result that
    // is too long comes back empty and is refused as well.
    const std::string target = FullPath(base + "\\" + relative);
    if (target.empty() || !StartsWithFolder(target, base))
        return kUnsafeName;
    // ExtractEntry tests this again, but by then CREATE_ALWAYS would have emptied an existing file
    // of the same name.
    if (!IsSupported(entry))
        return kUnsupported;
    if (directory)
        return MakeFolders(base, relative, true) ? kOk : kCannotCreate;
    if (!MakeFolders(base, relative, false))
        return kCannotCreate;
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kCannotCreate;
    FileSink sink(file, progress, entry.size);
    int code = ExtractEntry(archive, entry, sink);
    // A failed close counts as a write error, but never hides an earlier code. The close must also
    // precede the delete, as the file was opened without sharing.
    if (!CloseHandle(file) && code == kOk)
        code = kWriteError;
    if (code != kOk)
        DeleteFileA(target.c_str()); // nothing half-written stays behind
    return code;
}

// Cuts text that does not fit and always ends it with a null: 260 characters into a field of 260
// keep 259. The size must be at least 1.
void CopyText(char* to, size_t size, const std::string& text) {
    const size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(to, text.data(), length);
    to[length] = 0;
}

// Checks the block, then opens the archive and reads its directory anew for every action. A block
// larger than DunzipParams is accepted.
int Run(DunzipParams* params) {
    if (params == nullptr || params->size < sizeof(DunzipParams))
        return kUnsupported;
    if (params->action != DUNZIP_COUNT && params->action != DUNZIP_INFO &&
        params->action != DUNZIP_EXTRACT)
        return kUnsupported;
    if (params->zipPath == nullptr)
        return kNoArchive;
    ArchiveFile archive;
    int code = archive.Open(params->zipPath);
    if (code != kOk)
        return code;
    std::vector<ZipEntry> entries;
    code = ReadDirectory(archive, &entries);
    if (code != kOk)
        return code;
    switch (params->action) {
    case DUNZIP_COUNT: {
        // Cleared first, so an entry that fails below leaves 0 here rather than a partial count.
        // One bad or unsupported entry fails the whole archive.
        params->entryCount = 0;
        for (const ZipEntry& entry : entries) {
            std::string relative;
            bool directory = false;
            if (!SafeEntryPath(entry.name, &relative, &directory))
                return kUnsafeName;
            ProgressSink sink(params->progress, entry.size);
            code = ExtractEntry(archive, entry, sink);
            if (code != kOk)
                return code;
        }
        params->entryCount = static_cast<uint32_t>(entries.size());
        return kOk;
    }
    // Answers from the directory alone: the entry's data is not read, so damage there does not
    // show.
    case DUNZIP_INFO: {
        if (params->entryIndex >= entries.size())
            return kBadArchive;
        const ZipEntry& entry = entries[params->entryIndex];
        std::string relative;
        bool directory = false;
        if (!SafeEntryPath(entry.name, &relative, &directory))
            return kUnsafeName;
        CopyText(params->entryName, sizeof params->entryName, relative);
        CopyText(params->entryText, sizeof params->entryText,
                 EntryTimeText(entry.dosDate, entry.dosTime));
        params->uncompressedSize = entry.size;
        params->entryCount = static_cast<uint32_t>(entries.size());
        return kOk;
    }
    // Only DUNZIP_EXTRACT gets here, as the other actions were refused above.
    default:
        if (params->entryIndex >= entries.size())
            return kBadArchive;
        return Extract(archive, entries[params->entryIndex], params->destination, params->progress);
    }
}

} // namespace

// Strings and vectors below may throw, and no exception may cross the C interface, so each becomes
// a code.
extern "C" int dunzip(DunzipParams* params) {
    try {
        return Run(params);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    } catch (...) {
        return kBadArchive;
    }
}
