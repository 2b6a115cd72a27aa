// Byte helpers shared by the engine's tests: byte vectors in and out of memory streams, hex
// literals for expected encodings, and one-call archive writes and reads.
#pragma once

#include "vq_archive.h"
#include "vq_memory_stream.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "8E 01" -> {0x8E, 0x01}.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A copy of everything the stream holds.
inline Bytes Contents(VqMemoryStream& stream) {
    const uint8_t* data = stream.Data();
    return data ? Bytes(data, data + stream.Length()) : Bytes();
}

// A memory stream holding a copy of bytes, at position 0.
inline void Fill(VqMemoryStream& stream, const Bytes& bytes) {
    stream.SetLength(0);
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0);
}

// Writes with a document archive over a fresh memory stream and answers the bytes.
template <class Writer> Bytes WriteBytes(Writer writer) {
    VqMemoryStream stream;
    VqArchive archive(&stream, 0, VqArchive::kDocument);
    writer(archive);
    return Contents(stream);
}

// Reads bytes with a loading document archive.
template <class Reader> void ReadBytes(const Bytes& bytes, Reader reader) {
    VqMemoryStream stream;
    Fill(stream, bytes);
    VqArchive archive(&stream, 1, VqArchive::kDocument);
    reader(archive);
}

// Offsets of a document's object records (each at its 4-byte length) after the 12-byte header,
// up to the end record.
inline std::vector<size_t> RecordStarts(const Bytes& bytes) {
    std::vector<size_t> starts;
    size_t at = 12;
    while (at + 4 <= bytes.size()) {
        uint32_t length = 0;
        for (int i = 0, shift = 0; i < 4; ++i, shift += 7) {
            length |= static_cast<uint32_t>(bytes[at + i] & 0x7F) << shift;
            if (!(bytes[at + i] & 0x80))
                break;
        }
        length -= 16;
        if (length == 0)
            break;
        starts.push_back(at);
        at += 4 + length;
    }
    return starts;
}
