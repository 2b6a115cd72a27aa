// Small byte helpers of the foundation: filling, comparing, and the in-place conversion between
// C strings and length-prefixed (Pascal) strings that the text kit's calls take.
#pragma once

#include <cstddef>
#include <cstdint>

// Set count bytes at buffer to value. buffer may be null only when count is 0.
void FillBytes(void* buffer, uint8_t value, size_t count);

// 1 when a and b are the same address or their first length bytes are equal, else 0.
int BytesEqual(const void* a, const void* b, size_t length);

// Turn the C string in text, in place, into a length byte followed by its characters (no
// terminator). A text of 256 characters or more gets the length byte 0 (its characters still
// follow). Uses exactly the bytes the C string used. Answers text; null is left alone.
char* CToPascalString(char* text);

// The reverse, in place: the length byte's characters followed by a terminator. Needs the
// buffer to hold length + 1 bytes, as a Pascal string does. Answers text; null is left alone.
char* PascalToCString(char* text);
