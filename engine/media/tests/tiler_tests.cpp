// The tiled background: tiles against a reference tiling, blocks of whole tiles, the stored tile
// size and stratum, a stream still arriving, the stratum command and the document's image.
#include "background_image_loader.h"
#include "display_fixture.h"
#include "tile_pattern.h"
#include "display_manager.h"
#include "fake_media_services.h"
#include "fake_player_library.h"
#include "fo_doc_style_change.h"
#include "fo_hotspot_link_command.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "vq_archive.h"
#include "vq_image_tiler.h"
#include "vq_image_tiler_commands.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"
#include "vq_tiled_image.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_hyper_link.h"
#include "vq_selection.h"
#include "vq_units.h"

#include <cstring>
#include <memory>
#include <string>

using namespace display_test;

namespace {

// Painted before a draw so that a missed pixel shows. It can't be mistaken for the picture:
// TilePixel has 0x30 in its blue byte, and this colour has 0 there.
constexpr uint32_t kPaper = 0x00FF00;

// The fake services and the linked player are declared ahead of the canvas, so they are built
// first and destroyed last. Tilers local to a test go before any of them, while the player is
// still there.
class Tiler : public ::testing::Test {
protected:
    Tiler() { canvas.Fill(kPaper); }

    // Every pixel of rect is the picture's pixel at its place in a tiling from origin.
    void ExpectTiled(const VqRect& rect, VqPoint origin, int w, int h) {
        EXPECT_TRUE(HoldsTiling(canvas, rect, origin, w, h));
    }

