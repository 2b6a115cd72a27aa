// The engine-wide hyperlink look (16 bytes of the engine record), as the host passes it.
#pragma once

#include <cstdint>

struct BrowserInfo {
    uint32_t linkStyle = 4;        // style bits; 4 underline
    uint32_t linkColor = 0xFF0000; // Windows colour values 0x00BBGGRR
    uint32_t visitedColor = 0x800080;
    uint32_t backgroundColor = 0;
};
static_assert(sizeof(BrowserInfo) == 16, "the browser information is 16 bytes");
