// Choreography data written and read over memory streams with media streams registered
// directly, no document needed: a writer archive on an output stream with its own object
// container (media stream i gets archive id i in registration order), and a reader archive on a
// receive stream to which the test feeds bytes, with fresh media streams entered under the same
// ids.
#pragma once

#include "archive_bytes.h"
#include "vq_choreo_archive.h"
#include "vq_choreo_group.h"
#include "vq_choreo_object.h"
#include "vq_choreo_spec.h"
#include "vq_memory_stream.h"
#include "vq_object_container.h"
#include "vq_strata_choreo_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace choreo_test {

// A media stream of n bytes: a pattern that differs per seed and per offset.
inline std::unique_ptr<VqMemoryStream> MakeMedia(uint32_t n, uint8_t seed) {
    auto stream = std::make_unique<VqMemoryStream>();
    Bytes bytes(n);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    Fill(*stream, bytes);
    return stream;
}

class ChoreoWriter {
public:
    ChoreoWriter() {
        archive.SetObjectContainer(&container);
        // The media of a document are written in its structure before its choreography data;
        // here the container numbers them in the order they are added.
    }

    // Registers a stream with parameters 100 and 500 (as the document's builder does).
    VqMemoryStream* Add(uint32_t size, int32_t stratum, int32_t separate = 0,
                        int32_t partitioned = 0) {
        media.push_back(MakeMedia(size, static_cast<uint8_t>(media.size() + 1)));
        VqMemoryStream* stream = media.back().get();
        container.FindOrAddObject(stream->GetKey());
        archive.AddStreamObject(stream, stratum, 100, 500, separate, partitioned);
        return stream;
    }

    Bytes Write() {
        archive.WriteChoreography();
        if (const char* broken = archive.CheckInvariants())
            ADD_FAILURE() << broken;
        return Contents(out);
    }

    std::vector<std::unique_ptr<VqMemoryStream>> media;
    VqMemoryStream out;
    VqObjectContainer container;
    VqStrataChoreoArchive archive{&out, 0};
};

class ChoreoReader {
public:
    // count fresh media streams, entered under ids 0 .. count-1.
    explicit ChoreoReader(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            media.push_back(std::make_unique<VqMemoryStream>());
            container.EnterObject(static_cast<ArchiveId>(i), media.back().get());
        }
        archive.SetObjectContainer(&container);
    }

    // Appends bytes to the receive stream and runs one load step.
    int Feed(const uint8_t* data, size_t n) {
        in.Seek(in.Length());
        if (n)
            in.Write(data, static_cast<uint32_t>(n));
        // The structure before the data ends where the data begin: at offset 0 here.
        if (archive.GetLoadState() == VqChoreoArchive::kStart)
            in.Seek(0);
        return archive.LoadStep();
    }
    int FeedAll(const Bytes& bytes) { return Feed(bytes.data(), bytes.size()); }

    std::vector<std::unique_ptr<VqMemoryStream>> media;
    VqMemoryStream in;
    VqObjectContainer container;
    VqChoreoArchive archive{&in, 1};
};

// The whole data fed to a fresh reader in chunks of the given size; answers the load step's
// result after each chunk, and checks on the way that the loader never passes the bytes fed.
inline std::vector<int> FeedInChunks(ChoreoReader& reader, const Bytes& data, size_t chunk,
                                     bool* overran = nullptr) {
    std::vector<int> results;
    for (size_t at = 0; at < data.size(); at += chunk) {
        size_t n = std::min(chunk, data.size() - at);
        results.push_back(reader.Feed(data.data() + at, n));
        if (overran && reader.archive.GetLoadPosition() > at + n)
            *overran = true;
        if (const char* broken = reader.archive.CheckInvariants())
            ADD_FAILURE() << broken << " after " << at + n << " bytes";
    }
    return results;
}

} // namespace choreo_test
