/*
 * Builds and compares the short texts that the web tool shows, matches or hands to its engine. The
 * functions keep no state: each works from its arguments and returns a new string, a yes or no, or
 * a pointer into the caller's text. The extension and media checks share one comparison, which
 * folds the letters A to Z and leaves other bytes alone, so results do not depend on the locale.
 * The pointer from FileExtension is valid just as long as the path it was given.
 */
#include "web_text.h"

#include <cstring>

namespace kezweb {
namespace {

constexpr char kKezAgent[] = "; Kez 3.0";
constexpr char kFixedAgent[] = "Mozilla/2.0 (compatible; MSIE 3.02; Kez 3.0; Windows 95)";
constexpr size_t kMaxToken = 31;
constexpr size_t kMaxTitle = 127;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == ';';
}

} // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr)
        return false;
    for (; *prefix != 0; ++text, ++prefix) {
        if (*text == 0 || Lower(*text) != Lower(*prefix))
            return false;
    }
    return true;
}

std::string FixAddressText(const std::string& text) {
    std::string fixed;
    fixed.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?' && i > 0 && text[i - 1] == '?')
            break;
        fixed.push_back(text[i] == ' ' ? '+' : text[i]);
    }
    return fixed;
}

bool ExtensionInList(const char* list, const char* extension) {
    if (list == nullptr || extension == nullptr)
        return false;
    const char* at = list;
    while (*at != 0) {
        while (*at == ' ' || *at == '.' || *at == '*' || *at == ',' || *at == ';')
            ++at;
        if (*at == 0)
            break;
        std::string token;
        // The first character here is no separator, so every round consumes at least one and the
        // outer loop ends. Tokens are thus not empty, and an empty extension matches nothing.
        while (*at != 0 && !IsSeparator(*at) && token.size() < kMaxToken)
            token.push_back(*at++);
        if (EqualNoCase(token, extension))
            return true;
    }
    return false;
}

const char* FileExtension(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr ? dot + 1 : nullptr;
}

bool IsClientMediaFile(const char* contentType, const char* path) {
    if (contentType == nullptr || path == nullptr ||
        !EqualNoCase(contentType, "application/unknown"))
        return false;
    const char* extension = FileExtension(path);
    return extension != nullptr && (EqualNoCase(extension, "mid") || EqualNoCase(extension, "avi"));
}

std::string BuildUserAgent(long version, bool keyOpened, const char* value) {
    if (version >= 4)
        return kKezAgent;
    if (!keyOpened)
        return kFixedAgent;
    if (value == nullptr)
        return std::string();
    const char* windows = std::strstr(value, "; Windows");
    if (windows == nullptr)
        return kFixedAgent;
    // The inserted text begins with its own semicolon, so "MSIE 3.02; Windows 95" becomes "MSIE
    // 3.02; Kez 3.0; Windows 95".
    std::string text(value, static_cast<size_t>(windows - value));
    text += kKezAgent;
    text += windows;
    return text;
}

std::string CutTitle(const char* title) {
    if (title == nullptr)
        return std::string();
    const size_t length = std::strlen(title);
    if (length <= kMaxTitle)
        return std::string(title, length);
    // 125 characters and two dots make 127, so a shortened title meets the same limit.
    return std::string(title, kMaxTitle - 2) + "..";
}

} // namespace kezweb
