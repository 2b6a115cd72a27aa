// Playback through the stream player, play on download and data exchange without streams.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"

#include <gtest/gtest.h>

namespace {

// Every case runs on the test double of the stream player and on the real one.
class PlaybackTest : public ::testing::TestWithParam<bool> {
protected:
    // The choice of player has to be made before an item plays. The document owns the parent and
    // the parent owns the item, so the tests delete neither.
    PlaybackTest() {
        services.useRealPlayer = GetParam() ? 1 : 0;
        document.AddChild(parent);
        parent->AddChild(item);
        item->playable = 1;
    }
    // defaultState is static, so a refusal set up by one test would otherwise carry over into the
    // next. This runs before the fixture's members are destroyed, so a test must have removed its
    // entries from the stream player by its end, or the live count is not 0.
    void TearDown() override {
        FakePlayerEntry::defaultState = kEntryNoPlayer;
        EXPECT_EQ(FakePlayerEntry::liveCount, 0);
    }

    bool Real() const { return GetParam(); }
    VqStreamPlayer& Player() { return services.GetStreamPlayer(); }
    int AddCount() const {
        return Real() ? services.realPlayer.addCount : services.player.addCount;
    }
    int RemoveCount() const {
        return Real() ? services.realPlayer.removeCount : services.player.removeCount;
    }
    int IdleCount() const {
        return Real() ? services.realPlayer.idleCount : services.player.idleCount;
    }
    std::vector<VqPlayerEntry*> Entries() {
        return Real() ? services.realPlayer.Entries() : services.player.entries;
    }
    // The next entry is refused: the double says no, the real player reaps an entry that has
    // finished already in its first pass.
    void Refuse() {
        if (Real())
            FakePlayerEntry::defaultState = kEntryFinished;
        else
            services.player.accept = 0;
    }
    // Entries() answers a fresh copy, so the loop asks again after each removal and holds no
    // iterator into a changing list.
    void RemoveAll() {
        while (!Entries().empty())
            Player().RemoveEntry(Entries().front());
    }

    FakeEngineServices services;
    // Declared before the document so that it is destroyed after it: the items the document owns
    // were given a pointer to this log.
    RecordingItem::Log log;
    FakeDocument document;
    RecordingItem* parent = new RecordingItem("P", &log);
    RecordingItem* item = new RecordingItem("I", &log);
};

TEST_P(PlaybackTest, RefusedEntryStopsAndKeepsNoReference) {
    Refuse();
    item->Play();
    EXPECT_EQ(item->GetPlayState(), 2);
    EXPECT_EQ(item->GetPlayer(), nullptr);
    // The entry was offered once, so the stop comes from the refusal and not from a Play that
    // failed to reach the player.
    EXPECT_EQ(AddCount(), 1);
    EXPECT_EQ(FakePlayerEntry::liveCount, 0); // every reference was given back
}

TEST_P(PlaybackTest, AcceptedEntryPlaysAndItsOwnEventsEndIt) {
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
    // Kind 2 would end play if it came from the item's own player, so here only the mismatch of
    // the player keeps the item playing.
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
    // The event made the item drop its reference, taking the count from 2 to 1, but the stream
    // player keeps its own until the entry is removed.
    Player().RemoveEntry(player);
}

TEST_P(PlaybackTest, EventFourEndsPlayAndStopReleasesThePlayer) {
    item->Play();
    item->lastPlayer->Fire(4);
    EXPECT_EQ(item->GetPlayState(), 2);
    // An ending event leaves the entry in the stream player, so it is taken out by hand. This is
    // the first of the two removals counted below; StopPlaying makes the second.
    Player().RemoveEntry(Entries().front());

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
    EXPECT_EQ(RemoveCount(), 2);
    EXPECT_TRUE(Entries().empty());
}

TEST_P(PlaybackTest, AnExceptionInsidePlayIsSwallowed) {
    item->throwOnStart = 1;
    EXPECT_NO_THROW(item->Play());
    EXPECT_EQ(item->GetPlayer(), nullptr);
    EXPECT_NE(item->GetPlayState(), 1);
}

TEST_P(PlaybackTest, NothingPlaysWithoutAPlayerOrWhenNotPlayable) {
    item->playable = 0;
    item->Play();
    EXPECT_EQ(item->GetPlayState(), 0);
    EXPECT_EQ(item->SetPlayOnDownload(1), 0);
    EXPECT_EQ(item->GetPlayOnDownload(), 0);
    item->playable = 1;
    EXPECT_EQ(item->SetPlayOnDownload(1), 1);
}

TEST_P(PlaybackTest, StreamChangePlaysOnDownloadOnlyWhenAllowedAndAlwaysNotifies) {
    // The first row meets all three conditions and each of the others drops just one, so a wrong
    // state points to the condition that was ignored.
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
        // Must outlive the holder and the media item, which log to it; both are deleted by the end
        // of the loop body.
        RecordingItem::Log caseLog;
        auto* holder = new RecordingItem("H", &caseLog);
        auto* media = new RecordingItem("M", &caseLog);
        media->playable = 1;
        holder->AddChild(media);
        if (c.inDocument)
            document.AddChild(holder);
        media->SetPlayOnDownload(c.playOnDownload);
        document.SetAllowsAutoPlay(c.documentAllows);
        const int idleBefore = IdleCount();
        media->OnStreamChanged(nullptr);
        EXPECT_EQ(media->GetPlayState(), c.expectedState);
        EXPECT_EQ(IdleCount() - idleBefore, c.expectedState == 1 ? 1 : 0);
        EXPECT_EQ(holder->EntriesOf("H").back(), "HandleNotification 1027/3 w1000");
        media->StopPlaying();
        // Leaves no entry behind for the next row or for the live count checked in TearDown.
        RemoveAll();
        if (c.inDocument)
            delete document.RemoveChild(holder);
        else
            delete holder;
    }
}

TEST_P(PlaybackTest, ClipboardFormatsAndDataItems) {
    VqDWordArray formats;
    formats.PutAt(0, 7);
    // The private format is appended: the 7 already at index 0 stays, and the size goes from 1 to
    // 2.
    item->GetClipboardFormats(formats);
    ASSERT_EQ(formats.GetSize(), 2u);
    EXPECT_EQ(formats.GetAt(1), services.privateFormat);
    EXPECT_EQ(item->RenderClipboardFormat(1), 0);
    // The item is its own single data item, and the caller owns the iterator.
    VqItemIterator* it = item->NewDataItemIterator();
    EXPECT_EQ(it->First(), item);
    EXPECT_EQ(it->Next(), nullptr);
    delete it;
}

INSTANTIATE_TEST_SUITE_P(StreamPlayers, PlaybackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Real" : "Double";
                         });

// A plain TEST and not the fixture, because the fixture's services member would put services in
// place.
TEST(Services, ItemsRaiseWithoutServices) {
    RecordingItem item;
    VqDWordArray formats;
    EXPECT_THROW(item.GetClipboardFormats(formats), VqNullObject);
}

} // namespace
