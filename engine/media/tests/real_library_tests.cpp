// Entries, the stream player, compressors and bitmap resizing over the real player and
// compressor libraries, loaded from the build, with the player's manual clock and devices
// reported present.
#include "compressor.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "media_device.h"
#include "vq_bitmap.h"
#include "vq_compressor_library.h"
#include "vq_dd_bitmap.h"
#include "vq_memory_stream.h"
#include "vq_palette.h"
#include "vq_player_library.h"
#include "vq_stream_player.h"
#include "vq_window.h"
#include "vq_xrt_player_entry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A GIF of width x height pixels over an 8-colour palette (entry i grey 32 * i), pixel (x, y)
// of index (x + y) % 8; transparent >= 0 adds a graphic control extension naming that index.
// The picture data is LZW of literal codes only: a clear code before every six keeps the code
// width at four bits, as every decoder reads it.
std::string MakeGif(uint16_t width, uint16_t height, int transparent) {
    std::string gif = "GIF89a";
    auto u16 = [&gif](uint16_t v) {
        gif += static_cast<char>(v & 0xFF);
        gif += static_cast<char>(v >> 8);
    };
    u16(width);
    u16(height);
    gif += '\xF2'; // global table of 8 entries, 3 bits of colour resolution
    gif += '\0';
    gif += '\0';
    for (int i = 0; i < 8; ++i)
        gif += std::string(3, static_cast<char>(32 * i));
    if (transparent >= 0) {
        gif += "\x21\xF9\x04\x01";
        u16(0);
        gif += static_cast<char>(transparent);
        gif += '\0';
    }
    gif += ',';
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    gif += '\0';
    gif += '\3'; // minimum code size: clear 8, end 9
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 4; count >= 8; count -= 8, bits >>= 8)
            data += static_cast<char>(bits & 0xFF);
    };
    int sinceClear = 6;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (sinceClear == 6) {
                put(8);
                sinceClear = 0;
            }
            put((x + y) % 8);
            ++sinceClear;
        }
    put(9);
    if (count)
        data += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif += static_cast<char>(n);
        gif += data.substr(at, n);
    }
    gif += '\0';
    gif += ';';
    return gif;
}

// The Windows form of a build path (backslashes, so the altered search path applies).
std::string WindowsPath(const char* path) {
    std::string p = std::string("Z:") + path;
    for (char& ch : p)
        if (ch == '/')
            ch = '\\';
    return p;
}

