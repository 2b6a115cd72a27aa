#include "kit_filter.h"

#include <cctype>
#include <cstring>

namespace pgkit {

namespace {

// Macintosh Roman bytes 0x80..0xFF in Windows-1252; "?" where 1252 has no counterpart.
const uint8_t kMacToWindows[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, // 0x80
    0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8, // 0x88
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, // 0x90
    0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC, // 0x98
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, // 0xA0
    0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x3F, 0xC6, 0xD8, // 0xA8
    0x3F, 0xB1, 0x3F, 0x3F, 0xA5, 0xB5, 0x3F, 0x3F, // 0xB0
    0x3F, 0x3F, 0x3F, 0xAA, 0xBA, 0x3F, 0xE6, 0xF8, // 0xB8
    0xBF, 0xA1, 0xAC, 0x3F, 0x83, 0x3F, 0x3F, 0xAB, // 0xC0
    0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C, // 0xC8
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x3F, // 0xD0
    0xFF, 0x9F, 0x3F, 0x80, 0x8B, 0x9B, 0x3F, 0x3F, // 0xD8
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, // 0xE0
    0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4, // 0xE8
    0x3F, 0xD2, 0xDA, 0xDB, 0xD9, 0x3F, 0x88, 0x98, // 0xF0
    0xAF, 0x3F, 0x3F, 0x3F, 0xB8, 0x3F, 0x3F, 0x3F, // 0xF8
};

struct FaceMap {
    const char* mac;
    const char* windows;
};

// Common Macintosh faces and the Windows faces that stand in for them.
const FaceMap kFaces[] = {
    {"Times", "Times New Roman"},
    {"New York", "Times New Roman"},
    {"Helvetica", "Arial"},
    {"Geneva", "Arial"},
    {"Chicago", "Arial"},
    {"Charcoal", "Arial"},
    {"Courier", "Courier New"},
    {"Monaco", "Courier New"},
    {"Palatino", "Book Antiqua"},
    {"Bookman", "Bookman Old Style"},
    {"Avant Garde", "Century Gothic"},
    {"Zapf Dingbats", "Wingdings"},
    {"Symbol", "Symbol"},
};

// Compares without regard to case. The loop ends at the first terminator, so the last test holds
// only if both names end together: "Times" against "Times New Roman" leaves a zero facing a space
// and fails.
bool SameFace(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

uint8_t MacToWindows(uint8_t c) {
    // ASCII is common to both sets; above it the table starts at 0x80, so 0x8A reads entry 0x0A
    // and gives 0xE4.
    return c < 0x80 ? c : kMacToWindows[c - 0x80];
}

int32_t TranslateChars(uint8_t* bytes, int32_t count, int32_t from, int32_t to) {
    if (!bytes || count <= 0 || from == to)
        return 0;
    if (from == KIT_CHARSET_MACINTOSH && to == KIT_CHARSET_WINDOWS) {
        for (int32_t i = 0; i < count; ++i)
            bytes[i] = MacToWindows(bytes[i]);
        return count;
    }
    if (from == KIT_CHARSET_WINDOWS && to == KIT_CHARSET_MACINTOSH) {
        for (int32_t i = 0; i < count; ++i) {
            if (bytes[i] < 0x80)
                continue;
            // A byte that no entry yields, such as 0xD7, stays a question mark, so a trip to
            // Macintosh and back can lose characters.
            uint8_t out = '?';
            for (int k = 0; k < 128; ++k)
                if (kMacToWindows[k] == bytes[i] && kMacToWindows[k] != '?')
                    out = static_cast<uint8_t>(0x80 + k);
            bytes[i] = out;
        }
        return count;
    }
    return 0; // other sets pass unchanged
}

int32_t MapFontName(const KitGlobals* g, char* name, bool (*installed)(const char* face)) {
    if (!name)
        Fail(KIT_ERR_ARGUMENT);
    char face[64] = {};
    // The name may fill all 64 bytes with no zero. Cutting it to 63 in zeroed storage guarantees
    // the terminator that the probe and SameFace rely on.
    size_t len = strnlen(name, 64);
    if (len > 63)
        len = 63;
    std::memcpy(face, name, len);
    const char* result = face;
    char fallback[64] = {};
    // An empty name is not probed. It matches no table entry either, so it ends at the default
    // font.
    if (len == 0 || !installed(face)) {
        result = nullptr;
        for (const FaceMap& m : kFaces)
            if (SameFace(face, m.mac))
                result = m.windows;
        if (!result) {
            // The default font is length-prefixed: byte 0 holds the length, and the cap of 63
            // keeps the final zero of fallback.
            size_t n = g->defaultFont[0] > 63 ? 63 : g->defaultFont[0];
            std::memcpy(fallback, g->defaultFont + 1, n);
            result = fallback;
        }
    }
    // Must be decided before name is overwritten. The result has at most 63 characters, so the
    // comparison stops by byte 63 even when name has no zero, and a shortened name counts as
    // changed.
    bool changed = std::strcmp(result, name) != 0 || len == 64;
    size_t n = std::strlen(result);
    std::memmove(name, result, n);
    name[n] = 0;
    return changed ? 1 : 0;
}

} // namespace pgkit
