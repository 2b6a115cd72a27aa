// Player entries, the stream player and the shared devices over a scripted player library.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "fake_player_library.h"
#include "media_device.h"
#include "recording_item.h"
#include "stretched_bitmap.h"
#include "vq_bitmap.h"
#include "vq_memory_stream.h"
#include "vq_stream_notice.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_player_entry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// An entry the test can watch die.
class CountedEntry : public VqXrtPlayerEntry {
public:
    using VqXrtPlayerEntry::VqXrtPlayerEntry;
    // The count runs on across tests in the same process, so a test that reads it sets it to 0
    // first.
    static int deleted;

protected:
    ~CountedEntry() override { ++deleted; }
};
int CountedEntry::deleted = 0;

// The destructor body empties the player and releases the held entries before any member is
// destroyed, so entries end while the library, the services and their streams still exist.
// Test-local documents and items are gone by then, so a test that uses them must release their
// entries itself.
class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() { services.useRealPlayer = 1; }
    ~PlayerTest() override {
        // The head is read afresh each turn because removing an entry changes the list; no
        // position is carried over a removal.
        while (player().GetEntryCount())
            player().RemoveEntry(VqTList<VqPlayerEntry>::DataOf(player().GetEntries().GetHead()));
        for (VqPlayerEntry* entry : held)
            entry->Release();
        // With the entries gone, a device that still has a holder means an entry ended without
        // giving it back, so each test also checks for leaked devices.
        EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
        EXPECT_TRUE(GetMidiDevice().GetHolders().IsEmpty());
    }
    VqStreamPlayer& player() { return services.realPlayer; }

    // A stream of the fake format held by the test, and an entry over it with one reference.
    VqSharedStream* NewStream(const std::string& bytes) {
        auto* memory = new VqMemoryStream();
        if (!bytes.empty())
            memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        auto* shared = new VqSharedStream(memory, 0);
        // This attach, made without a user, keeps the stream for the test until StreamsDrop
        // detaches it. It does not show in GetUserCount, which can therefore reach 0 while the
        // test still has the stream.
        shared->AttachShared(nullptr);
        streams.push_back(shared);
        return shared;
    }
    // The flags choose what the stream announces: 0x1 a picture, 0x2 sound, 0x4 MIDI, so 0x6 needs
    // both devices. The constructor already opens the entry, so anything scripted for opening must
    // be set before this call.
    VqXrtPlayerEntry* Bare(uint8_t flags, int sound = 1, size_t extra = 0) {
        return Hold(
            new CountedEntry(NewStream(FakePlayerLibrary::Stream(flags, 16, 64, extra)), sound));
    }
    // Takes one reference, which the fixture's destructor gives back. The callback is added after
    // construction, so an event raised by the constructor is not recorded.
    VqXrtPlayerEntry* Hold(VqXrtPlayerEntry* entry) {
        entry->AddRef();
        held.push_back(entry);
        entry->AddCallback(this, &Record);
        return entry;
    }
    static void Record(VqPlayerEntry* entry, int32_t event, void* key) {
        auto* test = static_cast<PlayerTest*>(key);
        // The event is stored before the test's handler runs, because the handler may release the
        // last reference to the entry.
        test->events.push_back({entry, event});
        if (test->onEvent)
            test->onEvent(entry, event);
    }
    // Compares addresses without following them, so it also works for an entry that has since been
    // deleted.
    int EventsOf(VqPlayerEntry* entry, int32_t event) const {
        int n = 0;
        for (const auto& e : events)
            n += e.first == entry && e.second == event;
        return n;
    }
    // Idles until done() or a generous number of turns.
    template <class Done> bool IdleUntil(Done done) {
        // The condition is asked before each turn, so one that already holds costs no Idle; after
        // 100 turns it is asked once more, to count the effect of the last.
        for (int turn = 0; turn < 100; ++turn) {
            if (done())
                return true;
            player().Idle();
        }
        return done();
    }

    // Members are destroyed in reverse order: declared first, the library outlives the services
    // and the streams.
    FakePlayerLibrary lib;
    FakeEngineServices services;
    std::vector<VqPlayerEntry*> held;
    // Detaches the streams when the members are destroyed, which is after the destructor body has
    // released the held entries that use them.
    struct StreamsDrop {
        std::vector<VqSharedStream*> list;
        ~StreamsDrop() {
            for (VqSharedStream* s : list)
                s->DetachShared(nullptr);
        }
        void push_back(VqSharedStream* s) { list.push_back(s); }
    } streams;
    std::vector<std::pair<VqPlayerEntry*, int32_t>> events;
    std::function<void(VqPlayerEntry*, int32_t)> onEvent;
};

