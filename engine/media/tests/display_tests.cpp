// The display of media frames: pictures drawn from the player's frame and from device-dependent
// copies, the failure hatch, the sound icon and the player events that change what is shown.
#include "display_fixture.h"
#include "display_manager.h"
#include "media_icons.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_units.h"
#include "stream_info.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_player_entry.h"

#include <memory>
#include <string>

using namespace display_test;

namespace {

// Pattern has 0x40 in its blue byte and paper has zero there, so a pixel of the test picture can't
// be mistaken for untouched canvas.
constexpr uint32_t kPaper = 0x00FF00; // what the canvas holds before a draw

// Within a 40 x 30 picture no two pixels share a colour, so a shifted or wrongly scaled draw shows
// up. Red wraps at x = 37 (259 becomes 3), yet 3, 10 and 17 are not multiples of 7 and so repeat
// no earlier column. Pattern(39, 29) is 0x119140.
uint32_t Pattern(int x, int y) {
    return (static_cast<uint32_t>(x * 7 & 0xFF) << 16) |
           (static_cast<uint32_t>(y * 5 & 0xFF) << 8) | 0x40;
}

// Fixture whose tests hang one or more streams on an item, draw its display into the canvas and
// compare pixels. Members are destroyed in reverse order, so root goes before the canvas, the
// player library and the engine services.
class Display : public ::testing::Test {
protected:
    Display() { canvas.Fill(kPaper); }

    // An item of the picture's size at (x, y) showing bytes.
    ShownItem* Item(const std::string& bytes, VqPoint size, VqPoint at = VqPoint(0, 0)) {
        auto* item = new ShownItem();
        root->AddChild(item);
        item->SetStream(StreamOf(bytes), 0);
        item->SetSizeField(size);
        item->SetTranslation(at);
        // Reset comes last, so the first draw starts from the stream, size and position just set.
        item->GetDisplayManager()->Reset();
        return item;
    }
    // The rectangle alone places the picture on the canvas: an item left at (0, 0) can be drawn at
    // (10, 20). The null update record means a draw outside the front-to-back redraw.
    void DrawAll(ShownItem* item, const VqRect& rect) {
        item->GetDisplayManager()->Draw(*canvas.window, rect, nullptr, nullptr);
    }

    FakeEngineServices services;
    LinkedPlayer player;
    Canvas canvas{200, 120};
    // The items' parent, at the window's origin.
    std::unique_ptr<VqItem> root = std::make_unique<RecordingItem>();
};

TEST_F(Display, APictureIsDrawnFromItsFrame) {
    ShownItem* item = Item(MakeBmp(40, 30, Pattern), VqPoint(40, 30));
    DrawAll(item, VqRect(10, 20, 50, 50));
    displayManager* display = item->GetDisplayManager();
    EXPECT_FALSE(display->HasFailed());
    ASSERT_TRUE(display->HasImage());
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9)
            EXPECT_EQ(canvas.At(10 + x, 20 + y), Pattern(x, y)) << x << "," << y;
    // Right and bottom are exclusive: the picture covers x 10 to 49, so 9 and 50 are the nearest
    // columns that must stay paper.
    EXPECT_EQ(canvas.At(9, 20), kPaper);
    EXPECT_EQ(canvas.At(50, 49), kPaper);
}