    FakeEngineServices services;
    LinkedPlayer player;
    Canvas canvas{240, 200};
};

TEST_F(Tiler, TiledPixelsEqualAReferenceTilingAtSeveralOrigins) {
    VqImageTiler tiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    ASSERT_EQ(tiler.GetTileSize(), VqPoint(16, 16));
    // Origins left of, above and beyond one tile check that the remainder is taken as a positive
    // number. For (-40, 25) the rect's first pixel (10, 20) lies at 50 and -5 from the origin,
    // which is the tile's pixel (2, 11).
    const VqPoint origins[] = {{0, 0}, {-5, -7}, {3, 11}, {-40, 25}};
    for (const VqPoint& origin : origins) {
        canvas.Fill(kPaper);
        tiler.SetOrigin(origin);
        const VqRect rect(10, 20, 230, 190);
        tiler.Draw(*canvas.window, rect);
        ExpectTiled(rect, origin, 16, 16);
        // The rect's right side is exclusive: x = 9 and x = 230 are the columns just outside it,
        // and a tile cut by the edge must not spill into them.
        EXPECT_EQ(canvas.At(9, 20), kPaper);
        EXPECT_EQ(canvas.At(230, 100), kPaper);
    }
}

TEST_F(Tiler, BlocksHoldWholeTilesOfAbout200Pixels) {
    const struct {
        int w;
        int h;
        VqPoint block;
    } cases[] = {{16, 16, {192, 192}}, {300, 20, {300, 200}}, {70, 120, {140, 120}}};
    for (const auto& c : cases) {
        VqImageTiler tiler(StreamOf(MakeBmp(c.w, c.h, TilePixel)));
        canvas.Fill(kPaper);
        tiler.Draw(*canvas.window, VqRect(0, 0, 240, 200));
        ASSERT_NE(tiler.GetTiledImage(), nullptr);
        ASSERT_NE(tiler.GetTiledImage()->GetBlock(), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(tiler.GetTiledImage()->GetBlockSize(), c.block) << c.w << "x" << c.h;
        ExpectTiled(VqRect(0, 0, 240, 200), VqPoint(0, 0), c.w, c.h);
    }
}

TEST_F(Tiler, AMaskedTileIsDrawnThroughABlockFilledWithTheBackgroundColour) {
    VqImageTiler tiler(StreamOf(MakeGif(150, 150, 0)));
    tiler.SetBackgroundColor(0x0000FF); // red as a COLORREF
    tiler.Draw(*canvas.window, VqRect(0, 0, 240, 200));
    ASSERT_NE(tiler.GetTiledImage()->GetBlock(), nullptr) << "a masked tile of any size";
    EXPECT_EQ(tiler.GetTiledImage()->GetBlockSize(), VqPoint(150, 150));
    // The uneven steps keep the loop short, yet they meet all eight colour indexes and cross the
    // tile's edge at 150 both ways.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 240; x += 7) {
            // The picture's colour index runs along the diagonals, and index 0 is the transparent
            // one. At (154, 3) it is (4 + 3) % 8 = 7, a grey of 224. At (0, 0) it is 0, so the
            // background colour shows through; a COLORREF has red in its low byte, so 0x0000FF
            // reads back from the canvas as 0xFF0000.
            const int index = (x % 150 + y % 150) % 8;
            const uint32_t grey = 32u * index;
            ASSERT_EQ(canvas.At(x, y), index == 0 ? 0xFF0000u : (grey << 16 | grey << 8 | grey))
                << x << "," << y;
        }
}

TEST_F(Tiler, OnlySmallOrMaskedTilesGoThroughABlock) {
    // The scripted player hands out frames without masks.
    FakePlayerLibrary scripted;
    // The 150 pixel tile has the size of the masked one in the test before, which did get a block.
    // Without a mask the same size is drawn directly.
    const struct {
        uint16_t side;
        bool block;
    } cases[] = {{150, false}, {100, true}, {16, true}};
    for (const auto& c : cases) {
        VqImageTiler tiler(StreamOf(FakePlayerLibrary::Stream(0x1, c.side, c.side)));
        tiler.Draw(*canvas.window, VqRect(0, 0, 240, 200));
        ASSERT_NE(tiler.GetTiledImage(), nullptr);
        EXPECT_EQ(tiler.GetTiledImage()->GetBlock() != nullptr, c.block) << c.side;
        // A picture that failed to load could lack a block too, so the absence counts only when
        // the display has not failed.
        EXPECT_FALSE(tiler.GetTiledImage()->GetDisplayManager()->HasFailed()) << c.side;
    }
}

TEST_F(Tiler, ABlockIsPaintedInTheScreensFormatWhateverDeviceItIsFirstDrawnOn) {
    // A bare memory context holds a monochrome bitmap: a block made like it would lose colour.
    HDC bare = CreateCompatibleDC(nullptr);
    ASSERT_NE(bare, nullptr);
    VqImageTiler tiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    {
        VqWindow monochrome(bare, 1);
        monochrome.SetBounds({0, 0, 240, 200});
        tiler.Draw(monochrome, VqRect(0, 0, 240, 200));
    }
    // Kept to compare with the handle after the second draw, which shows whether the block was
    // reused or made anew.
    HBITMAP block = tiler.GetTiledImage()->GetBlock();
    ASSERT_NE(block, nullptr);
    BITMAP info = {};
    ASSERT_NE(GetObjectA(block, sizeof info, &info), 0);
    HDC screen = GetDC(nullptr);
    // Bits per pixel times planes is the full colour depth. A block made to match the bare context
    // would give 1 here.
    EXPECT_EQ(info.bmBitsPixel * info.bmPlanes,
              GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(VqPoint(info.bmWidth, info.bmHeight), VqPoint(192, 192));
    // The kept block shows the picture's colours on a colour device.
    tiler.Draw(*canvas.window, VqRect(0, 0, 240, 200));
    // The block's handle is the same, so the colours checked next come from the block made during
    // the monochrome draw.
    ASSERT_EQ(tiler.GetTiledImage()->GetBlock(), block);
    ExpectTiled(VqRect(0, 0, 240, 200), VqPoint(0, 0), 16, 16);
}

TEST_F(Tiler, ANewBackgroundColourMakesTheBlockAgain) {
    VqImageTiler tiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    tiler.Draw(*canvas.window, VqRect(0, 0, 100, 100));
    ASSERT_NE(tiler.GetTiledImage()->GetBlock(), nullptr);
    // The colour changes when a block filled with the old one already exists. The picture covers
    // its whole tile, so the canvas can't show the difference; the colour held by the tiled image
    // is checked instead.
    tiler.SetBackgroundColor(0x123456);
    canvas.Fill(kPaper);
    tiler.Draw(*canvas.window, VqRect(0, 0, 100, 100));
    EXPECT_NE(tiler.GetTiledImage()->GetBlock(), nullptr);
    EXPECT_EQ(tiler.GetTiledImage()->GetBackgroundColor(), 0x123456u);
    ExpectTiled(VqRect(0, 0, 100, 100), VqPoint(0, 0), 16, 16);
}

TEST_F(Tiler, AStoredSideBelowOneFallsBackToTheNaturalSize) {
    // The body of a stored tiler: width 0, height 40 pixels in stored units, stratum 5.
    VqMemoryStream bytes;
    {
        VqArchive out(&bytes, 0, VqArchive::kDocument);
        out.WriteVarInt(0, 0);
        // A pixel at 96 per inch is 9 stored units, so 40 pixels are written as 360.
        out.WriteVarInt(PixelsToUnits(40, 96), 0);
        const uint8_t stratum = 5;
        out.Write(&stratum, 1);
    }
    // The writing archive has ended with its scope; only then is the stream rewound for the
    // reader.
    bytes.Seek(0);
    VqImageTiler tiler;
    {
        VqArchive in(&bytes, 1, VqArchive::kDocument);
        // Version 1 is one of those that carry the stratum byte. With a version from 2 to 135 the
        // 5 would stay unread.
        in.SetVersion(1);
        tiler.SerializeBody(in, 0);
        tiler.ResolveAfterLoad(in);
    }
    EXPECT_EQ(tiler.GetStratum(), 5);
    // The tiler reports the sides as they were stored, with 0 for the unknown one. The fallback is
    // made later, by the tiled image.
    EXPECT_EQ(tiler.GetTileSize(), VqPoint(0, 40));
    // With one side unknown the picture's own size is the tile.
    VqTiledImage image;
    image.SetStream(StreamOf(MakeBmp(16, 16, TilePixel)), 0);
    image.SetTileSize(tiler.GetTileSize());
    // One unknown side discards both: the result is the picture's 16 x 16, not 16 x 40.
    EXPECT_EQ(image.GetDrawnTileSize(), VqPoint(16, 16));
    image.SetBounds(VqRect(0, 0, 100, 80), 0, 0);
    image.Draw(*canvas.window);
    ExpectTiled(VqRect(0, 0, 100, 80), VqPoint(0, 0), 16, 16);
}

TEST_F(Tiler, TheStratumByteIsReadOnlyOutsideVersions2To135) {
    const struct {
        uint16_t version;
        // The cases sit on both sides of each limit: 1 and 2 at the lower one, 135 and 136 at the
        // upper one.
        bool carried;
    } cases[] = {{0, true}, {1, true}, {2, false}, {100, false}, {135, false}, {136, true}};
    for (const auto& c : cases) {
        VqMemoryStream bytes;
        {
            VqArchive out(&bytes, 0, VqArchive::kDocument);
            // The same bytes are written for every version, stratum included, so any difference in
            // the outcome comes from the version the reader is given.
            out.WriteVarInt(PixelsToUnits(16, 96), 0);
            out.WriteVarInt(PixelsToUnits(16, 96), 0);
            const uint8_t stratum = 7;
            out.Write(&stratum, 1);
        }
        bytes.Seek(0);
        VqImageTiler tiler;
        VqArchive in(&bytes, 1, VqArchive::kDocument);
        in.SetVersion(c.version);
        tiler.SerializeBody(in, 0);
        // Where the byte isn't read, the stratum keeps the 0 a new tiler starts with.
        EXPECT_EQ(tiler.GetStratum(), c.carried ? 7 : 0) << c.version;
        // The reader must stop right behind the last field it knows: at the end when the byte is
        // carried, one byte short of it otherwise. A wrong count would shift whatever a document
        // stores after the tiler.
        EXPECT_EQ(bytes.Tell(), bytes.Length() - (c.carried ? 0 : 1)) << c.version;
    }
}

TEST_F(Tiler, ANegativeStratumIsIgnored) {
    VqImageTiler tiler;
    tiler.SetStratum(4);
    // The value set before stays; a negative one is neither stored nor turned into 0.
    tiler.SetStratum(-1);
    EXPECT_EQ(tiler.GetStratum(), 4);
}

TEST_F(Tiler, AStreamStillArrivingShowsTheBackgroundColour) {
    VqImageTiler tiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    tiler.SetBackgroundColor(0x0000FF); // red as a COLORREF
    // The stream holds the whole picture from the start. Only the notice's second value, 0 for
    // arriving and 1 for complete, moves the tiler between not ready and ready.
    VqStreamNotice arriving{tiler.GetSharedStream(), 0};
    tiler.OnStreamChanged(&arriving);
    EXPECT_FALSE(tiler.IsReady());
    tiler.Draw(*canvas.window, VqRect(0, 0, 50, 50));
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
    EXPECT_EQ(canvas.At(49, 49), 0xFF0000u);
    VqStreamNotice complete{tiler.GetSharedStream(), 1};
    tiler.OnStreamChanged(&complete);
    EXPECT_TRUE(tiler.IsReady());
    // The canvas isn't cleared in between, so the tiles must cover the red left by the draw
    // before.
    tiler.Draw(*canvas.window, VqRect(0, 0, 50, 50));
    ExpectTiled(VqRect(0, 0, 50, 50), VqPoint(0, 0), 16, 16);
}

TEST_F(Tiler, ACopySharesTheStream) {
    VqImageTiler tiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    tiler.SetStratum(3);
    std::unique_ptr<VqImageTiler> copy(static_cast<VqImageTiler*>(tiler.Clone()));
    EXPECT_EQ(copy->GetSharedStream(), tiler.GetSharedStream());
    EXPECT_EQ(copy->GetStratum(), 3);
    // The copy goes first, and the original still has to draw. If the copy's end took the shared
    // stream with it, the check and the draw below would fail.
    copy.reset();
    ASSERT_NE(tiler.GetSharedStream(), nullptr);
    tiler.Draw(*canvas.window, VqRect(0, 0, 40, 40));
    ExpectTiled(VqRect(0, 0, 40, 40), VqPoint(0, 0), 16, 16);
}

// ---- The stratum command ----

TEST_F(Tiler, TheStratumCommandDoesAndUndoes) {
    VqImageTiler tiler;
    tiler.SetStratum(2);
    VqImageTilerStrataCommand command(&tiler, 9, 42);
    EXPECT_EQ(command.GetSize(), 16u);
    command.Do();
    EXPECT_EQ(tiler.GetStratum(), 9);
    // Undo brings back the 2 that the tiler held before the command, not the 0 of a new tiler.
    command.Undo();
    EXPECT_EQ(tiler.GetStratum(), 2);
    // The same value still makes a step; undo leaves it.
    VqImageTilerStrataCommand same(&tiler, 2, 42);
    EXPECT_TRUE(same.CanRedo());
    same.Do();
    same.Undo();
    EXPECT_EQ(tiler.GetStratum(), 2);
}

TEST_F(Tiler, AStrataCommandOfAReplacedTilerIsRefusedAndTouchesNothing) {
    KitTestEnvironment kit;
    foDocument document(96, 96);
    // The document takes over the tiler it is given and deletes it when another replaces it, so
    // the test never frees either one.
    auto* first = new VqImageTiler();
    EXPECT_EQ(document.SetBackgroundImage(first), 1);
    EXPECT_EQ(document.GetImageTiler(), first);
    VqImageTilerStrataCommand command(first, 6, 42);
    auto* second = new VqImageTiler();
    second->SetStratum(1);
    document.SetBackgroundImage(second); // the first is deleted
    // The command was made for a tiler that no longer exists. It has to know this without touching
    // the deleted object.
    EXPECT_FALSE(command.CanRedo());
    EXPECT_FALSE(command.CanUndo());
    // Both are called in spite of the refusal and must do nothing. The second tiler's 1 shows that
    // the command's 6 was not applied to the replacement.
    command.Do();
    command.Undo();
    EXPECT_EQ(second->GetStratum(), 1);
    // A null image removes the background, and the call answers 1 just as it does when one is set.
    EXPECT_EQ(document.SetBackgroundImage(nullptr), 1);
    EXPECT_EQ(document.GetImageTiler(), nullptr);
}

// ---- The document ----

TEST_F(Tiler, TheDocumentPaintsItsTiledBackground) {
    KitTestEnvironment kit;
    foDocument document(96, 96);
    auto* tiler = new VqImageTiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    document.SetBackgroundImage(tiler);
    EXPECT_EQ(tiler->GetOwner(), &document);
    KitDrawRecord record;
    record.window = canvas.window.get();
    record.rect = VqRect(0, 0, 240, 200);
    // The offset becomes the tiling's origin: canvas pixel (0, 0) shows the tile's pixel (3, 9).
    record.offset = VqPoint(-3, -9); // the document scrolled by (3, 9)
    document.DrawBackground(record);
    ExpectTiled(VqRect(0, 0, 240, 200), VqPoint(-3, -9), 16, 16);
}

// ---- Background pictures from files ----

class BackgroundFile : public ::testing::Test {
protected:
    // GetTempFileNameA with a last number of 0 picks a unique name and creates the file too, so
    // the path exists before a test writes to it and the destructor always has a file to delete.
    BackgroundFile() {
        document.SetDocumentDefaults(&handle);
        char directory[MAX_PATH];
        GetTempPathA(MAX_PATH, directory);
        GetTempFileNameA(directory, "bkg", 0, path);
    }
    ~BackgroundFile() override { DeleteFileA(path); }
    // Replaces the whole file on each call, so a test can write several contents in turn. The
    // global prefix on the inner call selects the Win32 function; without it the name would find
    // this method.
    void WriteFile(const std::string& bytes) {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    // Reads the whole stream from its start, wherever it stood, and leaves the position behind the
    // bytes read. Seek before using the stream for anything else.
    std::string Bytes(VqStream& stream) {
        std::string out(stream.Length(), '\0');
        stream.Seek(0);
        stream.Read(out.data(), static_cast<uint32_t>(out.size()));
        return out;
    }

    FakeMediaServices services;
    LinkedPlayer player;
    KitTestEnvironment kit;
    // The document is given a pointer to this object, so it is declared first and outlives the
    // document.
    foDocumentDefaults handle;
    foDocument document{96, 96};
    char path[MAX_PATH] = {};
};

TEST_F(BackgroundFile, ABmpTheHostLeavesUncompressedIsShownAsItIs) {
    const std::string bmp = MakeBmp(16, 16, TilePixel);
    WriteFile(bmp);
    std::unique_ptr<VqMemoryStream> stream(LoadBackgroundImage(VqFileSpec(path), &document));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Bytes(*stream), bmp);
    // The host is asked once even though it declines, and the settings it was sent are recorded.
    ASSERT_EQ(services.conversionSettings.size(), 1u);
    const MediaConversionSettings& sent = services.conversionSettings[0];
    EXPECT_EQ(sizeof sent, 12u);
    // The settings are compared as raw 16-bit words, because the host receives them by layout. The
    // size check before it makes sure that six words are the whole record.
    const uint16_t expected[6] = {3, 1, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&sent, expected, sizeof expected), 0);
    EXPECT_TRUE(services.compressorLog.empty());
}

TEST_F(BackgroundFile, AHostThatAsksForCompressionChoosesTheCompressorOption) {
    WriteFile(MakeBmp(16, 16, TilePixel));
    const struct {
        uint16_t option;
        int32_t compressorOption;
    } cases[] = {{1, 2}, {2, 0}, {3, 1}, {4, 3}, {9, 0}};
    // The host's choice is translated, not passed through: 1, 2, 3 and 4 become 2, 0, 1 and 3, and
    // a value outside them, here 9, becomes 0 like option 2.
    for (const auto& c : cases) {
        services.compressorLog.clear();
        // An answer of 1 asks for compression. The edit below plays the host changing the settings
        // in place, and the loader must use the changed values.
        services.hostAnswers[ENGINE_EVENT_CONVERT_MEDIA] = 1;
        services.editSettings = [&c](MediaConversionSettings& s) {
            s.pictureMethod = c.option;
            s.pictureQuality = 7;
        };
        std::unique_ptr<VqMemoryStream> stream(LoadBackgroundImage(VqFileSpec(path), &document));
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(services.compressorLog.size(), 1u);
        const FakeCompressorCall& call = services.compressorLog[0];
        EXPECT_EQ(call.className, "imageCompressor");
        ASSERT_EQ(call.arguments.size(), 3u);
        EXPECT_EQ(call.arguments[0], 10) << "the BMP format";
        EXPECT_EQ(call.arguments[1], c.compressorOption) << c.option;
        EXPECT_EQ(call.arguments[2], 7) << "the level the host left";
    }
}

TEST_F(BackgroundFile, AFailingCompressorRaises) {
    WriteFile(MakeBmp(16, 16, TilePixel));
    services.hostAnswers[ENGINE_EVENT_CONVERT_MEDIA] = 1;
    services.compressorStatus = 11001;
    // The compressor's status decides the exception's type: 11001 raises the allocation exception,
    // 31495 the stream player's.
    EXPECT_THROW(LoadBackgroundImage(VqFileSpec(path), &document), VqAllocationException);
    services.compressorStatus = 31495;
    // Written out instead of EXPECT_THROW because the exception's code has to be looked at as
    // well.
    try {
        LoadBackgroundImage(VqFileSpec(path), &document);
        ADD_FAILURE() << "no exception";
    } catch (const VqStreamPlayerException& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST_F(BackgroundFile, TheBackgroundImageCommandDoesAndUndoes) {
    WriteFile(MakeBmp(16, 16, TilePixel));
    VqFileSpec file(path);
    auto command = std::make_unique<PgCmdDocStyleChange>(&document, &file, 0,
                                                         PgCmdDocStyleChange::kBackgroundImage);
    // The picture is already loaded when the command is made: its size counts the file's bytes on
    // top of the fixed 16 before Do has run.
    EXPECT_EQ(command->GetSize(), 16u + MakeBmp(16, 16, TilePixel).size());
    command->Do();
    VqImageTiler* shown = document.GetImageTiler();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetOwner(), &document);
    EXPECT_EQ(shown->GetDataSize(), MakeBmp(16, 16, TilePixel).size());
    // There was no background before, so undo leaves none. The second Do has to show the picture
    // again from what the command kept.
    command->Undo();
    EXPECT_EQ(document.GetImageTiler(), nullptr);
    command->Do();
    ASSERT_NE(document.GetImageTiler(), nullptr);
    // Removing it is a command too, which keeps a copy of the one shown.
    PgCmdDocStyleChange remove(&document, nullptr, 0, PgCmdDocStyleChange::kBackgroundImage);
    remove.Do();
    EXPECT_EQ(document.GetImageTiler(), nullptr);
    // The command that removed the picture brings it back, though the document's own tiler went
    // with the removal.
    remove.Undo();
    ASSERT_NE(document.GetImageTiler(), nullptr);
    command.reset(); // the command's own copies go; the document's stays
    Canvas canvas(64, 64);
    KitDrawRecord record;
    record.window = canvas.window.get();
    record.rect = VqRect(0, 0, 64, 64);
    document.DrawBackground(record);
    // Pixel (17, 18) lies in the second tile both ways, 16 pixels in, which gives the tile's (1,
    // 2).
    EXPECT_EQ(canvas.At(17, 18), TilePixel(1, 2));
}

TEST_F(BackgroundFile, AFileWithoutAPictureMakesNoCommand) {
    // Two ways of having no picture: bytes of no known type, and a stream that is recognised but
    // holds only sound.
    const std::string cases[] = {"plain text, not a picture\r\n", SoundOnlyStream()};
    for (const std::string& bytes : cases) {
        WriteFile(bytes);
        VqFileSpec file(path);
        try {
            // The constructor itself raises, so no command exists that could be run or undone, and
            // the document is left as it was.
            PgCmdDocStyleChange command(&document, &file, 0, PgCmdDocStyleChange::kBackgroundImage);
            ADD_FAILURE() << "a command was made";
        } catch (const VqCommandException& e) {
            EXPECT_EQ(e.code, -1);
        }
        EXPECT_EQ(document.GetImageTiler(), nullptr);
    }
}

TEST_F(BackgroundFile, ADocumentWithABackgroundPictureRoundTrips) {
    const std::string bmp = MakeBmp(16, 16, TilePixel);
    auto* tiler = new VqImageTiler(StreamOf(bmp));
    tiler->SetStratum(3);
    document.SetBackgroundImage(tiler);
    VqDocInstance instance;
    VqMemoryStream stream;
    instance.WriteDocument(document, stream, 0);
    const std::string bytes = Bytes(stream);

    VqMemoryStream in;
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.Seek(0);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(in, nullptr));
    auto* copy = dynamic_cast<foDocument*>(read.get());
    ASSERT_NE(copy, nullptr);
    VqImageTiler* image = copy->GetImageTiler();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetOwner(), copy);
    EXPECT_EQ(image->GetStratum(), 3);
    // The size survives its change of units: 16 pixels are stored as 144 units and come back as
    // 16.
    EXPECT_EQ(image->GetTileSize(), VqPoint(16, 16));
    ASSERT_NE(image->GetSharedStream(), nullptr);
    // The picture travels inside the document byte for byte; it isn't converted or compressed on
    // the way.
    EXPECT_EQ(Bytes(*image->GetSharedStream()), bmp);

