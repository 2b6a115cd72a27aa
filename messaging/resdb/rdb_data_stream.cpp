/*
 * Walks a byte span with one cursor and copies out little-endian integers and NUL-terminated text.
 * The integer readers go through read(), which holds the bounds check and the advance, while
 * readText scans for its own end. position_ never passes size_, so size_ - position_ cannot wrap.
 */
#include "rdb_data_stream.h"

#include <cstring>

void CDataStream::release() {
    if (ownsData_) {
        delete[] data_;
    }
    ownsData_ = false;
    data_ = nullptr;
}

void CDataStream::reset(const uint8_t* data, uint32_t size) {
    release();
    data_ = data;
    size_ = data ? size : 0;
    position_ = 0;
}

bool CDataStream::read(void* destination, uint32_t n) {
    if (size_ - position_ < n) {
        return false;
    }
    // memcpy must not be given a null pointer even for 0 bytes, and data_ is null after
    // reset(nullptr, n).
    if (n > 0) {
        std::memcpy(destination, data_ + position_, n);
    }
    position_ += n;
    return true;
}

bool CDataStream::readU16(uint16_t& value) {
    uint8_t b[2];
    if (!read(b, 2)) {
        return false;
    }
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool CDataStream::readU32(uint32_t& value) {
    uint8_t b[4];
    if (!read(b, 4)) {
        return false;
    }
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool CDataStream::readText(uint32_t& length, std::unique_ptr<char[]>& text) {
    text.reset();
    length = 0;
    if (atEnd()) {
        return true;
    }
    const void* nul = std::memchr(data_ + position_, 0, size_ - position_);
    if (!nul) {
        return false;
    }
    // For the bytes 'a', 'b', 0 the length is 2, 3 bytes are copied and the position moves by 3.
    length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (data_ + position_));
    if (length > 0) {
        text.reset(new char[length + 1]);
        std::memcpy(text.get(), data_ + position_, length + 1);
    }
    position_ += length + 1;
    return true;
}
