// Files and helpers shared by the stand-ins' tests: fixtures made before the run (pictures with
// Pillow's readings, speech, MIDI readings), and a player driven the way the engine drives it.
#pragma once

#include "vqmkkez.h"
#include "vqplkez.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace medialib {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty vector, not as an error, so a test that depends
// on the data checks for emptiness first.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reference directory comes from a macro set by the build. A Pillow reading lies beside its
// picture under the same name plus ".rgba".
inline std::string Picture(const std::string& name) {
    return std::string(PICTURE_REFERENCE_DIR) + "/" + name;
}
inline std::string Sound(const std::string& name) {
    return std::string(SOUND_REFERENCE_DIR) + "/" + name;
}

// Pillow's reading: RGBA rows top down.
struct Reference {
    uint32_t width = 0, height = 0;
    Bytes rgba;
    // The index is not checked, so x and y must lie inside the picture. With width 10, At(3, 2) is
    // byte (2 * 10 + 3) * 4 = 92. The cast widens the product before it can overflow 32 bits.
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// The file holds width and height as two 32-bit numbers, then the RGBA rows. One shorter than 8
// bytes gives a 0 by 0 reference with no pixels.
inline Reference ReadReference(const std::string& path) {
    Bytes b = ReadFile(path);
    Reference r;
    if (b.size() < 8)
        return r;
    std::memcpy(&r.width, &b[0], 4);
    std::memcpy(&r.height, &b[4], 4);
    r.rgba.assign(b.begin() + 8, b.end());
    return r;
}

// Scaling is switched on by the width alone, so a height given with width 0 leaves the picture at
// its own size. Fields not set here stay zero.
inline VqpPlayerSetup PlayerSetupFor(uint32_t colorClass = 24, int32_t width = 0,
                                     int32_t height = 0) {
    VqpPlayerSetup s{};
    s.size = sizeof s;
    s.colorClass = colorClass;
    s.maskWanted = 1;
    s.scaleToSize = width != 0;
    s.width = width;
    s.height = height;
    s.one = 1;
    s.noIndex = 0xFFFF;
    return s;
}

inline VqpPlayerReport Report(VqpHandle h) {
    VqpPlayerReport r{};
    r.size = sizeof r;
    VqpGetReport(h, &r);
    return r;
}

// A packed DIB in a locked global block, read pixel by pixel.
class DibView {
public:
    explicit DibView(void* global) : block_(static_cast<HGLOBAL>(global)) {
        // The lock is held for the life of the view. If it fails, base_ is null and only Valid()
        // may be called, because every reader goes through base_.
        base_ = static_cast<const uint8_t*>(GlobalLock(block_));
    }
    // Unlocks but does not free: the block stays with whoever owns it, so a view must end before
    // its block is freed.
    ~DibView() {
        if (base_)
            GlobalUnlock(block_);
    }
    // A copy would unlock the same block a second time.
    DibView(const DibView&) = delete;
    DibView& operator=(const DibView&) = delete;

