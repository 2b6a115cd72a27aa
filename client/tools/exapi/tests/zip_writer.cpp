/*
 * Builds zip archives in memory, makes repeatable test data and moves bytes to and from files.
 * WriteZip goes through the entries once and fills two buffers side by side: the local headers
 * with their data, and the central directory that points back at them. The directory is appended
 * after the last entry, followed by the end record that gives its place and size. Every number
 * goes through Put16 and Put32, which fix the little-endian order whatever the host's own.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ziptest {
namespace {

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped without
// an error, so names and entry counts must stay below 65536.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Compresses the data in a single call and throws when zlib reports anything but a finished
// stream.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    z_stream stream{};
    // Negative window bits ask zlib for a raw deflate stream, without its own header and checksum,
    // which is the form zip method 8 stores.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room to
    // finish; the buffer is cut to total_out afterwards.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::vector<uint8_t> WriteZip(const std::vector<ZipFixtureEntry>& entries) {
    std::vector<uint8_t> out, directory;
    for (const ZipFixtureEntry& entry : entries) {
        const std::vector<uint8_t> body = entry.deflate ? Deflate(entry.data) : entry.data;
        // The CRC covers the data before compression, as zip requires, so it is the same for
        // stored and deflated entries. The inner call with a null pointer returns the starting
        // value.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0, nullptr, 0), entry.data.data(), static_cast<uInt>(entry.data.size())));
        // Bit 3, value 8, tells readers that CRC and sizes follow the data. The extra flags change
        // only the header: an encryption bit set there leaves the body plain.
        const uint16_t flags = static_cast<uint16_t>((entry.descriptor ? 8 : 0) | entry.extraFlags);
        const uint16_t method = entry.deflate ? 8 : 0;
        // Taken before the local header is written, because the directory must point at that
        // header. After a first stored entry with a one-letter name, 10 bytes and no descriptor,
        // the second starts at 30 + 1 + 10 = 41.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t size = static_cast<uint32_t>(entry.data.size());
        const uint32_t packed = static_cast<uint32_t>(body.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, entry.dosTime);
        Put16(out, entry.dosDate);
        Put32(out, entry.descriptor ? 0 : crc);
        Put32(out, entry.descriptor ? 0 : packed);
        Put32(out, entry.descriptor ? 0 : size);
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        // The local header has no extra field even when zip64Extra is set; that field goes into
        // the directory alone.
        Put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), body.begin(), body.end());
        if (entry.descriptor) {
            Put32(out, 0x08074b50);
            Put32(out, crc);
            Put32(out, packed);
            Put32(out, size);
        }

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, flags);
        Put16(directory, method);
        Put16(directory, entry.dosTime);
        Put16(directory, entry.dosDate);
        // The directory holds the real CRC and sizes even when the local header has zeros, so a
        // reader that starts from the directory doesn't need the descriptor.
        Put32(directory, crc);
        Put32(directory, packed);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(entry.name.size()));
        // 12 is the whole field: a 2-byte id, a 2-byte length and 8 bytes of data.
        Put16(directory, entry.zip64Extra ? 12 : 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
        if (entry.zip64Extra) {
            Put16(directory, 0x0001);
            Put16(directory, 8);
            // The size as a 64-bit number, low half first. The 32-bit size field above keeps the
            // real value too.
            Put32(directory, size);
            Put32(directory, 0);
        }
    }
    // Must be read before the directory is appended, while the end of out is still where the
    // directory will start.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count goes in twice, for this disk and for the whole archive, which are the same in a
    // single-part zip.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

// Strings together words from a list of eight, so the repeats compress well. The last word is cut
// where needed to give exactly size bytes.
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"kez ",   "works ", "install ",    "archive ",
                                         "entry ", "setup ", "program\r\n", "version "};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // Takes the word from bits 16 to 18, since the low bits of such a generator repeat after a
        // few steps.
        for (const char* c = kWords[(state >> 16) & 7]; *c != 0 && out.size() < size; ++c)
            out.push_back(static_cast<uint8_t>(*c));
    }
    return out;
}

std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // The + 1 makes seed 0 start from 1. A zero state would stay zero through the shifts and xors
    // below and give nothing but zero bytes.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // If the open failed, the stream is already in a failed state, so this writes nothing and the
    // function answers false.
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that did not open ends the iteration at once, so a missing file and an empty one look
    // the same to the caller.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

} // namespace ziptest
