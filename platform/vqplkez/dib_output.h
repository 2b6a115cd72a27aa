// Frames as the caller asked for them: a BGRA canvas scaled and turned into a packed DIB of 1,
// 4, 8, 24 or 32 bits, with a 1-bit mask whose set bits mark opaque pixels. Plain C++.
#pragma once

#include "counted_memory.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

// The picture as shown: BGRA, rows top down, alpha 0 where transparent.
struct Canvas {
    uint32_t width = 0, height = 0;
    bool indexed = false; // scaled by nearest pixel rather than bilinearly
    CountedVector<uint32_t> pixels;
};

struct OutputSpec {
    uint32_t bits = 24;              // 1, 4, 8, 24 or 32
    uint32_t width = 0, height = 0;  // output size
    CountedVector<uint32_t> palette; // 0x00RRGGBB, 1 << bits entries for bits <= 8
};

// The 16 VGA colours, the 3-3-2 palette and black and white.
void VgaPalette(CountedVector<uint32_t>& out);
void Palette332(CountedVector<uint32_t>& out);
void MonoPalette(CountedVector<uint32_t>& out);

// Bytes of the packed DIB that an output setup describes (header, colour table, rows); of a
// 1-bit mask of its size.
size_t DibBytes(const OutputSpec& spec);
size_t MaskBytes(const OutputSpec& spec);

// Nearest palette entry by squared RGB distance, the lowest index on a tie; remembers answers.
class NearestColour {
public:
    explicit NearestColour(const CountedVector<uint32_t>& palette);
    uint8_t operator()(uint32_t rgb);

private:
    const CountedVector<uint32_t>& palette_;
    uint32_t keys_[4096];
    uint8_t values_[4096];
};

// Scales the canvas to the output size into scaled (BGRA).
void ScaleCanvas(const Canvas& canvas, uint32_t width, uint32_t height,
                 CountedVector<uint32_t>& scaled);

// Writes the packed DIB (DibBytes) and, when mask is not null, the mask (MaskBytes) of scaled
// pixels of the output size. Transparent pixels are written as 0.
void WriteDib(const uint32_t* scaled, const OutputSpec& spec, uint8_t* dib, uint8_t* mask);

} // namespace vqkez