TEST_F(PlayerTest, ASecondSoundEntryWaitsUntilTheFirstSoundEnds) {
    lib.duration = 1000;
    lib.soundFor = 12; // heartbeats: every state question pumps once
    VqXrtPlayerEntry* first = Bare(0x2);
    VqXrtPlayerEntry* second = Bare(0x2);
    ASSERT_EQ(player().AddEntry(first), 1);
    EXPECT_EQ(first->GetState(), kEntryPlaying);
    // Adding succeeds although the device is taken: the entry is registered and stays ready until
    // Idle can start it.
    ASSERT_EQ(player().AddEntry(second), 1);
    EXPECT_EQ(second->GetState(), kEntryReady);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), first);
    ASSERT_TRUE(IdleUntil([&] { return second->GetState() == kEntryPlaying; }));
    // The first entry still plays, so the second got the device because the sound ended after 12
    // heartbeats, not because the first entry finished its 1000.
    EXPECT_EQ(first->GetState(), kEntryPlaying);
}

TEST_F(PlayerTest, AFirstEntryThatMayYieldGivesItsSoundAndKeepsPlaying) {
    lib.duration = 1000;
    VqXrtPlayerEntry* first = Bare(0x2);
    VqXrtPlayerEntry* second = Bare(0x2);
    ASSERT_EQ(player().AddEntry(first), 1);
    ASSERT_EQ(player().AddEntry(second), 1);
    // A turn without permission to yield comes first, to show that the later start is due to
    // mayYield and not just to idling.
    player().Idle();
    EXPECT_EQ(second->GetState(), kEntryReady);
    lib.Handle(0)->mayYield = 1; // the first entry's handle
    ASSERT_TRUE(IdleUntil([&] { return second->GetState() == kEntryPlaying; }));
    EXPECT_EQ(lib.Handle(0)->released, 1);
    EXPECT_EQ(first->GetState(), kEntryPlaying);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), second);
}

TEST_F(PlayerTest, SoundAndMidiWaitsForMidiThatCannotBeGivenUp) {
    lib.duration = 50;
    VqXrtPlayerEntry* midi = Bare(0x4);
    VqXrtPlayerEntry* both = Bare(0x6);
    ASSERT_EQ(player().AddEntry(midi), 1);
    ASSERT_EQ(player().AddEntry(both), 1);
    for (int i = 0; i < 5; ++i)
        player().Idle();
    EXPECT_EQ(both->GetState(), kEntryReady);
    // The sound device is free, but the waiting entry must not take it alone: holding one device
    // while waiting for the other would block entries that need just sound.
    EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
    EXPECT_EQ(GetMidiDevice().GetFirstHolder(), midi);
}

TEST_F(PlayerTest, ABusyDeviceAtStartFailsAtOnceAndIsReaped) {
    VqXrtPlayerEntry* entry = Bare(0x2);
    // The device itself has no holder, so AddEntry goes on to start the entry and meets this
    // scripted result there.
    lib.next["StartPlay"] = VQP_ERR_RESOURCE;
    player().AddEntry(entry);
    EXPECT_EQ(EventsOf(entry, kPlayerEventFailed), 1);
    EXPECT_TRUE(entry->IsResourceFailure());
    EXPECT_EQ(entry->GetState(), kEntryFinished);
    // The player drops the failed entry in this turn; the reference in held keeps the object alive
    // for the calls below.
    player().Idle();
    EXPECT_FALSE(player().IsRegistered(entry));
    // Inert from then on: no more calls reach the library.
    const size_t calls = lib.log.size();
    entry->Play();
    entry->Stop();
    EXPECT_EQ(lib.log.size(), calls);
}

