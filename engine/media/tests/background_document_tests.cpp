// The engine document with a tiled background picture: its colour reaching the tiler, the full
// repaint, the view redrawn when it takes or drops the picture, and a host that deletes or
// changes the document while it is asked how to convert the picture.
#include "display_fixture.h"
#include "tile_pattern.h"
#include "fake_media_services.h"
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_geometry.h"
#include "vq_command_stack.h"
#include "vq_image_tiler.h"
#include "vq_image_tiler_commands.h"
#include "vq_kit_text.h"
#include "vq_tiled_image.h"

#include <memory>
#include <string>
#include <vector>

using namespace display_test;

namespace {

constexpr uint32_t kPaper = 0x00FF00;

class BackgroundDocument : public ::testing::Test {
protected:
    BackgroundDocument() { canvas.Fill(kPaper); }

    // Checks every pixel outside rect, whose right and bottom edges are exclusive. It relies on
    // the canvas having been filled with kPaper before the drawing.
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
    // A COLORREF keeps red in its low byte, so these are blue, red and green in that order.
    for (uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00FF00u}) { // COLORREFs
        document.SetBackgroundColor(colour, 1);
        EXPECT_EQ(tiler->GetBackgroundColor(), colour);
        ASSERT_NE(tiler->GetTiledImage(), nullptr);
        // The fill is neither one of the three colours nor a grey, so a pixel the tiler misses
        // cannot pass for a drawn one.
        canvas.Fill(0x123456);
        KitDrawRecord record;
        record.window = canvas.window.get();
        record.rect = VqRect(0, 0, 64, 64);
        document.DrawBackground(record);
        EXPECT_EQ(tiler->GetTiledImage()->GetBackgroundColor(), colour);
        // Swaps red and blue to match the canvas's 0x00RRGGBB: COLORREF 0xFF0000 is expected as
        // 0x0000FF, while green stays in place.
        const uint32_t pixel = (colour & 0xFF) << 16 | (colour & 0xFF00) | colour >> 16;
        for (int y = 0; y < 64; y += 5)
            for (int x = 0; x < 64; x += 3) {
                // The pattern repeats every 16 pixels and runs through 8 indexes. At x = 6, y = 5
                // the index is 11 % 8 = 3, expected as grey 96 (0x606060); index 0 is the
                // transparent one and must show the document's colour.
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
    // With the origin at (3, 9) the first tile begins at (-3, -9), so the next tile edges fall at
    // x = 13 and y = 7. A tiler that ignored scrolling would put them at 16.
    canvas.window->SetOrigin(VqPoint(3, 9)); // scrolled: the tiles start above and left
    const VqPoint origin(-3, -9);
    const VqRect update(10, 20, 70, 50);
    ASSERT_TRUE(document.HasFlag(foDocument::kNotPainted));
    // The clip covers only part of the canvas, yet the first repaint must fill all of it. That
    // repaint also clears kNotPainted, which is what makes the second one keep to the update
    // region.
    canvas.window->SetClipRect(update);
    document.Repaint(*canvas.window);
    EXPECT_TRUE(HoldsTiling(canvas, VqRect(0, 0, canvas.Width(), canvas.Height()), origin, 16, 16));
    EXPECT_FALSE(document.HasFlag(foDocument::kNotPainted));

    // Restoring the paper removes the first repaint's tiles; otherwise ExpectUntouched would find
    // them outside the update region.
    canvas.Fill(kPaper);
    canvas.window->SetClipRect(update);
    document.Repaint(*canvas.window);
    EXPECT_TRUE(HoldsTiling(canvas, update, origin, 16, 16));
    ExpectUntouched(update);
}

// A document that notes every redraw of its view.
class ViewedDocument : public foDocument {
public:
    using foDocument::foDocument;
    // Notes the argument and then calls the base, so the document still behaves as usual while the
    // test counts its redraws.
    void InvalidateView(int32_t all) override {
        views.push_back(all);
        foDocument::InvalidateView(all);
    }
    std::vector<int32_t> views;
};

TEST_F(BackgroundDocument, TakingOrRemovingThePictureRedrawsTheWholeView) {
    ViewedDocument document(96, 96);
    // Removing a picture that is not there still reports 1 and still redraws the view once, so
    // callers need not check first.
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
    // Two distant pixels that agree with each other and differ from the paper stand for a plain
    // fill. The test does not fix which colour that is.
    EXPECT_EQ(canvas.At(5, 5), canvas.At(15, 15));
}

// ---- The host and the picture file ----

class BackgroundHost : public BackgroundDocument {
protected:
    BackgroundHost() {
        char directory[MAX_PATH];
        GetTempPathA(MAX_PATH, directory);
        // A unique number of 0 makes Windows choose a free name and create the file at once.
        // CREATE_ALWAYS below then overwrites that empty file.
        GetTempFileNameA(directory, "bkh", 0, path);
        const std::string bmp = MakeBmp(16, 16, TilePixel);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bmp.data(), static_cast<DWORD>(bmp.size()), &written, nullptr);
        CloseHandle(file);
        document->SetDocumentDefaults(&handle);
    }
    ~BackgroundHost() override { DeleteFileA(path); }

    // Declared before document and so destroyed after it: the document is given a pointer to this
    // object.
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document = std::make_unique<foDocument>(96, 96);
    char path[MAX_PATH] = {};
};

TEST_F(BackgroundHost, AHostThatDeletesTheDocumentWhileAskedIsSurvived) {
    document->SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(8, 8, TilePixel))));
    // Runs inside the command's constructor, at the moment the host is asked about the picture
    // file. Resetting the pointer there destroys the document the command is being built for.
    services.onHost = [this](uint16_t event, void*) {
        if (event == ENGINE_EVENT_CONVERT_MEDIA)
            document.reset();
    };
    VqFileSpec file(path);
    // The raw pointer is passed because document itself becomes null during the call. It must not
    // be dereferenced afterwards.
    foDocument* asked = document.get();
    // The constructor has to notice that its document has gone and raise, not carry on with the
    // pointer it was given.
    EXPECT_THROW(PgCmdDocStyleChange(asked, &file, 0, PgCmdDocStyleChange::kBackgroundImage),
                 VqNullObject);
    EXPECT_FALSE(document);
    // Proves that the host really was asked, so the exception cannot come from an earlier failure.
    EXPECT_EQ(services.CountHostEvents(ENGINE_EVENT_CONVERT_MEDIA), 1u);
}