// Both libraries loaded and installed for the fixture's life; the player on its manual clock
// at 0 with both devices present.
class RealLibraryTest : public ::testing::Test {
protected:
    RealLibraryTest() {
        playerModule = LoadLibraryA(WindowsPath(VQPLKEZ_PATH).c_str());
        compressorModule = LoadLibraryExA(WindowsPath(VQMKKEZ_PATH).c_str(), nullptr,
                                          LOAD_WITH_ALTERED_SEARCH_PATH);
        player = BindPlayerLibrary(playerModule);
        compressorTable = BindCompressorLibrary(compressorModule);
        previousPlayer = SetPlayerLibrary(&player);
        previousCompressor = SetCompressorLibrary(&compressorTable);
        setClock = reinterpret_cast<void (*)(int32_t, uint32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestSetClock")));
        setDevices = reinterpret_cast<void (*)(int32_t, int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestSetDevices")));
        forceResult = reinterpret_cast<void (*)(int32_t, int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestForceResult")));
        recordSink = reinterpret_cast<void (*)(int32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestRecordSink")));
        if (setClock && setDevices && recordSink) {
            setClock(1, 0);
            setDevices(1, 1);
            recordSink(1);
        }
        services.useRealPlayer = 1;
    }
    ~RealLibraryTest() override {
        while (services.realPlayer.GetEntryCount())
            services.realPlayer.RemoveEntry(
                VqTList<VqPlayerEntry>::DataOf(services.realPlayer.GetEntries().GetHead()));
        // The entries close their handles while the real library is still the one in force.
        for (VqXrtPlayerEntry* e : entries)
            e->Release();
        if (recordSink) {
            recordSink(0);
            setDevices(-1, -1);
            setClock(0, 0);
        }
        SetPlayerLibrary(previousPlayer);
        SetCompressorLibrary(previousCompressor);
    }
    bool Loaded() const { return playerModule && compressorModule && setClock && forceResult; }

    // A speech recording of the sound fixtures.
    static std::string Wave() {
        std::ifstream in(std::string(SOUND_REFERENCE_DIR) + "/r8000.wav", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A media stream of sound made by the compressor.
    std::unique_ptr<VqMemoryStream> SoundStream() {
        const std::string wav = Wave();
        EXPECT_FALSE(wav.empty());
        VqMemoryStream source;
        source.Write(wav.data(), static_cast<uint32_t>(wav.size()));
        audioCompressor c(&source, 1, 5, 6);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        return std::unique_ptr<VqMemoryStream>(c.GetXrtStream());
    }

    // An entry of an item of icon size over a copy of stream (a stream without a picture has
    // no size of its own for a bare entry).
    VqXrtPlayerEntry* Entry(const VqMemoryStream& stream) {
        auto* item = new RecordingItem();
        items.emplace_back(item);
        item->SetSize(VqPoint(24, 24), 0, 0);
        item->SetStream(new VqMemoryStream(stream), 0);
        auto* entry = new VqXrtPlayerEntry(item, 1);
        entry->AddRef();
        entries.push_back(entry);
        return entry;
    }

    void Advance(uint32_t ms) {
        now += ms;
        setClock(1, now);
    }

    FakeEngineServices services;
    HMODULE playerModule = nullptr;
    HMODULE compressorModule = nullptr;
    VqPlayerLibrary player{};
    VqCompressorLibrary compressorTable{};
    const VqPlayerLibrary* previousPlayer = nullptr;
    const VqCompressorLibrary* previousCompressor = nullptr;
    void (*setClock)(int32_t, uint32_t) = nullptr;
    void (*setDevices)(int32_t, int32_t) = nullptr;
    void (*forceResult)(int32_t, int32_t) = nullptr;
    void (*recordSink)(int32_t) = nullptr;
    uint32_t now = 0;
    std::vector<std::unique_ptr<RecordingItem>> items; // after the entries: they hold streams
    std::vector<VqXrtPlayerEntry*> entries;
};

TEST_F(RealLibraryTest, TwoSoundEntriesPlayOneAfterTheOther) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    VqXrtPlayerEntry* first = Entry(*sound);
    VqXrtPlayerEntry* second = Entry(*sound);
    ASSERT_FALSE(first->HasFailed());
    first->Prepare(1);
    second->Prepare(1);
    EXPECT_EQ(first->GetNeeds() & kDeviceSound, kDeviceSound);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(first), 1);
    ASSERT_EQ(streamPlayer.AddEntry(second), 1);
    EXPECT_EQ(first->GetState(), kEntryPlaying);
    EXPECT_EQ(second->GetState(), kEntryReady);
    // The first plays out on the manual clock, is reaped, and the second starts.
    bool secondPlayed = false;
    for (int step = 0; step < 2000 && streamPlayer.GetEntryCount(); ++step) {
        Advance(50);
        streamPlayer.Idle();
        secondPlayed = secondPlayed || second->GetState() == kEntryPlaying;
        if (streamPlayer.IsRegistered(first)) {
            EXPECT_NE(second->GetState(), kEntryPlaying) << step;
        }
    }
    EXPECT_TRUE(secondPlayed);
    EXPECT_EQ(streamPlayer.GetEntryCount(), 0u);
}

TEST_F(RealLibraryTest, ABusyDeviceAtStartIsAResourceFailure) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    VqXrtPlayerEntry* entry = Entry(*sound);
    entry->Prepare(1);
    forceResult(37, 31680);
    services.realPlayer.AddEntry(entry);
    EXPECT_TRUE(entry->IsResourceFailure());
    EXPECT_EQ(entry->GetState(), kEntryFinished);
    services.realPlayer.Idle();
    EXPECT_FALSE(services.realPlayer.IsRegistered(entry));
}

TEST_F(RealLibraryTest, AResizedDeviceBitmapComesThroughThePlayer) {
    ASSERT_TRUE(Loaded());
    VqBitmap dib(24, VqPoint(8, 4), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* px = dib.GetBits() + y * dib.GetRowBytes() + x * 3;
            px[0] = 30;
            px[1] = 200;
            px[2] = 10;
        }
    // The window's context holds a true-colour section, so compatible bitmaps are colour ones.
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    {
        VqWindow window(dc, 0);
        VqPalette none;
        // 16 x 8 is below what the player scales to: it opens at 32 x 16 and stretches back.
        VqDDBitmap resized(dib, window, VqPoint(16, 8), none);
        EXPECT_EQ(resized.GetWidth(), 16);
        EXPECT_EQ(resized.GetHeight(), 8);
        VqBitmap back(resized, none);
        for (int y : {0, 7})
            for (int x : {0, 15}) {
                const uint8_t* px = back.GetBits() + y * back.GetRowBytes() + x * 3;
                EXPECT_EQ(px[0], 30) << x << "," << y;
                EXPECT_EQ(px[1], 200) << x << "," << y;
                EXPECT_EQ(px[2], 10) << x << "," << y;
            }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}

TEST_F(RealLibraryTest, TheStreamInformationOfACompressedSound) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    streamInfo info(sound.get());
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFormat(), 3);
    EXPECT_TRUE(info.HasSound());
    EXPECT_FALSE(info.HasMidi());
    EXPECT_TRUE(RemixXrtStream(*sound));
    EXPECT_TRUE(streamInfo(sound.get()).HasSound());
}

// The real compressor library behind a table that keeps what VqmOpenImage was handed.
struct ImageOpenRecorder {
    explicit ImageOpenRecorder(const VqCompressorLibrary& real) : table(real) {
        Real() = &real;
        table.OpenImage = [](VqmHandle* handle, const void* data, int32_t length, uint8_t kind,
                             const VqmImageParams* params) {
            Opened().push_back({*params, kind});
            return Real()->OpenImage(handle, data, length, kind, params);
        };
        Opened().clear();
        previous = SetCompressorLibrary(&table);
    }
    ~ImageOpenRecorder() { SetCompressorLibrary(previous); }
    struct Open {
        VqmImageParams params;
        uint8_t kind;
    };
    static const VqCompressorLibrary*& Real() {
        static const VqCompressorLibrary* real = nullptr;
        return real;
    }
    static std::vector<Open>& Opened() {
        static std::vector<Open> opened;
        return opened;
    }
    VqCompressorLibrary table;
    const VqCompressorLibrary* previous = nullptr;
};

TEST_F(RealLibraryTest, GoldenPictureRecordsOfARealGif) {
    ASSERT_TRUE(Loaded());
    const uint32_t mapped[] = {2, 1, 0, 3, 0};
    for (int transparent : {7, -1}) {
        const std::string gif = MakeGif(12, 10, transparent);
        VqMemoryStream source;
        source.Write(gif.data(), static_cast<uint32_t>(gif.size()));
        for (int32_t option = 0; option <= 4; ++option) {
            ImageOpenRecorder recorder(compressorTable);
            imageCompressor c(&source, 13, option, 5);
            c.Compress();
            ASSERT_EQ(ImageOpenRecorder::Opened().size(), 1u);
            const ImageOpenRecorder::Open& open = ImageOpenRecorder::Opened()[0];
            // Every byte of the 36: the ones not named are 0.
            uint8_t golden[36] = {
                36, 0, 0, 0,    5,    0,    0,   0, static_cast<uint8_t>(mapped[option]),
                0,  0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
            const uint32_t index = transparent >= 0 ? static_cast<uint32_t>(transparent) : 0xFFFF;
            golden[16] = static_cast<uint8_t>(index);
            golden[17] = static_cast<uint8_t>(index >> 8);
            EXPECT_EQ(std::memcmp(&open.params, golden, sizeof golden), 0)
                << "transparent " << transparent << ", option " << option;
            EXPECT_EQ(open.kind, 0);
            // The real library took the record and the GIF: the result plays as a picture.
            EXPECT_EQ(c.GetStatus(), 0) << transparent << "/" << option;
            std::unique_ptr<VqMemoryStream> xrt(c.GetXrtStream());
            ASSERT_NE(xrt, nullptr);
            streamInfo info(xrt.get());
            EXPECT_EQ(info.GetFormat(), 3);
            EXPECT_TRUE(info.HasImage());
            int32_t w = 0, h = 0;
            info.GetSize(w, h);
            EXPECT_EQ(w, 12);
            EXPECT_EQ(h, 10);
        }
    }
}

} // namespace
