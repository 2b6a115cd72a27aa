// The words of the stand-in's text formats (form templates and console scripts). Plain C++
// over text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kezcore {

// Splits off up to count blank-separated words; *rest receives what follows them, without its
// leading blanks. Fewer words than count are all answered.
std::vector<std::string> SplitWords(const std::string& line, size_t count, std::string* rest);
// A decimal or 0x-prefixed hexadecimal number of 32 bits; false for anything else.
bool ParseNumber(const std::string& text, uint32_t* value);
// A signed decimal of 32 bits.
bool ParseSigned(const std::string& text, int32_t* value);
// Atom data: empty (no data), hex:<pairs of hex digits> or "<text>" (the bytes between the
// quotes, no terminator). False for anything else.
bool ParseData(const std::string& text, std::vector<uint8_t>* bytes);
// The lines of a text, without their line ends; blank lines and lines starting with '#' are
// dropped.
std::vector<std::string> ScriptLines(const std::string& text);

} // namespace kezcore