TEST_F(BackgroundHost, AHostThatReplacesThePictureWhileAskedIsUndoneToItsPicture) {
    // The document starts without a picture, and the host sets an 8 x 8 one while the command for
    // the 16 x 16 file is being handled.
    services.onHost = [this](uint16_t event, void*) {
        if (event == ENGINE_EVENT_CONVERT_MEDIA)
            document->SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(8, 8, TilePixel))));
    };
    VqFileSpec file(path);
    PgCmdDocStyleChange command(document.get(), &file, 0, PgCmdDocStyleChange::kBackgroundImage);
    command.Do();
    ASSERT_NE(document->GetImageTiler(), nullptr);
    // The two pictures differ in data size, which is how the test tells them apart.
    EXPECT_EQ(document->GetImageTiler()->GetDataSize(), MakeBmp(16, 16, TilePixel).size());
    command.Undo();
    ASSERT_NE(document->GetImageTiler(), nullptr);
    // Undo must return to the host's picture, not to the empty background from before the
    // question. The command therefore has to note the old picture after the host has answered.
    EXPECT_EQ(document->GetImageTiler()->GetDataSize(), MakeBmp(8, 8, TilePixel).size());
}

TEST_F(BackgroundHost, AStratumStepWhoseTilerWasReplacedIsRefusedByTheHistory) {
    document->SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(8, 8, TilePixel))));
    VqImageTiler* first = document->GetImageTiler();
    first->SetStratum(2);
    // The history now holds the stratum step, and the picture change below goes on top of it. The
    // two Undo calls meet them in reverse order.
    document->ExecuteCommand(new VqImageTilerStrataCommand(first, 6, 42));
    EXPECT_EQ(first->GetStratum(), 6);
    // A new picture replaces the tiler the stratum step was made for.
    VqFileSpec file(path);
    document->ExecuteCommand(
        new PgCmdDocStyleChange(document.get(), &file, 0, PgCmdDocStyleChange::kBackgroundImage));
    // From here the tiler is read only through the document, because first may point at a deleted
    // object.
    VqCommandStack& history = document->GetCommandStack();
    // Undoing the picture brings back a copy of the first tiler with stratum 6, which may well
    // stand where the first one stood in memory: the step must know its own tiler is gone.
    history.Undo();
    VqImageTiler* back = document->GetImageTiler();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetStratum(), 6);
    EXPECT_THROW(history.Undo(), VqCommandStackException) << "the stratum step is refused";
    EXPECT_EQ(document->GetImageTiler(), back);
    EXPECT_EQ(back->GetStratum(), 6) << "and touched nothing";
    // The refused undo must leave the redo side usable: the picture change can still be applied
    // again.
    history.Redo(); // the new picture again
    ASSERT_NE(document->GetImageTiler(), nullptr);
    EXPECT_EQ(document->GetImageTiler()->GetDataSize(), MakeBmp(16, 16, TilePixel).size());
}

} // namespace
