// Flavor types as four-character codes and their file extensions. Plain functions over text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dnd {

constexpr uint32_t FourCC(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kTypeFile = FourCC("FILE");
constexpr uint32_t kTypeText = FourCC("TEXT");
constexpr uint32_t kTypeRtf = FourCC("RTF ");
constexpr uint32_t kTypeBmp = FourCC("BMP ");
constexpr uint32_t kTypeUnknown = FourCC("UNKN");
constexpr uint32_t kTypeXrtd = FourCC("XRTD");

// The type of a dropped file, from the text after the last '.' of its whole path: the known
// spellings of the table; else the next three characters upper-cased with the fourth (or a
// blank) as the low byte; 0 for a shorter extension; 'UNKN' without a '.' past the first
// character.
uint32_t TypeFromExtension(std::string_view path);

// The extension (with its '.') a flavor of this type is written with; empty when the type has
// none. isAlphaNumeric decides the fallback of three-character types.
std::string ExtensionForType(uint32_t type, bool (*isAlphaNumeric)(char));

} // namespace dnd
