// The display in the document's front-to-back redraw: a transparent picture draws only when the
// update record's flag word asks for it, over the document's background painted where nothing
// in front painted yet; and a stream of no format the display knows shows the hatch for good.
#include "display_fixture.h"
#include "display_manager.h"
#include "fake_document.h"
#include "stream_info.h"
#include "vq_color_attributes.h"
#include "vq_region.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_player_entry.h"

#include <memory>
#include <string>

using namespace display_test;

namespace {

constexpr uint32_t kPaper = 0x00FF00;     // what the canvas holds before a draw
constexpr uint32_t kPageColor = 0x0000FF; // the document's background, red as a COLORREF
constexpr uint32_t kPagePixel = 0xFF0000; // the same as the canvas holds it
constexpr int kSeeThrough = 0;            // the GIF's transparent index

// The grey of the test GIF at picture pixel (x, y), or -1 where it is transparent.
int64_t GifPixel(int x, int y) {
    const int index = (x + y) % 8;
    if (index == kSeeThrough)
        return -1;
    const uint32_t grey = 32u * static_cast<uint32_t>(index);
    return grey << 16 | grey << 8 | grey;
}

class DisplayUpdate : public ::testing::Test {
protected:
    DisplayUpdate() {
        canvas.Fill(kPaper);
        document.SetSizeField(VqPoint(200, 120));
        auto* page = new VqBackColorAttribute();
        page->SetColorRef(kPageColor);
        document.SetAttribute(page);
    }

    // A transparent 40 x 30 picture at (20, 10) of the document.
    ShownItem* Picture() {
        auto* item = new ShownItem();
        document.AddChild(item);
        item->SetStream(StreamOf(MakeGif(40, 30, kSeeThrough)), 0);
        item->SetSizeField(VqPoint(40, 30));
        item->SetTranslation(VqPoint(20, 10));
        item->GetDisplayManager()->Reset();
        return item;
    }

    FakeEngineServices services;
    LinkedPlayer player;
    Canvas canvas{200, 120};
    FakeDocument document;
    const VqRect rect{20, 10, 60, 40};
};

TEST_F(DisplayUpdate, ATransparentPictureWaitsForTheFlaggedPass) {
    ShownItem* item = Picture();
    displayManager* display = item->GetDisplayManager();
    display->Draw(*canvas.window, rect, nullptr, nullptr); // takes the frame and its mask
    ASSERT_TRUE(display->HasImage());
    ASSERT_TRUE(display->NeedsBackground());
    canvas.Fill(kPaper);

    canvas.window->SetClipRect(canvas.window->Bounds());
    VqItem::VqItemUpdateInfo record;
    display->Draw(*canvas.window, rect, nullptr, &record);
    for (int y = rect.top; y < rect.bottom; y += 3)
        for (int x = rect.left; x < rect.right; x += 3)
            ASSERT_EQ(canvas.At(x, y), kPaper) << "nothing is drawn in the unflagged pass";
    // Yet the rectangle counts as painted with transparency: it joins the first region and
    // leaves the clip region, so nothing behind paints over it.
    EXPECT_TRUE(record.first.Contains(VqPoint(rect.left, rect.top)));
    EXPECT_TRUE(record.first.Contains(VqPoint(rect.right - 1, rect.bottom - 1)));
    VqRegion clip;
    ASSERT_TRUE(canvas.window->GetClipRegion(clip));
    EXPECT_FALSE(clip.Contains(VqPoint(30, 20)));
    EXPECT_TRUE(clip.Contains(VqPoint(100, 100)));
    EXPECT_FALSE(display->HasFailed());
}

TEST_F(DisplayUpdate, TheFlaggedPassPaintsTheBackgroundWhereNothingInFrontPainted) {
    ShownItem* item = Picture();
    displayManager* display = item->GetDisplayManager();
    canvas.window->SetClipRect(canvas.window->Bounds());
    VqItem::VqItemUpdateInfo record;
    record.word = 1;
    // Something transparent in front already painted the left half of the picture's top rows;
    // neither the page nor the picture paints over it.
    const VqRect front(20, 10, 40, 20);
    record.first = VqRegion(front);
    display->Draw(*canvas.window, rect, nullptr, &record);
    ASSERT_FALSE(display->HasFailed());
    ASSERT_TRUE(display->HasImage());
    int page = 0;
    int keptPaper = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const int64_t picture = GifPixel(x - rect.left, y - rect.top);
            const bool inFront =
                x >= front.left && x < front.right && y >= front.top && y < front.bottom;
            if (inFront) {
                ASSERT_EQ(canvas.At(x, y), kPaper)
                    << "what lies in front is not painted over " << x << "," << y;
                ++keptPaper;
            } else if (picture >= 0) {
                ASSERT_EQ(canvas.At(x, y), static_cast<uint32_t>(picture)) << x << "," << y;
            } else {
                ASSERT_EQ(canvas.At(x, y), kPagePixel)
                    << "the page shows through " << x << "," << y;
                ++page;
            }
        }
    EXPECT_GT(page, 0);
    EXPECT_GT(keptPaper, 0);
    // Nothing outside the picture's rectangle was painted.
    EXPECT_EQ(canvas.At(19, 10), kPaper);
    EXPECT_EQ(canvas.At(60, 39), kPaper);
    EXPECT_EQ(canvas.At(20, 40), kPaper);
    EXPECT_TRUE(record.first.Contains(VqPoint(59, 39)));
}

