// Entries, the stream player, compressors and bitmap resizing over the real player and
// compressor libraries, loaded from the build, with the player's manual clock and devices
// reported present.
#include "real_library_fixture.h"

#include "media_device.h"
#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace media_test;

// Both entries need the one sound device, so AddEntry accepts both but only the first can start.
// The second stays ready until a later Idle finds the device free.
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
    // The step limit keeps a stuck entry from hanging the run: after 2000 steps of 50 on the
    // manual clock the loop gives up, and the entry count check below fails instead.
    for (int step = 0; step < 2000 && streamPlayer.GetEntryCount(); ++step) {
        Advance(50);
        streamPlayer.Idle();
        // The flag has to latch, because the loop ends only when both entries are gone and the
        // second is no longer playing by then.
        secondPlayed = secondPlayed || second->GetState() == kEntryPlaying;
        // Checked after Idle, so a pass that removes the first entry may start the second in the
        // same turn without tripping this.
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
    // Forced only after Prepare has run, so the entry is sound until AddEntry tries to start it.
    forceResult(37, 31680);
    services.realPlayer.AddEntry(entry);
    EXPECT_TRUE(entry->IsResourceFailure());
    // The entry is finished as soon as AddEntry returns; its removal from the list is checked only
    // after an Idle pass.
    EXPECT_EQ(entry->GetState(), kEntryFinished);
    services.realPlayer.Idle();
    EXPECT_FALSE(services.realPlayer.IsRegistered(entry));
}

TEST_F(RealLibraryTest, AResizedDeviceBitmapComesThroughThePlayer) {
    ASSERT_TRUE(Loaded());
    // One flat colour fills the source, so stretching cannot blend in other values and the result
    // can be compared exactly, whichever way the rows run.
    VqBitmap dib(24, VqPoint(8, 4), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows are stepped by GetRowBytes rather than width times 3, since bitmap rows are
            // padded to four bytes. The three bytes of a pixel are blue, green, red.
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
    // One pixel is enough, as only the section's format matters. A fresh memory context holds a
    // monochrome bitmap, and bitmaps made compatible with it would be monochrome too.
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    {
        // The inner scope destroys the window and the bitmaps made from it before the context goes
        // away.
        VqWindow window(dc, 0);
        VqPalette none;
        // 16 x 8 is below what the player scales to: it opens at 32 x 16 and stretches back.
        VqDDBitmap resized(dib, window, VqPoint(16, 8), none);
        EXPECT_EQ(resized.GetWidth(), 16);
        EXPECT_EQ(resized.GetHeight(), 8);
        VqBitmap back(resized, none);
        // The four corners of the 16 x 8 result, where a stretch that stops short of an edge would
        // show.
        for (int y : {0, 7})
            for (int x : {0, 15}) {
                const uint8_t* px = back.GetBits() + y * back.GetRowBytes() + x * 3;
                EXPECT_EQ(px[0], 30) << x << "," << y;
                EXPECT_EQ(px[1], 200) << x << "," << y;
                EXPECT_EQ(px[2], 10) << x << "," << y;
            }
    }
    // The section must be deselected first: GDI does not delete a bitmap that is still selected
    // into a context.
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
    // A new streamInfo is built here because the earlier one was read before the remix; this shows
    // the sound survives it.
    EXPECT_TRUE(streamInfo(sound.get()).HasSound());
}

// The real compressor library behind a table that keeps what VqmOpenImage was handed.
struct ImageOpenRecorder {
    // Copying the whole table leaves every other call going straight to the real library. Only a
    // pointer to the original is kept, so it must outlive the recorder.
    explicit ImageOpenRecorder(const VqCompressorLibrary& real) : table(real) {
        Real() = &real;
        // A lambda stored as a plain function pointer cannot capture the recorder, which is why
        // the real table and the records sit in statics.
        table.OpenImage = [](VqmHandle* handle, const void* data, int32_t length, uint8_t kind,
                             const VqmImageParams* params) {
            // The parameters are copied before forwarding, so the record stays readable after the
            // caller's structure is gone.
            Opened().push_back({*params, kind});
            return Real()->OpenImage(handle, data, length, kind, params);
        };
        Opened().clear();
        // The library now points at this object's own table, so the recorder must stay in place
        // until its destructor puts the previous table back.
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
    // Indexed by option: 0 gives 2, 1 gives 1, 3 gives 3, while 2 and 4 both give 0.
    const uint32_t mapped[] = {2, 1, 0, 3, 0};
    for (int transparent : {7, -1}) {
        const std::string gif = MakeGif(12, 10, transparent);
        VqMemoryStream source;
        source.Write(gif.data(), static_cast<uint32_t>(gif.size()));
        for (int32_t option = 0; option <= 4; ++option) {
            // Declared before the compressor, so it is destroyed after it and the recording table
            // stays installed for the compressor's whole life.
            ImageOpenRecorder recorder(compressorTable);
            imageCompressor c(&source, 13, option, 5);
            c.Compress();
            ASSERT_EQ(ImageOpenRecorder::Opened().size(), 1u);
            const ImageOpenRecorder::Open& open = ImageOpenRecorder::Opened()[0];
            // Every byte of the 36: the ones not named are 0.
            uint8_t golden[36] = {
                36, 0, 0, 0,    5,    0,    0,   0, static_cast<uint8_t>(mapped[option]),
                0,  0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
            // Stored low byte first: index 7 becomes the bytes 7, 0, and no transparency (-1)
            // becomes 0xFF, 0xFF.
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