TEST_F(PlayerTest, AGrowingStreamIsFedAsItArrivesAndMarkedAtItsEnd) {
    const std::string whole = FakePlayerLibrary::Stream(0x2, 16, 64, 300);
    RecordingItem::Log log;
    FakeDocument document;
    auto* item = new RecordingItem("M", &log);
    document.AddChild(item);
    auto* memory = new VqMemoryStream();
    // The first 9 bytes are enough for the entry to open. The pieces below bring the rest: 9 + 50
    // + 80 + 100 + 70 = 309, the whole stream.
    memory->Write(whole.data(), 9);
    item->SetStream(memory, 0);
    VqXrtPlayerEntry* itemEntry = Hold(new VqXrtPlayerEntry(item, 1));
    ASSERT_FALSE(itemEntry->HasFailed());
    VqSharedStream* shared = item->GetSharedStream(0, 1);
    lib.takeAtMost = 100;
    size_t at = 9;
    for (size_t piece : {50, 80, 100, 70}) {
        // Seeking to the end makes each write an append, wherever the last read left the position.
        memory->Seek(memory->Length());
        memory->Write(whole.data() + at, static_cast<uint32_t>(piece));
        at += piece;
        // The second value marks the stream as complete and is true for the last piece alone, when
        // at reaches 309.
        VqStreamNotice notice{shared, at == whole.size()};
        shared->NotifyChanged(&notice);
        // Holds for the first piece, where 9 + 50 = 59 bytes fit under the limit of 100. The
        // second would make 139 and is not taken even in part, so the count stays at 59.
        if (at < 100) {
            EXPECT_EQ(itemEntry->GetFed(), at);
        }
    }
    // The player was full from the second piece on: the bytes wait for the next offer.
    EXPECT_EQ(itemEntry->GetFed(), 59u);
    // The stream is complete by now, but its end may not be passed on while bytes still wait to be
    // fed.
    EXPECT_FALSE(lib.Handle(0)->eof);
    lib.takeAtMost = SIZE_MAX;
    itemEntry->FeedInput();
    EXPECT_EQ(itemEntry->GetFed(), whole.size());
    EXPECT_TRUE(lib.Handle(0)->eof);
    EXPECT_EQ(lib.Handle(0)->input, whole);
    // The reference is taken back from held by hand, because the entry has to go before its item
    // and document, which end with this test.
    held.pop_back();
    itemEntry->Release();
    delete document.RemoveChild(item);
}

TEST_F(PlayerTest, ARefusedSizeOpensAgainAndFramesAreStretchedBack) {
    // The entry's first opening, at the stream's own 16 x 64, passes because 16 is not below the
    // limit; the second, at 10 x 40, is refused and repeated at 16 x 64.
    lib.refuseBelow = 16;
    VqXrtPlayerEntry* entry = Bare(0x1);
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 0, VqPoint(10, 40));
    entry->Open(setup);
    ASSERT_FALSE(entry->HasFailed());
    EXPECT_TRUE(entry->IsRescaled());
    FakeHandle* handle = lib.handles.back().get();
    EXPECT_EQ(handle->setup.width, 16u);
    EXPECT_EQ(handle->setup.height, 64u);
    entry->Prepare(1);
    entry->Pump();
    ASSERT_NE(entry->GetImage(), nullptr);
    EXPECT_EQ(entry->GetImage()->GetWidth(), 10);
    EXPECT_EQ(entry->GetImage()->GetHeight(), 40);
    VqRect changed;
    // Scaled and cut to whole numbers, the edges are 0, 1, 9 and 38. Widening by one gives -1, 0,
    // 10 and 39, and the left edge is held at 0.
    entry->GetChangedRect(changed);
    // The fake's (1, 2, 15, 62) scaled by 10/16, widened by one pixel.
    EXPECT_EQ(changed, VqRect(0, 0, 10, 39));
    EXPECT_EQ(EventsOf(entry, kPlayerEventFrame), 1);
}

