// Picture files for tests and benchmarks: a 24-bit BMP of any size whose pixels a function gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A 24-bit BMP file of width x height whose pixel (x, y), row 0 at the top, is colour(x, y) as
// 0xRRGGBB.
template <class Colour> std::string MakeBmp(int width, int height, Colour colour) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(rowBytes * height);
    std::string file(54 + imageSize, '\0');
    auto put = [&file](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, imageSize, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            // The file's rows go bottom up.
            const size_t at = 54 + static_cast<size_t>(height - 1 - y) * rowBytes + 3 * x;
            file[at] = static_cast<char>(c & 0xFF);
            file[at + 1] = static_cast<char>((c >> 8) & 0xFF);
            file[at + 2] = static_cast<char>((c >> 16) & 0xFF);
        }
    return file;
}
