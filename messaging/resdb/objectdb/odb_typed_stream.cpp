/*
 * Builds the typed reads and writes on two primitives, readBytes and writeBytes, which a concrete
 * stream supplies. Numbers are passed as their raw bytes, so a stream that stores another byte
 * order has to override these methods. Reads must follow the writes in kind and order, since no
 * type is stored beside a value and the field tag is only handed on.
 */
#include "odb_typed_stream.h"

#include "odb_select_base.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

void COdbTypedStream::setLength(uint32_t length, bool) {
    fLength = length;
}

// A size of zero answers null without reading. After a good read the mark is back where the caller
// had it, so a block elsewhere can be fetched in the middle of a sequence; on failure the block is
// freed before the error goes on.
uint8_t* COdbTypedStream::readBlockAt(uint32_t position, uint32_t& size) {
    if (size == 0)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    FailIfNull(bytes);
    uint32_t saved = getMark();
    try {
        setMark(position);
        readBytes(bytes, size);
        setMark(saved);
    } catch (...) {
        std::free(bytes);
        throw;
    }
    return bytes;
}

bool COdbTypedStream::readBoolean(OdbTag tag) {
    return readByte(tag) != 0;
}

uint8_t COdbTypedStream::readByte(OdbTag tag) {
    uint8_t b = 0;
    readBytes(&b, 1, tag);
    return b;
}

double COdbTypedStream::readDouble(OdbTag tag) {
    double v = 0;
    readBytes(&v, 8, tag);
    return v;
}

void COdbTypedStream::readShortRaw(uint32_t* destination, OdbTag tag) {
    uint32_t v = 0;
    readBytes(&v, 4, tag);
    *destination = v;
}

float COdbTypedStream::readFloat(OdbTag tag) {
    float v = 0;
    readBytes(&v, 4, tag);
    return v;
}

uint32_t COdbTypedStream::readLong(OdbTag tag) {
    uint32_t v = 0;
    readBytes(&v, 4, tag);
    return v;
}

double COdbTypedStream::readExtended(OdbTag tag) {
    return readDouble(tag);
}

// With capacity 32 the read takes 32 bytes; a stored count of 40 is cut to 31 and the terminator
// lands in destination[31]. The whole field is read however short the string is, which keeps the
// following field in step.
uint32_t COdbTypedStream::readString(char* destination, uint32_t capacity, OdbTag tag) {
    // A fixed field of capacity bytes (255 when 0): a count byte and the characters.
    uint32_t field = capacity == 0 ? 255 : capacity;
    destination[0] = 0;
    uint8_t buffer[256] = {};
    uint32_t take = field > 256 ? 256 : field;
    readBytes(buffer, take, tag);
    if (take < field) {
        uint8_t skip[256];
        readBytes(skip, field - take, tag);
    }
    uint32_t n = buffer[0];
    uint32_t room = (capacity == 0 ? 256 : capacity) - 1;
    if (n > room)
        n = room;
    // With capacity 0 the field is 255 bytes, so at most 254 characters were read although room is
    // 255.
    if (n > take - 1)
        n = take - 1;
    std::memcpy(destination, buffer + 1, n);
    destination[n] = 0;
    return n;
}

uint16_t COdbTypedStream::readShort(OdbTag tag) {
    uint16_t v = 0;
    readBytes(&v, 2, tag);
    return v;
}

void COdbTypedStream::readRawChars(void* destination, uint32_t count, OdbTag tag) {
    if (count > 0)
        static_cast<uint8_t*>(destination)[0] = 0;
    readBytes(destination, count, tag);
}

void COdbTypedStream::writeBlockAt(const void* source, uint32_t position, uint32_t count) {
    if (source == nullptr)
        return;
    uint32_t saved = getMark();
    setMark(position);
    writeBytes(source, count);
    setMark(saved);
}

void COdbTypedStream::writeBoolean(bool value, OdbTag tag) {
    // readBoolean takes any nonzero byte as true, not just this one.
    writeByte(value ? 0xFF : 0x00, tag);
}

void COdbTypedStream::writeByte(uint8_t value, OdbTag tag) {
    writeBytes(&value, 1, tag);
}

void COdbTypedStream::writeDouble(const double* value, OdbTag tag) {
    writeBytes(value, 8, tag);
}

void COdbTypedStream::writeShortRaw(const uint16_t* value, OdbTag tag) {
    writeBytes(value, 2, tag);
}

void COdbTypedStream::writeFloat(const float* value, OdbTag tag) {
    writeBytes(value, 4, tag);
}

void COdbTypedStream::writeLong(uint32_t value, OdbTag tag) {
    writeBytes(&value, 4, tag);
}

void COdbTypedStream::writeExtended(const double* value, OdbTag tag) {
    writeDouble(value, tag);
}

// A null source is stored as an empty string, and longer text is cut without an error: 40
// characters with capacity 32 leave a count byte of 31 and the first 31 characters.
void COdbTypedStream::writeString(const char* source, uint32_t capacity, OdbTag tag) {
    uint32_t field = capacity == 0 ? 255 : capacity;
    uint8_t buffer[256] = {};
    size_t length = source ? std::strlen(source) : 0;
    uint32_t take = field > 256 ? 256 : field;
    // take is at most 256, so length stays within 255 and fits the count byte.
    if (length > take - 1)
        length = take - 1;
    buffer[0] = uint8_t(length);
    std::memcpy(buffer + 1, source, length);
    writeBytes(buffer, take, tag);
    if (take < field) {
        uint8_t zeros[256] = {};
        writeBytes(zeros, field - take, tag);
    }
}

void COdbTypedStream::writeSelectPair(const COdbSelectBase* first, const COdbSelectBase* second) {
    for (const COdbSelectBase* select : {first, second}) {
        // A null select leaves no placeholder, so a lone select looks the same in the stream
        // whichever side it came from.
        if (select == nullptr)
            continue;
        writeLong(select->fTag);
        select->writeTo(*this, kOdbTagNull);
    }
}

void COdbTypedStream::writeShort(uint16_t value, OdbTag tag) {
    writeBytes(&value, 2, tag);
}
