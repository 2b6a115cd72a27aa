// The real player and compressor libraries, loaded from the build and installed for a test's
// life, with the player's manual clock, devices reported present and the recording sink; and
// the media the tests play through them, made by the real compressor.
#pragma once

#include "codec_blocks.h"
#include "picture_files.h"
#include "compressor.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_compressor_library.h"
#include "vq_memory_stream.h"
#include "vq_player_library.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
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

namespace media_test {

using ::MakeGif;

// The Windows form of a build path (backslashes, so the altered search path applies).
inline std::string WindowsPath(const char* path) {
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
        setReportWord = reinterpret_cast<int32_t (*)(VqpHandle, uint32_t, uint32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestSetReportWord")));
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
    bool Loaded() const {
        return playerModule && compressorModule && setClock && forceResult && setReportWord;
    }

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

    // A media stream of the music fixture made by the compressor.
    std::unique_ptr<VqMemoryStream> MidiStream() {
        std::ifstream in(MEDIA_MUSIC_FILE, std::ios::binary);
        const std::string mid{std::istreambuf_iterator<char>(in), {}};
        EXPECT_FALSE(mid.empty());
        VqMemoryStream source;
        source.Write(mid.data(), static_cast<uint32_t>(mid.size()));
        midiCompressor c(&source);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        return std::unique_ptr<VqMemoryStream>(c.GetXrtStream());
    }

    // A media stream of a picture file (true colour) made by the compressor.
    std::unique_ptr<VqMemoryStream> PictureStream(const std::string& file, uint16_t format) {
        VqMemoryStream source;
        source.Write(file.data(), static_cast<uint32_t>(file.size()));
        imageCompressor c(&source, format, 3, 5);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        return std::unique_ptr<VqMemoryStream>(c.GetXrtStream());
    }

    // One stream holding the blocks of a and b (their information and end blocks left out),
    // mixed again by the compressor so that its information block announces both.
    static std::unique_ptr<VqMemoryStream> Combine(VqMemoryStream& a, VqMemoryStream& b) {
        std::vector<uint8_t> bytes(a.Data(), a.Data() + 8);
        for (VqMemoryStream* s : {&a, &b}) {
            const uint8_t* data = s->Data();
            size_t at = 8;
            mediacodec::CodecBlock block;
            while (at < s->Length() &&
                   mediacodec::ReadCodecBlock(data + at, s->Length() - at, &block) &&
                   block.type != mediacodec::kCodecEndMarker && block.type != 11) {
                if (block.type != 56)
                    bytes.insert(bytes.end(), data + at, data + at + block.total);
                at += block.total;
            }
        }
        bytes.push_back(0xC0 | 11);
        auto mixed = std::make_unique<VqMemoryStream>();
        mixed->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_TRUE(RemixXrtStream(*mixed));
        return mixed;
    }

    // An entry over a copy of bytes as a bare stream (sized by the stream itself, no group).
    VqXrtPlayerEntry* Bare(const VqMemoryStream& stream, int sound) {
        auto* entry =
            new VqXrtPlayerEntry(new VqSharedStream(new VqMemoryStream(stream), 0), sound);
        entry->AddRef();
        entries.push_back(entry);
        return entry;
    }

    // Advances the clock step ms at a time, idling the stream player after each step, until
    // done() or turns steps.
    template <class Done> bool RunUntil(Done done, uint32_t step = 50, int turns = 2000) {
        for (int turn = 0; turn < turns && !done(); ++turn) {
            Advance(step);
            services.realPlayer.Idle();
        }
        return done();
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
    int32_t (*setReportWord)(VqpHandle, uint32_t, uint32_t) = nullptr;
    uint32_t now = 0;
    std::vector<std::unique_ptr<RecordingItem>> items; // after the entries: they hold streams
    std::vector<VqXrtPlayerEntry*> entries;
};

} // namespace media_test
