/*
 * Gathers RTF output in one heap block and passes it to the stream when the block is full and more
 * bytes arrive. The writers copy through Put and keep the delimiter flag themselves, so text after
 * a control word or number starts with a space and isn't read as part of it. The last partial
 * block needs an explicit Flush.
 */
#include "pg_rtf_output.h"

#include "vq_alloc.h"
#include "vq_stream.h"

#include <cstring>
#include <new>

namespace {

bool IsAlnum(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char kHex[] = "0123456789abcdef";

} // namespace

void PgRtfOutput::BlockFree::operator()(char* block) const noexcept {
    VqFreeSized(block, kBlock);
}

PgRtfOutput::PgRtfOutput(VqStream& target)
    : target_(target), buffer_(static_cast<char*>(VqAlloc(kBlock))) {
    if (!buffer_)
        throw std::bad_alloc();
}

PgRtfOutput::~PgRtfOutput() = default;

void PgRtfOutput::Put(const char* bytes, size_t count) {
    count_ += count;
    while (count > 0) {
        // With 16380 bytes used and 10 to add, 4 are copied, the block is flushed and 6 follow.
        if (used_ == kBlock)
            Flush();
        const size_t n = count < kBlock - used_ ? count : kBlock - used_;
        std::memcpy(buffer_.get() + used_, bytes, n);
        used_ += n;
        bytes += n;
        count -= n;
    }
}

void PgRtfOutput::Flush() {
    if (used_ == 0)
        return;
    const size_t n = used_;
    // Reset before the write: if the stream throws, a later Flush doesn't send these bytes again.
    used_ = 0;
    target_.Write(buffer_.get(), static_cast<uint32_t>(n));
}

void PgRtfOutput::WriteString(const char* text) {
    WriteString(text, std::strlen(text));
}

void PgRtfOutput::WriteString(const char* bytes, size_t count) {
    if (count == 0)
        return;
    Put(bytes, count);
    delimiter_ = IsAlnum(static_cast<uint8_t>(bytes[count - 1]));
}

void PgRtfOutput::WriteText(const uint8_t* bytes, size_t count) {
    // Empty text still writes the pending space.
    if (delimiter_)
        Put(" ", 1);
    size_t i = 0;
    while (i < count) {
        size_t j = i;
        while (j < count && bytes[j] >= 32 && bytes[j] <= 127)
            ++j;
        if (j > i)
            Put(reinterpret_cast<const char*>(bytes + i), j - i);
        if (j < count) {
            // Byte 0xE9 goes out as \'e9.
            const char escape[4] = {'\\', '\'', kHex[bytes[j] >> 4], kHex[bytes[j] & 15]};
            Put(escape, 4);
            ++j;
        }
        i = j;
    }
    delimiter_ = false;
}

void PgRtfOutput::WriteNumber(int64_t value) {
    char digits[24];
    size_t n = 0;
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        digits[sizeof digits - 1 - n++] = '-';
    Put(digits + sizeof digits - n, n);
    delimiter_ = true;
}

void PgRtfOutput::WriteHex(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t pair[2] = {static_cast<uint8_t>(kHex[bytes[i] >> 4]),
                                 static_cast<uint8_t>(kHex[bytes[i] & 15])};
        // The first pair clears the flag, so no space splits the digits that follow.
        WriteText(pair, 2);
    }
}
