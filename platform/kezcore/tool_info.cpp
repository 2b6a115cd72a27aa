/*
 * Reads and writes two little-endian resource records, each led by a 16-byte signature and a
 * 16-bit version. In the info record the tool id is at 18, two 16-bit values at 22 and 24, and the
 * zero-ended name at 26; the requirements record has a count at 18 and 32-bit ids from 20. Both
 * parsers check sizes before they read, and BuildToolInfo writes what ParseToolInfo accepts.
 */
#include "tool_info.h"

#include <cstring>

namespace {

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p) {
    // Each byte is widened to unsigned first, since shifting a promoted int left by 24 could reach
    // its sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

ToolInfoError ParseToolInfo(const uint8_t* data, size_t size, ToolInfo* out) {
    if (data == nullptr || size < kToolInfoMinSize)
        return ToolInfoError::TooShort;
    if (std::memcmp(data, kToolInfoSignature, 16) != 0)
        return ToolInfoError::BadSignature;
    const uint16_t version = ReadU16(data + 16);
    if (version != 1)
        return ToolInfoError::BadVersion;
    const uint8_t* name = data + 26;
    // The search stays inside the record: the size check above leaves at least one byte from
    // offset 26.
    const void* end = std::memchr(name, 0, size - 26);
    if (end == nullptr)
        return ToolInfoError::Unterminated;
    // The output is written only after the last check, so a failed parse leaves it unchanged.
    out->version = version;
    out->toolId = ReadU32(data + 18);
    out->valueA = ReadU16(data + 22);
    out->valueB = ReadU16(data + 24);
    out->name.assign(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(end) - name);
    return ToolInfoError::None;
}

const char* ToolInfoErrorText(ToolInfoError error) {
    switch (error) {
    case ToolInfoError::None:
        return "valid";
    case ToolInfoError::TooShort:
        return "KEZTOOLINFO too short";
    case ToolInfoError::BadSignature:
        return "KEZTOOLINFO signature wrong";
    case ToolInfoError::BadVersion:
        return "KEZTOOLINFO version not 1";
    case ToolInfoError::Unterminated:
        return "KEZTOOLINFO name not terminated";
    }
    return "KEZTOOLINFO invalid";
}

std::vector<uint8_t> BuildToolInfo(uint32_t toolId, uint16_t valueA, uint16_t valueB,
                                   const std::string& name) {
    std::vector<uint8_t> out(kToolInfoSignature, kToolInfoSignature + 16);
    PutU16(out, 1);
    // The low half goes first, so 9001 (0x2329) becomes 29 23 00 00, as ReadU32 expects.
    PutU16(out, static_cast<uint16_t>(toolId));
    PutU16(out, static_cast<uint16_t>(toolId >> 16));
    PutU16(out, valueA);
    PutU16(out, valueB);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

bool ParseToolRequirements(const uint8_t* data, size_t size, std::vector<uint32_t>* ids) {
    ids->clear();
    if (data == nullptr || size < 20)
        return false;
    if (std::memcmp(data, kToolReqSignature, 16) != 0)
        return false;
    if (ReadU16(data + 16) != 1)
        return false;
    const size_t count = ReadU16(data + 18);
    // Dividing the space left, instead of multiplying the count, cannot overflow; 20 is the fixed
    // part, so the subtraction cannot go below zero.
    if (count > (size - 20) / 4)
        return false;
    for (size_t i = 0; i < count; ++i)
        ids->push_back(ReadU32(data + 20 + 4 * i));
    return true;
}
