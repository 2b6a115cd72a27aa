// Header sniffing of the media codec library: which kind of media a byte run holds, with the
// picture size and the kinds of blocks a media stream carries. Reads at most length bytes of
// data, whatever the bytes claim.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediacodec {

enum class MediaKind { Unknown, Xrt, Bmp, Gif, Jpeg, Midi, Wav };

// Flags of a media stream.
enum : uint32_t {
    kMediaHasPicture = 0x1, // a picture start block (types 2, 22, 33, 64) of its own
    kMediaHasSound = 0x2,   // the information block announces sound
    kMediaHasMidi = 0x4     // the information block announces MIDI
};

struct MediaInfo {
    MediaKind kind = MediaKind::Unknown;
    uint32_t flags = 0;
    int32_t width = 0; // 0 when unknown
    int32_t height = 0;
    // Media streams: the walk met the information block, the end block or 64 KB of blocks, so
    // the flags are final; false while the head of the stream is still arriving.
    bool complete = false;
};

// Answers the kind of data[0, length); null data or length 0 is Unknown.
MediaInfo MediaSniff(const uint8_t* data, size_t length);

// The four-character type of a kind, first character most significant; 0 for none.
uint32_t MediaFourCC(MediaKind kind);

// The compressor's type number of a kind; 0 for none.
int32_t MediaCompressorType(MediaKind kind);

} // namespace mediacodec
