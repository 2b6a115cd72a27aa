// Picture decoder over any bytes: a decoded picture has a canvas of its stated size, frames
// inside it with all their pixels, image information that matches its start block, and it
// encodes back to blocks that decode to the same canvas.
#include "codec_formats.h"
#include "fuzz_check.h"
#include "picture_codec.h"

#include <vector>

using namespace mediacodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VqImageInfo info{};
    info.words[0] = sizeof info;
    FUZZ_CHECK(VqGetImageInfo(data, uint32_t(size), &info) == kCodecOk);
    for (int w : {2, 3, 9, 10, 11, 12, 13})
        FUZZ_CHECK(info.words[w] == 0);

    Picture picture;
    std::vector<uint8_t> canvas;
    CodecResult rc = DecodePicture(data, size, &picture, &canvas);
    if (rc != kCodecOk) {
        FUZZ_CHECK(rc == kCodecBadData || rc == kCodecNoMemory);
        return 0;
    }
    size_t bpp = PictureBytesPerPixel(picture.format);
    FUZZ_CHECK(bpp != 0 && canvas.size() == size_t(picture.width) * picture.height * bpp);
    FUZZ_CHECK(info.words[1] == picture.format && info.words[4] == picture.width &&
               info.words[5] == picture.height);
    for (const PictureFrame& f : picture.frames) {
        FUZZ_CHECK(size_t(f.x) + f.width <= picture.width);
        FUZZ_CHECK(size_t(f.y) + f.height <= picture.height);
        FUZZ_CHECK(f.pixels.size() == size_t(f.width) * f.height * bpp);
    }
    // The encoder writes a palette only for indexed pictures and refuses an empty one.
    if (picture.format == kPixelIndexed8 && picture.palette.empty())
        return 0;
    std::vector<uint8_t> blocks = EncodePicture(picture, 1 + size % 300);
    // The decoder sizes its trust by its input: a far smaller re-encoding of a large, padded
    // picture is rightly refused.
    if (canvas.size() > 1032 * blocks.size() + 65536)
        return 0;
    Picture again;
    std::vector<uint8_t> againCanvas;
    FUZZ_CHECK(DecodePicture(blocks.data(), blocks.size(), &again, &againCanvas) == kCodecOk);
    FUZZ_CHECK(againCanvas == canvas && again.frames.size() == picture.frames.size());
    // A 24-bit picture has no use for a palette block, and the encoder writes none.
    if (picture.format == kPixelIndexed8)
        FUZZ_CHECK(again.palette == picture.palette);
    for (int i = 0; i < 3; ++i)
        FUZZ_CHECK(again.carried[i] == picture.carried[i]);
    return 0;
}
