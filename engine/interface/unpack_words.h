// Splitting a 32-bit value into its two signed 16-bit halves, as the text code reads packed
// pairs (a scale's numerator and denominator, two coordinates).
#pragma once

#include <cstdint>

// high: the value shifted right by 16 with its sign; low: the low 16 bits sign-extended. A null
// pointer is skipped.
inline void UnpackWords(int32_t value, int32_t* high, int32_t* low) {
    if (high)
        *high = static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
    if (low)
        *low = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}