TEST_F(DisplayUpdate, AnOpaquePictureIsDrawnInEveryPass) {
    auto* item = new ShownItem();
    document.AddChild(item);
    item->SetStream(StreamOf(MakeBmp(40, 30,
                                     [](int x, int y) {
                                         return static_cast<uint32_t>(x * 5 << 16 | y * 7 << 8 | 9);
                                     })),
                    0);
    item->SetSizeField(VqPoint(40, 30));
    item->SetTranslation(VqPoint(20, 10));
    item->SetMaskWanted(0);
    displayManager* display = item->GetDisplayManager();
    display->Reset();
    display->Draw(*canvas.window, rect, nullptr, nullptr);
    ASSERT_FALSE(display->NeedsBackground());
    canvas.Fill(kPaper);
    canvas.window->SetClipRect(canvas.window->Bounds());
    VqItem::VqItemUpdateInfo record;
    display->Draw(*canvas.window, rect, nullptr, &record);
    EXPECT_EQ(canvas.At(21, 12), static_cast<uint32_t>(1 * 5 << 16 | 2 * 7 << 8 | 9));
    // An opaque picture goes to the second region, not the first.
    EXPECT_TRUE(record.second.IsEmpty());
    EXPECT_TRUE(record.first.IsEmpty());
    VqRegion clip;
    ASSERT_TRUE(canvas.window->GetClipRegion(clip));
    EXPECT_FALSE(clip.Contains(VqPoint(30, 20)));
}

// ---- A stream of no known format ----

// The query of the linked player, except that every stream it knows is reported as a kind of
// picture the display has no format for.
int32_t QueryAsUnknownKind(const void* data, int32_t length, void* record) {
    const int32_t status = VqpQueryStream(data, length, record);
    if (status == 0)
        static_cast<VqpStreamQuery*>(record)->type = 0x54494646; // 'TIFF'
    return status;
}

TEST_F(DisplayUpdate, AStreamOfNoFormatShowsTheHatchAndStaysHatched) {
    ShownItem* item = Picture();
    displayManager* display = item->GetDisplayManager();
    player.Table().QueryStream = &QueryAsUnknownKind;
    display->Reset();
    ASSERT_TRUE(display->GetStreamInfo().IsValid());
    ASSERT_EQ(display->GetStreamInfo().GetFormat(), 0);
    for (int paint = 0; paint < 3; ++paint) {
        canvas.Fill(kPaper);
        display->Draw(*canvas.window, rect, nullptr, nullptr);
        EXPECT_TRUE(display->HasFailed()) << paint;
        EXPECT_EQ(canvas.At(rect.left, rect.top), 0x000000u) << "the black frame";
        EXPECT_EQ(canvas.At(rect.right - 1, rect.bottom - 1), 0x000000u);
        int hatched = 0;
        for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
            for (int x = rect.left + 1; x < rect.right - 1; ++x)
                hatched += canvas.At(x, y) == 0x7F7F7F;
        EXPECT_GT(hatched, 0) << paint;
        EXPECT_EQ(display->GetPlayer(), nullptr) << "no player is opened for it";
    }
    // The library learns the format; the hatch stays until the display is reset.
    player.Table().QueryStream = &VqpQueryStream;
    canvas.Fill(kPaper);
    display->Draw(*canvas.window, rect, nullptr, nullptr);
    EXPECT_TRUE(display->HasFailed());
    display->ResetIfFailed();
    display->Draw(*canvas.window, rect, nullptr, nullptr);
    EXPECT_FALSE(display->HasFailed());
    EXPECT_EQ(canvas.At(rect.left + 1, rect.top), static_cast<uint32_t>(GifPixel(1, 0)));
}

// ---- Callbacks that change the display under it ----

// Someone else's callback on the player shown: it resets the display at the next frame.
struct Resetter {
    displayManager* display;
};

void ResetOnFrame(VqPlayerEntry*, int32_t event, void* key) {
    if (event == kPlayerEventFrame)
        static_cast<Resetter*>(key)->display->Reset();
}

