// Playback through the stream player, play on download and data exchange without streams.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"

#include <gtest/gtest.h>

namespace {

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() {
        document.AddChild(parent);
        parent->AddChild(item);
        item->playable = 1;
    }
    void TearDown() override { EXPECT_EQ(FakePlayerEntry::liveCount, 0); }

    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    RecordingItem* parent = new RecordingItem("P", &log);
    RecordingItem* item = new RecordingItem("I", &log);
};

TEST_F(PlaybackTest, RefusedEntryStopsAndKeepsNoReference) {
    services.player.accept = 0;
    item->Play();
    EXPECT_EQ(item->GetPlayState(), 2);
    EXPECT_EQ(item->GetPlayer(), nullptr);
    EXPECT_EQ(services.player.addCount, 1);
    EXPECT_EQ(FakePlayerEntry::liveCount, 0); // every reference was given back
}

TEST_F(PlaybackTest, AcceptedEntryPlaysAndItsOwnEventsEndIt) {
    item->Play();
    EXPECT_EQ(item->GetPlayState(), 1);
    FakePlayerEntry* player = item->lastPlayer;
    ASSERT_EQ(item->GetPlayer(), player);
    EXPECT_EQ(player->GetReferenceCount(), 2); // the item's and the stream player's
    EXPECT_TRUE(item->IsPlaying());
    EXPECT_EQ(item->CanStartPlaying(), 0);

    // Other kinds, and events of a player the item does not hold, change nothing.
    player->Fire(3);
    auto* stranger = new FakePlayerEntry(item);
    item->OnPlayerEvent(stranger, 2);
    EXPECT_EQ(stranger->CallbackRemoved(), 0);
    stranger->Release();
    EXPECT_EQ(item->GetPlayState(), 1);
    EXPECT_EQ(item->GetPlayer(), player);

    player->Fire(2);
    EXPECT_EQ(item->GetPlayState(), 2);
    EXPECT_EQ(item->GetPlayer(), nullptr);
    EXPECT_EQ(player->CallbackRemoved(), 1);
    EXPECT_EQ(player->GetReferenceCount(), 1); // the stream player's
    services.player.RemoveEntry(player);
}

TEST_F(PlaybackTest, EventFourEndsPlayAndStopReleasesThePlayer) {
    item->Play();
    item->lastPlayer->Fire(4);
    EXPECT_EQ(item->GetPlayState(), 2);
    services.player.RemoveEntry(services.player.entries.front());

    item->Play();
    ASSERT_EQ(item->GetPlayState(), 1);
    EXPECT_EQ(item->CanPause(), 1);
    item->PausePlaying();
    EXPECT_EQ(item->lastPlayer->IsPaused(), 1);
    EXPECT_EQ(item->CanResume(), 1);
    item->ResumePlaying();
    EXPECT_EQ(item->lastPlayer->IsPaused(), 0);
    item->StopPlaying();
    EXPECT_EQ(item->GetPlayState(), 2);
    EXPECT_EQ(item->GetPlayer(), nullptr);
    EXPECT_EQ(services.player.removeCount, 2);
    EXPECT_TRUE(services.player.entries.empty());
}

TEST_F(PlaybackTest, AnExceptionInsidePlayIsSwallowed) {
    item->throwOnStart = 1;
    EXPECT_NO_THROW(item->Play());
    EXPECT_EQ(item->GetPlayer(), nullptr);
    EXPECT_NE(item->GetPlayState(), 1);
}

TEST_F(PlaybackTest, NothingPlaysWithoutAPlayerOrWhenNotPlayable) {
    item->playable = 0;
    item->Play();
    EXPECT_EQ(item->GetPlayState(), 0);
    EXPECT_EQ(item->SetPlayOnDownload(1), 0);
    EXPECT_EQ(item->GetPlayOnDownload(), 0);
    item->playable = 1;
    EXPECT_EQ(item->SetPlayOnDownload(1), 1);
}

TEST_F(PlaybackTest, StreamChangePlaysOnDownloadOnlyWhenAllowedAndAlwaysNotifies) {
    struct Case {
        int playOnDownload;
        int documentAllows;
        bool inDocument;
        int expectedState;
    } cases[] = {
        {1, 1, true, 1},
        {1, 0, true, 0},
        {0, 1, true, 0},
        {1, 1, false, 0},
    };
    for (const Case& c : cases) {
        RecordingItem::Log caseLog;
        auto* holder = new RecordingItem("H", &caseLog);
        auto* media = new RecordingItem("M", &caseLog);
        media->playable = 1;
        holder->AddChild(media);
        if (c.inDocument)
            document.AddChild(holder);
        media->SetPlayOnDownload(c.playOnDownload);
        document.SetAllowsAutoPlay(c.documentAllows);
        const int idleBefore = services.player.idleCount;
        media->OnStreamChanged(nullptr);
        EXPECT_EQ(media->GetPlayState(), c.expectedState);
        EXPECT_EQ(services.player.idleCount - idleBefore, c.expectedState == 1 ? 1 : 0);
        EXPECT_EQ(holder->EntriesOf("H").back(), "HandleNotification 1027/3 w1000");
        media->StopPlaying();
        while (!services.player.entries.empty())
            services.player.RemoveEntry(services.player.entries.front());
        if (c.inDocument)
            delete document.RemoveChild(holder);
        else
            delete holder;
    }
}

TEST_F(PlaybackTest, ClipboardFormatsAndDataItems) {
    VqDWordArray formats;
    formats.PutAt(0, 7);
    item->GetClipboardFormats(formats);
    ASSERT_EQ(formats.GetSize(), 2u);
    EXPECT_EQ(formats.GetAt(1), services.privateFormat);
    EXPECT_EQ(item->RenderClipboardFormat(1), 0);
    VqItemIterator* it = item->NewDataItemIterator();
    EXPECT_EQ(it->First(), item);
    EXPECT_EQ(it->Next(), nullptr);
    delete it;
}

TEST(Services, ItemsRaiseWithoutServices) {
    RecordingItem item;
    VqDWordArray formats;
    EXPECT_THROW(item.GetClipboardFormats(formats), VqNullObject);
}

} // namespace
