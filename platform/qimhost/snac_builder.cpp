/*
 * Builds a SNAC front to back: the constructor writes the header and chained calls append to the
 * same byte vector. Numbers pass through U8, high byte first, and nothing already written is
 * patched later. The two hex functions turn bytes into text and back.
 */
#include "snac_builder.h"

#include <cstdio>

namespace qim {

SnacBuilder::SnacBuilder(uint16_t family, uint16_t subtype, uint32_t requestId, uint16_t flags) {
    // The wire order differs from the parameter order: the flags stand before the request id. The
    // header takes 10 bytes, with the id at offset 6.
    U16(family).U16(subtype).U16(flags).U32(requestId);
}

SnacBuilder& SnacBuilder::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

SnacBuilder& SnacBuilder::U16(uint16_t v) {
    return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v));
}

SnacBuilder& SnacBuilder::U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
}

SnacBuilder& SnacBuilder::Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

SnacBuilder& SnacBuilder::Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

SnacBuilder& SnacBuilder::Nick(const std::string& nick) {
    // The length has one byte, so the nickname may have at most 255 characters.
    return U8(static_cast<uint8_t>(nick.size())).Text(nick);
}

SnacBuilder& SnacBuilder::NickWithInfo(const std::string& nick, uint8_t classByte, uint8_t fill) {
    Nick(nick);
    for (int i = 0; i < 22; ++i)
        U8(i == 2 ? classByte : fill);
    return *this;
}

SnacBuilder& SnacBuilder::Tlv(uint16_t type, const std::vector<uint8_t>& value) {
    // Length counts the value alone, up to 65535 bytes: type 5 with "ab" gives 00 05 00 02 61 62.
    return U16(type).U16(static_cast<uint16_t>(value.size())).Bytes(value);
}

SnacBuilder& SnacBuilder::Tlv(uint16_t type, const std::string& value) {
    return Tlv(type, std::vector<uint8_t>(value.begin(), value.end()));
}

// Characters that are not hex digits are skipped, even between the two digits of a byte, and an
// odd last digit is dropped. "0A 1f" gives 10 and 31.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i != 0)
            out += ' ';
        out += two;
    }
    return out;
}

} // namespace qim
