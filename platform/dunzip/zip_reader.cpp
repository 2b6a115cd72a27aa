/*
 * Finds the entries of a zip archive from its end record and decodes their data into a sink.
 * ReadDirectory turns each central header into a ZipEntry; callers then give its name to
 * SafeEntryPath and the entry itself to ExtractEntry, which finds the data through the local
 * header and copies or inflates it in chunks. Each chunk is added to the CRC and handed to the
 * sink at once, so the sink holds the bytes before the CRC is compared and its owner must discard
 * them on failure. Nothing is kept between calls.
 */
#include "zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>

namespace unzipkit {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The fixed parts of the three records; names, extra fields and comments of variable length follow
// them.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xFFFF;
// Also the largest piece a sink receives, as EntrySink promises.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxPath = 260;

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The top byte is widened to unsigned before the shift, because shifting it as an int could reach
// the sign bit.
uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Takes its own copy to cut and upper-case: "com1.log" becomes "COM1" and matches the test for COM
// or LPT followed by one digit.
bool IsDeviceName(std::string part) {
    // Windows opens the device whatever the extension: "nul.txt" is NUL.
    part = part.substr(0, part.find('.'));
    std::transform(part.begin(), part.end(), part.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    static const char* const kDevices[] = {"CON",    "PRN",     "AUX",   "NUL",
                                           "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices)
        if (part == device)
            return true;
    return part.size() == 4 && (part.compare(0, 3, "COM") == 0 || part.compare(0, 3, "LPT") == 0) &&
           part[3] >= '0' && part[3] <= '9';
}

bool SafeComponent(const std::string& part) {
    if (part.empty() || part == "." || part == "..")
        return false;
    // Windows drops trailing dots and blanks, so such a name would open a different file from the
    // one checked here.
    if (part.back() == '.' || part.back() == ' ')
        return false;
    // Taken as unsigned so that bytes from 0x80 up do not turn negative and fail the control
    // character test.
    for (unsigned char c : part)
        if (c < 0x20 ||
            std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return !IsDeviceName(part);
}

// Inflates raw deflate data read from the source in pieces, never producing more than the
// declared size.
int Inflate(ByteSource& archive, uint64_t offset, uint32_t inSize, uint32_t size, EntrySink& sink,
            uint32_t* crc) {
    z_stream stream{};
    // The negative window size tells zlib to expect raw deflate data without a zlib header, which
    // is how zip stores it; 15 allows the full 32 KB window.
    const int init = inflateInit2(&stream, -15);
    if (init == Z_MEM_ERROR)
        return kNoMemory;
    if (init != Z_OK)
        return kDataError;
    // One block serves both directions: the first 64 KB take output, the second 64 KB input.
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[2 * kChunk]);
    if (!window) {
        inflateEnd(&stream);
        return kNoMemory;
    }
    uint8_t* const input = window.get() + kChunk;
    // Counts bytes fetched from the archive, not bytes zlib has used; what is still unused is in
    // avail_in.
    uint32_t consumed = 0;
    uint32_t produced = 0;
    int code = kOk;
    bool ended = false;
    // Fetches the next piece only when zlib has used up the last one, since a new piece overwrites
    // the input buffer. At the end of the input it answers kOk with nothing added, and the loops
    // detect the shortage themselves.
    auto refill = [&]() -> int {
        if (stream.avail_in != 0 || consumed == inSize)
            return kOk;
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kChunk, inSize - consumed));
        const int read = archive.Read(offset + consumed, input, piece);
        if (read != kOk)
            return read;
        consumed += piece;
        stream.next_in = input;
        stream.avail_in = piece;
        return kOk;
    };
    while (code == kOk && produced < size) {
        code = refill();
        if (code != kOk)
            break;
        // The room never exceeds what is left of the declared size. For 100000 bytes the first
        // pass offers 65536 and the next at most 34464.
        const uint32_t room = static_cast<uint32_t>(std::min<size_t>(kChunk, size - produced));
        stream.next_out = window.get();
        stream.avail_out = room;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const uint32_t got = room - stream.avail_out;
        if (got != 0) {
            *crc = static_cast<uint32_t>(crc32(*crc, window.get(), got));
            produced += got;
            code = sink.Write(window.get(), got);
        }
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible. It is fatal once the input is
        // exhausted; otherwise the next pass refills and goes on.
        if (rc == Z_MEM_ERROR)
            code = kNoMemory;
        else if (rc == Z_BUF_ERROR && stream.avail_in == 0 && consumed == inSize)
            code = kDataError; // the input ran out before the declared size
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            code = kDataError;
    }
    while (code == kOk && !ended) {
        // The declared size is reached: the stream must end here, without another byte.
        code = refill();
        if (code != kOk)
            break;
        uint8_t spare = 0;
        // The end marker may still be unread when the last byte comes out. One spare byte of room
        // lets zlib go on, and if that byte gets filled the stream is longer than declared. An
        // entry of size 0 goes straight to this loop.
        stream.next_out = &spare;
        stream.avail_out = 1;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out != 1)
            code = kDataError;
        else if (rc == Z_STREAM_END)
            ended = true;
        else if (rc != Z_OK || (stream.avail_in == 0 && consumed == inSize))
            code = kDataError;
    }
    // Catches a stream that ended early, such as 80 bytes where 100 were declared.
    if (code == kOk && produced != size)
        code = kDataError;
    inflateEnd(&stream);
    return code;
}

} // namespace