TEST_F(DisplayUpdate, ACallbackThatResetsTheDisplayWhileTheIconAsksThePlayerIsSurvived) {
    auto* item = new ShownItem();
    document.AddChild(item);
    item->SetStream(StreamOf(SoundOnlyStream()), 0);
    item->SetSizeField(VqPoint(40, 40));
    item->SetTranslation(VqPoint(20, 10));
    item->canStart = 0; // it plays: the player's report chooses the icon's frame
    displayManager* display = item->GetDisplayManager();
    display->Reset();
    // The player shown makes a frame at its next pump, and someone resets the display then.
    item->SetStream(StreamOf(MakeBmp(16, 16, [](int, int) { return 0x203040u; })), 1);
    auto* entry = new VqXrtPlayerEntry(item->GetSharedStream(1, 0), 1);
    entry->AddRef();
    display->SetPlayer(entry, 0);
    entry->Prepare(1);
    Resetter resetter{display};
    entry->AddCallback(&resetter, &ResetOnFrame);
    entry->Release(); // the display holds the only reference
    ASSERT_EQ(display->GetPlayer(), entry) << "no frame yet";
    display->Draw(*canvas.window, VqRect(20, 10, 60, 50), nullptr, nullptr);
    EXPECT_EQ(display->GetPlayer(), nullptr);
    EXPECT_FALSE(display->HasFailed());
    const int side = displayManager::IconSize(*item).x;
    const int at = 20 + (40 - side) / 2;
    EXPECT_NE(canvas.At(at + side / 2, 10 + (40 - side) / 2 + side / 2), kPaper)
        << "the icon is drawn";
}

// ---- Printing ----

// A document on its way to the printer.
class PrintedDocument : public FakeDocument {
public:
    int IsPrinting() override { return 1; }
};

TEST_F(DisplayUpdate, WhilePrintingPicturesAreDrawnWithoutCopiesAndIconsShowFrameZero) {
    PrintedDocument printed;
    printed.SetSizeField(VqPoint(200, 120));
    auto colour = [](int x, int y) { return static_cast<uint32_t>(x * 6 << 16 | y * 8 << 8 | 3); };
    auto* picture = new ShownItem();
    printed.AddChild(picture);
    picture->SetStream(StreamOf(MakeBmp(40, 30, colour)), 0);
    picture->SetSizeField(VqPoint(40, 30));
    picture->SetTranslation(VqPoint(20, 10));
    displayManager* display = picture->GetDisplayManager();
    display->Reset();
    for (int i = 0; i < 3; ++i)
        display->Draw(*canvas.window, rect, nullptr, nullptr);
    ASSERT_FALSE(display->HasFailed());
    EXPECT_EQ(display->GetImageCopyCount(), 0) << "the printer gets the picture itself";
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 9)
            EXPECT_EQ(canvas.At(20 + x, 10 + y), colour(x, y)) << x << "," << y;

    // A pressed sound icon prints its idle frame.
    auto* sound = new ShownItem();
    printed.AddChild(sound);
    sound->SetStream(StreamOf(SoundOnlyStream()), 0);
    sound->SetSizeField(VqPoint(40, 40));
    sound->SetTranslation(VqPoint(100, 10));
    sound->canStart = 1;
    sound->SetPressed(1);
    sound->GetDisplayManager()->Reset();
    sound->GetDisplayManager()->Draw(*canvas.window, VqRect(100, 10, 140, 50), nullptr, nullptr);
    ASSERT_FALSE(sound->GetDisplayManager()->HasFailed());
    ASSERT_EQ(displayManager::IconSize(*sound), VqPoint(24, 24));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(canvas.At(108 + x, 18 + y), StripPixel(102, 0, x, y)) << x << "," << y;
}

// ---- The item's streams ----

TEST_F(DisplayUpdate, AStreamTakenFromTheItemIsNotShownAgain) {
    ShownItem* item = Picture();
    displayManager* display = item->GetDisplayManager();
    display->Draw(*canvas.window, rect, nullptr, nullptr);
    ASSERT_TRUE(display->HasImage());
    item->RemoveStream(0);
    EXPECT_FALSE(display->HasImage());
    EXPECT_EQ(display->GetPlayer(), nullptr);
    EXPECT_FALSE(display->GetStreamInfo().IsValid()) << "the display has no stream left to show";
    canvas.Fill(kPaper);
    display->Draw(*canvas.window, rect, nullptr, nullptr);
    EXPECT_FALSE(display->HasFailed());
    for (int y = rect.top; y < rect.bottom; y += 3)
        for (int x = rect.left; x < rect.right; x += 3)
            ASSERT_EQ(canvas.At(x, y), kPaper) << x << "," << y;
}

} // namespace
