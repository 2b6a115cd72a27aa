/*
 * Writes a picture as a run of codec blocks and reads it back. EncodePicture emits a start block,
 * a palette for indexed pictures, then for each frame a header, its rows as one zlib stream cut
 * into data blocks, and an end block. DecodePicture walks the same order as a small state machine,
 * gathers each frame's pixels through an inflater of its own, and can also draw the finished
 * frames onto one canvas. GetImageInfo stops at the first picture start and copies only its
 * fields.
 */
#include "picture_codec.h"

#include "codec_blocks.h"
#include "lossless_codec.h"
#include "zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace mediacodec {

namespace {

// Largest picture the decoder draws; bigger ones are refused rather than allocated.
constexpr size_t kMaxCanvasBytes = size_t(64) << 20;
// Deflate cannot expand more than about a thousandfold, so no honest picture needs more.
constexpr size_t kInflateRatio = 1032;

// Steps over the 8-byte stream header if there is one and shortens *n to match; a bare run of
// blocks passes unchanged. The length test comes first, so data is not read when fewer than 8
// bytes are there.
const uint8_t* SkipStreamHeader(const uint8_t* data, size_t* n) {
    if (*n >= 8 && data[0] == 'V' && data[1] == 'Q') {
        *n -= 8;
        return data + 8;
    }
    return data;
}

using FrameInflater = InflateStream;

// Copies a frame over what earlier frames left on the canvas. It checks no bounds: DecodePicture
// must already have checked the rectangle, the pixel count and the canvas size.
void DrawFrame(const Picture& picture, const PictureFrame& frame, std::vector<uint8_t>& canvas) {
    size_t bpp = PictureBytesPerPixel(picture.format);
    for (size_t row = 0; row < frame.height; ++row) {
        for (size_t col = 0; col < frame.width; ++col) {
            const uint8_t* src = frame.pixels.data() + (row * frame.width + col) * bpp;
            // Transparency applies to indexed pixels only; a skipped pixel keeps the canvas value
            // below it.
            if (bpp == 1 && frame.transparent >= 0 && *src == frame.transparent)
                continue;
            // In a picture 10 wide at one byte per pixel, a frame 4 wide at x 3, y 2 takes row 1,
            // column 2 from source byte 6 to canvas byte (2 + 1) * 10 + 3 + 2 = 35.
            uint8_t* dst =
                canvas.data() + ((frame.y + row) * size_t(picture.width) + frame.x + col) * bpp;
            std::memcpy(dst, src, bpp);
        }
    }
}

} // namespace

// 0 marks a format that is not supported; DecodePicture refuses the picture on it.
size_t PictureBytesPerPixel(uint16_t format) {
    return format == kPixelIndexed8 ? 1 : format == kPixelBgr24 ? 3 : 0;
}

// Six 16-bit fields at offsets 0 to 10. DecodePicture and GetImageInfo read them at the same
// offsets, so the three must change together.
std::vector<uint8_t> PictureStartPayload(const Picture& picture) {
    std::vector<uint8_t> p(kPictureStartBytes);
    PutU16(&p[0], picture.format);
    PutU16(&p[2], picture.width);
    PutU16(&p[4], picture.height);
    for (int i = 0; i < 3; ++i)
        PutU16(&p[6 + 2 * i], picture.carried[i]);
    return p;
}

