// SNAC buffer cursor. Invariant: position <= capacity; a failed put or get leaves the cursor
// and the memory untouched.
#include "velocore.h"

#include <cstring>

namespace {

// Position is compared first so the subtraction cannot wrap, and n is held against the remainder
// because position + n could overflow. With capacity 10 and position 8, n = 2 fits and 3 does not;
// n = 0xFFFFFFFF would wrap the sum to 7 and seem to fit.
bool Room(const SNACBuffer* b, uint32_t n) {
    return b != nullptr && b->position <= b->capacity && b->capacity - b->position >= n;
}

uint32_t Put(SNACBuffer* b, const void* data, uint32_t n) {
    if (!Room(b, n))
        return 0;
    // An empty put may come with null data or a null memory, which memcpy must not be given even
    // for 0 bytes.
    if (n != 0)
        std::memcpy(b->memory + b->position, data, n);
    b->position += n;
    return 1;
}

// A null out still moves the cursor; SNACSkipBytes and the optional results of the other gets rest
// on this.
uint32_t Get(SNACBuffer* b, void* out, uint32_t n) {
    if (!Room(b, n))
        return 0;
    if (n != 0 && out != nullptr)
        std::memcpy(out, b->memory + b->position, n);
    b->position += n;
    return 1;
}

// Shifts give the wire order whatever the byte order of the host: 0x1234 becomes 0x12, 0x34.
void Big16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Big32(uint8_t* p, uint32_t v) {
    Big16(p, static_cast<uint16_t>(v >> 16));
    Big16(p + 2, static_cast<uint16_t>(v));
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Read32(const uint8_t* p) {
    // The high half is widened before the shift; as a promoted int, a value of 0x8000 or more
    // would overflow when shifted by 16.
    return uint32_t{Read16(p)} << 16 | Read16(p + 2);
}

} // namespace

extern "C" uint32_t SNACOpen(SNACBuffer* buffer, uint32_t capacity, void* memory) {
    if (buffer == nullptr || (memory == nullptr && capacity != 0))
        return 0;
    buffer->memory = static_cast<uint8_t*>(memory);
    buffer->capacity = capacity;
    // Opening the same memory again rewinds it, which is how bytes just written can be read back.
    buffer->position = 0;
    return 1;
}

extern "C" uint32_t SNACPutHeader(SNACBuffer* buffer, uint16_t family, uint16_t subtype,
                                  uint16_t flags, uint32_t requestId) {
    // The fields are gathered first and put in one go, so a header that does not fit leaves no
    // part of itself behind.
    uint8_t bytes[10];
    Big16(bytes, family);
    Big16(bytes + 2, subtype);
    Big16(bytes + 4, flags);
    Big32(bytes + 6, requestId);
    return Put(buffer, bytes, 10);
}

extern "C" uint32_t SNACPutByte(SNACBuffer* buffer, uint8_t value) {
    return Put(buffer, &value, 1);
}

extern "C" uint32_t SNACPutWord(SNACBuffer* buffer, uint16_t value) {
    uint8_t bytes[2];
    Big16(bytes, value);
    return Put(buffer, bytes, 2);
}

extern "C" uint32_t SNACPutLong(SNACBuffer* buffer, uint32_t value) {
    uint8_t bytes[4];
    Big32(bytes, value);
    return Put(buffer, bytes, 4);
}

extern "C" uint32_t SNACPutBlock(SNACBuffer* buffer, uint32_t length, const void* data) {
    // Put does not look at data, so null is refused here unless there is nothing to copy.
    if (data == nullptr && length != 0)
        return 0;
    return Put(buffer, data, length);
}

extern "C" uint32_t SNACPutString(SNACBuffer* buffer, const char* text) {
    if (text == nullptr)
        return 0;
    size_t length = std::strlen(text);
    // Length and text are checked as one, so neither put below can fail and no length is left
    // without its text. "abc" needs 5 bytes. The 0xFFFF test comes first and keeps the cast from
    // cutting the length.
    if (length > 0xFFFF || !Room(buffer, static_cast<uint32_t>(2 + length)))
        return 0;
    SNACPutWord(buffer, static_cast<uint16_t>(length));
    return Put(buffer, text, static_cast<uint32_t>(length));
}

extern "C" uint32_t PutSNACNickname(SNACBuffer* buffer, const char* nickname) {
    if (nickname == nullptr)
        return 0;
    size_t length = strnlen(nickname, 256);
    // The limit is what one length byte can hold, not the 32 that GetSNACNickname accepts, so a
    // name of 33 or more can be written but not read back with it.
    if (length == 0 || length > 255 || !Room(buffer, static_cast<uint32_t>(1 + length)))
        return 0;
    SNACPutByte(buffer, static_cast<uint8_t>(length));
    return Put(buffer, nickname, static_cast<uint32_t>(length));
}

extern "C" uint32_t SNACGetHeader(SNACBuffer* buffer, uint16_t* family, uint16_t* subtype,
                                  uint16_t* flags, uint32_t* requestId) {
    uint8_t bytes[10];
    // Reading into a local first leaves the caller's variables as they were when the data runs
    // short.
    if (!Get(buffer, bytes, 10))
        return 0;
    if (family != nullptr)
        *family = Read16(bytes);
    if (subtype != nullptr)
        *subtype = Read16(bytes + 2);
    if (flags != nullptr)
        *flags = Read16(bytes + 4);
    if (requestId != nullptr)
        *requestId = Read32(bytes + 6);
    return 1;
}

extern "C" uint32_t SNACGetByte(SNACBuffer* buffer, uint8_t* value) {
    return Get(buffer, value, 1);
}

extern "C" uint32_t SNACGetWord(SNACBuffer* buffer, uint16_t* value) {
    uint8_t bytes[2];
    if (!Get(buffer, bytes, 2))
        return 0;
    if (value != nullptr)
        *value = Read16(bytes);
    return 1;
}

extern "C" uint32_t SNACGetBlock(SNACBuffer* buffer, uint32_t length, void* data) {
    return Get(buffer, data, length);
}

extern "C" uint32_t SNACSkipBytes(SNACBuffer* buffer, uint32_t length) {
    return Get(buffer, nullptr, length);
}

extern "C" uint32_t GetSNACNickname(SNACBuffer* buffer, char* out) {
    if (!Room(buffer, 1))
        return 0;
    // The length is only looked at, not consumed, so a refused name leaves the cursor on its
    // length byte.
    uint8_t length = buffer->memory[buffer->position];
    if (length == 0 || length > 32 || !Room(buffer, 1u + length))
        return 0;
    if (out != nullptr) {
        std::memcpy(out, buffer->memory + buffer->position + 1, length);
        // The terminator makes out one byte longer than the name, 33 at most.
        out[length] = 0;
    }
    buffer->position += 1u + length;
    return 1;
}

// On the wire the name comes before its 22 information bytes; in the record those bytes come first
// and the name starts at byte 22. For "bob" the call consumes 1 + 3 + 22 = 26 bytes.
extern "C" uint32_t GetSNACNickWithInfo(SNACBuffer* buffer, void* nickInfo) {
    if (!Room(buffer, 1))
        return 0;
    uint8_t length = buffer->memory[buffer->position];
    if (length == 0 || length > 32 || !Room(buffer, 1u + length + 22))
        return 0;
    if (nickInfo != nullptr) {
        auto* info = static_cast<uint8_t*>(nickInfo);
        // Clearing the record also supplies the name's terminator: 22 + 32 characters leave the
        // last of the 55 bytes zero.
        std::memset(info, 0, 55);
        std::memcpy(info + 22, buffer->memory + buffer->position + 1, length);
        std::memcpy(info, buffer->memory + buffer->position + 1 + length, 22);
    }
    buffer->position += 1u + length + 22;
    return 1;
}

extern "C" uint32_t SNACBytesRemaining(const SNACBuffer* buffer) {
    // A position beyond the capacity answers 0 instead of a wrapped, huge remainder.
    return buffer == nullptr || buffer->position > buffer->capacity
               ? 0
               : buffer->capacity - buffer->position;
}

// Counts what was put, read or skipped since SNACOpen, so after writing it is the length of the
// data.
extern "C" uint32_t SNACBytesTransferred(const SNACBuffer* buffer) {
    return buffer == nullptr ? 0 : buffer->position;
}
