// Helpers of the file, temporary-file, demultiplexer and worker tests: a scratch directory on
// disk, whole-file reads and writes, and the test corpus as byte vectors.
#pragma once

#include "archive_bytes.h"
#include "corpus_builder.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"

#include <windows.h>
// The engine's GetObject and GetClassInfo, not the system's macros.
#undef GetObject
#undef GetClassInfo

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The system's temporary path as the process found it (tests change TEMP and TMP).
inline std::string TemporaryBase() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    return std::string(base, n < sizeof base ? n : 0);
}
inline const std::string kScratchBase = TemporaryBase();

// A fresh directory under the system's temporary path, emptied and removed when destroyed.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* tag) {
        static int serial = 0;
        path_ = kScratchBase + "folio_" + tag + "_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++serial);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        for (const std::string& name : Names())
            DeleteFileA(File(name).c_str());
        RemoveDirectoryA(path_.c_str());
    }

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

    // The names of the files in the directory, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

inline Bytes ReadWholeFile(const std::string& path) {
    // Sharing deletion: temporary files are held by a handle that deletes them on close.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Bytes bytes;
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

inline bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A pattern of n bytes that differs from its neighbours at every offset.
inline Bytes Pattern(size_t n, uint32_t seed = 1) {
    Bytes bytes(n);
    uint32_t state = seed;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// The three documents of the corrupt-input corpus, written through the current instance.
inline std::vector<Bytes> BuildCorpus() {
    const CorpusShape shapes[] = {{3, 1024, 2}, {12, 6000, 3}, {45, 20000, 4}};
    std::vector<Bytes> corpus;
    for (const CorpusShape& shape : shapes) {
        VqMemoryStream stream;
        BuildCorpusDocument(stream, shape);
        corpus.push_back(Contents(stream));
    }
    return corpus;
}
