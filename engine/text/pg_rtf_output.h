// The RTF writer's output: control words, numbers and escaped text into a stream, buffered so
// that bytes reach the stream in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class VqStream;

class PgRtfOutput {
public:
    static constexpr size_t kBlock = 16384;

    // target: not owned; must outlive the output.
    explicit PgRtfOutput(VqStream& target);
    PgRtfOutput(const PgRtfOutput&) = delete;
    PgRtfOutput& operator=(const PgRtfOutput&) = delete;
    // Does not flush (a destructor must not throw): call Flush when done.
    ~PgRtfOutput();

    // Bytes as they are; the delimiter flag follows the last byte.
    void WriteString(const char* text);
    void WriteString(const char* bytes, size_t count);
    // Text: a space first when the delimiter flag is set, bytes 32 to 127 as they are, every
    // other byte as "\'" and two lower-case hex digits; clears the flag.
    void WriteText(const uint8_t* bytes, size_t count);
    // A decimal number, "-" when negative; sets the flag.
    void WriteNumber(int64_t value);
    // Each byte as two lower-case hex digits, written as text.
    void WriteHex(const uint8_t* bytes, size_t count);
    // Sends the buffered bytes to the stream (its exceptions pass through).
    void Flush();
    // Bytes written so far, buffered ones included.
    uint64_t Count() const { return count_; }

private:
    void Put(const char* bytes, size_t count);

    VqStream& target_;
    bool delimiter_ = false; // the last byte was a letter or digit
    uint64_t count_ = 0;
    struct BlockFree {
        void operator()(char* block) const noexcept;
    };
    // A kept block of the foundation's heap: a text written after another reuses the block
    // instead of asking the C runtime's heap, which under Wine searches its free blocks of this
    // size one by one.
    std::unique_ptr<char[], BlockFree> buffer_;
    size_t used_ = 0;
};
