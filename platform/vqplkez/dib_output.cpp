/*
 * Turns a 32-bit canvas into packed DIB bytes in two steps that share a pixel buffer: ScaleCanvas
 * resamples to the output size, then WriteDib packs each row at the requested depth and, if asked,
 * a 1-bit mask. Up to 8 bits, colours go through NearestColour, which caches its answers for one
 * WriteDib call. The caller provides the output buffers, and DibBytes and MaskBytes must stay in
 * step with the layout that WriteHead and RowBytes produce.
 */
#include "dib_output.h"

#include <cstring>

namespace vqkez {

namespace {

void Put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// DIB rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes for 15 of pixels.
size_t RowBytes(uint32_t bits, uint32_t width) {
    return (size_t(bits) * width + 31) / 32 * 4;
}

// Header and colour table of a bottom-up DIB.
uint8_t* WriteHead(uint8_t* dib, uint32_t bits, uint32_t width, uint32_t height,
                   const CountedVector<uint32_t>& palette) {
    // Clearing the header leaves the compression field 0 (uncompressed) and the colour count 0,
    // which means a full table of 1 << bits entries.
    std::memset(dib, 0, 40);
    Put32(dib, 40);
    Put32(dib + 4, width);
    Put32(dib + 8, height);
    dib[12] = 1;
    dib[14] = uint8_t(bits);
    Put32(dib + 20, uint32_t(RowBytes(bits, width) * height));
    uint8_t* at = dib + 40;
    if (bits <= 8) {
        size_t count = size_t(1) << bits;
        // The table has its full size even when the palette is shorter, with black filling the
        // rest; otherwise the rows would not start where DibBytes counts them.
        for (size_t i = 0; i < count; ++i) {
            uint32_t rgb = i < palette.size() ? palette[i] : 0;
            at[0] = uint8_t(rgb);
            at[1] = uint8_t(rgb >> 8);
            at[2] = uint8_t(rgb >> 16);
            at[3] = 0;
            at += 4;
        }
    }
    return at;
}

// Blends one 8-bit channel of four neighbours, first along x, then along y, and returns it already
// shifted into place. The added 0.5 rounds: halfway between 0 and 255 gives 128.
uint32_t Lerp(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double fx, double fy, int shift) {
    double pa = (a >> shift) & 0xFF, pb = (b >> shift) & 0xFF;
    double pc = (c >> shift) & 0xFF, pd = (d >> shift) & 0xFF;
    double top = pa + (pb - pa) * fx, bottom = pc + (pd - pc) * fx;
    double v = top + (bottom - top) * fy + 0.5;
    return uint32_t(v > 255 ? 255 : v) << shift;
}

} // namespace

void VgaPalette(CountedVector<uint32_t>& out) {
    static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    out.assign(vga, vga + 16);
}

void Palette332(CountedVector<uint32_t>& out) {
    out.resize(256);
    for (uint32_t i = 0; i < 256; ++i) {
        // Each field is stretched to 0-255: index 0x4A has red 2, green 2 and blue 2, giving 72,
        // 72 and 170, or 0x4848AA.
        uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
        out[i] = r << 16 | g << 8 | b;
    }
}

void MonoPalette(CountedVector<uint32_t>& out) {
    out.assign({0x000000, 0xFFFFFF});
}

// For example, 10 x 3 pixels of 4 bits take 40 + 64 + 3 * 8 = 128 bytes.
size_t DibBytes(const OutputSpec& spec) {
    size_t colours = spec.bits <= 8 ? size_t(1) << spec.bits : 0;
    return 40 + 4 * colours + RowBytes(spec.bits, spec.width) * spec.height;
}

size_t MaskBytes(const OutputSpec& spec) {
    return 40 + 8 + RowBytes(1, spec.width) * spec.height;
}

// The palette is held by reference, so it must outlive this object and stay unchanged once answers
// are cached.
NearestColour::NearestColour(const CountedVector<uint32_t>& palette) : palette_(palette) {
    // A key of 0xFFFFFFFF cannot equal a colour masked to 24 bits, so unused slots always miss.
    std::memset(keys_, 0xFF, sizeof keys_);
    std::memset(values_, 0, sizeof values_);
}

uint8_t NearestColour::operator()(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    // The top 12 bits of the 32-bit product pick one of 4096 slots; a colliding colour just
    // replaces the older answer.
    size_t slot = ((rgb * 2654435761u) >> 20) & 4095;
    if (keys_[slot] == rgb)
        return values_[slot];
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    uint32_t best = UINT32_MAX;
    uint8_t index = 0;
    for (size_t i = 0; i < palette_.size() && i < 256; ++i) {
        int dr = r - int((palette_[i] >> 16) & 0xFF), dg = g - int((palette_[i] >> 8) & 0xFF),
            db = b - int(palette_[i] & 0xFF);
        uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
        if (d < best) {
            best = d;
            index = uint8_t(i);
        }
    }
    keys_[slot] = rgb;
    values_[slot] = index;
    return index;
}

void ScaleCanvas(const Canvas& canvas, uint32_t width, uint32_t height,
                 CountedVector<uint32_t>& scaled) {
    scaled.resize(size_t(width) * height);
    const uint32_t sw = canvas.width, sh = canvas.height;
    if (sw == width && sh == height) {
        std::memcpy(scaled.data(), canvas.pixels.data(), scaled.size() * 4);
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t nx = uint32_t(uint64_t(x) * sw / width),
                     ny = uint32_t(uint64_t(y) * sh / height);
            uint32_t nearest = canvas.pixels[size_t(ny) * sw + nx];
            // Indexed pictures take the nearest pixel so that no colours outside their palette
            // appear.
            if (canvas.indexed) {
                scaled[size_t(y) * width + x] = nearest;
                continue;
            }
            // Maps pixel centres: going from 2 to 4 pixels, x = 0..3 lands on -0.25, 0.25, 0.75
            // and 1.25. The clamps below keep both neighbours inside the canvas.
            double fx = (x + 0.5) * sw / width - 0.5, fy = (y + 0.5) * sh / height - 0.5;
            if (fx < 0)
                fx = 0;
            if (fy < 0)
                fy = 0;
            uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
            if (x0 >= sw)
                x0 = sw - 1;
            if (y0 >= sh)
                y0 = sh - 1;
            uint32_t x1 = x0 + 1 < sw ? x0 + 1 : x0, y1 = y0 + 1 < sh ? y0 + 1 : y0;
            double ax = fx - x0, ay = fy - y0;
            uint32_t a = canvas.pixels[size_t(y0) * sw + x0],
                     b = canvas.pixels[size_t(y0) * sw + x1];
            uint32_t c = canvas.pixels[size_t(y1) * sw + x0],
                     d = canvas.pixels[size_t(y1) * sw + x1];
            // Alpha comes from the nearest pixel and is not blended, so scaling creates no new
            // alpha values.
            scaled[size_t(y) * width + x] = (nearest & 0xFF000000) | Lerp(a, b, c, d, ax, ay, 16) |
                                            Lerp(a, b, c, d, ax, ay, 8) |
                                            Lerp(a, b, c, d, ax, ay, 0);
        }
    }
}

