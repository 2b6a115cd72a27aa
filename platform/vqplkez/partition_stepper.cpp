/*
 * Feeds packed partitions through a small state machine that may stop after any input byte and
 * carry on at the next call. Decode gathers the head, then hands the remaining input to Body,
 * which copies or inflates it. Once a deflated body's output is whole, FinishStream reads up to
 * the stream's end. The caller starts each partition with NextBlock, and a failure recorded by
 * Fail is final.
 */
#include "partition_stepper.h"

#include "vqplkez.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vqkez {

// While a trailer is pending the request is only noted, and FinishStream then goes straight on to
// the next head. In the middle of a body the caller has to take the rest of the output first.
int32_t PartitionStepper::NextBlock() {
    if (error_)
        return VQP_ERR_UNSUPPORTED;
    switch (phase_) {
    case Phase::kBoundary:
        phase_ = Phase::kHead;
        headFill_ = 0;
        return VQP_OK;
    case Phase::kHead:
        return VQP_OK; // the head has not fully arrived: the partition has not begun
    case Phase::kTrailer:
        nextAsked_ = true;
        return VQP_OK;
    case Phase::kBody:
        return VQP_ERR_NOT_READY;
    }
    return VQP_ERR_UNSUPPORTED;
}

int32_t PartitionStepper::FinishStream(const uint8_t* in, size_t n, Step* step) {
    z_stream& s = inflate_->stream;
    uint8_t none = 0;
    s.next_in = const_cast<uint8_t*>(in);
    s.avail_in = uInt(n);
    s.next_out = &none;
    // With no room for output, inflate can read only the end of the stream. If it stalls with
    // input still left, it has more output to give than the head announced.
    s.avail_out = 0;
    int rc = inflate(&s, Z_NO_FLUSH);
    step->consumed += n - s.avail_in;
    if (rc == Z_STREAM_END) {
        delete inflate_;
        inflate_ = nullptr;
        phase_ = nextAsked_ ? Phase::kHead : Phase::kBoundary;
        headFill_ = 0;
        nextAsked_ = false;
        return VQP_OK;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && s.avail_in == 0))
        return VQP_OK; // more of the stream's end to come
    return Fail(rc == Z_MEM_ERROR ? VQP_ERR_DECODER
                                  : VQP_ERR_CORRUPT); // more output than announced, or damage
}

int32_t PartitionStepper::Body(const uint8_t* in, size_t n, uint8_t* output, size_t room,
                               Step* step) {
    // Capping at the announced size keeps a longer stream from writing past it, even when the
    // caller offers more room.
    size_t want = std::min<size_t>(room, size_ - produced_);
    if (method_ == 0) {
        size_t take = std::min(want, n);
        std::memcpy(output, in, take);
        step->consumed += take;
        step->produced += take;
        produced_ += uint32_t(take);
        if (produced_ == size_)
            phase_ = Phase::kBoundary;
        return VQP_OK;
    }
    z_stream& s = inflate_->stream;
    s.next_in = const_cast<uint8_t*>(in);
    s.avail_in = uInt(n);
    s.next_out = output;
    s.avail_out = uInt(want);
    // Without room inflate is not called, so the input stays unconsumed and the phase does not
    // change.
    int rc = want ? inflate(&s, Z_NO_FLUSH) : Z_OK;
    size_t took = n - s.avail_in, made = want - s.avail_out;
    step->consumed += took;
    step->produced += made;
    produced_ += uint32_t(made);
    if (rc == Z_STREAM_END) {
        delete inflate_;
        inflate_ = nullptr;
        if (produced_ != size_)
            return Fail(VQP_ERR_CORRUPT); // the stream ended short of its announced size
        phase_ = Phase::kBoundary;
        return VQP_OK;
    }
    if (rc == Z_MEM_ERROR)
        return Fail(VQP_ERR_DECODER);
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return Fail(VQP_ERR_CORRUPT);
    // The trailer may already be in this input, so it is tried at once. FinishStream adds its
    // bytes to the same step.
    if (produced_ == size_) {
        phase_ = Phase::kTrailer;
        return FinishStream(in + took, n - took, step);
    }
    return VQP_OK;
}

int32_t PartitionStepper::Decode(const uint8_t* in, size_t n, uint8_t* output, size_t room,
                                 Step* step) {
    *step = Step();
    if (error_)
        return error_;
    if (phase_ == Phase::kTrailer) {
        int32_t r = FinishStream(in, n, step);
        if (r || phase_ == Phase::kTrailer)
            return r;
    }
    // FinishStream may have used part of the input; a head that was asked for meanwhile starts
    // right after it.
    size_t at = step->consumed;
    if (phase_ == Phase::kHead) {
        size_t take = std::min(n - at, sizeof head_ - headFill_);
        std::memcpy(head_ + headFill_, in + at, take);
        headFill_ += take;
        at += take;
        step->consumed = at;
        if (headFill_ < sizeof head_)
            return VQP_OK;
        method_ = head_[0];
        // The length is little-endian: head bytes 01 00 01 00 00 mean method 1 and 256 bytes of
        // output.
        size_ = uint32_t(head_[1]) | uint32_t(head_[2]) << 8 | uint32_t(head_[3]) << 16 |
                uint32_t(head_[4]) << 24;
        produced_ = 0;
        if (method_ > 1 || size_ == 0)
            return Fail(VQP_ERR_CORRUPT); // empty partitions are never packed
        if (method_ == 1) {
            inflate_ = new (std::nothrow) mediacodec::InflateStream();
            if (!inflate_ || !inflate_->ready)
                return Fail(VQP_ERR_DECODER);
        }
        phase_ = Phase::kBody;
    }
    if (!output || phase_ != Phase::kBody)
        return VQP_OK;
    return Body(in + at, n - at, output, room, step);
}

int32_t PartitionStepper::End() {
    if (error_)
        return error_;
    // A head that was asked for but has no bytes yet is a valid end; a missing trailer is not,
    // although the output is whole.
    if (phase_ == Phase::kBody || phase_ == Phase::kTrailer ||
        (phase_ == Phase::kHead && headFill_ > 0))
        return Fail(VQP_ERR_CORRUPT);
    return VQP_OK;
}

} // namespace vqkez
