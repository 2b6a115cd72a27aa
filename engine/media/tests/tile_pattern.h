// The picture the tiling tests repeat and the check that a canvas holds its tiling.
#pragma once

#include "display_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace display_test {

// The tile picture's pixel (x, y) as 0xRRGGBB.
inline uint32_t TilePixel(int x, int y) {
    return (static_cast<uint32_t>(x * 13 & 0xFF) << 16) |
           (static_cast<uint32_t>(y * 11 & 0xFF) << 8) | 0x30;
}

// Every pixel of rect in canvas is the tile picture's pixel at its place in a tiling of w x h
// tiles from origin.
inline ::testing::AssertionResult HoldsTiling(const Canvas& canvas, const VqRect& rect,
                                              VqPoint origin, int w, int h) {
    auto mod = [](int a, int b) { return ((a % b) + b) % b; };
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const uint32_t expected = TilePixel(mod(x - origin.x, w), mod(y - origin.y, h));
            if (canvas.At(x, y) != expected)
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << " origin " << origin.x << "," << origin.y
                       << ": " << std::hex << canvas.At(x, y) << " for " << expected;
        }
    return ::testing::AssertionSuccess();
}

} // namespace display_test
