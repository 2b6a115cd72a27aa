// CDataStream: a forward reader over a byte span, used to walk stored menu streams.
//
// Guarantees: no read goes past size; a failed read leaves the position unchanged.
// Ownership: reset() points at the caller's bytes without owning them; the bytes must outlive
// the reader's use of them. Owned data (never taken by this library's loaders) is freed on
// reset and destruction. Not copyable.
#ifndef RDB_DATA_STREAM_H
#define RDB_DATA_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>

class CDataStream {
public:
    CDataStream() = default;
    CDataStream(const uint8_t* data, uint32_t size) { reset(data, size); }
    ~CDataStream() { release(); }
    CDataStream(const CDataStream&) = delete;
    CDataStream& operator=(const CDataStream&) = delete;

    void reset(const uint8_t* data, uint32_t size);
    bool atEnd() const { return position_ >= size_; }
    uint32_t position() const { return position_; }
    // False when fewer than n bytes are left; else copies them and advances.
    bool read(void* destination, uint32_t n);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    // The NUL-terminated text at the position. At the end: length 0, text null. A text with
    // no NUL before the end of the data is refused (false, nothing advanced): stored data is
    // untrusted. Otherwise text holds a copy (null when empty) and the position moves past
    // the NUL.
    bool readText(uint32_t& length, std::unique_ptr<char[]>& text);

private:
    void release();

    uint32_t position_ = 0; // offset of the next byte
    uint32_t size_ = 0;     // number of bytes
    const uint8_t* data_ = nullptr;
    bool ownsData_ = false; // free data_ on reset and destruction
};

// Thrown by the menu builder for a short entry; carries -1.
class CMenuStreamError {
public:
    int code() const { return -1; }
};

#endif
