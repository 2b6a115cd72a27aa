// The byte coding of the service's file-transfer packets, both ways. Plain C++ over bytes.
//
// A data packet carries coded bytes and ends with one byte the receiver does not decode (the
// sender puts 13 there). Coding:
//   ']' b     the byte b XOR 0x55; used for 13, '[', ']' and 141, which never go plain;
//   v c '['   after the decoded bytes v and c: the '[' takes both back and writes v, c + 1
//             times (a run of 4 to 256 equal bytes, sent only with compression on);
//   b         any other byte, as it is.
// An escape or a run may span packets: the escape state travels with the transfer record, and
// the two bytes a '[' takes back are found in the output buffer or, once flushed, at the end of
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace transfer {

constexpr uint8_t kEscapeByte = ']';
constexpr uint8_t kRepeatByte = '[';
constexpr uint8_t kPacketEnd = 13;
constexpr uint8_t kEscapeMask = 0x55;
// The receiver's output buffer and the sender's read size.
constexpr size_t kBlockSize = 16384;
// What the first block of a marked file loses.
constexpr size_t kMarkedHeaderSize = 32;
// Runs the encoder codes as value, count - 1, '['.
constexpr size_t kMinRun = 4;
constexpr size_t kMaxRun = 256;
// The longest unit the encoder emits: an escaped value, an escaped count and '['.
constexpr size_t kMaxUnit = 5;

constexpr bool NeedsEscape(uint8_t byte) {
    return byte == 13 || byte == kRepeatByte || byte == kEscapeByte || byte == 141;
}

// Where decoded blocks go (the download's file; memory in tests).
class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Appends size bytes (size > 0); false on a write error.
    virtual bool Append(const uint8_t* data, size_t size) = 0;
    // Removes the last count bytes (1 or 2) that Append wrote, also in an earlier run of the
    // transfer, and answers them in order; false when they cannot be read back.
    virtual bool TakeBack(size_t count, uint8_t* bytes) = 0;
};

enum class DecodeStatus {
    Ok,
    WriteError, // the sink refused a block: the transfer ends
    BadRepeat,  // a '[' with fewer than two bytes written: the transfer is cancelled
};

// Decodes the data packets of one download into a sink through a kBlockSize buffer, flushed
// when full and at the end of every packet. Not copyable (it owns the buffer).
class PacketDecoder {
public:
    PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Starts a download, or resumes one whose sink holds fileBytes already. escapePending is
    // the stored escape state; stripHeader marks a file whose first block loses its first
    // kMarkedHeaderSize bytes (only when nothing was written yet).
    void Start(uint64_t fileBytes, bool escapePending, bool stripHeader);
    // Decodes every byte of the packet but the last, then flushes. After an error the decoder
    // must be started again.
    DecodeStatus Packet(const uint8_t* data, size_t size, BlockSink& sink);

    bool escapePending() const { return escape_; }
    // Bytes in the sink after the last flush: the resume offset.
    uint64_t fileBytes() const { return fileBytes_; }

private:
    bool Flush(BlockSink& sink);
    DecodeStatus Repeat(BlockSink& sink);

    std::vector<uint8_t> buffer_; // kBlockSize bytes
    size_t used_ = 0;             // bytes of buffer_ not yet flushed
    uint64_t fileBytes_ = 0;
    bool escape_ = false;
    bool strip_ = false; // the next flush is the first block of a marked file
};

// Codes input into out (capacity bytes), whole units only, and answers the input bytes
// consumed; *produced receives the bytes written. With compress, runs of kMinRun to kMaxRun
// equal bytes become one unit. Consumes nothing when capacity < kMaxUnit and the next unit
// does not fit.
size_t EncodeSome(const uint8_t* input, size_t size, bool compress, uint8_t* out, size_t capacity,
                  size_t* produced);

// The whole input coded (no packet end byte).
std::vector<uint8_t> Encode(const uint8_t* input, size_t size, bool compress);

} // namespace transfer
