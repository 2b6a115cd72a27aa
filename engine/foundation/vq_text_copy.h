// Copies a C string into a caller's buffer of a given size, cutting it when needed.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most size - 1 characters of text and a NUL into buffer; nothing when size is 0 or
// buffer is null. Answers the count of characters copied.
inline size_t VqCopyText(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0)
        return 0;
    size_t length = text ? std::strlen(text) : 0;
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, text ? text : "", length);
    buffer[length] = '\0';
    return length;
}
