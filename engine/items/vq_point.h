// VqPoint: a position or a size in the item model, in pixels of an item's resolution.
#pragma once

#include <cstdint>

struct VqPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr VqPoint() = default;
    constexpr VqPoint(int32_t x, int32_t y) : x(x), y(y) {}

    friend constexpr bool operator==(const VqPoint&, const VqPoint&) = default;
    friend constexpr VqPoint operator+(VqPoint a, VqPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr VqPoint operator-(VqPoint a, VqPoint b) { return {a.x - b.x, a.y - b.y}; }
};
