// Reading zip archives: the central directory, entry names made safe for a destination folder,
// and the data of stored and deflated entries. Plain C++ over a source of bytes read at
// offsets; the file layer (dunzip.cpp) reads the archive file and writes the output. Only the
// end of the archive, its directory and the entries asked for are read, so one entry of a large
// archive costs its own bytes, not the archive's.
//
// Every offset and length read from the archive is checked against the bytes before use, and
// inflating never produces more than the entry's declared size, so a hostile archive costs at
// most its declared sizes in time and a fixed window of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace unzipkit {

// The kit's result codes.
enum Code : int {
    kOk = 0,
    kNoArchive = 1,   // the archive cannot be opened
    kBadArchive = 2,  // not an archive, or a damaged directory or header
    kUnsupported = 3, // zip64, encryption, spanning or an unknown method
    kNoMemory = 4,
    kWriteError = 5,    // a write failed or the disk is full
    kCannotCreate = 28, // the output file or folder cannot be created
    kDataError = 29,    // bad compressed data, or a size or CRC that does not match
    kCancelled = 50,    // the progress callback asked to stop
    kUnsafeName = 60,   // the entry's name would leave the destination folder
};

struct ZipEntry {
    std::string name; // as stored (either slash)
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
    bool zip64 = false; // a size or offset lives in a zip64 field
};

// The archive's bytes: Read fills count bytes from offset and answers kOk, or kBadArchive when
// they lie beyond its end, or another code for a failed read.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual int Read(uint64_t offset, uint8_t* bytes, size_t count) = 0;
};

// A source over bytes in memory (tests and benchmarks).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    int Read(uint64_t offset, uint8_t* bytes, size_t count) override;

private:
    std::span<const uint8_t> bytes_;
};

// Reads the central directory. kOk with the entries in directory order, kBadArchive when the
// end record or a directory header is missing or out of bounds, kUnsupported for a zip64 or
// multi-disk directory.
int ReadDirectory(ByteSource& archive, std::vector<ZipEntry>* entries);

// True when the entry can be read by this kit (no encryption, no zip64, method 0 or 8).
bool IsSupported(const ZipEntry& entry);

// Turns an entry name into a relative path with backslashes. Refused (false): empty names and
// components, absolute paths, drive letters or any ':', "." and "..", components ending in a
// dot or blank, reserved device names (CON, NUL, COM1 ...), control and wildcard characters,
// and paths of MAX_PATH or more. *directory tells a folder entry (a trailing slash).
bool SafeEntryPath(const std::string& name, std::string* relative, bool* directory);

// "YYYY-MM-DD HH:MM:SS" from an MS-DOS date and time.
std::string EntryTimeText(uint16_t dosDate, uint16_t dosTime);

// Receives the data of an entry in order, in pieces of at most 64 KB; answers kOk to go on or a
// code that stops the extraction with that code.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual int Write(const uint8_t* bytes, size_t count) = 0;
};

// Decodes the entry's data into the sink, checking its local header, its declared size and its
// CRC-32. Answers kOk, kBadArchive (header out of bounds), kUnsupported, kDataError, kNoMemory
// or the sink's code.
int ExtractEntry(ByteSource& archive, const ZipEntry& entry, EntrySink& sink);

} // namespace unzipkit