int MemorySource::Read(uint64_t offset, uint8_t* bytes, size_t count) {
    if (offset > bytes_.size() || bytes_.size() - offset < count)
        return kBadArchive;
    // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (count != 0)
        std::memcpy(bytes, bytes_.data() + offset, count);
    return kOk;
}

// The entries are to be used only on kOk: a bad header midway returns with those before it still
// in the vector.
int ReadDirectory(ByteSource& archive, std::vector<ZipEntry>* entries) {
    entries->clear();
    const uint64_t archiveSize = archive.Size();
    if (archiveSize < kEndSize)
        return kBadArchive;
    try {
        // The end record is the last one whose comment reaches the end of the archive.
        const size_t tailSize =
            static_cast<size_t>(std::min<uint64_t>(archiveSize, kEndSize + kMaxComment + 20));
        const uint64_t tailOffset = archiveSize - tailSize;
        std::vector<uint8_t> tail(tailSize);
        int code = archive.Read(tailOffset, tail.data(), tailSize);
        if (code != kOk)
            return code;
        size_t end = SIZE_MAX;
        // Runs backwards from the last place a record fits, down to 0. An archive of exactly 22
        // bytes tests offset 0 alone. The comment length must match too, as the signature may also
        // occur inside a comment.
        for (size_t at = tailSize - kEndSize + 1; at-- > 0;) {
            const uint8_t* p = tail.data() + at;
            if (Get32(p) == kEndSignature && at + kEndSize + Get16(p + 20) == tailSize) {
                end = at;
                break;
            }
        }
        if (end == SIZE_MAX)
            return kBadArchive;
        const uint8_t* e = tail.data() + end;
        const uint16_t disk = Get16(e + 4), directoryDisk = Get16(e + 6);
        const uint16_t diskEntries = Get16(e + 8), count = Get16(e + 10);
        const uint32_t directorySize = Get32(e + 12), directoryOffset = Get32(e + 16);
        if (end >= 20 && Get32(e - 20) == kZip64LocatorSignature)
            return kUnsupported;
        // These largest values mean that the real number is in a zip64 record, which is not read
        // here.
        if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
            return kUnsupported;
        if (disk != 0 || directoryDisk != 0 || diskEntries != count)
            return kUnsupported;
        const uint64_t endOffset = tailOffset + end;
        // The directory must lie wholly before the end record. Testing the offset first keeps the
        // subtraction from wrapping.
        if (directoryOffset > endOffset || directorySize > endOffset - directoryOffset)
            return kBadArchive;
        // Each header takes 46 bytes at least, so the count cannot ask for more than the
        // directory holds.
        if (static_cast<uint64_t>(count) * kCentralSize > directorySize)
            return kBadArchive;
        std::vector<uint8_t> directory(directorySize);
        code = archive.Read(directoryOffset, directory.data(), directorySize);
        if (code != kOk)
            return code;
        entries->reserve(count);
        size_t at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // The fixed part must fit before its length fields are read, and the whole header
            // before its name is. The position never passes directorySize, so the difference
            // cannot wrap.
            if (directorySize - at < kCentralSize)
                return kBadArchive;
            const uint8_t* c = directory.data() + at;
            if (Get32(c) != kCentralSignature)
                return kBadArchive;
            const size_t nameLength = Get16(c + 28), extraLength = Get16(c + 30),
                         commentLength = Get16(c + 32);
            const size_t headerSize = kCentralSize + nameLength + extraLength + commentLength;
            if (directorySize - at < headerSize)
                return kBadArchive;
            ZipEntry entry;
            entry.flags = Get16(c + 8);
            entry.method = Get16(c + 10);
            entry.dosTime = Get16(c + 12);
            entry.dosDate = Get16(c + 14);
            entry.crc = Get32(c + 16);
            entry.compressedSize = Get32(c + 20);
            entry.size = Get32(c + 24);
            entry.localOffset = Get32(c + 42);
            entry.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
            // Such an entry is marked, not refused, so the others in the archive stay readable;
            // IsSupported turns it down later. A start on another disk gets the same mark.
            entry.zip64 = entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
                          entry.localOffset == 0xFFFFFFFF || Get16(c + 34) != 0;
            // Each extra field is a 2-byte id and a 2-byte length, then its data. A length that
            // runs past the end only moves x beyond the limit and ends the loop, so nothing
            // outside the header is read.
            for (size_t x = 0; x + 4 <= extraLength;) {
                const uint8_t* field = c + kCentralSize + nameLength + x;
                if (Get16(field) == 0x0001)
                    entry.zip64 = true;
                x += 4 + Get16(field + 2);
            }
            entries->push_back(std::move(entry));
            at += headerSize;
        }
    } catch (const std::bad_alloc&) {
        entries->clear();
        return kNoMemory;
    }
    return kOk;
}

