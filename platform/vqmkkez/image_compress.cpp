/*
 * Turns an image file into a complete media stream holding one picture. CompressImage checks the
 * options, decodes the file within a memory budget and chooses between indexed and true-colour
 * frames. The helpers fill a Picture from the decoded frames, and WriteStream encodes it and sets
 * the stream header, an information block and an end mark around the result. Attempts to keep the
 * source's palette come first and true colour is the fallback, so a failed attempt must leave the
 * Picture as it was. Errors leave as CompressorError, or as std::bad_alloc when memory or the
 * budget runs out.
 */
#include "compressor.h"

#include "block_cursor.h"
#include "codec_blocks.h"
#include "dib_output.h"
#include "image_decoder.h"
#include "info_record.h"
#include "picture_codec.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <map>

namespace vqkez {

const uint8_t kXrtStreamHeader[8] = {'V', 'Q', 3, 14, 0, 0, 0, 0};

namespace {

constexpr size_t kPieceBytes = 8192;

using mediacodec::Picture;
using mediacodec::PictureFrame;

// Drops the alpha byte, so pixels that differ only in opacity share one palette entry: 0xFF102030
// and 0x80102030 both give 0x102030.
uint32_t Rgb(uint32_t bgra) {
    return bgra & 0xFFFFFF;
}

// A palette that holds every opaque colour of the frames, or false when they need more than
// 256 entries.
bool CollectPalette(const DecodedImage& image, CountedVector<uint32_t>& palette,
                    std::map<uint32_t, uint8_t>& index) {
    for (const ImageFrame& f : image.frames)
        for (uint32_t px : f.bgra) {
            if (!(px >> 24) || index.count(Rgb(px)))
                continue;
            // Position 255 is the last that fits a byte, so the 257th colour ends the search.
            // palette and index are then left partly filled, which does no harm because the
            // true-colour path reads neither.
            if (palette.size() == 256)
                return false;
            index[Rgb(px)] = uint8_t(palette.size());
            palette.push_back(Rgb(px));
        }
    return true;
}

// Writes three bytes an entry with the highest first, so 0x102030 becomes 0x10, 0x20, 0x30.
void SetPalette(Picture& picture, const CountedVector<uint32_t>& palette) {
    picture.palette.clear();
    for (uint32_t rgb : palette) {
        picture.palette.push_back(uint8_t(rgb >> 16));
        picture.palette.push_back(uint8_t(rgb >> 8));
        picture.palette.push_back(uint8_t(rgb));
    }
}

// An index no opaque pixel of the frame uses, for its see-through pixels; -1 when every index
// is taken.
int FreeIndex(const PictureFrame& frame, const CountedVector<uint8_t>& opaque) {
    bool used[256] = {};
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        if (opaque[i])
            used[frame.pixels[i]] = true;
    // Searches from the top because palettes fill from 0: a frame using indices 0 to 4 gets 255.
    for (int i = 255; i >= 0; --i)
        if (!used[i])
            return i;
    return -1;
}

// Indexed frames: each frame's pixels through map; see-through pixels get an index of their
// own when the frame has any.
template <class Map> void IndexedFrames(const DecodedImage& image, Picture& picture, Map&& map) {
    for (const ImageFrame& f : image.frames) {
        PictureFrame out;
        out.x = uint16_t(f.x), out.y = uint16_t(f.y);
        out.width = uint16_t(f.width), out.height = uint16_t(f.height);
        out.delay = uint16_t(f.delay);
        out.pixels.resize(f.bgra.size());
        CountedVector<uint8_t> opaque(f.bgra.size());
        bool anyClear = false;
        for (size_t i = 0; i < f.bgra.size(); ++i) {
            // See-through pixels hold 0 only for now. Their index can't be chosen until all opaque
            // pixels are mapped, since it must differ from each of those.
            opaque[i] = (f.bgra[i] >> 24) != 0;
            anyClear |= !opaque[i];
            out.pixels[i] = opaque[i] ? map(f.bgra[i]) : 0;
        }
        if (anyClear) {
            // Chosen anew for each frame, so two frames of one picture may mark see-through pixels
            // with different indices.
            int free = FreeIndex(out, opaque);
            out.transparent = free;
            for (size_t i = 0; i < out.pixels.size() && free >= 0; ++i)
                if (!opaque[i])
                    out.pixels[i] = uint8_t(free);
        }
        picture.frames.push_back(std::move(out));
    }
}

// True colour: frames drawn in turn on the picture, each written whole. Whole frames may hold
// at most maxBytes of pixels in all: many small frames of a large picture would otherwise ask
// for far more memory than their file could justify (std::bad_alloc before anything is taken).
void TrueColourFrames(const DecodedImage& image, Picture& picture, size_t maxBytes) {
    const size_t frameBytes = size_t(image.width) * image.height * 3;
    // Dividing the budget avoids a product that could overflow, and the test for 0 avoids dividing
    // by zero. A 1000 by 1000 picture takes 3,000,000 bytes a frame, so a budget of 256 MB allows
    // 89 frames.
    if (frameBytes && image.frames.size() > maxBytes / frameBytes)
        throw std::bad_alloc();
    CountedVector<uint32_t> canvas(size_t(image.width) * image.height, 0);
    for (const ImageFrame& f : image.frames) {
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x) {
                uint32_t px = f.bgra[size_t(y) * f.width + x];
                // Any alpha above 0 replaces the canvas pixel outright; nothing is blended. Pixels
                // with alpha 0 let the earlier frames show through. The index assumes that the
                // frame lies inside the picture.
                if (px >> 24)
                    canvas[size_t(f.y + y) * image.width + f.x + x] = px;
            }
        PictureFrame out;
        out.width = uint16_t(image.width), out.height = uint16_t(image.height);
        out.delay = uint16_t(f.delay);
        out.pixels.resize(canvas.size() * 3);
        // Copies the low three bytes of each pixel, which on a little-endian machine are blue,
        // green and red. The alpha byte is left behind.
        for (size_t i = 0; i < canvas.size(); ++i)
            std::memcpy(&out.pixels[3 * i], &canvas[i], 3); // BGR
        picture.frames.push_back(std::move(out));
        // Clears the frame's rectangle after the frame has been stored, so the change shows from
        // the next frame on. Doing it earlier would erase the frame itself.
        if (f.disposal == 2)
            for (uint32_t y = 0; y < f.height; ++y)
                for (uint32_t x = 0; x < f.width; ++x)
                    canvas[size_t(f.y + y) * image.width + f.x + x] = 0;
    }
}

// GIF frames keep their indices when they share the first frame's palette.
bool GifFrames(const DecodedImage& image, uint32_t gifIndex, Picture& picture) {
    const CountedVector<uint32_t>& first = image.frames[0].palette;
    // Every frame is checked before picture is touched, so false leaves it clean for the next
    // attempt. The first frame's palette serves as the reference, so there must be at least one
    // frame.
    for (const ImageFrame& f : image.frames)
        if (f.palette != first || f.indices.size() != f.bgra.size())
            return false;
    SetPalette(picture, first);
    for (const ImageFrame& f : image.frames) {
        PictureFrame out;
        out.x = uint16_t(f.x), out.y = uint16_t(f.y);
        out.width = uint16_t(f.width), out.height = uint16_t(f.height);
        out.delay = uint16_t(f.delay);
        // 0xFFFF keeps each frame's own transparent index. Any other value overrides it for all
        // frames with its low byte, so 0x0105 gives 5.
        out.transparent = gifIndex != 0xFFFF ? int(gifIndex & 0xFF) : f.transparent;
        out.pixels.assign(f.indices.begin(), f.indices.end());
        picture.frames.push_back(std::move(out));
    }
    return true;
}

Bytes WriteStream(const Picture& picture, int level) {
    std::vector<uint8_t> blocks = mediacodec::EncodePicture(picture, kPieceBytes, level);
    mediacodec::CodecBlock start;
    // The first block is parsed only for its length: the information block has to go between it
    // and the rest of the encoded picture.
    if (!mediacodec::ReadCodecBlock(blocks.data(), blocks.size(), &start))
        throw CompressorError{VQM_ERR_PICTURE};
    mediatools::XrtInfoRecord info;
    info.ownPicture = 1;
    uint8_t payload[mediatools::kMaxInfoPayload];
    size_t payloadLength = 0;
    mediatools::EncodeInfoRecord(info, payload, sizeof payload, &payloadLength);
    Bytes out(kXrtStreamHeader, kXrtStreamHeader + 8);
    // The order is stream header, first picture block, information block, remaining picture
    // blocks, end byte.
    out.insert(out.end(), blocks.data(), blocks.data() + start.total);
    std::vector<uint8_t> infoBlock;
    mediacodec::AppendCodecBlock(infoBlock, mediatools::kBlockInfo, payload, payloadLength);
    out.insert(out.end(), infoBlock.begin(), infoBlock.end());
    out.insert(out.end(), blocks.begin() + ptrdiff_t(start.total), blocks.end());
    out.push_back(0xC0 | mediatools::kBlockEnd);
    return out;
}

} // namespace