    bool Valid() const { return base_ != nullptr; }
    int32_t Width() const { return Word(4); }
    // A negative height in the header marks rows stored top down; its size is still the picture's
    // height.
    int32_t Height() const { return Word(8) < 0 ? -Word(8) : Word(8); }
    uint32_t Bits() const { return base_[14]; }
    // 0x00RRGGBB of a pixel (palette colour for indexed DIBs), rows top down.
    uint32_t Pixel(int32_t x, int32_t y) const {
        uint32_t bits = Bits();
        // Indexed pictures are taken to carry a full palette: at 8 bits that is 256 entries of 4
        // bytes, so the rows begin at 40 + 1024 = 1064.
        size_t colours = bits <= 8 ? size_t(1) << bits : 0;
        const uint8_t* rows = base_ + 40 + 4 * colours;
        // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 16
        // bytes.
        size_t rowBytes = (size_t(bits) * Width() + 31) / 32 * 4;
        // A positive height means the bottom row is stored first, so y is counted from the other
        // end.
        const uint8_t* row = rows + rowBytes * size_t(Word(8) > 0 ? Height() - 1 - y : y);
        uint32_t index;
        switch (bits) {
        case 32:
        case 24: {
            const uint8_t* p = row + x * (bits / 8);
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        case 8:
            index = row[x];
            break;
        case 4:
            // The left pixel of a pair is in the high four bits.
            index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
            break;
        default:
            // The leftmost of eight pixels is the highest bit: x = 0 shifts by 7, x = 7 by 0.
            index = (row[x / 8] >> (7 - x % 8)) & 1;
            break;
        }
        // Palette entries are stored blue, green, red and a spare byte, the same order as 24-bit
        // pixels.
        const uint8_t* q = base_ + 40 + 4 * index;
        return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
    // Tests the palette colour and not the stored bit, so a set bit counts as opaque only if its
    // entry is not black.
    bool MaskBit(int32_t x, int32_t y) const { return Pixel(x, y) != 0; }

private:
    int32_t Word(size_t at) const {
        int32_t v;
        std::memcpy(&v, base_ + at, 4);
        return v;
    }
    HGLOBAL block_;
    const uint8_t* base_ = nullptr;
};

// Opens a player on the setup and feeds the whole data with the end mark and one heartbeat.
struct PlayedPicture {
    VqpHandle handle = nullptr;
    void* image = nullptr;
    void* mask = nullptr;
    int32_t openResult = 0, beatResult = 0;

    // After a refused open nothing else is called: both blocks stay null and beatResult stays 0,
    // so tests check openResult first.
    PlayedPicture(const Bytes& data, const VqpPlayerSetup& setup) {
        openResult = VqpOpen(&handle, &setup);
        if (openResult)
            return;
        VqpInputStream(handle, data.data(), int32_t(data.size()));
        VqpSetEOFMark(handle);
        beatResult = VqpHeartBeat(handle);
        VqpGetImage(handle, &image);
        VqpGetMask(handle, &mask);
    }
    // Blocks handed out by VqpGetImage and VqpGetMask are freed here, after the player is closed.
    // Views on them must be gone by then.
    ~PlayedPicture() {
        VqpClose(handle);
        if (image)
            GlobalFree(static_cast<HGLOBAL>(image));
        if (mask)
            GlobalFree(static_cast<HGLOBAL>(mask));
    }
    PlayedPicture(const PlayedPicture&) = delete;
    PlayedPicture& operator=(const PlayedPicture&) = delete;
};

// A whole media stream from a compressor call chain; empty after any failure (status says).
inline Bytes CompressWith(int32_t openStatus, VqmHandle h, int32_t* status) {
    Bytes out;
    *status = openStatus;
    // The order is fixed: VqmCompress reports the size, the buffer is made that large, and
    // VqmGetXrt then fills it.
    if (openStatus == 0) {
        int32_t size = 0;
        *status = VqmCompress(h, &size);
        if (*status == 0) {
            out.resize(size_t(size));
            *status = VqmGetXrt(h, out.data(), size, nullptr);
            if (*status)
                out.clear();
        }
    }
    // Closes the handle on each path, a refused open included, so callers hand it over and must
    // not close it themselves.
    VqmClose(h);
    return out;
}

// The result of the open is passed on unchecked; CompressWith turns a refusal into an empty stream
// and its status.
inline Bytes CompressPicture(const Bytes& file, uint32_t option, int32_t* status,
                             uint32_t gifIndex = 0xFFFF) {
    VqmImageParams p{};
    p.size = sizeof p;
    p.level = 5;
    p.option = option;
    p.minusOne = -1;
    p.gifIndex = gifIndex;
    VqmHandle h = nullptr;
    int32_t r = VqmOpenImage(&h, file.data(), int32_t(file.size()), 0, &p);
    return CompressWith(r, h, status);
}

inline Bytes CompressSound(const Bytes& file, int32_t* status) {
    VqmAudioParams p{};
    p.size = sizeof p;
    p.valueA = 5;
    p.option = 0;
    p.valueB = 6;
    VqmHandle h = nullptr;
    int32_t r = VqmOpenAudio(&h, file.data(), int32_t(file.size()), 0, &p);
    return CompressWith(r, h, status);
}

inline Bytes CompressMidiFile(const Bytes& file, int32_t* status) {
    VqmMidiParams p{};
    p.size = sizeof p;
    VqmHandle h = nullptr;
    int32_t r = VqmOpenMIDI(&h, file.data(), int32_t(file.size()), &p);
    return CompressWith(r, h, status);
}

} // namespace medialib
