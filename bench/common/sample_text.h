// The text the text benchmarks type into, import and lay out: words of 2 to 9 letters from a
// fixed sequence, a paragraph break every 500 bytes, exactly `bytes` long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline std::string SampleText(size_t bytes) {
    std::string text;
    text.reserve(bytes);
    uint32_t random = 7;
    size_t sinceBreak = 0;
    while (text.size() < bytes) {
        random = random * 1103515245u + 12345u;
        if (sinceBreak >= 500) {
            text += '\r';
            sinceBreak = 0;
            continue;
        }
        const size_t word = 2 + (random >> 16) % 8;
        for (size_t i = 0; i < word && text.size() < bytes; ++i, ++sinceBreak)
            text += static_cast<char>('a' + (random >> (i + 3)) % 26);
        if (text.size() < bytes) {
            text += ' ';
            ++sinceBreak;
        }
    }
    return text;
}

} // namespace bench