void WriteDib(const uint32_t* scaled, const OutputSpec& spec, uint8_t* dib, uint8_t* mask) {
    const uint32_t w = spec.width, h = spec.height, bits = spec.bits;
    uint8_t* rows = WriteHead(dib, bits, w, h, spec.palette);
    const size_t rowBytes = RowBytes(bits, w);
    // Needed because transparent pixels are skipped, the 4-bit and 1-bit cases only OR bits in,
    // and row padding is not written.
    std::memset(rows, 0, rowBytes * h);
    NearestColour nearest(spec.palette);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* src = scaled + size_t(y) * w;
        uint8_t* row = rows + size_t(h - 1 - y) * rowBytes; // bottom-up
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t px = src[x];
            if ((px >> 24) == 0)
                continue; // transparent: 0, so that AND NOT mask, OR image keeps the background
            switch (bits) {
            case 32:
                // In little-endian memory the first three bytes are blue, green and red; the
                // fourth stays 0.
                std::memcpy(row + 4 * x, &px, 3);
                break;
            case 24:
                std::memcpy(row + 3 * x, &px, 3);
                break;
            case 8:
                row[x] = nearest(px);
                break;
            case 4:
                // The left pixel of each pair goes in the high half of the byte.
                row[x / 2] |= uint8_t(nearest(px) << (x % 2 ? 0 : 4));
                break;
            case 1:
                if (nearest(px))
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
                break;
            }
        }
    }
    if (!mask)
        return;
    CountedVector<uint32_t> mono;
    MonoPalette(mono);
    uint8_t* maskRows = WriteHead(mask, 1, w, h, mono);
    // Mask rows have their own 1-bit stride, whatever the depth of the image.
    const size_t maskRow = RowBytes(1, w);
    std::memset(maskRows, 0, maskRow * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* src = scaled + size_t(y) * w;
        uint8_t* row = maskRows + size_t(h - 1 - y) * maskRow;
        for (uint32_t x = 0; x < w; ++x)
            if (src[x] >> 24)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

} // namespace vqkez
