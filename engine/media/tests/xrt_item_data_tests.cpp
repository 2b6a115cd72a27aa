// The media item's data through the real player and compressor libraries: format lists, the
// BMP, WAV and Standard MIDI File exports, the clipboard formats read by another process, and
// the rebuilding of old sound streams. The exports are left in MEDIAITEMS_EXPORTS for Pillow,
// soxi and mido (xrt_export_check.py).
#include "picture_files.h"
#include "media_item_fixture.h"
#include "real_library_fixture.h"

#include "fo_xrt_item.h"
#include "vq_bitmap.h"
#include "vq_palette.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_stream_notice.h"
#include "vq_temp_stream_attacher.h"
#include "xrtf_clipboard_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace media_item_test;
using media_test::RealLibraryTest;

namespace {
// A 24-bit BMP file of 10 x 10 pixels; pixel (x, y) is (R, G, B) = (25x, 25y, 12(x + y)).
std::string MakeBmp24() {
    // Pixel (9, 9) gives 225, 225 and 12 * 18 = 216, so at this size each channel fits its byte
    // and the mask changes nothing.
    return MakeBmp(10, 10, [](int x, int y) {
        return static_cast<uint32_t>((25 * x) << 16 | (25 * y) << 8 | (12 * (x + y) & 0xFF));
    });
}

// A file that cannot be opened gives "", which callers catch by checking the size or the first
// bytes. Binary mode keeps Windows from translating line ends.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Export(const char* name) {
    return std::string(MEDIAITEMS_EXPORTS) + "/" + name;
}

class XrtDataTest : public RealLibraryTest, public DocumentFixture {
protected:
    XrtDataTest() : DocumentFixture(RealLibraryTest::services) {}
    void SetUp() override {
        if (!Loaded())
            GTEST_SKIP() << "the player and compressor libraries were not built";
    }
    // Runs even when SetUp skipped the test. It clears the flags so that a later test does not
    // inherit them.
    void TearDown() override { SetExtraFlags(0); }

