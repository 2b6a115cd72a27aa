// Lossless coding: one zlib stream per buffer, and the partitioned form of the media items
// with its incremental decoder (layouts in codec_formats.h).
#pragma once

#include "codec_formats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mediacodec {

// Worst-case compressed size of n bytes.
size_t LosslessBound(size_t n);

// Compresses in[0 .. n) into out (capacity cap, must not overlap in) at a zlib level of 1 to 9.
// kCodecNoRoom when the stream does not fit. Sets up and drops a whole deflate state; a caller
// with many buffers uses one LosslessCompressor instead.
CodecResult LosslessCompressLevel(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                                  size_t* outLength, int level);
// At the best level, 9.
CodecResult LosslessCompress(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                             size_t* outLength);

// Compresses buffer after buffer, each into one whole zlib stream byte for byte the same as
// LosslessCompressLevel makes at the compressor's level (LosslessCompress's by default), on one
// deflate state (about 256 KB) reset between buffers instead of made anew for each.
class LosslessCompressor {
public:
    // level 1 to 9; any other level leaves the compressor not Ready.
    explicit LosslessCompressor(int level = 9);
    ~LosslessCompressor();
    LosslessCompressor(const LosslessCompressor&) = delete;
    LosslessCompressor& operator=(const LosslessCompressor&) = delete;

    bool Ready() const; // false when the deflate state could not be made
    // As LosslessCompress. After a failure the next buffer starts from a clean state too.
    CodecResult Compress(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* outLength);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Inflates exactly one whole zlib stream of n bytes. kCodecBadData for a cut or damaged stream
// or bytes after its end; kCodecNoRoom for output beyond cap. *outLength is 0 after a failure.
// The decompressor keeps its inflate state between calls; Reset before each stream.
class LosslessDecompressor {
public:
    LosslessDecompressor();
    ~LosslessDecompressor();
    LosslessDecompressor(const LosslessDecompressor&) = delete;
    LosslessDecompressor& operator=(const LosslessDecompressor&) = delete;

    bool Ready() const; // false when the inflate state could not be made
    CodecResult Reset();
    CodecResult Decompress(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                           size_t* outLength);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Compresses count partitions in place. buffer holds them back to back (lengths[i] bytes each)
// and has room for their sum plus kPartitionHead bytes per partition. Each non-empty partition
// becomes head and body (deflate, or stored when that is not smaller); lengths[i] becomes its
// packed size (0 for empty ones) and *total the packed bytes.
CodecResult CompressPartitions(uint8_t* buffer, size_t capacity, uint32_t* lengths, size_t count,
                               size_t* total);

// Incremental decoder of packed partitions: input arrives in pieces of any size.
// Invariants: Output() holds the decoded bytes of every partition seen so far, back to back;
// PartitionLength(i) is known from the moment partition i's head is in; the partition in
// progress never produces more than its stated length.
class PartitionDecoder {
public:
    // maxOutput bounds the total decoded bytes (kCodecNoRoom beyond it).
    explicit PartitionDecoder(size_t maxOutput);
    ~PartitionDecoder();
    PartitionDecoder(const PartitionDecoder&) = delete;
    PartitionDecoder& operator=(const PartitionDecoder&) = delete;

    // Consumes all of data[0 .. n) and decodes as far as it allows. After an error the decoder
    // refuses further input with the same error.
    CodecResult Feed(const uint8_t* data, size_t n);

    size_t PartitionCount() const { return lengths_.size(); } // partitions whose head is in
    uint32_t PartitionLength(size_t i) const { return lengths_[i]; }
    size_t CompletePartitions() const; // partitions decoded to their full length
    const std::vector<uint8_t>& Output() const { return output_; }
    // True when no partition is in progress (between partitions).
    bool AtBoundary() const { return phase_ == Phase::kHead && headFill_ == 0; }

private:
    enum class Phase { kHead, kStored, kDeflate };
    struct Inflater;

    CodecResult FeedBody(const uint8_t*& data, size_t& n);

    size_t maxOutput_;
    std::vector<uint8_t> output_;
    std::vector<uint32_t> lengths_;
    Phase phase_ = Phase::kHead;
    uint8_t head_[kPartitionHead] = {};
    size_t headFill_ = 0;
    size_t partitionStart_ = 0; // output offset of the partition in progress
    CodecResult error_ = kCodecOk;
    std::unique_ptr<Inflater> inflater_;
};

} // namespace mediacodec
