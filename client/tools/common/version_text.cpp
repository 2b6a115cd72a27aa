/*
 * Parses both texts into four numbers and lets the first differing part decide.
 */
#include "version_text.h"

#include <array>
#include <cstdint>

namespace {

using VersionParts = std::array<uint32_t, 4>;

VersionParts ParseVersionText(const char* text) {
    VersionParts parts = {};
    size_t part = 0;
    for (const char* c = text; *c != 0; ++c) {
        if (*c == ' ' || *c == '\t')
            continue;
        if (*c == '.' || *c == ',') {
            // The fourth separator ends the parse, so the 5 in "1.2.3.4.5" is ignored.
            if (++part == parts.size())
                break;
            continue;
        }
        if (*c < '0' || *c > '9')
            break;
        // The 64-bit step cannot wrap, so 4294967296 is held at 4294967295.
        const uint64_t next = uint64_t{parts[part]} * 10 + static_cast<uint32_t>(*c - '0');
        parts[part] = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    }
    return parts;
}

} // namespace

int CompareVersionText(const char* found, const char* required) {
    if (required == nullptr || required[0] == 0)
        return 0;
    if (found == nullptr || found[0] == 0)
        return -1;
    const VersionParts a = ParseVersionText(found);
    const VersionParts b = ParseVersionText(required);
    for (size_t i = 0; i < a.size(); ++i) {
        // Numbers are compared, not characters: "1.10" against "1.9" gives 1, because 10 is above
        // 9.
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
