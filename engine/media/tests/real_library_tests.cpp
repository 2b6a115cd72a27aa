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

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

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

} // namespace
