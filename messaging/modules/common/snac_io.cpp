/*
 * Moves TLVs in and out of a SNACBuffer at its cursor and copies names and texts into terminated
 * buffers. TLV lengths are tested against the bytes left before the cursor moves, so a TLV that
 * does not fit leaves it alone.
 */
#include "snac_io.h"
#include "nmx_numbers.h"

#include <cstring>

namespace nmx {

TlvRead ReadTlv(SNACBuffer* buffer, uint16_t* type, uint16_t* length, const uint8_t** value) {
    uint32_t left = SNACBytesRemaining(buffer);
    if (left == 0)
        return TlvRead::End;
    if (left < 4)
        return TlvRead::Malformed;
    const uint8_t* at = buffer->memory + buffer->position;
    uint16_t n = Be16(at + 2);
    // left is at least 4 here, so the subtraction cannot wrap: with 10 bytes left, a length of 6
    // passes and 7 is malformed.
    if (left - 4 < n)
        return TlvRead::Malformed;
    *type = Be16(at);
    *length = n;
    *value = at + 4;
    SNACSkipBytes(buffer, 4u + n);
    return TlvRead::Ok;
}

bool PutTlv(SNACBuffer* buffer, uint16_t type, size_t length, const void* value) {
    if (length > 0xFFFF || SNACBytesRemaining(buffer) < 4 + length)
        return false;
    return SNACPutWord(buffer, type) && SNACPutWord(buffer, static_cast<uint16_t>(length)) &&
           SNACPutBlock(buffer, static_cast<uint32_t>(length), value);
}

bool PutTlvString(SNACBuffer* buffer, uint16_t type, const char* text) {
    if (text == nullptr)
        return false;
    size_t length = std::strlen(text);
    if (length > 0xFFFF || SNACBytesRemaining(buffer) < 4 + length)
        return false;
    return SNACPutWord(buffer, type) && SNACPutString(buffer, text);
}

void CopyText(char* dst, const char* src, size_t max) {
    size_t n = src == nullptr ? 0 : strnlen(src, max);
    if (n != 0)
        std::memcpy(dst, src, n);
    dst[n] = 0;
}

void ReadNameSlot(const uint8_t* list, size_t index, char* out) {
    // Skips the 2-byte count and the slots before this one: slot 2 starts at byte 2 + 66 = 68.
    CopyText(out, reinterpret_cast<const char*>(list + 2 + kNameSlot * index), kNickMax);
}

long NameListCapacity(size_t size) {
    // A partial last slot is not counted: 70 bytes hold 68 / 33 = 2 slots.
    return size < 2 ? -1 : static_cast<long>((size - 2) / kNameSlot);
}

uint16_t NameListCount(const void* list) {
    uint16_t count;
    std::memcpy(&count, list, 2);
    return count;
}

uint32_t SendSnac(uint32_t message, const SNACBuffer& buffer) {
    return OMSendMessage(kKindConnection, 0, message, SNACBytesTransferred(&buffer), buffer.memory);
}

} // namespace nmx
