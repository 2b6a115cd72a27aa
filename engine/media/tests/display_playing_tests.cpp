// The display of a playing media item: its frames come straight from the playing player, never
// through copies; once it stops, repaints of the still picture go through one copy again.
#include "display_fixture.h"
#include "display_manager.h"
#include "media_item_fixture.h"
#include "vq_xrt_player_entry.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kPaper = 0x00FF00;
constexpr uint8_t kPicture = 0x1;
constexpr uint8_t kSound = 0x2;

class DisplayPlaying : public ::testing::Test,
                       public media_item_test::OwnServices,
                       public media_item_test::DocumentFixture {
protected:
    DisplayPlaying() : DocumentFixture(ownServices) { canvas.Fill(kPaper); }

    void Paint(FoXrtItem& item) {
        item.GetDisplayManager()->Draw(*canvas.window, VqRect(0, 0, 40, 30), nullptr, nullptr);
    }

    FakePlayerLibrary player;
    display_test::Canvas canvas{60, 40};
};

TEST_F(DisplayPlaying, APlayingPictureIsDrawnStraightFromThePlayersFrames) {
    FoXrtItem* item =
        AddMedia(FakePlayerLibrary::Stream(kPicture | kSound, 40, 30, 32), {10, 10, 50, 40});
    item->SetSize(VqPoint(40, 30), 1, 0);
    item->Play();
    ASSERT_TRUE(item->IsPlaying());
    displayManager* display = item->GetDisplayManager();
    ASSERT_NE(display->GetPlayer(), nullptr) << "the display shows the playing player";
    VqXrtPlayerEntry* playing = display->GetPlayer();
    // The host's idle time: the player takes the stream and makes its frame.
    playing->Prepare(1);
    playing->Pump();
    for (int i = 0; i < 5; ++i)
        Paint(*item);
    EXPECT_FALSE(display->HasFailed());
    EXPECT_EQ(display->GetPlayer(), playing);
    EXPECT_TRUE(display->HasImage());
    EXPECT_EQ(display->GetImageCopyCount(), 0) << "no frame is copied while it plays";
    EXPECT_NE(canvas.At(20, 15), kPaper);
    EXPECT_EQ(canvas.At(45, 35), kPaper);

    item->StopPlaying();
    ASSERT_FALSE(item->IsPlaying());
    canvas.Fill(kPaper);
    for (int i = 0; i < 5; ++i)
        Paint(*item);
    EXPECT_FALSE(display->HasFailed());
    EXPECT_EQ(display->GetImageCopyCount(), 1) << "a still picture is repainted from one copy";
    EXPECT_NE(canvas.At(20, 15), kPaper);
}

} // namespace