TEST_F(Display, RepaintsOfAStillMaskedPictureReuseOneCopyOfEach) {
    ShownItem* item = Item(MakeBmp(40, 30, Pattern), VqPoint(40, 30));
    displayManager* display = item->GetDisplayManager();
    const VqRect rect(0, 0, 40, 30);
    for (int i = 0; i < 100; ++i)
        DrawAll(item, rect);
    ASSERT_TRUE(display->NeedsBackground()) << "the player hands out a mask";
    EXPECT_EQ(display->GetImageCopyCount(), 1);
    EXPECT_EQ(display->GetMaskCopyCount(), 1);
    EXPECT_EQ(canvas.At(39, 29), Pattern(39, 29));

    // A new frame drops the copies: one pair more.
    display->OnPlayerEvent(display->GetPlayer(), kPlayerEventFrame);
    // Two draws follow the event: the first makes the new pair of copies and the second must reuse
    // it, so the counts reach 2 and not 3.
    DrawAll(item, rect);
    DrawAll(item, rect);
    EXPECT_EQ(display->GetImageCopyCount(), 2);
    EXPECT_EQ(display->GetMaskCopyCount(), 2);

    // So does a new size (the frame is taken again at that size).
    DrawAll(item, VqRect(0, 0, 80, 60));
    DrawAll(item, VqRect(0, 0, 80, 60));
    EXPECT_EQ(display->GetImageCopyCount(), 3);
    EXPECT_EQ(display->GetMaskCopyCount(), 3);
    // Both sides double, so the last canvas pixel (79, 59) falls on the last picture pixel (39,
    // 29).
    EXPECT_EQ(canvas.At(79, 59), Pattern(39, 29)) << "the frame is taken again at that size";
}

TEST_F(Display, APlayingPictureIsDrawnStraightFromItsFrame) {
    ShownItem* item = Item(MakeBmp(40, 30, Pattern), VqPoint(40, 30));
    displayManager* display = item->GetDisplayManager();
    auto* entry = new VqXrtPlayerEntry(item, 0);
    // The test's own reference spans the handover. After Release the entry lives on through the
    // display's reference, so the raw pointer is good just as long as the display keeps this
    // player.
    entry->AddRef();
    display->SetPlayer(entry, 0);
    entry->Release();
    item->SetLoading(1); // frames keep changing while the stream arrives, as while playing
    // The player is driven by hand here, so that it has a frame before the first draw.
    entry->Prepare(1);
    entry->Pump();
    for (int i = 0; i < 5; ++i)
        DrawAll(item, VqRect(0, 0, 40, 30));
    EXPECT_EQ(display->GetPlayer(), entry);
    EXPECT_EQ(display->GetImageCopyCount(), 0);
    EXPECT_EQ(canvas.At(20, 10), Pattern(20, 10));
    item->SetLoading(0);
}

TEST_F(Display, AZeroWidthRectangleIsStillDrawn) {
    ShownItem* item = Item(MakeBmp(40, 30, Pattern), VqPoint(40, 30));
    displayManager* display = item->GetDisplayManager();
    // This rectangle is 0 wide but 30 high, and the one below is 0 by 0. The early return
    // therefore can't test the width alone.
    DrawAll(item, VqRect(5, 5, 5, 35));
    EXPECT_TRUE(display->HasFailed()) << "the draw went on to the picture, which has no pixels";
    // Clears the failure, so that the next check speaks for the second draw and not the first.
    display->Reset();
    DrawAll(item, VqRect(5, 5, 5, 5));
    EXPECT_FALSE(display->HasFailed()) << "an empty rectangle draws nothing at all";
    EXPECT_EQ(display->GetPlayer(), nullptr);
}

// The failure hatch as GDI paints it: the hatched grey brush in a black frame.
void ReferenceHatch(Canvas& reference, const VqRect& rect) {
    // The three bytes of the grey are equal, so it reads the same as a COLORREF and as a canvas
    // pixel.
    HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, 0x7F7F7F);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(reference.Dc(), &r, hatch);
    // The frame goes on after the fill, as it overwrites the outermost pixels of the hatch.
    FrameRect(reference.Dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(hatch);
}

