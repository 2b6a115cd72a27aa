// The engine document with a tiled background picture: its colour reaching the tiler, the full
// repaint, a stored tile size with one side unknown read from a document file, and a host that
// deletes the document while it is asked how to convert the picture.
#include "display_fixture.h"
#include "fake_media_services.h"
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_geometry.h"
#include "vq_image_tiler.h"
#include "vq_kit_text.h"
#include "vq_tiled_image.h"
#include "vq_units.h"

#include <memory>
#include <string>
#include <vector>

using namespace display_test;

namespace {

constexpr uint32_t kPaper = 0x00FF00;

uint32_t TilePixel(int x, int y) {
    return (static_cast<uint32_t>(x * 13 & 0xFF) << 16) |
           (static_cast<uint32_t>(y * 11 & 0xFF) << 8) | 0x30;
}

int Mod(int a, int b) {
    return ((a % b) + b) % b;
}

std::string BytesOf(VqStream& stream) {
    std::string out(stream.Length(), '\0');
    stream.Seek(0);
    if (!out.empty())
        stream.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

class BackgroundDocument : public ::testing::Test {
protected:
    BackgroundDocument() { canvas.Fill(kPaper); }

    // Every pixel of rect is the tile picture's pixel at its place in a tiling from origin.
    void ExpectTiled(const VqRect& rect, VqPoint origin, int w, int h) {
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                ASSERT_EQ(canvas.At(x, y), TilePixel(Mod(x - origin.x, w), Mod(y - origin.y, h)))
                    << "at " << x << "," << y;
    }
    void ExpectUntouched(const VqRect& rect) {
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x) {
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                    ASSERT_EQ(canvas.At(x, y), kPaper) << "at " << x << "," << y;
                }
            }
    }

    FakeMediaServices services;
    LinkedPlayer player;
    KitTestEnvironment kit;
    Canvas canvas{160, 120};
};

TEST_F(BackgroundDocument, TheDocumentsColourReachesItsTiler) {
    foDocument document(96, 96);
    // The colour is applied once the main text has its kit object.
    auto* main = new VqKitText();
    main->SetSizeField(VqPoint(160, 120));
    main->AdoptGeometry(new VqGeometry(VqRect(0, 0, 160, 120)));
    document.AddChild(main);
    document.SetMainText(main);
    main->CreateTextObject(0, 0, 0, 0, 0, 0);
    ASSERT_NE(main->GetKitObject(), 0u);
    // A transparent picture: what it leaves uncovered shows the tiler's colour.
    auto* tiler = new VqImageTiler(StreamOf(MakeGif(16, 16, 0)));
    document.SetBackgroundImage(tiler);
    for (uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00FF00u}) { // COLORREFs
        document.SetBackgroundColor(colour, 1);
        EXPECT_EQ(tiler->GetBackgroundColor(), colour);
        ASSERT_NE(tiler->GetTiledImage(), nullptr);
        canvas.Fill(0x123456);
        KitDrawRecord record;
        record.window = canvas.window.get();
        record.rect = VqRect(0, 0, 64, 64);
        document.DrawBackground(record);
        EXPECT_EQ(tiler->GetTiledImage()->GetBackgroundColor(), colour);
        const uint32_t pixel = (colour & 0xFF) << 16 | (colour & 0xFF00) | colour >> 16;
        for (int y = 0; y < 64; y += 5)
            for (int x = 0; x < 64; x += 3) {
                const int index = (x % 16 + y % 16) % 8;
                const uint32_t grey = 32u * index;
                ASSERT_EQ(canvas.At(x, y), index == 0 ? pixel : (grey << 16 | grey << 8 | grey))
                    << x << "," << y << " colour " << colour;
            }
    }
}

TEST_F(BackgroundDocument, TheFirstRepaintTilesTheWholeWindowLaterOnesTheUpdateRegion) {
    foDocument document(96, 96);
    document.SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(16, 16, TilePixel))));
    canvas.window->SetOrigin(VqPoint(3, 9)); // scrolled: the tiles start above and left
    const VqPoint origin(-3, -9);
    const VqRect update(10, 20, 70, 50);
    ASSERT_TRUE(document.HasFlag(foDocument::kNotPainted));
    canvas.window->SetClipRect(update);
    document.Repaint(*canvas.window);
    ExpectTiled(VqRect(0, 0, canvas.Width(), canvas.Height()), origin, 16, 16);
    EXPECT_FALSE(document.HasFlag(foDocument::kNotPainted));

    canvas.Fill(kPaper);
    canvas.window->SetClipRect(update);
    document.Repaint(*canvas.window);
    ExpectTiled(update, origin, 16, 16);
    ExpectUntouched(update);
}

