/*
 * Decodes packets into file blocks and codes file data for sending. Packet undoes the escapes into
 * a block buffer, Flush passes the block to the sink, and Repeat expands a run from the last two
 * bytes decoded. The fill level, escape state and file length live in members so that decoding can
 * go on across packets, and Start resets them for each download. In the other direction EncodeSome
 * writes whole units until the input or the room runs out, and Encode calls it once with room for
 * the worst case.
 */
#include "transfer_codec.h"

#include <algorithm>
#include <cstring>

namespace transfer {

// The buffer gets its full size here and is never resized, so the pointer Packet holds stays valid
// across Flush and Repeat.
PacketDecoder::PacketDecoder() : buffer_(kBlockSize) {}

void PacketDecoder::Start(uint64_t fileBytes, bool escapePending, bool stripHeader) {
    used_ = 0;
    fileBytes_ = fileBytes;
    escape_ = escapePending;
    // A resumed file has already had its first block written, so stripping again would remove real
    // data.
    strip_ = stripHeader && fileBytes == 0;
}

bool PacketDecoder::Flush(BlockSink& sink) {
    size_t from = 0;
    if (strip_) {
        strip_ = false;
        // The minimum keeps the count below from wrapping when the block is shorter than the
        // header. A first block of 100 bytes writes 68.
        from = std::min(used_, kMarkedHeaderSize);
    }
    const size_t count = used_ - from;
    used_ = 0;
    if (count == 0)
        return true;
    if (!sink.Append(buffer_.data() + from, count))
        return false;
    // Counted only after the sink took the block, and without the stripped header, so the figure
    // matches what the sink holds.
    fileBytes_ += count;
    return true;
}

// Replaces the last two decoded bytes with a run: after A and 3, the file gets four times A.
DecodeStatus PacketDecoder::Repeat(BlockSink& sink) {
    uint8_t last[2];
    const size_t inBuffer = std::min<size_t>(used_, 2);
    const size_t fromFile = 2 - inBuffer;
    // A header still to be stripped is not output: it cannot be taken back either.
    if (fromFile > 0 && (strip_ || fileBytes_ < fromFile))
        return DecodeStatus::BadRepeat;
    if (fromFile > 0) {
        if (!sink.TakeBack(fromFile, last))
            return DecodeStatus::WriteError;
        fileBytes_ -= fromFile;
    }
    // Bytes from the file are older than those in the buffer, so they come first. With one byte in
    // each place, the value comes from the file and the count from the buffer.
    std::memcpy(last + fromFile, buffer_.data() + used_ - inBuffer, inBuffer);
    used_ -= inBuffer;
    const uint8_t value = last[0];
    size_t count = static_cast<size_t>(last[1]) + 1;
    while (count > 0) {
        // A run may cross a block boundary: with 16380 bytes used and 10 to write, 4 go in, the
        // block is flushed and 6 follow.
        if (used_ == kBlockSize && !Flush(sink))
            return DecodeStatus::WriteError;
        const size_t step = std::min(count, kBlockSize - used_);
        std::memset(buffer_.data() + used_, value, step);
        used_ += step;
        count -= step;
    }
    return DecodeStatus::Ok;
}

DecodeStatus PacketDecoder::Packet(const uint8_t* data, size_t size, BlockSink& sink) {
    const size_t coded = size > 0 ? size - 1 : 0;
    uint8_t* const buffer = buffer_.data();
    // The hot loop keeps its state in locals: stores through uint8_t pointers may alias any
    // member, which would reload them on every byte.
    size_t used = used_;
    bool escape = escape_;
    for (size_t i = 0; i < coded; ++i) {
        uint8_t byte = data[i];
        // Tested before the two markers, so the byte after an escape is always data: 0x0E gives
        // '[' here and starts no repeat.
        if (escape) {
            escape = false;
            byte ^= kEscapeMask;
        } else if (byte == kEscapeByte) {
            escape = true;
            continue;
        } else if (byte == kRepeatByte) {
            // Repeat works on the members, so the locals are stored before the call and the fill
            // level is read back after it.
            used_ = used;
            escape_ = escape;
            const DecodeStatus status = Repeat(sink);
            if (status != DecodeStatus::Ok)
                return status;
            used = used_;
            continue;
        }
        // A full buffer is flushed only when another byte needs room, so a '[' arriving just then
        // still finds its two bytes in memory.
        if (used == kBlockSize) {
            used_ = used;
            if (!Flush(sink))
                return DecodeStatus::WriteError;
            used = 0;
        }
        buffer[used++] = byte;
    }
    used_ = used;
    escape_ = escape;
    return Flush(sink) ? DecodeStatus::Ok : DecodeStatus::WriteError;
}

namespace {

size_t PutCoded(uint8_t byte, uint8_t* out) {
    if (NeedsEscape(byte)) {
        out[0] = kEscapeByte;
        out[1] = static_cast<uint8_t>(byte ^ kEscapeMask);
        return 2;
    }
    out[0] = byte;
    return 1;
}

} // namespace

size_t EncodeSome(const uint8_t* input, size_t size, bool compress, uint8_t* out, size_t capacity,
                  size_t* produced) {
    size_t in = 0;
    size_t written = 0;
    while (in < size) {
        const uint8_t byte = input[in];
        size_t run = 1;
        if (compress) {
            // The cap of 256 lets run - 1 fit in one byte.
            const size_t limit = std::min(size - in, kMaxRun);
            while (run < limit && input[in + run] == byte)
                ++run;
        }
        uint8_t unit[kMaxUnit];
        size_t length = 0;
        if (run >= kMinRun) {
            length = PutCoded(byte, unit);
            // The count may need an escape as well: 14 equal A bytes have the count 13 and become
            // A, ']', 0x58, '['.
            length += PutCoded(static_cast<uint8_t>(run - 1), unit + length);
            unit[length++] = kRepeatByte;
        } else {
            run = 1;
            length = PutCoded(byte, unit);
        }
        // A unit that does not fit is left out whole and its input is not counted, so the caller
        // can go on from the returned position.
        if (written + length > capacity)
            break;
        std::memcpy(out + written, unit, length);
        written += length;
        in += run;
    }
    *produced = written;
    return in;
}

std::vector<uint8_t> Encode(const uint8_t* input, size_t size, bool compress) {
    // At most two coded bytes per input byte.
    std::vector<uint8_t> out(size * 2 + kMaxUnit);
    size_t produced = 0;
    EncodeSome(input, size, compress, out.data(), out.size(), &produced);
    out.resize(produced);
    return out;
}

} // namespace transfer
