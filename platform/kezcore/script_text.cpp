/*
 * Breaks a script or template text into lines and words and turns words into numbers or bytes.
 * ScriptLines yields lines that begin with a non-blank character; SplitWords takes words off the
 * front of one and hands on the remainder, which ParseData can read as data. The parsers answer
 * false on malformed text, and nothing is kept between calls.
 */
#include "script_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kezcore {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> SplitWords(const std::string& line, size_t count, std::string* rest) {
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < count) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        const size_t start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        words.push_back(line.substr(start, at - start));
    }
    // Runs even when no word was found, so *rest is empty or begins with a non-blank. Blanks at
    // the end of the line stay in it, and after a closing quote they make ParseData refuse the
    // data.
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    if (rest != nullptr)
        *rest = line.substr(at);
    return words;
}

bool ParseNumber(const std::string& text, uint32_t* value) {
    // strtoull would skip leading blanks and accept a sign, turning -1 into a huge value, so these
    // are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || IsBlank(text[0]))
        return false;
    // The base is fixed here, so 010 is ten and not octal. A bare 0x is too short to count as
    // hexadecimal and fails at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed =
        std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || *end != 0 || end == text.c_str() + (hex ? 2 : 0) || parsed > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseSigned(const std::string& text, int32_t* value) {
    if (text.empty() || IsBlank(text[0]))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || end == text.c_str() || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseData(const std::string& text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (text.empty())
        return true;
    if (text.compare(0, 4, "hex:") == 0) {
        const std::string digits = text.substr(4);
        if (digits.size() % 2 != 0)
            return false;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]);
            const int low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes->push_back(static_cast<uint8_t>(high * 16 + low));
        }
        // At most 65535 bytes, so a caller can pass the length in 16 bits, as the record command
        // does.
        return bytes->size() <= 0xFFFF;
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        bytes->assign(text.begin() + 1, text.end() - 1);
        return bytes->size() <= 0xFFFF;
    }
    return false;
}

std::vector<std::string> ScriptLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // The <= allows a last round at the very end of the text; the empty line it finds there is
    // dropped below.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first]))
            ++first;
        if (first < line.size() && line[first] != '#')
            lines.push_back(line.substr(first));
        at = end + 1;
    }
    return lines;
}

} // namespace kezcore
