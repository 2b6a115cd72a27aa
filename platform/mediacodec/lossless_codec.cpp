/*
 * Wraps zlib for the media items in two layers. The one-shot functions and the two reusable
 * classes each turn a buffer into one whole stream or back; both compression paths meet in
 * DeflateWhole, so their results map to the same codes. Above them, CompressPartitions packs a run
 * of buffers in place behind small heads, and PartitionDecoder reads that form back from input cut
 * at arbitrary points, switching between collecting a head and decoding a body. Each zlib state
 * must be reset before it starts another stream, because the reported lengths come from its
 * running output total.
 */
#include "lossless_codec.h"

#include "codec_blocks.h"
#include "zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace mediacodec {

size_t LosslessBound(size_t n) {
    return size_t(compressBound(uLong(n)));
}

namespace {

// One whole stream from a deflate state that is fresh or just reset.
CodecResult DeflateWhole(z_stream& s, const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                         size_t* outLength) {
    uint8_t spare = 0;
    s.next_in = const_cast<Bytef*>(n == 0 ? reinterpret_cast<const Bytef*>("") : in);
    s.avail_in = uInt(n);
    // deflate rejects a null output pointer as a stream error. Pointing at a spare byte with
    // avail_out still 0 makes an empty output buffer answer kCodecNoRoom, not kCodecBadArgument.
    s.next_out = cap == 0 ? &spare : out;
    s.avail_out = uInt(cap);
    int rc = deflate(&s, Z_FINISH);
    if (rc == Z_STREAM_END) {
        *outLength = size_t(s.total_out);
        return kCodecOk;
    }
    if (rc == Z_MEM_ERROR)
        return kCodecNoMemory;
    // With Z_FINISH, Z_OK means that output ran out before the end of the stream, so both codes
    // mean the buffer was too small.
    if (rc == Z_OK || rc == Z_BUF_ERROR)
        return kCodecNoRoom;
    return kCodecBadArgument;
}

} // namespace

CodecResult LosslessCompressLevel(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                                  size_t* outLength, int level) {
    *outLength = 0;
    // The length check comes before the narrowing to uInt in DeflateWhole. The level check also
    // refuses 0 and -1, which zlib itself would take as no compression and its default.
    if (n > UINT32_MAX || level < 1 || level > 9)
        return kCodecBadArgument;
    // What compress2 does, with the codec's heap.
    z_stream s{};
    UseCodecHeap(&s);
    int rc = deflateInit(&s, level);
    if (rc == Z_MEM_ERROR)
        return kCodecNoMemory;
    if (rc != Z_OK)
        return kCodecBadArgument;
    // avail_out has 32 bits, so a larger capacity is clamped; a cap of 4294967296 would otherwise
    // narrow to 0 and leave no room at all.
    CodecResult result = DeflateWhole(s, in, n, out, std::min<size_t>(cap, UINT32_MAX), outLength);
    deflateEnd(&s);
    return result;
}

CodecResult LosslessCompress(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                             size_t* outLength) {
    return LosslessCompressLevel(in, n, out, cap, outLength, Z_BEST_COMPRESSION);
}

// The deflate state of LosslessCompressLevel, kept between buffers.
struct LosslessCompressor::State {
    // zlib's state points back at its z_stream, so the stream must keep its address. Living in a
    // heap object owned by state_ gives it that.
    z_stream stream{};
    bool ready = false;

    explicit State(int level) {
        UseCodecHeap(&stream);
        // The level is tested first, so deflateInit never runs for one out of range. ready also
        // records whether the destructor has a deflate state to end.
        ready = level >= 1 && level <= 9 && deflateInit(&stream, level) == Z_OK;
    }
    ~State() {
        if (ready)
            deflateEnd(&stream);
    }
};

LosslessCompressor::LosslessCompressor(int level) : state_(new (std::nothrow) State(level)) {}

LosslessCompressor::~LosslessCompressor() = default;

bool LosslessCompressor::Ready() const {
    return state_ != nullptr && state_->ready;
}

CodecResult LosslessCompressor::Compress(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                                         size_t* outLength) {
    *outLength = 0;
    if (n > UINT32_MAX)
        return kCodecBadArgument;
    // Covers a failed allocation of State and a failed deflateInit; a compressor made with a level
    // outside 1 to 9 ends here too.
    if (!Ready())
        return kCodecNoMemory;
    // Reset keeps the window and tables that deflateInit allocated and gives the same state as
    // a fresh one, so every buffer codes exactly as on its own.
    if (deflateReset(&state_->stream) != Z_OK)
        return kCodecBadArgument;
    return DeflateWhole(state_->stream, in, n, out, std::min<size_t>(cap, UINT32_MAX), outLength);
}

