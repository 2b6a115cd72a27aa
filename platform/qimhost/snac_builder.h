// A small writer of SNACs in the wire form, for tests and benchmarks playing the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qim {

class SnacBuilder {
public:
    SnacBuilder(uint16_t family, uint16_t subtype, uint32_t requestId = 0, uint16_t flags = 0);
    SnacBuilder& U8(uint8_t v);
    SnacBuilder& U16(uint16_t v);
    SnacBuilder& U32(uint32_t v);
    SnacBuilder& Bytes(const std::vector<uint8_t>& bytes);
    SnacBuilder& Text(const std::string& text); // the characters alone
    SnacBuilder& Nick(const std::string& nick); // u8 length and the characters
    // A nickname with information: the nickname, then 22 bytes with classByte third.
    SnacBuilder& NickWithInfo(const std::string& nick, uint8_t classByte = 0, uint8_t fill = 0);
    SnacBuilder& Tlv(uint16_t type, const std::vector<uint8_t>& value);
    SnacBuilder& Tlv(uint16_t type, const std::string& value);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const std::vector<uint8_t>& bytes);

} // namespace qim
