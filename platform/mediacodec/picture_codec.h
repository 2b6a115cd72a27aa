// Picture coding in stream blocks (layout in codec_formats.h): encoder, decoder to pixels and
// the image information query.
#pragma once

#include "codec_formats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediacodec {

struct PictureFrame {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint16_t delay = 0;          // 1/100 s
    int transparent = -1;        // palette index shown as see-through, -1 none (indexed only)
    std::vector<uint8_t> pixels; // rows top down, width * (1 or 3) bytes each
};

struct Picture {
    uint16_t format = kPixelIndexed8; // kPixelIndexed8 or kPixelBgr24
    uint16_t width = 0, height = 0;
    uint16_t carried[3] = {0, 0, 0};
    std::vector<uint8_t> palette; // RGB triplets, indexed pictures only
    std::vector<PictureFrame> frames;
};

// Bytes per pixel of a format; 0 for an unknown one.
size_t PictureBytesPerPixel(uint16_t format);

// Encodes the picture as blocks (no stream header, no end block): start, palette, then per
// frame a header (empty for a whole, opaque frame without delay), pieces of at most pieceBytes
// and the frame end; the first-frame-complete marker follows the first frame. Requires a valid
// picture (frames inside it, pixel counts matching), pieceBytes of 1 to 32766 and a zlib level
// of 1 to 9 for the rows. Raises std::bad_alloc when memory for the blocks or the rows' coding
// runs out.
std::vector<uint8_t> EncodePicture(const Picture& picture, size_t pieceBytes, int level = 9);

// The payload of a start block for a picture.
std::vector<uint8_t> PictureStartPayload(const Picture& picture);

// Decodes the first picture of data (a stream with or without its 8-byte header, or bare
// blocks). Stops at the end block or the end of data; frames not finished by then are left
// out. canvas, when given, receives the picture after all frames are drawn in order
// (transparent pixels keep what was below; unset pixels are 0). kCodecBadData for damaged,
// inconsistent or oversized data; a valid picture needs its start block.
CodecResult DecodePicture(const uint8_t* data, size_t n, Picture* picture,
                          std::vector<uint8_t>* canvas);

// Fills the image information record (codec_formats.h) from the first picture start of data.
CodecResult GetImageInfo(const uint8_t* data, size_t n, VqImageInfo* info);

} // namespace mediacodec
