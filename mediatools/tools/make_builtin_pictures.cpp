// Makes the built-in picture assets with the picture coder and writes them as C++ arrays.
//   make_builtin_pictures FILE           writes the source to FILE (committed as
//                                        mediatools/builtin_pictures.cpp)
//   make_builtin_pictures --check FILE   exits 1 unless FILE holds exactly what it would write
// The build runs the check as a test, so the committed assets stay what this tool makes.
#include "codec_blocks.h"
#include "codec_formats.h"
#include "lossless_codec.h"
#include "picture_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace mediacodec;

namespace {

// Pixels of a small drawing: a frame, a filled disc and a stem, in colour indexes 0-3.
std::vector<uint8_t> Drawing(int w, int h) {
    // One byte per pixel, row by row. For 48 by 40 the disc centre is (16, 26) with radius 6, and
    // the stem runs up column 22 to row 7.
    std::vector<uint8_t> px(size_t(w) * h, 0);
    // The lower limit of 1 keeps a radius for tiny pictures, where a side under 6 would divide to
    // zero.
    int cx = w / 3, cy = h * 2 / 3, r = std::max(1, std::min(w, h) / 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The order of the tests decides overlaps: the frame wins over the disc and the disc
            // over the stem, so (22, 26) in a 48 by 40 drawing gets 2, not 3. In a picture one
            // pixel wide every pixel is frame.
            uint8_t v = 0;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                v = 1;
            else if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                v = 2;
            else if (x == cx + r && y > h / 6 && y <= cy)
                v = 3;
            px[size_t(y) * w + x] = v;
        }
    return px;
}

// Blocks of one picture in the order given by types (22 start, 23 palette, 24 header, 25 data
// pieces, 15, 7, and any skipped type), padded in the block of type padType to exactly
// targetSize bytes.
std::vector<uint8_t> Build(const std::vector<int>& types, uint16_t w, uint16_t h,
                           const uint8_t* startPayload, int colours, size_t targetSize,
                           int padType) {
    // Folds the indexes into the palette: with two colours 2 becomes 0 and 3 becomes 1, and with
    // one colour all become 0.
    std::vector<uint8_t> pixels = Drawing(w, h);
    for (auto& p : pixels)
        p = uint8_t(p % colours);
    std::vector<uint8_t> packed(LosslessBound(pixels.size()));
    size_t packedLength = 0;
    LosslessCompress(pixels.data(), pixels.size(), packed.data(), packed.size(), &packedLength);
    packed.resize(packedLength);
    // The number of data pieces has to be known before the first is cut, since each piece's bounds
    // depend on it.
    size_t pieces = 0;
    for (int t : types)
        pieces += t == 25;
    // Four colours of three bytes, so colours must not exceed 4 or the palette copy would read
    // past the array.
    const uint8_t rgb[12] = {255, 255, 255, 0, 0, 0, 40, 60, 160, 200, 40, 40};
    // Rebuilds the whole picture with one more padding byte each time until the size matches.
    // Measuring the result avoids any assumption about how many header bytes AppendCodecBlock
    // adds.
    for (size_t pad = 0; pad < 600; ++pad) {
        std::vector<uint8_t> out;
        size_t piece = 0;
        for (int t : types) {
            std::vector<uint8_t> payload;
            switch (t) {
            case 22:
                payload.assign(startPayload, startPayload + 12);
                break;
            case 23:
                payload = {uint8_t(colours), 0};
                payload.insert(payload.end(), rgb, rgb + 3 * colours);
                break;
            case 25: {
                // Each piece ends where the next begins, so rounding loses nothing: 100 bytes in
                // three pieces split at 33 and 66, and the last piece takes 34.
                size_t from = packed.size() * piece / pieces;
                size_t to = packed.size() * (piece + 1) / pieces;
                payload.assign(packed.begin() + from, packed.begin() + to);
                ++piece;
                break;
            }
            // Other types get an empty payload, unless one is the padding type and is filled with
            // zeros below.
            default:
                break;
            }
            if (t == padType)
                payload.resize(payload.size() + pad, 0);
            AppendCodecBlock(out, t, payload.data(), payload.size());
        }
        if (out.size() == targetSize)
            return out;
        // More padding only makes the picture larger, so once the target is passed there is no
        // point in going on.
        if (out.size() > targetSize)
            break;
    }
    // The tool stops here instead of returning a picture of the wrong size, because the array
    // sizes in the written source follow from these lengths.
    std::fprintf(stderr, "cannot reach %zu bytes\n", targetSize);
    std::exit(1);
}

// Writes sixteen bytes to a line. The text buffer holds 63 characters, and snprintf would cut the
// opening line of an array with a very long name.
void Print(std::string& out, const char* name, const std::vector<uint8_t>& bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "const uint8_t %s[%zu] = {", name, bytes.size());
    out += text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
        out += text;
    }
    out += "\n};\n\n";
}