TEST_F(Display, AnUndecodablePictureShowsTheHatchUntilReset) {
    // A picture header whose rows never come.
    std::string bmp = MakeBmp(40, 30, Pattern).substr(0, 60);
    ShownItem* item = Item(bmp, VqPoint(40, 30));
    const VqRect rect(20, 10, 60, 40);
    DrawAll(item, rect);
    displayManager* display = item->GetDisplayManager();
    EXPECT_TRUE(display->HasFailed());

    // Same canvas size and same rectangle as the real draw, so the hatch lines fall on the same
    // pixels and the whole canvas can be compared, including the paper around the rectangle.
    Canvas reference(200, 120);
    reference.Fill(kPaper);
    ReferenceHatch(reference, rect);
    int hatched = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(canvas.At(x, y), reference.At(x, y)) << x << "," << y;
            hatched += canvas.At(x, y) == 0x7F7F7F;
        }
    EXPECT_GT(hatched, 0);
    EXPECT_EQ(canvas.At(20, 10), 0x000000u);
    EXPECT_EQ(canvas.At(59, 39), 0x000000u);

    // Later paints stay hatched, even once the stream holds a good picture, until the display
    // is reset. (A new stream set on the item resets it.)
    {
        const std::string good = MakeBmp(40, 30, Pattern);
        // The stream is rewritten in place because setting a new one would reset the display and
        // hide that the failure lasts. The seek puts the next read at the start.
        VqStream* stream = item->GetStream(0, 1);
        stream->SetLength(0);
        stream->Write(good.data(), static_cast<uint32_t>(good.size()));
        stream->Seek(0);
    }
    canvas.Fill(kPaper);
    DrawAll(item, rect);
    EXPECT_TRUE(display->HasFailed());
    EXPECT_EQ(canvas.At(20, 10), 0x000000u);
    display->ResetIfFailed();
    DrawAll(item, rect);
    EXPECT_FALSE(display->HasFailed());
    // Canvas (21, 11) is picture pixel (1, 1), which lies inside the black frame and so was part
    // of the hatched area before.
    EXPECT_EQ(canvas.At(21, 11), Pattern(1, 1));
}

TEST_F(Display, TheHatchIsReportedAsPainted) {
    ShownItem* item = Item(MakeBmp(40, 30, Pattern).substr(0, 60), VqPoint(40, 30));
    VqItem::VqItemUpdateInfo record;
    // The clip region starts as the whole canvas, so a point missing from it afterwards was taken
    // out by the draw.
    canvas.window->SetClipRect(canvas.window->Bounds());
    item->GetDisplayManager()->Draw(*canvas.window, VqRect(0, 0, 40, 30), nullptr, &record);
    VqRegion clip;
    ASSERT_TRUE(canvas.window->GetClipRegion(clip));
    EXPECT_FALSE(clip.Contains(VqPoint(10, 10))) << "the painted hatch leaves the clip region";
    EXPECT_TRUE(clip.Contains(VqPoint(100, 100)));
}

// ---- The icon ----

TEST_F(Display, TheIconStripsHaveTheirSizes) {
    // Neighbouring frames share one pixel column, so a frame starts every side - 1 pixels. Four
    // frames of side 18 give 4 * 17 + 1 = 69, and likewise 93 and 117.
    const struct {
        int id;
        int width;
        int height;
    } cases[] = {{101, 69, 18}, {102, 93, 24}, {103, 117, 30}};
    for (const auto& c : cases) {
        HBITMAP strip = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(strip, nullptr) << c.id;
        BITMAP info{};
        GetObjectA(strip, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width) << c.id;
        EXPECT_EQ(info.bmHeight, c.height) << c.id;
        DeleteObject(strip);
    }
    EXPECT_EQ(MediaIconClass(18), 0);
    EXPECT_EQ(MediaIconClass(24), 1);
    EXPECT_EQ(MediaIconClass(30), 2);
    // A size between two strips takes the smaller one: 20 gives the class of 18.
    EXPECT_EQ(MediaIconClass(20), 0);
}

TEST_F(Display, ASoundIconShowsFrameZeroAndPressedFrameOneOfBitmap102) {
    ShownItem* item = Item(SoundOnlyStream(), VqPoint(40, 40), VqPoint(30, 20));
    // With canStart set the pressed flag picks the frame; at 0 the item counts as playing and the
    // player's report picks it.
    item->canStart = 1;
    ASSERT_EQ(displayManager::IconSize(*item), VqPoint(24, 24)) << "96 pixels per inch";
    VqPoint natural;
    item->GetDisplayManager()->GetNaturalSize(natural);
    EXPECT_EQ(natural, VqPoint(24, 24));
    // The icon is centred on the item: (30 + 8, 20 + 8).
    for (int pressed = 0; pressed < 2; ++pressed) {
        item->SetPressed(pressed);
        canvas.Fill(kPaper);
        DrawAll(item, VqRect(30, 20, 70, 60));
        ASSERT_FALSE(item->GetDisplayManager()->HasFailed());
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(canvas.At(38 + x, 28 + y), StripPixel(102, pressed, x, y))
                    << "pressed " << pressed << " at " << x << "," << y;
        // The icon covers x 38 to 61, so these two columns touch it on either side.
        EXPECT_EQ(canvas.At(37, 28), kPaper);
        EXPECT_EQ(canvas.At(62, 28), kPaper);
    }
}

