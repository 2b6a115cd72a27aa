// Picture files for tests and benchmarks: a 24-bit BMP of any size whose pixels a function gives,
// and a small GIF with an optional see-through index.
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

// A GIF of width x height pixels over an 8-colour palette (entry i grey 32 * i), pixel (x, y)
// of index (x + y) % 8; transparent >= 0 adds a graphic control extension naming that index.
// The picture data is LZW of literal codes only: a clear code before every six keeps the code
// width at four bits, as every decoder reads it.
inline std::string MakeGif(uint16_t width, uint16_t height, int transparent) {
    std::string gif = "GIF89a";
    auto u16 = [&gif](uint16_t v) {
        gif += static_cast<char>(v & 0xFF);
        gif += static_cast<char>(v >> 8);
    };
    u16(width);
    u16(height);
    gif += '\xF2'; // global table of 8 entries, 3 bits of colour resolution
    gif += '\0';
    gif += '\0';
    for (int i = 0; i < 8; ++i)
        gif += std::string(3, static_cast<char>(32 * i));
    if (transparent >= 0) {
        gif += "\x21\xF9\x04\x01";
        u16(0);
        gif += static_cast<char>(transparent);
        gif += '\0';
    }
    gif += ',';
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    gif += '\0';
    gif += '\3'; // minimum code size: clear 8, end 9
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 4; count >= 8; count -= 8, bits >>= 8)
            data += static_cast<char>(bits & 0xFF);
    };
    int sinceClear = 6;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (sinceClear == 6) {
                put(8);
                sinceClear = 0;
            }
            put((x + y) % 8);
            ++sinceClear;
        }
    put(9);
    if (count)
        data += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        gif += static_cast<char>(n);
        gif += data.substr(at, n);
    }
    gif += '\0';
    gif += ';';
    return gif;
}