Bytes CompressImage(const uint8_t* data, size_t length, uint8_t kind, const VqmImageParams& p) {
    if (kind == VQM_KIND_PICTURE43)
        throw CompressorError{VQM_ERR_PICTURE}; // a picture kind this library does not read
    if (kind != VQM_KIND_DETECT)
        throw CompressorError{VQM_ERR_KIND};
    // Level 0 stands for the default of 6, while 1 to 9 are used as given.
    int level = p.level == 0 ? 6 : int(p.level);
    if (level > 9 || p.option > 3)
        throw CompressorError{VQM_ERR_ARGUMENT};
    DecodedImage image;
    // Decoded frames may hold 8 bytes, whole true-colour frames 64 bytes, per byte of the file
    // beyond 256 MB.
    const size_t slack = size_t(256) << 20;
    // The budget is 256 MB plus 64 bytes for each byte of the file, so a 1 MB file gets 320 MB.
    // The comparison comes first because the multiplication could wrap for a huge length; the
    // budget then stays at the maximum.
    const size_t frameBudget = length > (SIZE_MAX - slack) / 64 ? SIZE_MAX : slack + 64 * length;
    switch (DecodeImage(data, length, false, slack + 8 * length, &image)) {
    case ImageResult::Ok:
        break;
    case ImageResult::TooLarge:
        throw CompressorError{VQM_ERR_TOO_LARGE};
    case ImageResult::NoMemory:
        // Thrown as the same exception that TrueColourFrames uses for an exceeded budget, so
        // callers handle both shortages alike.
        throw std::bad_alloc();
    default:
        throw CompressorError{VQM_ERR_PICTURE};
    }
    Picture picture;
    picture.width = uint16_t(image.width);
    picture.height = uint16_t(image.height);
    CountedVector<uint32_t> palette;
    std::map<uint32_t, uint8_t> index;
    // For these options GIF indices are kept if the frames allow it, then a palette is collected
    // from the pixels, and true colour comes last. GifFrames and CollectPalette do their work
    // inside the conditions, so the order of the branches matters.
    bool sourceKind = p.option == VQM_IMAGE_SOURCE_KIND || p.option == VQM_IMAGE_SOURCE_KIND2;
    if (p.option == VQM_IMAGE_332) {
        picture.format = mediacodec::kPixelIndexed8;
        Palette332(palette);
        SetPalette(picture, palette);
        // The palette is fixed beforehand, so each opaque pixel goes to its nearest entry and the
        // number of colours in the source does not matter.
        NearestColour nearest(palette);
        IndexedFrames(image, picture, [&](uint32_t px) { return nearest(px); });
    } else if (sourceKind && image.kind == ImageKind::Gif &&
               GifFrames(image, p.gifIndex, picture)) {
        picture.format = mediacodec::kPixelIndexed8;
    } else if (sourceKind && image.indexed && CollectPalette(image, palette, index)) {
        picture.format = mediacodec::kPixelIndexed8;
        SetPalette(picture, palette);
        // The lookup finds an entry each time: CollectPalette added every opaque colour, and
        // IndexedFrames calls this only for opaque pixels. A missing colour would silently be
        // inserted as index 0.
        IndexedFrames(image, picture, [&](uint32_t px) { return index[Rgb(px)]; });
    } else {
        picture.format = mediacodec::kPixelBgr24;
        TrueColourFrames(image, picture, frameBudget);
    }
    return WriteStream(picture, level);
}

} // namespace vqkez