TEST_F(Display, AtAnUnusualResolutionTheIconComesFromBitmap101) {
    services.pixelsPerInchX = services.pixelsPerInchY = 80;
    // The default resolution is worked out again after the change; the icon side becomes 24 * 80 /
    // 96 = 20.
    ResetDefaultScreenResolution();
    ShownItem* item = Item(SoundOnlyStream(), VqPoint(40, 40));
    item->canStart = 1;
    const int side = displayManager::IconSize(*item).x;
    ASSERT_EQ(side, 20);
    EXPECT_EQ(GetMediaIconStrip(side).side, 18);
    DrawAll(item, VqRect(0, 0, 40, 40));
    // Centring uses the icon side of 20 and not the strip's 18: the offset is 10, and the strip's
    // pixels cover 10 to 27 unscaled.
    const int at = (40 - side) / 2;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(canvas.At(at + x, at + y), StripPixel(101, 0, x, y)) << x << "," << y;
    // The default resolution is not part of the fixture, so it is put back for the tests that
    // follow.
    services.pixelsPerInchX = services.pixelsPerInchY = 96;
    ResetDefaultScreenResolution();
}

TEST_F(Display, AFailedPlayerResetsTheDisplay) {
    ShownItem* item = Item(MakeBmp(20, 20, Pattern), VqPoint(20, 20));
    displayManager* display = item->GetDisplayManager();
    DrawAll(item, VqRect(0, 0, 20, 20));
    ASSERT_TRUE(display->HasImage());
    // Unlike a stream that can't be decoded, this event leaves no lasting failure: image and
    // player are dropped, and the next draw opens the stream afresh.
    display->OnPlayerEvent(display->GetPlayer(), kPlayerEventFailed);
    EXPECT_FALSE(display->HasImage());
    EXPECT_EQ(display->GetPlayer(), nullptr);
    DrawAll(item, VqRect(0, 0, 20, 20));
    EXPECT_TRUE(display->HasImage());
}

TEST_F(Display, ButtonValuesChooseTheStreamShown) {
    ShownItem* item = Item(MakeBmp(20, 20, Pattern), VqPoint(20, 20));
    // Streams 1 and 2 are single-coloured, so one pixel tells which stream was drawn.
    item->SetStream(StreamOf(MakeBmp(20, 20, [](int, int) { return 0x102030u; })), 1);
    item->SetStream(StreamOf(MakeBmp(20, 20, [](int, int) { return 0x405060u; })), 2);
    item->actions = 1;
    // Stream 0 is the resting picture, 1 the pressed one, and button values of 3 select 2. The
    // last case has both set, and pressed wins.
    const struct {
        int pressed;
        uint32_t values;
        int32_t index;
        uint32_t pixel;
    } cases[] = {
        {0, 0, 0, Pattern(5, 5)}, {1, 0, 1, 0x102030}, {0, 3, 2, 0x405060}, {1, 3, 1, 0x102030}};
    for (const auto& c : cases) {
        item->SetPressed(c.pressed);
        item->values = c.values;
        // There is no Reset between the cases, so the draw itself has to notice the change and
        // switch streams.
        DrawAll(item, VqRect(0, 0, 20, 20));
        EXPECT_EQ(item->GetDisplayManager()->GetStreamIndex(), c.index);
        EXPECT_EQ(canvas.At(5, 5), c.pixel) << c.pressed << " " << c.values;
    }
}

} // namespace
