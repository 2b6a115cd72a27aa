/*
 * Fills, compares and converts strings in place, keeping no state.
 */
#include "vq_bytes.h"

#include <cstring>

void FillBytes(void* buffer, uint8_t value, size_t count) {
    if (count)
        std::memset(buffer, value, count);
}

int BytesEqual(const void* a, const void* b, size_t length) {
    if (a == b || length == 0)
        return 1;
    return std::memcmp(a, b, length) == 0 ? 1 : 0;
}

char* CToPascalString(char* text) {
    if (!text)
        return text;
    size_t n = std::strlen(text);
    // Source and target overlap, hence memmove; "abc" becomes 3, a, b, c, the last character
    // taking the terminator's byte.
    std::memmove(text + 1, text, n);
    text[0] = static_cast<char>(n > 255 ? 0 : n);
    return text;
}

char* PascalToCString(char* text) {
    if (!text)
        return text;
    // Read as unsigned, so lengths 128 to 255 stay positive.
    size_t n = static_cast<uint8_t>(text[0]);
    std::memmove(text, text + 1, n);
    text[n] = 0;
    return text;
}
