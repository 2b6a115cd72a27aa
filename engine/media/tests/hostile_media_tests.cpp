// Hostile pictures and cut media streams, as a document from outside brings them, through the
// real player and compressor libraries and the engine's entries and compressors over them: every
// answer is a documented code, nothing crashes or hangs, and the player's buffers stay within
// 8 times the input and 64 MB.
#include "fake_document.h"
#include "real_library_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace media_test;

void Put(std::string& s, size_t at, uint32_t v, int bytes) {
    if (s.size() < at + bytes)
        s.resize(at + bytes);
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

void PutBe16(std::string& s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}

// A BMP file whose header says what the case asks; data bytes of pixels follow the headers.
struct BmpHeader {
    int32_t width = 8, height = 8;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t infoSize = 40;
    uint32_t offset = 54;
    size_t data = 256;
};

std::string Bmp(const BmpHeader& h) {
    std::string s(54, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put(s, 2, static_cast<uint32_t>(54 + h.data), 4);
    Put(s, 10, h.offset, 4);
    Put(s, 14, h.infoSize, 4);
    Put(s, 18, static_cast<uint32_t>(h.width), 4);
    Put(s, 22, static_cast<uint32_t>(h.height), 4);
    Put(s, 26, 1, 2);
    Put(s, 28, h.bits, 2);
    Put(s, 30, h.compression, 4);
    Put(s, 46, h.colorsUsed, 4);
    for (size_t i = 0; i < h.data; ++i)
        s += static_cast<char>(i * 37);
    return s;
}

// A GIF: logical screen, a global table of 2^(bits) entries, one image of the given place and
// size, LZW of minimum code size codeSize, and the sub-blocks as given (may lie about length).
std::string Gif(uint16_t screenW, uint16_t screenH, uint16_t left, uint16_t top, uint16_t w,
                uint16_t h, uint8_t codeSize, const std::string& subBlocks, int tableBits = 1) {
    std::string s = "GIF89a";
    Put(s, 6, screenW, 2);
    Put(s, 8, screenH, 2);
    s += static_cast<char>(0x80 | (tableBits - 1));
    s += '\0';
    s += '\0';
    s += std::string(3u << tableBits, '\x40');
    s += ',';
    Put(s, s.size(), left, 2);
    Put(s, s.size(), top, 2);
    Put(s, s.size(), w, 2);
    Put(s, s.size(), h, 2);
    s += '\0';
    s += static_cast<char>(codeSize);
    s += subBlocks;
    s += '\0';
    s += ';';
    return s;
}

// A JPEG: start, a baseline frame header of the given size and components, a scan header with
// no data, end.
std::string Jpeg(uint16_t width, uint16_t height, uint8_t components) {
    std::string s = "\xFF\xD8";
    s += "\xFF\xC0";
    PutBe16(s, static_cast<uint16_t>(8 + 3 * components));
    s += '\x08';
    PutBe16(s, height);
    PutBe16(s, width);
    s += static_cast<char>(components);
    for (int c = 0; c < components; ++c)
        s += std::string{static_cast<char>(c + 1), '\x11', '\0'};
    s += "\xFF\xDA";
    PutBe16(s, 8);
    s += std::string{'\x01', '\x01', '\0', '\0', '\x3F', '\0'};
    s += "\xFF\xD9";
    return s;
}

class HostileMediaTest : public RealLibraryTest {
protected:
    HostileMediaTest() {
        memory = reinterpret_cast<void (*)(size_t*, size_t*, int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestMemory")));
    }

    // The data through the player library as a host drives it, and through the compressor.
    void Attack(const std::string& data, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Loaded() && memory);
        const auto length = static_cast<int32_t>(data.size());
        VqpStreamQuery query{};
        query.size = sizeof query;
        const int32_t q = player.QueryStream(data.data(), length, &query);
        EXPECT_TRUE(q == VQP_OK || q == VQP_ERR_QUERY_UNKNOWN) << q;
        if (q == VQP_OK) {
            EXPECT_GE(query.width, 0);
            EXPECT_GE(query.height, 0);
        }

        memory(nullptr, nullptr, 1);
        size_t before = 0;
        memory(&before, nullptr, 0);
        for (int32_t scale : {0, 1}) {
            VqpPlayerSetup setup{};
            setup.size = sizeof setup;
            setup.colorClass = 24;
            setup.maskWanted = 1;
            setup.scaleToSize = static_cast<uint32_t>(scale);
            setup.width = 64;
            setup.height = 48;
            setup.one = 1;
            setup.noIndex = 0xFFFF;
            VqpHandle h = nullptr;
            ASSERT_EQ(player.Open(&h, &setup), 0);
            const std::set<int32_t> beat = {VQP_OK, VQP_ERR_CORRUPT, VQP_ERR_NO_MEMORY};
            for (int32_t at = 0; at < length; at += 1000) {
                EXPECT_EQ(player.InputStream(h, data.data() + at, std::min(1000, length - at)), 0);
                EXPECT_TRUE(beat.count(player.HeartBeat(h)));
            }
            player.SetEOFMark(h);
            EXPECT_TRUE(beat.count(player.HeartBeat(h)));
            const int32_t start = player.StartPlay(h);
            EXPECT_TRUE(start == VQP_OK || start == VQP_ERR_CORRUPT) << start;
            Advance(60 * 60 * 1000);
            EXPECT_TRUE(beat.count(player.HeartBeat(h)));
            VqpPlayerReport report{};
            report.size = sizeof report;
            EXPECT_EQ(player.GetReport(h, &report), 0);
            void* image = nullptr;
            void* mask = nullptr;
            const int32_t gotImage = player.GetImage(h, &image);
            const int32_t gotMask = player.GetMask(h, &mask);
            EXPECT_TRUE(gotImage == VQP_OK || gotImage == VQP_ERR_NO_IMAGE) << gotImage;
            EXPECT_TRUE(gotMask == VQP_OK || gotMask == VQP_ERR_NO_IMAGE) << gotMask;
            if (image) {
                // What was handed out is one whole packed DIB of a side the player decodes.
                const auto* dib = static_cast<const BITMAPINFOHEADER*>(GlobalLock(image));
                ASSERT_NE(dib, nullptr);
                EXPECT_EQ(dib->biSize, 40u);
                EXPECT_GT(dib->biWidth, 0);
                EXPECT_LE(dib->biWidth, VQP_MAX_SIDE);
                EXPECT_LE(std::abs(dib->biHeight), VQP_MAX_SIDE);
                GlobalUnlock(image);
            }
            player.Close(h);
            if (image)
                GlobalFree(image);
            if (mask)
                GlobalFree(mask);
        }
        size_t peak = 0;
        memory(nullptr, &peak, 0);
        EXPECT_LE(peak - before, 8 * data.size() + (size_t(64) << 20));

        const std::set<int32_t> compress = {VQM_OK, VQM_ERR_PICTURE, VQM_ERR_TOO_LARGE,
                                            VQM_ERR_NO_MEMORY};
        VqMemoryStream source;
        source.Write(data.data(), static_cast<uint32_t>(data.size()));
        for (uint16_t format : {10, 12, 13}) {
            imageCompressor c(&source, format, 1, 5);
            c.Compress();
            EXPECT_TRUE(compress.count(c.GetStatus())) << c.GetStatus();
            std::unique_ptr<VqMemoryStream> xrt(c.GetXrtStream());
            EXPECT_EQ(xrt != nullptr, c.GetStatus() == 0);
        }

        // An item's entry over the data: whatever the data, it ends ready, playing, finished
        // or in its error state, and the stream player lets it go.
        auto* item = new RecordingItem();
        items.emplace_back(item);
        item->SetSize(VqPoint(24, 24), 0, 0);
        item->SetStream(new VqMemoryStream(source), 0);
        auto* entry = new VqXrtPlayerEntry(item, 1);
        entry->AddRef();
        entries.push_back(entry);
        entry->Prepare(1);
        services.realPlayer.AddEntry(entry);
        for (int turn = 0; turn < 3; ++turn) {
            Advance(100);
            services.realPlayer.Idle();
        }
        services.realPlayer.RemoveEntry(entry);
    }

    void (*memory)(size_t*, size_t*, int32_t) = nullptr;
};

TEST_F(HostileMediaTest, HostileBmpHeaders) {
    const struct {
        const char* name;
        BmpHeader header;
    } cases[] = {
        {"width 2^31 - 1", {.width = 0x7FFFFFFF, .height = 1}},
        {"60000 x 60000", {.width = 60000, .height = 60000}},
        {"8189 wide", {.width = 8189, .height = 1}},
        {"height INT32_MIN", {.height = INT32_MIN}},
        {"negative width", {.width = -8}},
        {"zero height", {.height = 0}},
        {"header size 0xFFFFFFF0", {.infoSize = 0xFFFFFFF0u}},
        {"header size 12 with a 40-byte body", {.infoSize = 12}},
        {"pixels beyond the file", {.offset = 0x7FFFFFF0u}},
        {"pixels inside the header", {.offset = 2}},
        {"2^32 - 1 colours", {.bits = 8, .colorsUsed = 0xFFFFFFFFu}},
        {"300 colours at 8 bits", {.bits = 8, .colorsUsed = 300}},
        {"13 bits", {.bits = 13}},
        {"0 bits", {.bits = 0}},
        {"RLE8 runs past the picture", {.bits = 8, .compression = 1}},
        {"RLE4 at 8 bits", {.bits = 8, .compression = 2}},
        {"bit fields at 24 bits", {.bits = 24, .compression = 3}},
        {"JPEG inside a BMP", {.compression = 4}},
        {"rows cut short", {.width = 100, .height = 100, .data = 10}},
    };
    for (const auto& c : cases)
        Attack(Bmp(c.header), c.name);
    // A packed DIB (no file header) with a lying size.
    BmpHeader packed;
    packed.width = 0x40000000;
    Attack(Bmp(packed).substr(14), "packed DIB of 2^30 pixels a row");
}

TEST_F(HostileMediaTest, HostileGifHeaders) {
    const std::string pixels = std::string("\x02\x8C\x2D", 3); // clear, 0, end at 2 bits + 1
    const struct {
        const char* name;
        std::string gif;
    } cases[] = {
        {"65535 x 65535 screen and frame", Gif(65535, 65535, 0, 0, 65535, 65535, 2, pixels)},
        {"frame beyond the screen", Gif(8, 8, 65000, 65000, 100, 100, 2, pixels)},
        {"frame of 0 x 0", Gif(8, 8, 0, 0, 0, 0, 2, pixels)},
        {"8189 wide", Gif(8189, 1, 0, 0, 8189, 1, 2, pixels)},
        {"code size 0", Gif(8, 8, 0, 0, 8, 8, 0, pixels)},
        {"code size 12", Gif(8, 8, 0, 0, 8, 8, 12, pixels)},
        {"code size 255", Gif(8, 8, 0, 0, 8, 8, 255, pixels)},
        {"sub-block longer than the file", Gif(8, 8, 0, 0, 8, 8, 2, "\xFF\x01\x02")},
        {"codes beyond the table",
         Gif(8, 8, 0, 0, 8, 8, 2, std::string("\x04\xFF\xFF\xFF\xFF", 5))},
        {"no pixel data", Gif(8, 8, 0, 0, 8, 8, 2, "")},
        {"a 256-entry table cut off", Gif(8, 8, 0, 0, 8, 8, 8, pixels, 8).substr(0, 100)},
        {"only the signature", "GIF89a"},
    };
    for (const auto& c : cases)
        Attack(c.gif, c.name);
    // Hundreds of tiny frames: what the animation holds is bounded by the input.
    std::string many = MakeGif(4, 4, 0);
    const std::string frame = many.substr(many.find(','), many.size() - 1 - many.find(','));
    many.pop_back();
    for (int i = 0; i < 300; ++i)
        many += "\x21\xF9\x04\x04" + std::string("\x01\x00\x00\x00", 4) + frame;
    many += ';';
    Attack(many, "300 frames of 4 x 4 with a delay of 1");
}

TEST_F(HostileMediaTest, HostileJpegHeaders) {
    const struct {
        const char* name;
        std::string jpeg;
    } cases[] = {
        {"65535 x 65535", Jpeg(65535, 65535, 3)},
        {"8189 wide", Jpeg(8189, 8, 3)},
        {"0 x 0", Jpeg(0, 0, 3)},
        {"no components", Jpeg(8, 8, 0)},
        {"255 components", Jpeg(8, 8, 255)},
        {"only the start", "\xFF\xD8"},
        {"a segment longer than the file", std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6)},
        {"a segment length of 0", std::string("\xFF\xD8\xFF\xE0\x00\x00\xFF\xD9", 8)},
    };
    for (const auto& c : cases)
        Attack(c.jpeg, c.name);
}

// Every cut of a compressed picture, sound and music stream, and blocks whose headers claim more
// than the stream holds, through the player, the entries, the stream information, the remix and
// the type probe.
TEST_F(HostileMediaTest, CutAndLyingMediaStreams) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> picture = PictureStream(MakeGif(24, 16, 3), 13);
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_TRUE(picture && sound);
    std::unique_ptr<VqMemoryStream> both = Combine(*picture, *sound);
    const std::string whole(reinterpret_cast<const char*>(both->Data()), both->Length());
    const size_t step = std::max<size_t>(1, whole.size() / 60);
    for (size_t cut = 1; cut < whole.size(); cut += step) {
        const std::string part = whole.substr(0, cut);
        Attack(part, ("cut at " + std::to_string(cut)).c_str());
        VqMemoryStream stream;
        stream.Write(part.data(), static_cast<uint32_t>(part.size()));
        streamInfo info(&stream);
        if (info.IsValid()) {
            EXPECT_EQ(info.GetFormat(), 3);
        }
        const std::string before = part;
        if (!RemixXrtStream(stream)) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length()),
                      before);
        }
    }
    // Block headers that claim more than follows, in each form.
    const std::string head = whole.substr(0, 8);
    const struct {
        const char* name;
        std::string blocks;
    } lies[] = {
        {"long block of 32766 bytes", std::string("\x7F\xFF\x37", 3) + "abc"},
        {"medium block cut", std::string("\xBF\xE0", 2) + "x"},
        {"picture start of 65535 x 65535",
         std::string("\x0D\x00\x16\x18\x00\xFF\xFF\xFF\xFF\0\0\0\0\0\0", 15) + "\xCB"},
        {"frame header beyond its picture",
         std::string("\x0D\x00\x16\x18\x00\x08\x00\x08\x00\0\0\0\0\0\0", 15) +
             std::string("\x0D\x00\x18\x00\xF0\x00\xF0\x00\x10\x00\x10\0\0\xFF\xFF", 15) + "\xCB"},
        {"information block of one byte", std::string("\x02\x00\x38\x02", 4) + "\xCB"},
    };
    for (const auto& lie : lies)
        Attack(head + lie.blocks, lie.name);
}

} // namespace
