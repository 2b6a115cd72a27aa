// Pictures from BMP files, packed DIBs, JPEG and GIF, decoded by the Windows imaging component
// into 32-bit BGRA frames. COM is initialised on the calling thread at first use.
#pragma once

#include "counted_memory.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

enum class ImageKind { None, Bmp, Jpeg, Gif };

struct ImageFrame {
    uint32_t x = 0, y = 0, width = 0, height = 0; // inside the picture
    uint32_t delay = 0;                           // 1/100 s
    uint32_t disposal = 0;                        // GIF disposal method 0-3
    int transparent = -1;                         // GIF palette index, -1 none
    CountedVector<uint32_t> bgra;                 // rows top down; alpha 0 = transparent
    CountedVector<uint8_t> indices;               // GIF only: palette indices
    CountedVector<uint32_t> palette;              // GIF only: 0x00RRGGBB
};

struct DecodedImage {
    ImageKind kind = ImageKind::None;
    uint32_t width = 0, height = 0;
    bool indexed = false; // the source holds palette indices (GIF, BMP of 8 bits or fewer)
    CountedVector<ImageFrame> frames;
};

// Largest side decoded.
constexpr uint32_t kMaxImageSide = 8188;

// The kind the data starts as: "BM", a BITMAPINFOHEADER (a packed DIB), JPEG's FF D8 or "GIF8".
ImageKind SniffImage(const uint8_t* data, size_t n, bool* packedDib);

// True when the data holds a whole file of its kind by its own account (BMP and packed DIB:
// their sizes; JPEG: ends with FF D9; GIF: ends with its trailer).
bool ImageLooksComplete(const uint8_t* data, size_t n);

// Results of DecodeImage.
enum class ImageResult { Ok, Undecodable, TooLarge, NoMemory };

// Decodes data[0, n): the first frame only when firstOnly. Frames are checked against
// kMaxImageSide and their pixels against maxBytes before they are allocated.
ImageResult DecodeImage(const uint8_t* data, size_t n, bool firstOnly, size_t maxBytes,
                        DecodedImage* image);

} // namespace vqkez