TEST_F(BackgroundDocument, AStoredTileOfNoWidthFromAFileDrawsNaturalSizeTiles) {
    const std::string bmp = MakeBmp(16, 16, TilePixel);
    std::string bytes;
    {
        foDocument document(96, 96);
        auto* tiler = new VqImageTiler(StreamOf(bmp));
        tiler->SetStratum(3);
        document.SetBackgroundImage(tiler);
        VqDocInstance instance;
        VqMemoryStream stream;
        instance.WriteDocument(document, stream, 0);
        bytes = BytesOf(stream);
    }
    // The tiler's body: 16 pixels (144 units, 160 biased: A0 01) each way, then stratum 3.
    // The width becomes 0 (16 biased, written in two bytes: 90 00), the height 40 pixels
    // (360 units, 376 biased: F8 02); the record keeps its length.
    ASSERT_EQ(PixelsToUnits(16, 96), 144);
    ASSERT_EQ(PixelsToUnits(40, 96), 360);
    const std::string body("\xA0\x01\xA0\x01\x03", 5);
    const size_t at = bytes.find(body);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(body, at + 1), std::string::npos);
    bytes.replace(at, 4, std::string("\x90\x00\xF8\x02", 4));

    VqDocInstance instance;
    VqMemoryStream in;
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.Seek(0);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(in, nullptr));
    auto* document = dynamic_cast<foDocument*>(read.get());
    ASSERT_NE(document, nullptr);
    VqImageTiler* tiler = document->GetImageTiler();
    ASSERT_NE(tiler, nullptr);
    EXPECT_EQ(tiler->GetStratum(), 3);
    EXPECT_EQ(tiler->GetTileSize(), VqPoint(0, 40));
    KitDrawRecord record;
    record.window = canvas.window.get();
    record.rect = VqRect(0, 0, 100, 90);
    document->DrawBackground(record);
    ASSERT_NE(tiler->GetTiledImage(), nullptr);
    ExpectTiled(VqRect(0, 0, 100, 90), VqPoint(0, 0), 16, 16);
    ExpectUntouched(VqRect(0, 0, 100, 90));
}

// A document that notes every redraw of its view.
class ViewedDocument : public foDocument {
public:
    using foDocument::foDocument;
    void InvalidateView(int32_t all) override {
        views.push_back(all);
        foDocument::InvalidateView(all);
    }
    std::vector<int32_t> views;
};

TEST_F(BackgroundDocument, TakingOrRemovingThePictureRedrawsTheWholeView) {
    ViewedDocument document(96, 96);
    EXPECT_EQ(document.SetBackgroundImage(nullptr), 1) << "none to remove";
    EXPECT_EQ(document.views, (std::vector<int32_t>{1}));
    auto* tiler = new VqImageTiler(StreamOf(MakeBmp(16, 16, TilePixel)));
    EXPECT_EQ(document.SetBackgroundImage(tiler), 1);
    EXPECT_EQ(document.views, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(document.GetImageTiler(), tiler);
    EXPECT_EQ(document.SetBackgroundImage(nullptr), 1);
    EXPECT_EQ(document.views, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(document.GetImageTiler(), nullptr);
    // Without a picture the background is the colour again.
    KitDrawRecord record;
    record.window = canvas.window.get();
    record.rect = VqRect(0, 0, 16, 16);
    document.DrawBackground(record);
    EXPECT_NE(canvas.At(5, 5), kPaper);
    EXPECT_EQ(canvas.At(5, 5), canvas.At(15, 15));
}

// ---- The host and the picture file ----

class BackgroundHost : public BackgroundDocument {
protected:
    BackgroundHost() {
        char directory[MAX_PATH];
        GetTempPathA(MAX_PATH, directory);
        GetTempFileNameA(directory, "bkh", 0, path);
        const std::string bmp = MakeBmp(16, 16, TilePixel);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr);
        CloseHandle(file);
        document->SetDocumentDefaults(&handle);
    }
    ~BackgroundHost() override { DeleteFileA(path); }

    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document = std::make_unique<foDocument>(96, 96);
    char path[MAX_PATH] = {};
};

TEST_F(BackgroundHost, AHostThatDeletesTheDocumentWhileAskedIsSurvived) {
    document->SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(8, 8, TilePixel))));
    services.onHost = [this](uint16_t event, void*) {
        if (event == ENGINE_EVENT_CONVERT_MEDIA)
            document.reset();
    };
    VqFileSpec file(path);
    foDocument* asked = document.get();
    EXPECT_THROW(PgCmdDocStyleChange(asked, &file, 0, PgCmdDocStyleChange::kBackgroundImage),
                 VqNullObject);
    EXPECT_FALSE(document);
    EXPECT_EQ(services.CountHostEvents(ENGINE_EVENT_CONVERT_MEDIA), 1u);
}

TEST_F(BackgroundHost, AHostThatReplacesThePictureWhileAskedIsUndoneToItsPicture) {
    services.onHost = [this](uint16_t event, void*) {
        if (event == ENGINE_EVENT_CONVERT_MEDIA)
            document->SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(8, 8, TilePixel))));
    };
    VqFileSpec file(path);
    PgCmdDocStyleChange command(document.get(), &file, 0, PgCmdDocStyleChange::kBackgroundImage);
    command.Do();
    ASSERT_NE(document->GetImageTiler(), nullptr);
    EXPECT_EQ(document->GetImageTiler()->GetDataSize(), MakeBmp(16, 16, TilePixel).size());
    command.Undo();
    ASSERT_NE(document->GetImageTiler(), nullptr);
    EXPECT_EQ(document->GetImageTiler()->GetDataSize(), MakeBmp(8, 8, TilePixel).size());
}

} // namespace
