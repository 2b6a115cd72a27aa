/*
 * Changes a rectangle in place by comparing and adding edges.
 */
#include "vq_rect.h"

#include <algorithm>

void VqRect::Union(const VqRect& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void VqRect::Intersect(const VqRect& other) {
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    // (0, 0, 4, 4) with (6, 6, 9, 9) gives (6, 6, 4, 4), which becomes all zeros.
    if (IsEmpty())
        *this = VqRect();
}

void VqRect::CenterOn(const VqRect& other) {
    const int32_t width = Width();
    const int32_t height = Height();
    // Width 10 between edges 0 and 25 gives left 7 and right 17.
    left = (other.left + other.right - width) / 2;
    top = (other.top + other.bottom - height) / 2;
    right = left + width;
    bottom = top + height;
}