TEST_F(PlayerTest, StretchedFramesEqualStretchDIBitsIntoADibSection) {
    // The player's own 16 x 64 frame, from an entry that opens at the stream's size.
    VqXrtPlayerEntry* natural = Bare(0x1, 0);
    natural->Prepare(1);
    natural->Pump();
    ASSERT_NE(natural->GetImage(), nullptr);
    // A reference into the first entry's image, valid because held keeps that entry and nothing
    // pumps it again.
    const VqBitmap& source = *natural->GetImage();
    ASSERT_EQ(source.GetWidth(), 16);

    lib.refuseBelow = 16;
    VqXrtPlayerEntry* entry = Bare(0x1, 0);
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 0, VqPoint(10, 40));
    entry->Open(setup);
    entry->Prepare(1);
    entry->Pump();
    ASSERT_NE(entry->GetImage(), nullptr);

    ExpectGdiStretch(source, *entry->GetImage());
}

TEST_F(PlayerTest, AnEntryThatFailedBeforeItsFirstPassIsNotRegistered) {
    // Set before the entry is made, since the constructor does the opening.
    lib.next["Open"] = 5;
    VqXrtPlayerEntry* entry = Bare(0x2);
    EXPECT_TRUE(entry->HasFailed());
    EXPECT_EQ(player().AddEntry(entry), 0);
    EXPECT_EQ(entry->GetReferenceCount(), 1); // the player gave its reference back
}

TEST_F(PlayerTest, StopAllSoundSparesEntriesWithoutAGroup) {
    lib.duration = 50;
    VqXrtPlayerEntry* bare = Bare(0x2);
    ASSERT_EQ(player().AddEntry(bare), 1);
    player().StopAllSound(kDeviceSound);
    EXPECT_TRUE(player().IsRegistered(bare));
    EXPECT_EQ(bare->GetState(), kEntryPlaying);

    // An item's entry has its document as group and is stopped.
    player().RemoveEntry(bare);
    RecordingItem::Log log;
    FakeDocument document;
    auto* item = new RecordingItem("M", &log);
    document.AddChild(item);
    auto* memory = new VqMemoryStream();
    const std::string bytes = FakePlayerLibrary::Stream(0x2, 16, 64);
    memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    item->SetStream(memory, 0);
    auto* entry = new VqXrtPlayerEntry(item, 1);
    entry->AddRef();
    EXPECT_EQ(entry->GetGroup(), &document);
    ASSERT_EQ(player().AddEntry(entry), 1);
    EXPECT_EQ(player().GetMediaInUse(), kDeviceSound);
    player().StopAllSound(kDeviceSound);
    EXPECT_FALSE(player().IsRegistered(entry));
    EXPECT_EQ(player().GetMediaInUse(), 0);
    // Released here instead of through Hold, so that the entry is gone before its item is deleted.
    entry->Release();
    delete document.RemoveChild(item);
}

TEST_F(PlayerTest, PauseAndResumeKeepPositionAndDevices) {
    lib.duration = 50;
    VqXrtPlayerEntry* entry = Bare(0x2);
    ASSERT_EQ(player().AddEntry(entry), 1);
    // Moves the position off 0, so that a resume that started over would be noticed.
    player().Idle();
    FakeHandle* handle = lib.handles.back().get();
    const int position = handle->position;
    ASSERT_GT(position, 0);
    entry->SetPaused(1);
    EXPECT_EQ(entry->IsPaused(), 1);
    EXPECT_FALSE(handle->playing);
    // Asking for the state normally pumps the entry; the unchanged count shows that a paused one
    // is left alone.
    const int beats = lib.Count("HeartBeat");
    EXPECT_EQ(entry->GetState(), kEntryPlaying); // without pumping
    EXPECT_EQ(lib.Count("HeartBeat"), beats);
    // While paused, the entry offers every device it needs to others, yet keeps them as long as
    // nobody asks.
    EXPECT_EQ(entry->GetYieldable(), entry->GetNeeds());
    EXPECT_EQ(EventsOf(entry, kPlayerEventFinished), 0);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), entry);
    const int rewinds = lib.Count("SetPosition");
    entry->SetPaused(0);
    EXPECT_TRUE(handle->playing);
    EXPECT_EQ(handle->position, position);
    EXPECT_EQ(lib.Count("SetPosition"), rewinds);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), entry);
}