    void SetExtraFlags(uint32_t flags) {
        // Without a loaded player there is nothing to set; TearDown gets here in that state after
        // a skip.
        if (!playerModule)
            return;
        // The function is looked up by name in the loaded module, and the direct call below sets
        // the flags through the function this program is linked with. The cast through void*
        // avoids a compiler warning about unrelated function types.
        auto set = reinterpret_cast<void (*)(uint32_t)>(
            reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestSetExtraQueryFlags")));
        if (set)
            set(flags);
        VqpTestSetExtraQueryFlags(flags);
    }
    std::unique_ptr<VqMemoryStream> Picture() { return PictureStream(MakeBmp24(), 10); }
    // Combine takes two streams, so the three parts are joined in two steps: picture with sound,
    // then MIDI.
    std::unique_ptr<VqMemoryStream> Mix() {
        std::unique_ptr<VqMemoryStream> picture = Picture();
        std::unique_ptr<VqMemoryStream> sound = SoundStream();
        std::unique_ptr<VqMemoryStream> midi = MidiStream();
        std::unique_ptr<VqMemoryStream> two = Combine(*picture, *sound);
        return Combine(*two, *midi);
    }
    // A media item over a copy of the stream, alone in the document.
    FoXrtItem* Item(const VqMemoryStream& stream) {
        auto* item = new FoXrtItem();
        // A copy goes to the item, so the caller keeps its stream and can build several items from
        // it.
        item->SetStream(new VqMemoryStream(stream), 0);
        VqPoint size;
        item->GetSize(size);
        // The rectangle has exactly the size the item took from its stream: a 10 by 10 picture
        // lands in {5, 5, 15, 15}, so its export is not scaled.
        Place(*document, item, {5, 5, 5 + size.x, 5 + size.y});
        return item;
    }
    // The local stream may end with this call, since the other overload copies it.
    FoXrtItem* Item(const std::string& bytes) {
        VqMemoryStream stream;
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return Item(stream);
    }
    // Empties the list the item hands over, freeing each code once it is copied. A null list comes
    // out as an empty vector.
    std::vector<uint16_t> Formats(VqItem& item) {
        std::vector<uint16_t> out;
        std::unique_ptr<VqTList<uint16_t>> list(item.GetDataFormats());
        while (list && !list->IsEmpty()) {
            std::unique_ptr<uint16_t> code(list->RemoveFirst());
            out.push_back(*code);
        }
        return out;
    }
    // The export of the format, as bytes ("" for none).
    std::string ExportOf(VqItem& item, uint16_t format) {
        VqStream* stream = item.GetDataStream(format);
        if (!stream)
            return "";
        VqTempStreamAttacher hold(stream);
        return StreamBytes(*stream);
    }
};

// A plain picture lists its stored format first and then the BMP export: 12 and 10 for a JPEG, and
// 10 twice for a BMP, because the two are not merged. Streams with sound or MIDI start with 3
// instead.
TEST_F(XrtDataTest, DataFormatListsFollowTheStoredFormatAndComponents) {
    std::unique_ptr<VqMemoryStream> mix = Mix();
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> midi = MidiStream();
    const std::string jpeg = ReadFile(std::string(PICTURE_REFERENCE_DIR) + "/baseline.jpg");
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(Formats(*Item(MakeBmp24())), (std::vector<uint16_t>{10, 10}));
    EXPECT_EQ(Formats(*Item(jpeg)), (std::vector<uint16_t>{12, 10}));
    EXPECT_EQ(Formats(*Item(*mix)), (std::vector<uint16_t>{3, 4, 6, 5, 10, 17, 29}));
    EXPECT_EQ(Formats(*Item(*sound)), (std::vector<uint16_t>{3, 5, 17}));
    EXPECT_EQ(Formats(*Item(*midi)), (std::vector<uint16_t>{3, 6, 29}));
    // Comes after the plain checks because the flag stays set until TearDown. The same mixed
    // stream then loses its separate sound and MIDI entries.
    SetExtraFlags(0x10);
    EXPECT_EQ(Formats(*Item(*mix)), (std::vector<uint16_t>{3, 7, 10}));
}

TEST_F(XrtDataTest, TheBmpExportIsAFileOfTheCurrentPicture) {
    std::unique_ptr<VqMemoryStream> picture = Picture();
    FoXrtItem* item = Item(*picture);
    const std::string bmp = ExportOf(*item, 10);
    // "BM", the file size and the offset of the pixels, low byte first. A row of 10 pixels takes
    // 30 bytes, padded to 32, so the size is 54 + 10 * 32 = 374 = 0x176, and the pixels start at
    // 54 = 0x36.
    const unsigned char head[] = {0x42, 0x4D, 0x76, 0x01, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00};
    ASSERT_GE(bmp.size(), sizeof head);
    EXPECT_EQ(bmp.substr(0, sizeof head),
              std::string(reinterpret_cast<const char*>(head), sizeof head));
    EXPECT_EQ(bmp.size(), 0x176u);
    WriteFile(Export("picture.bmp"), bmp);
    WriteFile(Export("picture_source.bmp"), MakeBmp24());
}

TEST_F(XrtDataTest, SoundAndMusicExportAsWaveAndStandardMidiFiles) {
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> midi = MidiStream();
    const std::string wave = ExportOf(*Item(*sound), 17);
    // 44 bytes are the usual header of a PCM wave file: 12 for RIFF and WAVE, 24 for the format
    // chunk and 8 for the head of the data chunk.
    ASSERT_GE(wave.size(), 44u);
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 4), "WAVE");
    WriteFile(Export("sound.wav"), wave);
    const std::string music = ExportOf(*Item(*midi), 29);
    // The header chunk of a Standard MIDI File takes 14 bytes: an 8-byte chunk head and 6 bytes of
    // data.
    ASSERT_GE(music.size(), 14u);
    EXPECT_EQ(music.substr(0, 4), "MThd");
    WriteFile(Export("music.mid"), music);
    // Nothing that the stream does not hold.
    EXPECT_EQ(ExportOf(*Item(*sound), 29), "");
    EXPECT_EQ(ExportOf(*Item(*sound), 8), "");
}

TEST_F(XrtDataTest, TheClipboardFormatsAreReadInAnotherProcess) {
    std::unique_ptr<VqMemoryStream> picture = Picture();
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> both = Combine(*picture, *sound);
    FoXrtItem* item = Item(*both);
    VqDWordArray formats;
    item->GetClipboardFormats(formats);
    std::vector<uint32_t> offered;
    for (size_t i = 0; i < formats.GetSize(); ++i)
        offered.push_back(formats.GetAt(i));
    // The order is part of the check. The private format comes first; it is offered here but not
    // rendered below.
    const std::vector<uint32_t> expected = {RealLibraryTest::services.GetPrivateClipboardFormat(),
                                            GetXrtfClipboardFormat(), CF_BITMAP, CF_DIB, CF_WAVE};
    EXPECT_EQ(offered, expected);

    ASSERT_TRUE(OpenClipboard(window));
    // Emptying makes the window that opened the clipboard its owner, which Windows expects before
    // data is placed.
    EmptyClipboard();
    for (uint32_t format : {GetXrtfClipboardFormat(), static_cast<UINT>(CF_BITMAP),
                            static_cast<UINT>(CF_DIB), static_cast<UINT>(CF_WAVE)})
        EXPECT_EQ(item->RenderClipboardFormat(format), 1) << format;
    // Has to come before the other process starts, because no one else can open the clipboard
    // while this window holds it.
    CloseClipboard();

    const std::string folder = MEDIAITEMS_EXPORTS;
    // The quotes keep a folder with spaces together as one argument. The string is not const
    // because CreateProcessA takes a writable command line.
    std::string command = "clipread.exe \"" + folder + "\"";
    for (char& c : command)
        if (c == '/')
            c = '\\';
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    // The exported files are read after the process has ended, so they are no longer being
    // written.
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so that a GetExitCodeProcess that does not deliver a code cannot pass
    // for success.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << "formats missing in the other process";

    const std::string xrtf = ReadFile(Export("xrtf.bin"));
    const std::string own = StreamBytes(*item->GetStream(0, 1));
    ASSERT_GE(xrtf.size(), own.size());
    // The start is compared and not the whole, since a global memory block can be larger than the
    // data put into it.
    EXPECT_EQ(xrtf.substr(0, own.size()), own);
    EXPECT_EQ(ReadFile(Export("dib.bmp")).substr(0, 2), "BM");
    EXPECT_EQ(ReadFile(Export("wave.wav")).substr(0, 4), "RIFF");
}