    VqMemoryStream again;
    instance.WriteDocument(*copy, again, 0);
    // Writing the copy must give the same bytes again. A field lost or altered on reading shows up
    // here even if no check above asks for it.
    EXPECT_EQ(Bytes(again), bytes);

    Canvas canvas(48, 48);
    KitDrawRecord record;
    record.window = canvas.window.get();
    record.rect = VqRect(0, 0, 48, 48);
    copy->DrawBackground(record);
    // Pixel (35, 20) is past two tiles across and one down: 35 - 32 = 3 and 20 - 16 = 4.
    EXPECT_EQ(canvas.At(35, 20), TilePixel(3, 4));
}

// ---- Hotspot links on pictures ----

// A picture that answers requests as the engine's media item does and places new hotspots at
// a fixed spot, counting them.
class HotspotPicture : public ShownItem {
public:
    // The hotspot command depends on this answer and the placing below; a plain ShownItem, which
    // overrides neither, makes it raise.
    int32_t GetRequestMask(int32_t) override { return 128; }
    void PlaceNewHotspot(VqItem* hotspot) override {
        ++placed;
        // The spot differs from the one the test moves the link to, so a second placing would show
        // in the bounds as well as in the count.
        hotspot->SetBounds(VqRect(10, 10, 30, 20), 0, 0);
    }
    int placed = 0;
};