TEST_F(PlayerTest, EntriesMayLeaveThePlayerFromTheirCallbacksDuringIdle) {
    lib.duration = 2;
    VqXrtPlayerEntry* a = Bare(0x0, 0);
    VqXrtPlayerEntry* b = Bare(0x0, 0);
    VqXrtPlayerEntry* c = Bare(0x0, 0);
    for (VqXrtPlayerEntry* e : {a, b, c})
        ASSERT_EQ(player().AddEntry(e), 1);
    // When a finishes, its callback takes b out, and c's removes c itself.
    onEvent = [&](VqPlayerEntry* entry, int32_t event) {
        if (event != kPlayerEventFinished)
            return;
        // This takes out the entry after the current one while Idle is walking the list, so the
        // walk must not rely on a neighbour it noted earlier.
        if (entry == a)
            player().RemoveEntry(b);
        if (entry == c)
            player().RemoveEntry(c);
    };
    ASSERT_TRUE(IdleUntil([&] { return player().GetEntryCount() == 0; }));
    // Each reports its end exactly once, even when removal and finishing meet in the same turn.
    EXPECT_EQ(EventsOf(b, kPlayerEventFinished), 1);
    EXPECT_EQ(EventsOf(c, kPlayerEventFinished), 1);
}

TEST_F(PlayerTest, StreamChangeSurvivesTheLastReleaseInsideIt) {
    VqSharedStream* stream = NewStream(FakePlayerLibrary::Stream(0x1, 16, 64));
    CountedEntry::deleted = 0;
    // Not passed through Hold: the callback gives up the sole reference, and the fixture would
    // release it a second time.
    auto* entry = new CountedEntry(stream, 0);
    entry->AddRef();
    entry->AddCallback(this, &Record);
    onEvent = [](VqPlayerEntry* e, int32_t event) {
        if (event == kPlayerEventFrame)
            e->Release();
    };
    entry->Prepare(1); // the picture's bytes are in; the next pump makes its frame
    VqStreamNotice notice{stream, 1};
    // The notice makes the entry pump, the frame event releases it, and control then returns into
    // the entry's own code, so it must keep itself alive until the call is done.
    stream->NotifyChanged(&notice);
    EXPECT_EQ(CountedEntry::deleted, 1);
    EXPECT_EQ(stream->GetUserCount(), 0u); // the entry left the stream
}

TEST_F(PlayerTest, AHugeBareStreamSitsInErrorStateTwo) {
    VqSharedStream* stream = NewStream(FakePlayerLibrary::Stream(0x1, 60000, 60000));
    VqXrtPlayerEntry* entry = Hold(new CountedEntry(stream, 0));
    EXPECT_EQ(entry->GetErrorState(), VqXrtPlayerEntry::kFailed);
    // At 60000 x 60000, or 3,600,000,000 pixels, the entry gives up before it asks the library to
    // open anything.
    EXPECT_EQ(lib.Count("Open"), 0);
    EXPECT_EQ(entry->GetState(), kEntryFinished);
    EXPECT_EQ(EventsOf(entry, kPlayerEventFailed), 0); // its callback came after the failure
}

TEST_F(PlayerTest, OutputSwitchesSilenceTheSetup) {
    // The switch is read when the setup is filled at opening, so it has to be off before the entry
    // is made.
    services.waveOutput = 0;
    VqXrtPlayerEntry* entry = Bare(0x6);
    EXPECT_EQ(lib.handles.back()->setup.noSound, 1u);
    EXPECT_EQ(lib.handles.back()->setup.noMidi, 0u);
    EXPECT_EQ(lib.handles.back()->setup.paletteCount, 256u);
    EXPECT_NE(lib.handles.back()->setup.palette, nullptr);
    // The entry is not silent (it may use MIDI), so it still counts both kinds as needs.
    EXPECT_EQ(entry->GetNeeds(), kDeviceSound | kDeviceMidi);
}

TEST_F(PlayerTest, OwnerAttachAndDetachReachThePlayer) {
    VqXrtPlayerEntry* entry = Bare(0x1);
    RecordingItem item;
    entry->SetOwner(&item);
    EXPECT_EQ(entry->GetOwner(), &item);
    // The item is a local and ends before the entry, which held keeps until the fixture's
    // destructor, so the owner is cleared first.
    entry->SetOwner(nullptr);
    EXPECT_EQ(lib.Count("Attach"), 1);
    EXPECT_EQ(lib.Count("Detach"), 1);
}

} // namespace