TEST_F(XrtDataTest, ARefusedClipboardRaisesErrorMinusOne) {
    std::unique_ptr<VqMemoryStream> picture = Picture();
    FoXrtItem* item = Item(*picture);
    // Not opened: Windows refuses every SetClipboardData.
    for (UINT format :
         {GetXrtfClipboardFormat(), static_cast<UINT>(CF_DIB), static_cast<UINT>(CF_BITMAP)}) {
        try {
            item->RenderClipboardFormat(format);
            // Reached when no exception came. It does not end the test, so the remaining formats
            // are still tried.
            ADD_FAILURE() << "format " << format << " was not refused";
        } catch (const VqErrorException& e) {
            EXPECT_EQ(e.code, -1);
        }
    }
    // A format the item does not render is answered with 0 instead of an exception, even with the
    // clipboard closed.
    EXPECT_EQ(item->RenderClipboardFormat(CF_TEXT), 0);
}

TEST_F(XrtDataTest, AnOldSoundOnlyStreamIsRebuiltOnceComplete) {
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    // The stream as an older writer left it: without its end block.
    std::string bytes = StreamBytes(*sound);
    // The first 8 bytes come before the blocks and are kept as they are; the walk starts behind
    // them.
    std::string stripped = bytes.substr(0, 8);
    {
        size_t at = 8;
        mediacodec::CodecBlock block;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        while (at < bytes.size() &&
               mediacodec::ReadCodecBlock(data + at, bytes.size() - at, &block)) {
            // The end marker, or a block of type 11, ends the copy: neither it nor anything behind
            // it reaches stripped.
            if (block.type == mediacodec::kCodecEndMarker || block.type == 11)
                break;
            stripped.append(bytes, at, block.total);
            at += block.total;
        }
    }
    // Tries both edges of the range: 131 and 136 are left alone, while 132, 133 and 135 are
    // rebuilt. Version 1 shows that being old is not enough.
    struct Case {
        uint16_t version;
        bool rebuilt;
    } cases[] = {{131, false}, {132, true}, {133, true}, {135, true}, {136, false}, {1, false}};
    for (const Case& c : cases) {
        // Set before the notices, because the version stored in the document decides whether the
        // item rebuilds its stream.
        document->SetStoredVersion(c.version);
        FoXrtItem* item = Item(stripped);
        VqStream* stream = item->GetStream(0, 1);
        ASSERT_TRUE(item->HasSound());
        VqStreamNotice incomplete{stream, 0};
        item->OnStreamChanged(&incomplete);
        EXPECT_EQ(StreamBytes(*stream), stripped) << "not before it is complete";
        VqStreamNotice complete{stream, 1};
        item->OnStreamChanged(&complete);
        // Reads the same stream object as before the notice, so a rebuild has to replace the bytes
        // in place and not swap in another stream.
        EXPECT_EQ(StreamBytes(*stream) != stripped, c.rebuilt) << c.version;
        EXPECT_TRUE(item->HasSound());
    }
}

TEST_F(XrtDataTest, AnItemOfNoSizeOrBeyondTheLimitHasNoPictureToGive) {
    std::unique_ptr<VqMemoryStream> picture = Picture();
    // One side of 0 is enough to leave no picture, and so is one side beyond the limit.
    for (VqPoint size : {VqPoint(0, 0), VqPoint(0, 10), VqPoint(9000, 10)}) {
        FoXrtItem* item = Item(*picture);
        // The size is overwritten after the item was placed with its natural one, so the stream
        // itself still holds a good picture.
        item->SetSizeField(size);
        std::unique_ptr<VqBitmap> dib(item->GetPicture());
        EXPECT_EQ(dib, nullptr) << size.x;
        EXPECT_EQ(ExportOf(*item, 10), "") << size.x;
        // A value that is not null and must not be followed; the check below then proves that the
        // call cleared it.
        VqPalette* palette = reinterpret_cast<VqPalette*>(1);
        EXPECT_EQ(item->GetPictureDDB(&palette), nullptr);
        EXPECT_EQ(palette, nullptr);
    }
    // With no stream at all the item answers null and does not raise.
    FoXrtItem empty;
    EXPECT_EQ(empty.GetPicture(), nullptr);
    EXPECT_EQ(empty.GetDataStream(10), nullptr);
    EXPECT_EQ(empty.GetDataStream(3), nullptr);
}
} // namespace