// The base brings the stream and ready members that the methods below use.
struct LosslessDecompressor::State : InflateStream {};

LosslessDecompressor::LosslessDecompressor() : state_(new (std::nothrow) State) {}

LosslessDecompressor::~LosslessDecompressor() = default;

bool LosslessDecompressor::Ready() const {
    return state_ != nullptr && state_->ready;
}

// Decompress does not call this itself. Without it a second stream would meet an inflate state
// that is already at its end, and total_out would still count the previous output.
CodecResult LosslessDecompressor::Reset() {
    if (!Ready())
        return kCodecNoMemory;
    return inflateReset(&state_->stream) == Z_OK ? kCodecOk : kCodecBadArgument;
}

CodecResult LosslessDecompressor::Decompress(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                                             size_t* outLength) {
    *outLength = 0;
    if (!Ready())
        return kCodecNoMemory;
    z_stream& s = state_->stream;
    uint8_t spare = 0;
    s.next_in = const_cast<Bytef*>(in);
    s.avail_in = uInt(n);
    s.next_out = cap == 0 ? &spare : out;
    s.avail_out = uInt(cap);
    int rc = inflate(&s, Z_FINISH);
    // Z_BUF_ERROR is not fatal to inflate, so the call can be repeated with one byte of room. With
    // cap 10 and 11 bytes of content, total_out moves from 10 to 11 and the answer is
    // kCodecNoRoom. A cut or damaged stream yields no further byte and falls through to
    // kCodecBadData.
    if (rc != Z_STREAM_END && rc != Z_MEM_ERROR && s.avail_out == 0) {
        // A full buffer: one more byte tells overflow from a stream that ends exactly here.
        uint8_t probe = 0;
        uLong before = s.total_out;
        s.next_out = &probe;
        s.avail_out = 1;
        rc = inflate(&s, Z_FINISH);
        if (s.total_out > before)
            return kCodecNoRoom;
    }
    if (rc == Z_MEM_ERROR)
        return kCodecNoMemory;
    if (rc != Z_STREAM_END || s.avail_in != 0)
        return kCodecBadData;
    *outLength = size_t(s.total_out);
    return kCodecOk;
}

CodecResult CompressPartitions(uint8_t* buffer, size_t capacity, uint32_t* lengths, size_t count,
                               size_t* total) {
    *total = 0;
    size_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += lengths[i];
    size_t shift = kPartitionHead * count;
    // Testing sum first keeps capacity - sum from wrapping. Lengths 100, 0 and 50 with 5-byte
    // heads need 150 + 15 = 165 bytes; the empty partition counts here although it gets no head.
    if (sum > capacity || capacity - sum < shift)
        return kCodecNoRoom;
    // Moving the data up first keeps every read ahead of every write: partition i is read from
    // its old offset + shift and written at or below its old offset + 5 * (i + 1).
    std::memmove(buffer + shift, buffer, sum);
    size_t readAt = shift;
    size_t writeAt = 0;
    std::vector<uint8_t> scratch;
    for (size_t i = 0; i < count; ++i) {
        size_t n = lengths[i];
        if (n == 0)
            continue;
        scratch.resize(LosslessBound(n));
        size_t packed = 0;
        // Stored is the fallback for every compression failure as well as for data that does not
        // shrink, so a body never exceeds its n input bytes.
        uint8_t method = kPartitionStored;
        if (LosslessCompress(buffer + readAt, n, scratch.data(), scratch.size(), &packed) ==
                kCodecOk &&
            packed < n)
            method = kPartitionDeflate;
        buffer[writeAt] = method;
        PutU32(buffer + writeAt + 1, uint32_t(n));
        if (method == kPartitionDeflate) {
            std::memcpy(buffer + writeAt + kPartitionHead, scratch.data(), packed);
        } else {
            // Source and target can overlap here, hence memmove. With lengths 100, 0 and 50 all
            // stored, the first body moves from 15 to 5 and the last from 115 to 110, which gives
            // a total of 160 and lengths 105, 0 and 55.
            std::memmove(buffer + writeAt + kPartitionHead, buffer + readAt, n);
            packed = n;
        }
        readAt += n;
        writeAt += kPartitionHead + packed;
        lengths[i] = uint32_t(kPartitionHead + packed);
    }
    *total = writeAt;
    return kCodecOk;
}