TEST_F(BackgroundFile, AHotspotIsPlacedOnceAndKeepsItsPlaceThroughUndoAndRedo) {
    auto* picture = new HotspotPicture();
    picture->SetSizeField(VqPoint(200, 100));
    document.AddChild(picture);
    HyperlinkInfo target{};
    target.kind = 1;
    CreateAndInsertHotspotHyperlink command(picture, target);
    command.Do();
    VqHyperLink* link = command.GetLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetParent(0), picture);
    EXPECT_EQ(picture->placed, 1);
    EXPECT_TRUE(document.GetSelection().Contains(link));
    // Ownership follows the link: while it is in the picture the command doesn't own it, and after
    // an undo, when it has no parent, the command does.
    EXPECT_EQ(command.Owns(), 0);

    link->SetBounds(VqRect(50, 40, 90, 60), 0, 0); // the user moves it
    command.Undo();
    EXPECT_EQ(link->GetParent(0), nullptr);
    EXPECT_EQ(command.Owns(), 1);
    command.Do();
    // The same link object returns, so the bounds it had when it was taken out are still those the
    // user gave it.
    EXPECT_EQ(link->GetParent(0), picture);
    EXPECT_EQ(picture->placed, 1) << "a redo does not place the link again";
    VqRect bounds;
    link->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(50, 40, 90, 60));
}

TEST_F(BackgroundFile, AHotspotOnAnythingButAMediaItemRaises) {
    auto* plain = new ShownItem(); // a media item that does not answer as the engine's
    document.AddChild(plain);
    HyperlinkInfo target{};
    CreateAndInsertHotspotHyperlink command(plain, target);
    // Making the command raises nothing; the item is refused when the command runs. The child
    // count then shows that no link was left half inserted.
    EXPECT_THROW(command.Do(), VqException);
    EXPECT_EQ(plain->GetChildCount(), 0);
}

} // namespace
