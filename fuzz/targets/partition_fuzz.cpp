// Partitioned lossless data. The first two bytes seed the piece sizes; the rest is fed to the
// incremental decoder whole and in random pieces, which must agree on the result, the output
// and the partition lengths, and keep the decoder's invariants. The same bytes, cut into
// partitions, also go through the in-place compressor and back.
#include "fuzz_check.h"
#include "lossless_codec.h"

#include <cstring>
#include <numeric>
#include <vector>

using namespace mediacodec;

namespace {

constexpr size_t kMaxOutput = 1 << 20;

struct Outcome {
    CodecResult rc = kCodecOk;
    std::vector<uint8_t> output;
    std::vector<uint32_t> lengths;
    size_t complete = 0;
    bool boundary = false;
};

void CheckInvariants(const PartitionDecoder& d) {
    FUZZ_CHECK(d.Output().size() <= kMaxOutput);
    size_t whole = 0;
    for (size_t i = 0; i < d.CompletePartitions(); ++i)
        whole += d.PartitionLength(i);
    FUZZ_CHECK(d.CompletePartitions() <= d.PartitionCount());
    FUZZ_CHECK(d.PartitionCount() - d.CompletePartitions() <= 1);
    if (d.CompletePartitions() == d.PartitionCount()) {
        FUZZ_CHECK(d.Output().size() == whole);
    } else {
        // The partition in progress never goes past its stated length.
        FUZZ_CHECK(d.Output().size() >= whole &&
                   d.Output().size() - whole <= d.PartitionLength(d.PartitionCount() - 1));
    }
}

Outcome Decode(const uint8_t* data, size_t size, uint32_t seed) {
    PartitionDecoder d(kMaxOutput);
    Outcome o;
    size_t at = 0;
    while (at < size && o.rc == kCodecOk) {
        size_t piece = size - at;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = std::min(piece, size_t(1 + (seed >> 16) % 64));
        }
        o.rc = d.Feed(data + at, piece);
        at += piece;
        CheckInvariants(d);
    }
    if (o.rc != kCodecOk)
        FUZZ_CHECK(d.Feed(data, size) == o.rc); // refused from then on
    o.output = d.Output();
    for (size_t i = 0; i < d.PartitionCount(); ++i)
        o.lengths.push_back(d.PartitionLength(i));
    o.complete = d.CompletePartitions();
    o.boundary = d.AtBoundary();
    return o;
}

void CheckRoundTrip(const uint8_t* data, size_t size) {
    // Partition sizes from the data itself: each byte below 16 cuts one partition there.
    std::vector<uint32_t> lengths;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < 16) {
            lengths.push_back(uint32_t(i - start));
            start = i;
        }
    }
    lengths.push_back(uint32_t(size - start));
    std::vector<uint32_t> original = lengths;
    size_t capacity = size + kPartitionHead * lengths.size();
    std::vector<uint8_t> buffer(capacity + 1, 0xEE);
    std::memcpy(buffer.data(), data, size);
    size_t total = 0;
    FUZZ_CHECK(CompressPartitions(buffer.data(), capacity, lengths.data(), lengths.size(),
                                  &total) == kCodecOk);
    FUZZ_CHECK(buffer[capacity] == 0xEE && total <= capacity);
    FUZZ_CHECK(std::accumulate(lengths.begin(), lengths.end(), size_t(0)) == total);
    PartitionDecoder d(size);
    FUZZ_CHECK(d.Feed(buffer.data(), total) == kCodecOk && d.AtBoundary());
    FUZZ_CHECK(d.Output().size() == size &&
               (size == 0 || std::memcmp(d.Output().data(), data, size) == 0));
    size_t nonEmpty = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        FUZZ_CHECK((original[i] == 0) == (lengths[i] == 0));
        if (original[i] != 0)
            FUZZ_CHECK(d.PartitionLength(nonEmpty++) == original[i]);
    }
    FUZZ_CHECK(d.PartitionCount() == nonEmpty);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    uint32_t seed = uint32_t(data[0] | (data[1] << 8)) | 0x10000u;
    data += 2;
    size -= 2;
    Outcome whole = Decode(data, size, 0);
    Outcome pieces = Decode(data, size, seed);
    FUZZ_CHECK(whole.rc == pieces.rc);
    if (whole.rc == kCodecOk) {
        FUZZ_CHECK(whole.output == pieces.output && whole.lengths == pieces.lengths);
        FUZZ_CHECK(whole.complete == pieces.complete && whole.boundary == pieces.boundary);
    }
    CheckRoundTrip(data, size);
    return 0;
}