// pieceBytes must be above 0, because the loop that cuts the packed rows advances by it. Failures
// come out as std::bad_alloc, also for a level outside 1 to 9, which leaves the compressor not
// Ready.
std::vector<uint8_t> EncodePicture(const Picture& picture, size_t pieceBytes, int level) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> start = PictureStartPayload(picture);
    AppendCodecBlock(out, kPictureStartWritten, start.data(), start.size());
    if (picture.format == kPixelIndexed8) {
        std::vector<uint8_t> pal(2);
        // The palette holds three bytes per colour, so 768 bytes are written as a count of 256,
        // the most DecodePicture accepts.
        PutU16(&pal[0], uint16_t(picture.palette.size() / 3));
        pal.insert(pal.end(), picture.palette.begin(), picture.palette.end());
        AppendCodecBlock(out, kPicturePalette, pal.data(), pal.size());
    }
    // One deflate state for every frame: many small frames would otherwise each pay for
    // setting one up.
    LosslessCompressor rows(level);
    if (!rows.Ready())
        throw std::bad_alloc();
    std::vector<uint8_t> packed;
    bool first = true;
    for (const PictureFrame& frame : picture.frames) {
        // A frame that covers the picture with no delay and no transparent index gets an empty
        // header, and the decoder fills in the picture's size. Any other value needs the 12-byte
        // form.
        bool whole = frame.x == 0 && frame.y == 0 && frame.width == picture.width &&
                     frame.height == picture.height && frame.delay == 0 && frame.transparent < 0;
        if (whole) {
            AppendCodecBlock(out, kPictureFrameHeader, nullptr, 0);
        } else {
            uint8_t head[12];
            PutU16(head + 0, frame.x);
            PutU16(head + 2, frame.y);
            PutU16(head + 4, frame.width);
            PutU16(head + 6, frame.height);
            PutU16(head + 8, frame.delay);
            // 0xFFFF stands for no transparent index; the decoder turns it back into -1.
            PutU16(head + 10, frame.transparent < 0 ? 0xFFFF : uint16_t(frame.transparent));
            AppendCodecBlock(out, kPictureFrameHeader, head, sizeof head);
        }
        packed.resize(LosslessBound(frame.pixels.size()));
        size_t packedLength = 0;
        // A frame whose rows could not be packed is never written as an empty one.
        if (rows.Compress(frame.pixels.data(), frame.pixels.size(), packed.data(), packed.size(),
                          &packedLength) != kCodecOk)
            throw std::bad_alloc();
        // Cuts the stream without regard to rows: 2500 packed bytes with pieceBytes 1000 become
        // blocks of 1000, 1000 and 500. The decoder's inflate state carries over from one to the
        // next.
        for (size_t at = 0; at < packedLength; at += pieceBytes) {
            size_t piece = std::min(pieceBytes, packedLength - at);
            AppendCodecBlock(out, kPictureFrameData, packed.data() + at, piece);
        }
        AppendCodecBlock(out, kPictureFrameEnd, nullptr, 0);
        if (first)
            AppendCodecBlock(out, kPictureFirstFrameDone, nullptr, 0);
        first = false;
    }
    return out;
}

