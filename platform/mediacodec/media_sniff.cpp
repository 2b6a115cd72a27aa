#include "media_sniff.h"

#include "codec_blocks.h"
#include "codec_formats.h"

#include <cstring>

namespace mediacodec {

namespace {

constexpr size_t kMaxBlocks = 1u << 16; // the stream walk is bounded

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

bool Starts(const uint8_t* d, size_t n, const char* magic) {
    size_t m = std::strlen(magic);
    return n >= m && std::memcmp(d, magic, m) == 0;
}

// Bytes of blocks after which a stream without an information block is taken as known.
constexpr size_t kKnownAfter = 64 * 1024;

// Walks the blocks after the 8-byte header. Picture starts set the picture flag (the first
// one's payload, when it has one, the size); the information block gives the sound and MIDI
// flags and says whether the picture is the stream's own. The header counts as known once the walk
// met the information block, the end block or marker, or kKnownAfter bytes of blocks; a block
// that runs past the data before that means the stream is still arriving.
void WalkXrt(const uint8_t* d, size_t n, MediaInfo& info) {
    size_t at = 8;
    CodecBlock block;
    for (size_t blocks = 0; blocks < kMaxBlocks && at < n; ++blocks) {
        if (at - 8 >= kKnownAfter) {
            info.complete = true;
            return;
        }
        if (!ReadCodecBlock(d + at, n - at, &block))
            return;
        if (block.type < 0 || block.type == 11) {
            info.complete = true;
            return;
        }
        if (IsPictureStart(block.type)) {
            // The first start that carries its pixel format, width and height sizes the
            // picture, so a player opened over the bare stream knows the size it shows.
            if (!(info.flags & kMediaHasPicture) && block.length >= 6) {
                info.width = Le16(block.payload + 2);
                info.height = Le16(block.payload + 4);
            }
            info.flags |= kMediaHasPicture;
        }
        if (block.type == 56) {
            // version byte, then flags A: bit 1 own picture, bit 2 sound, bit 3 MIDI. A sound or
            // MIDI stream carries a built-in picture for players to show; it is not the
            // stream's own.
            if (block.length >= 2) {
                if (!(block.payload[1] & 0x2))
                    info.flags &= ~kMediaHasPicture;
                if (block.payload[1] & 0x4)
                    info.flags |= kMediaHasSound;
                if (block.payload[1] & 0x8)
                    info.flags |= kMediaHasMidi;
            }
            info.complete = true;
            return;
        }
        at += block.total;
    }
    info.complete = at - 8 >= kKnownAfter;
}

// The size from the first start-of-frame segment; 0 by 0 when none is in the data.
void JpegSize(const uint8_t* d, size_t n, MediaInfo& info) {
    size_t at = 2;
    while (at + 1 < n) {
        if (d[at] != 0xFF)
            return;
        uint8_t marker = d[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA || n - at < 2)
            return;
        size_t len = Be16(d + at);
        if (len < 2)
            return;
        bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (n - at < 7)
                return;
            info.height = Be16(d + at + 3);
            info.width = Be16(d + at + 5);
            return;
        }
        if (len > n - at)
            return;
        at += len;
    }
}

bool Bmp(const uint8_t* d, size_t n, MediaInfo& info) {
    if (!Starts(d, n, "BM") || n < 18)
        return false;
    int32_t headerSize = Le32(d + 14);
    if (headerSize == 12) {
        if (n < 22)
            return false;
        info.width = Le16(d + 18);
        info.height = Le16(d + 20);
        return true;
    }
    if (headerSize < 40 || headerSize > 124 || n < 26)
        return false;
    int32_t w = Le32(d + 18), h = Le32(d + 22);
    if (w <= 0 || h == 0 || h == INT32_MIN)
        return false;
    info.width = w;
    info.height = h < 0 ? -h : h;
    return true;
}

} // namespace

MediaInfo MediaSniff(const uint8_t* d, size_t n) {
    MediaInfo info;
    if (!d || n == 0)
        return info;
    if (n >= 8 && d[0] == 'V' && d[1] == 'Q' && (d[2] == 3 || d[2] == 4)) {
        info.kind = MediaKind::Xrt;
        WalkXrt(d, n, info);
        return info;
    }
    if (Bmp(d, n, info)) {
        info.kind = MediaKind::Bmp;
        return info;
    }
    info.width = info.height = 0;
    if ((Starts(d, n, "GIF87a") || Starts(d, n, "GIF89a")) && n >= 10) {
        info.kind = MediaKind::Gif;
        info.width = Le16(d + 6);
        info.height = Le16(d + 8);
        return info;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        info.kind = MediaKind::Jpeg;
        JpegSize(d, n, info);
        return info;
    }
    if (Starts(d, n, "MThd") && n >= 14) {
        info.kind = MediaKind::Midi;
        return info;
    }
    if (Starts(d, n, "RIFF") && n >= 12 && std::memcmp(d + 8, "WAVE", 4) == 0) {
        info.kind = MediaKind::Wav;
        return info;
    }
    return info;
}

uint32_t MediaFourCC(MediaKind kind) {
    auto cc = [](const char* s) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
    };
    switch (kind) {
    case MediaKind::Xrt:
        return cc("XRTf");
    case MediaKind::Bmp:
        return cc("BMP ");
    case MediaKind::Gif:
        return cc("GIFf");
    case MediaKind::Jpeg:
        return cc("JPEG");
    default:
        return 0;
    }
}

int32_t MediaCompressorType(MediaKind kind) {
    switch (kind) {
    case MediaKind::Xrt:
        return 32;
    case MediaKind::Bmp:
        return 33;
    case MediaKind::Gif:
        return 35;
    case MediaKind::Jpeg:
        return 36;
    case MediaKind::Midi:
        return 37;
    case MediaKind::Wav:
        return 38;
    default:
        return 0;
    }
}

} // namespace mediacodec
