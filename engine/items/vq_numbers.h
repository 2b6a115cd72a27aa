// Conversions to the item model's 32-bit integers. Every double result truncates toward zero and
// saturates at the 32-bit limits (a cast of an out-of-range double is undefined); NaN gives 0.
#pragma once

#include <cstdint>
#include <limits>

inline int32_t TruncateToInt32(double value) {
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A 64-bit intermediate brought back into 32 bits, saturating.
inline int32_t SaturateToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