// started says that a picture start was read, inFrame that a frame header awaits its end block.
// *picture and *canvas fill as blocks arrive, so after a failure they may hold a partial result. A
// frame still open when the blocks run out is left out of picture->frames without an error.
CodecResult DecodePicture(const uint8_t* data, size_t n, Picture* picture,
                          std::vector<uint8_t>* canvas) {
    *picture = Picture();
    if (canvas)
        canvas->clear();
    size_t inputBytes = n;
    data = SkipStreamHeader(data, &n);
    bool started = false;
    bool inFrame = false;
    size_t frameBytes = 0;
    std::unique_ptr<FrameInflater> inflater;
    PictureFrame frame;
    size_t bpp = 0;
    for (size_t at = 0; at < n;) {
        CodecBlock block;
        if (!ReadCodecBlock(data + at, n - at, &block))
            return kCodecBadData;
        at += block.total;
        if (block.type == kStreamEndBlock)
            break;
        if (block.type < 0)
            continue;
        if (IsPictureStart(block.type)) {
            if (started)
                break; // a second picture begins
            if (block.length < kPictureStartBytes)
                return kCodecBadData;
            picture->format = GetU16(block.payload);
            picture->width = GetU16(block.payload + 2);
            picture->height = GetU16(block.payload + 4);
            for (int i = 0; i < 3; ++i)
                picture->carried[i] = GetU16(block.payload + 6 + 2 * i);
            bpp = PictureBytesPerPixel(picture->format);
            // The claimed size is checked before the canvas is allocated. A 100-byte input may
            // claim at most 1032 * 100 + 65536 = 168736 bytes, so 320 by 240 indexed (76800)
            // passes and 640 by 480 (307200) is refused.
            size_t canvasBytes = size_t(picture->width) * picture->height * bpp;
            if (bpp == 0 || canvasBytes > kMaxCanvasBytes ||
                canvasBytes > kInflateRatio * inputBytes + 65536)
                return kCodecBadData;
            if (canvas)
                canvas->assign(canvasBytes, 0);
            started = true;
            continue;
        }
        if (!started)
            continue;
        switch (block.type) {
        case kPicturePalette: {
            if (block.length < 2)
                return kCodecBadData;
            size_t count = GetU16(block.payload);
            // The block must hold all the colours it counts, 770 bytes for 256 of them; bytes
            // beyond that are ignored.
            if (count == 0 || count > 256 || block.length < 2 + 3 * count)
                return kCodecBadData;
            picture->palette.assign(block.payload + 2, block.payload + 2 + 3 * count);
            break;
        }
        case kPictureFrameHeader: {
            if (inFrame)
                return kCodecBadData;
            frame = PictureFrame();
            if (block.length == 0) {
                frame.width = picture->width;
                frame.height = picture->height;
            } else {
                if (block.length < 12)
                    return kCodecBadData;
                frame.x = GetU16(block.payload);
                frame.y = GetU16(block.payload + 2);
                frame.width = GetU16(block.payload + 4);
                frame.height = GetU16(block.payload + 6);
                frame.delay = GetU16(block.payload + 8);
                uint16_t t = GetU16(block.payload + 10);
                frame.transparent = t == 0xFFFF ? -1 : int(t);
                // DrawFrame relies on this rectangle check. The sums are made in size_t, and a
                // frame may touch the right and bottom edges but not pass them. A transparent
                // index has to fit the one byte of an indexed pixel.
                if (size_t(frame.x) + frame.width > picture->width ||
                    size_t(frame.y) + frame.height > picture->height || (frame.transparent > 255))
                    return kCodecBadData;
            }
            frameBytes = size_t(frame.width) * frame.height * bpp;
            // Every frame is a separate zlib stream and gets a new inflate state. A failed
            // allocation of the object throws, while a failed zlib setup is returned as
            // kCodecNoMemory.
            inflater = std::make_unique<FrameInflater>();
            if (!inflater->ready)
                return kCodecNoMemory;
            inFrame = true;
            break;
        }
        case kPictureFrameData: {
            if (!inFrame)
                return kCodecBadData;
            z_stream& s = inflater->stream;
            s.next_in = const_cast<Bytef*>(block.payload);
            s.avail_in = uInt(block.length);
            uint8_t chunk[4096];
            while (s.avail_in > 0) {
                s.next_out = chunk;
                s.avail_out = sizeof chunk;
                int rc = inflate(&s, Z_NO_FLUSH);
                size_t produced = sizeof chunk - s.avail_out;
                // Tested before the insert, so the pixels never outgrow the frame and the
                // subtraction cannot wrap.
                if (produced > frameBytes - frame.pixels.size())
                    return kCodecBadData;
                frame.pixels.insert(frame.pixels.end(), chunk, chunk + produced);
                if (rc == Z_STREAM_END) {
                    // Nothing may follow the stream's end. A later non-empty data block of the
                    // same frame fails here too, since a finished inflate keeps answering
                    // Z_STREAM_END and takes no input.
                    if (s.avail_in != 0)
                        return kCodecBadData;
                    break;
                }
                if (rc != Z_OK)
                    return kCodecBadData;
            }
            break;
        }
        case kPictureFrameEnd: {
            if (!inFrame)
                return kCodecBadData;
            // The frame's stream must have ended (check included) with every row in it.
            uint8_t probe = 0;
            z_stream& s = inflater->stream;
            s.next_in = &probe;
            s.avail_in = 0;
            s.next_out = &probe;
            s.avail_out = 1;
            // With no input left this call only asks whether inflate has reached its end. A frame
            // without data blocks or with a missing checksum fails, as does a complete stream with
            // too few pixels.
            if (inflate(&s, Z_FINISH) != Z_STREAM_END || frame.pixels.size() != frameBytes)
                return kCodecBadData;
            // Drawing comes before the push, which moves the pixels out of frame.
            if (canvas)
                DrawFrame(*picture, frame, *canvas);
            picture->frames.push_back(std::move(frame));
            frame = PictureFrame();
            inflater.reset();
            inFrame = false;
            break;
        }
        default:
            break; // markers and blocks of other kinds are carried past
        }
    }
    return started ? kCodecOk : kCodecBadData;
}

// words[0] must hold the structure's size on entry and keeps it. Unlike DecodePicture, a stream
// that is cut or has no picture start still gives kCodecOk, with the other words left at 0.
CodecResult GetImageInfo(const uint8_t* data, size_t n, VqImageInfo* info) {
    if (info == nullptr || info->words[0] != sizeof(VqImageInfo) || (data == nullptr && n != 0))
        return kCodecBadArgument;
    std::memset(info->words + 1, 0, sizeof(info->words) - sizeof(info->words[0]));
    data = SkipStreamHeader(data, &n);
    for (size_t at = 0; at < n;) {
        CodecBlock block;
        if (!ReadCodecBlock(data + at, n - at, &block))
            break;
        at += block.total;
        if (block.type == kStreamEndBlock)
            break;
        // The first picture start settles the answer: its format goes to word 1, width and height
        // to words 4 and 5, the carried values to words 6 to 8. One that is too short leaves them
        // 0, and no later start is tried.
        if (block.type >= 0 && IsPictureStart(block.type)) {
            if (block.length >= kPictureStartBytes) {
                info->words[1] = GetU16(block.payload);
                info->words[4] = GetU16(block.payload + 2);
                info->words[5] = GetU16(block.payload + 4);
                for (int i = 0; i < 3; ++i)
                    info->words[6 + i] = GetU16(block.payload + 6 + 2 * i);
            }
            break;
        }
    }
    return kCodecOk;
}

} // namespace mediacodec
