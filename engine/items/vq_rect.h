// VqRect: a rectangle of the item model; right and bottom are exclusive edges.
//
// A rectangle counts as empty only when it is empty in both directions (right <= left and
// bottom <= top); a rectangle with width but no height is not empty. Every item operation uses
// this rule.
#pragma once

#include "vq_point.h"

#include <cstdint>

struct VqRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr VqRect() = default;
    constexpr VqRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr VqPoint TopLeft() const { return {left, top}; }
    constexpr bool IsEmpty() const { return right <= left && bottom <= top; }

    // Left and top the minimum, right and bottom the maximum; empty rectangles take part too.
    void Union(const VqRect& other);
    // Left and top the maximum, right and bottom the minimum; a result empty in both directions
    // becomes (0, 0, 0, 0), one empty in a single direction stays as computed.
    void Intersect(const VqRect& other);
    // Keeps the size and centres this rectangle on other (divisions truncate toward zero).
    void CenterOn(const VqRect& other);

    friend constexpr bool operator==(const VqRect&, const VqRect&) = default;
    friend constexpr VqRect operator+(const VqRect& r, VqPoint p) {
        return {r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y};
    }
    friend constexpr VqRect operator-(const VqRect& r, VqPoint p) {
        return {r.left - p.x, r.top - p.y, r.right - p.x, r.bottom - p.y};
    }
};