bool IsSupported(const ZipEntry& entry) {
    // Bit 0 encryption, bit 6 strong encryption, bit 13 a masked header.
    return !entry.zip64 && (entry.flags & 0x2041) == 0 && (entry.method == 0 || entry.method == 8);
}

// Gives "docs/a.txt" as "docs\a.txt". On refusal the path stays empty, but the folder flag may
// already be set, so it counts only with true.
bool SafeEntryPath(const std::string& name, std::string* relative, bool* directory) {
    relative->clear();
    *directory = false;
    if (name.empty() || name.size() >= kMaxPath)
        return false;
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    // Only one trailing slash is taken as the folder mark: "dir//" leaves an empty last component
    // and is refused, and "/" leaves nothing at all.
    if (path.back() == '\\') {
        *directory = true;
        path.pop_back();
    }
    if (path.empty() || path.front() == '\\')
        return false;
    size_t start = 0;
    while (true) {
        const size_t stop = path.find('\\', start);
        if (!SafeComponent(path.substr(start, stop == std::string::npos ? stop : stop - start)))
            return false;
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    *relative = path;
    return true;
}

// Date 0x5821 and time 0x6C3D give "2024-01-01 13:33:58"; seconds are stored halved, here as 29.
// Fields are printed as stored, so a zero date reads 1980-00-00.
std::string EntryTimeText(uint16_t dosDate, uint16_t dosTime) {
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (dosDate >> 9),
                  (dosDate >> 5) & 15u, dosDate & 31u, dosTime >> 11, (dosTime >> 5) & 63u,
                  (dosTime & 31u) * 2);
    return text;
}

int ExtractEntry(ByteSource& archive, const ZipEntry& entry, EntrySink& sink) {
    if (!IsSupported(entry))
        return kUnsupported;
    // The local header's own name and extra lengths place the data; its sizes may be zero when
    // a data descriptor follows, so the directory's sizes and CRC are the ones checked.
    uint8_t local[kLocalSize];
    int code = archive.Read(entry.localOffset, local, kLocalSize);
    if (code != kOk)
        return code;
    if (Get32(local) != kLocalSignature)
        return kBadArchive;
    // Computed in 64 bits, because a local offset near 4 GB plus the header and its two lengths
    // would overflow 32.
    const uint64_t dataOffset = static_cast<uint64_t>(entry.localOffset) + kLocalSize +
                                Get16(local + 26) + Get16(local + 28);
    if (dataOffset > archive.Size() || archive.Size() - dataOffset < entry.compressedSize)
        return kBadArchive;
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    if (entry.method == 0) {
        // Stored data is a plain copy, so both sizes must agree; the loop below relies on that to
        // stay within the range just checked.
        if (entry.compressedSize != entry.size)
            return kDataError;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kChunk]);
        if (!buffer)
            return kNoMemory;
        for (uint32_t done = 0; code == kOk && done < entry.size;) {
            const uint32_t piece =
                static_cast<uint32_t>(std::min<size_t>(kChunk, entry.size - done));
            code = archive.Read(dataOffset + done, buffer.get(), piece);
            if (code != kOk)
                break;
            crc = static_cast<uint32_t>(crc32(crc, buffer.get(), piece));
            code = sink.Write(buffer.get(), piece);
            done += piece;
        }
    } else {
        code = Inflate(archive, dataOffset, entry.compressedSize, entry.size, sink, &crc);
    }
    // Compared only after success, so a cancel or write error from the sink keeps its own code. An
    // empty entry must carry a CRC of 0.
    if (code == kOk && crc != entry.crc)
        code = kDataError;
    return code;
}

} // namespace unzipkit
