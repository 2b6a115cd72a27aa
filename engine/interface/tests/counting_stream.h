// A test stream that keeps its bytes in a vector and records the largest single transfer; it
// overrides none of the base algorithms, so they run as VqStream implements them.
#pragma once

#include "vq_exception.h"
#include "vq_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Serves reads and writes from one shared position in a growable vector, while counting the calls
// and noting the largest count requested; Write, Seek and SetLength keep that position within the
// vector's size.
class CountingStream : public VqStream {
public:
    VqObject* Clone() const override { return nullptr; }
    const ClassInfo& GetClassInfo() const override { throw VqException(); }

    void Write(const void* source, uint32_t count) override {
        largest = std::max(largest, count);
        ++writes;
        // Bytes already there are overwritten and only the excess grows the vector: 4 bytes
        // written at position 8 of 10 make it 12 long.
        if (position_ + count > bytes.size())
            bytes.resize(position_ + count);
        if (count)
            std::memcpy(bytes.data() + position_, source, count);
        position_ += count;
    }
    void Read(void* destination, uint32_t count) override {
        largest = std::max(largest, count);
        ++reads;
        // The subtraction can't wrap while the position is at most the size. A refused read moves
        // nothing, yet is already counted in largest and reads.
        if (count > bytes.size() - position_)
            throw VqStreamEmpty(this, count);
        if (count)
            std::memcpy(destination, bytes.data() + position_, count);
        position_ += count;
    }
    uint32_t Seek(uint32_t position) override {
        // Seeking past the end lengthens the stream with zero bytes.
        if (position > bytes.size())
            bytes.resize(position);
        position_ = position;
        return position;
    }
    uint32_t Tell() override { return position_; }
    uint32_t SetLength(uint32_t length) override {
        bytes.resize(length);
        // Shortening pulls the position back to the new end.
        position_ = std::min<uint32_t>(position_, length);
        return length;
    }
    uint32_t Length() override { return static_cast<uint32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
    uint32_t largest = 0;
    uint32_t reads = 0;
    uint32_t writes = 0;

private:
    uint32_t position_ = 0;
};
