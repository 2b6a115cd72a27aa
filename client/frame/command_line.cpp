/*
 * Joins, checks and searches command-line text without keeping any state. Joining adds the extra
 * command whole or not at all, and the payload check refuses oversized data instead of cutting it.
 * The switch scan works on any zero-terminated string.
 */
#include "command_line.h"

#include <cctype>
#include <cstring>

std::string ComposeCommandLine(const std::string& commandLine, const std::string& addCommand) {
    std::string text = commandLine.size() < kCommandLineSize ? commandLine : std::string();
    if (!addCommand.empty()) {
        const size_t blank = text.empty() ? 0 : 1;
        // A line of 100 characters takes an addition of up to 26: 100 + 1 + 26 = 127.
        if (text.size() + blank + addCommand.size() <= kCommandLineSize - 1) {
            if (blank != 0)
                text += ' ';
            text += addCommand;
        }
    }
    return text;
}

std::string BuildHandOverText(const std::string& commandLine, const std::string& addCommand) {
    std::string text = commandLine;
    if (commandLine.size() + addCommand.size() < kCommandLineSize && !addCommand.empty()) {
        text += ' ';
        text += addCommand;
    }
    return text;
}

bool AcceptHandOverData(const void* data, size_t size, std::string* text) {
    if (data == nullptr || size == 0 || size >= kCommandLineSize)
        return false;
    const char* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    // The payload may lack a terminating zero; then all of its bytes are text.
    const size_t length = zero != nullptr ? static_cast<const char*>(zero) - bytes : size;
    text->assign(bytes, length);
    return true;
}

bool FindCommandLineSwitch(const char* commandLine, char letter, char* buffer, size_t size) {
    if (commandLine == nullptr || buffer == nullptr || size == 0)
        return false;
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    bool inQuotes = false;
    for (size_t i = 0; commandLine[i] != 0; ++i) {
        const char c = commandLine[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        // Asking for a blank before the sign keeps a hyphen inside a word, as in "my-doc", from
        // being read as a switch.
        if (inQuotes || (c != '-' && c != '/') || (i > 0 && commandLine[i - 1] != ' '))
            continue;
        const char named = commandLine[i + 1];
        if (named == 0)
            return false;
        if (std::toupper(static_cast<unsigned char>(named)) != wanted)
            continue;
        const char* p = commandLine + i + 2;
        bool quoted = false;
        if (*p == '"') {
            quoted = true;
            ++p;
        }
        size_t out = 0;
        // A quoted value runs to the closing quote, blanks included: /D"a b" gives a b, while /Da
        // b gives a.
        while (*p != 0 && *p != '"' && (quoted || *p != ' ')) {
            if (out + 1 < size)
                buffer[out++] = *p;
            ++p;
        }
        buffer[out] = 0;
        return true;
    }
    return false;
}
