// The partition decoder behind ordinals 17 to 20: the packed partitions of the lossless form
// (a 5-byte head {method, u32 output length} and a stored or deflated body each), decoded one
// partition at a time into output the caller places, in steps of any input size.
//
// Phases: kBoundary (between partitions; NextBlock begins one) -> kHead (head bytes arriving)
// -> kBody (output arriving) -> kTrailer (a deflated body's output is whole, its stream end has
// not been read) -> kBoundary. A partition's output never exceeds its head's length.
#pragma once

#include "zlib_stream.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

class PartitionStepper {
public:
    PartitionStepper() = default;
    ~PartitionStepper() { delete inflate_; }
    PartitionStepper(const PartitionStepper&) = delete;
    PartitionStepper& operator=(const PartitionStepper&) = delete;

    struct Step {
        size_t consumed = 0;
        size_t produced = 0;
    };

    // Answers 0 or a player result code (vqplkez.h).
    int32_t NextBlock();
    // output null: the head only. Else decodes into output[0, room).
    int32_t Decode(const uint8_t* in, size_t n, uint8_t* output, size_t room, Step* step);
    // No more input: VQP_ERR_CORRUPT when a partition is unfinished.
    int32_t End();

    uint32_t OutputSize() const { return phase_ == Phase::kHead ? 0 : size_; }
    uint32_t Produced() const { return produced_; }

private:
    enum class Phase { kBoundary, kHead, kBody, kTrailer };
    int32_t Fail(int32_t code) {
        error_ = code;
        return code;
    }
    int32_t Body(const uint8_t* in, size_t n, uint8_t* output, size_t room, Step* step);
    int32_t FinishStream(const uint8_t* in, size_t n, Step* step);

    Phase phase_ = Phase::kBoundary;
    bool nextAsked_ = false; // NextBlock came while the trailer was unread
    uint8_t head_[5] = {};
    size_t headFill_ = 0;
    uint8_t method_ = 0;
    uint32_t size_ = 0;
    uint32_t produced_ = 0;
    int32_t error_ = 0;
    mediacodec::InflateStream* inflate_ = nullptr; // owned; made per deflated partition
};

} // namespace vqkez