struct PartitionDecoder::Inflater : InflateStream {};

PartitionDecoder::PartitionDecoder(size_t maxOutput)
    : maxOutput_(maxOutput), inflater_(new (std::nothrow) Inflater) {}

PartitionDecoder::~PartitionDecoder() = default;

size_t PartitionDecoder::CompletePartitions() const {
    if (lengths_.empty())
        return 0;
    // FeedBody returns to kHead only when a partition has its full length, so in any other phase
    // the last known partition is still open: three heads in and a body running gives 2.
    return phase_ == Phase::kHead ? lengths_.size() : lengths_.size() - 1;
}

CodecResult PartitionDecoder::Feed(const uint8_t* data, size_t n) {
    if (error_ != kCodecOk)
        return error_;
    while (n > 0) {
        if (phase_ == Phase::kHead) {
            // A head may be split over calls. After 3 of its 5 bytes, headFill_ is 3 and the next
            // call takes at most 2 before going on to the body.
            size_t take = std::min(n, kPartitionHead - headFill_);
            std::memcpy(head_ + headFill_, data, take);
            headFill_ += take;
            data += take;
            n -= take;
            if (headFill_ < kPartitionHead)
                break;
            headFill_ = 0;
            uint32_t length = GetU32(head_ + 1);
            // A zero length is refused; CompressPartitions writes no head for an empty partition.
            if ((head_[0] != kPartitionStored && head_[0] != kPartitionDeflate) || length == 0)
                return error_ = kCodecBadData;
            // The stated length is checked before any body byte is decoded. Output never passes
            // the lengths accepted here, so the subtraction cannot wrap.
            if (length > maxOutput_ - output_.size())
                return error_ = kCodecNoRoom;
            lengths_.push_back(length);
            partitionStart_ = output_.size();
            if (head_[0] == kPartitionDeflate) {
                // Each deflate body is a stream of its own and needs a reset. The inflater is
                // checked only here, so stored partitions decode even when it could not be made.
                if (inflater_ == nullptr || !inflater_->ready ||
                    inflateReset(&inflater_->stream) != Z_OK)
                    return error_ = kCodecNoMemory;
                phase_ = Phase::kDeflate;
            } else {
                phase_ = Phase::kStored;
            }
            continue;
        }
        CodecResult rc = FeedBody(data, n);
        if (rc != kCodecOk)
            return error_ = rc;
    }
    return kCodecOk;
}

// Takes body bytes of the open partition and advances data and n past them, so that Feed finds the
// next head right behind.
CodecResult PartitionDecoder::FeedBody(const uint8_t*& data, size_t& n) {
    size_t want = lengths_.back();
    size_t have = output_.size() - partitionStart_;
    if (phase_ == Phase::kStored) {
        size_t take = std::min(n, want - have);
        output_.insert(output_.end(), data, data + take);
        data += take;
        n -= take;
        if (have + take == want)
            phase_ = Phase::kHead;
        return kCodecOk;
    }
    z_stream& s = inflater_->stream;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = uInt(n);
    uint8_t chunk[4096];
    int rc = Z_OK;
    while (true) {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        size_t produced = sizeof chunk - s.avail_out;
        // Checked before the insert, so output_ never holds more than the stated length and want -
        // have cannot wrap.
        if (produced > want - have)
            return kCodecBadData;
        output_.insert(output_.end(), chunk, chunk + produced);
        have += produced;
        // A full chunk may leave more output waiting inside inflate even with no input left, so
        // the loop goes round again. If nothing was waiting, that call gives Z_BUF_ERROR, which is
        // accepted below.
        if (rc == Z_STREAM_END || rc != Z_OK || (s.avail_in == 0 && s.avail_out != 0))
            break;
    }
    // Input behind the stream's end belongs to the next head: if 20 bytes came in and the stream
    // ended after 12, avail_in is 8 and those 8 stay for Feed.
    size_t used = n - s.avail_in;
    data += used;
    n -= used;
    // The end of the stream closes the partition, not have == want, because the checksum may still
    // be on its way when the last content byte is out.
    if (rc == Z_STREAM_END) {
        if (have != want)
            return kCodecBadData;
        phase_ = Phase::kHead;
        return kCodecOk;
    }
    if (rc == Z_MEM_ERROR)
        return kCodecNoMemory;
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return kCodecBadData;
    return kCodecOk;
}

} // namespace mediacodec