// The text must come out the same on each run, because the check compares it with the committed
// file byte for byte.
std::string Source() {
    // Bytes 2 to 5 hold width and height, low byte first: 0x29 and 0x25 are 41 and 37. They must
    // agree with the sizes given to Build, which draws from its own arguments.
    const uint8_t midiStart[12] = {0x00, 0x00, 0x29, 0x00, 0x25, 0x00,
                                   0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    const uint8_t kind1Start[12] = {0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
                                    0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    const uint8_t kind0Start[12] = {0x00, 0x00, 0x20, 0x00, 0x25, 0x00,
                                    0x23, 0x05, 0xA0, 0x88, 0x88, 0x13};
    const uint8_t ownStart[12] = {0x00, 0x00, 0x30, 0x00, 0x28, 0x00,
                                  0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    // The stream is complete: 8 header bytes, 299 bytes of blocks and the end marker, 308 in all.
    std::vector<uint8_t> stream = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    std::vector<uint8_t> blocks =
        Build({22, 23, 28, 29, 30, 31, 24, 25, 25, 25, 15, 7}, 48, 40, ownStart, 4, 299, 28);
    stream.insert(stream.end(), blocks.begin(), blocks.end());
    stream.push_back(0xCB);
    // The extra 14 bytes are cut from the front again when printing, leaving a tail of 242.
    // Padding has to go into a block after that cut, so the start block must not be the padding
    // type.
    std::vector<uint8_t> midi =
        Build({22, 23, 28, 29, 30, 31, 24, 25, 25, 25, 15, 7}, 41, 37, midiStart, 4, 242 + 14, 28);
    // There are no skipped types in this list, so the padding goes behind the palette entries.
    std::vector<uint8_t> kind1 = Build({22, 23, 24, 25, 15, 7}, 1, 8, kind1Start, 1, 26 + 14, 23);
    std::vector<uint8_t> kind0 =
        Build({22, 23, 24, 25, 25, 15, 7}, 32, 37, kind0Start, 2, 204 + 14, 23);
    std::string out = "// Made by tools/make_builtin_pictures.cpp with the picture coder.\n"
                      "#include \"builtin_pictures.h\"\n\nnamespace mediatools {\n\n"
                      "// clang-format off\n";
    Print(out, "kBuiltinPictureStream", stream);
    Print(out, "kMidiPictureTail", std::vector<uint8_t>(midi.begin() + 14, midi.end()));
    Print(out, "kPcmPictureTail26", std::vector<uint8_t>(kind1.begin() + 14, kind1.end()));
    Print(out, "kPcmPictureTail204", std::vector<uint8_t>(kind0.begin() + 14, kind0.end()));
    out += "// clang-format on\n\n} // namespace mediatools\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_builtin_pictures [--check] FILE\n");
        return 2;
    }
    // The file name is the last argument in both forms.
    const char* path = argv[argc - 1];
    const std::string source = Source();
    if (check) {
        // Binary mode here and in the write below keeps line ends as they are, so the comparison
        // is exact. A file that cannot be opened reads as empty and fails the check.
        std::ifstream in(path, std::ios::binary);
        const std::string committed{std::istreambuf_iterator<char>(in), {}};
        if (committed != source) {
            std::fprintf(stderr,
                         "%s is not what the picture coder makes now; run "
                         "make_builtin_pictures %s\n",
                         path, path);
            return 1;
        }
        return 0;
    }
    std::ofstream out(path, std::ios::binary);
    out << source;
    return out.good() ? 0 : 1;
}
