// The sharing of devices, growing streams, refused sizes and the stream player's passes, with
// entries driving the real player library on its manual clock: the same behaviour the scripted
// library shows, reached through the real codes and reports.
// The item model's headers come before windows.h, whose macros rename GetClassInfo.
#include "picture_files.h"
#include "fake_document.h"
#include "real_library_fixture.h"

#include "media_device.h"
#include "stretched_bitmap.h"
#include "vq_bitmap.h"
#include "vq_stream_notice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace media_test;

// A 24-bit BMP file of width x height with a gradient, so that a stretch shows in every pixel.
std::string MakeBmp(int32_t width, int32_t height) {
    return ::MakeBmp(width, height, [height](int x, int top) {
        const int y = height - 1 - top; // the gradient counts rows from the bottom
        return static_cast<uint32_t>(((x + y) * 5 & 0xFF) << 16 | (y * 4 & 0xFF) << 8 |
                                     (x * 16 & 0xFF));
    });
}

std::unique_ptr<VqMemoryStream> StreamOf(const std::string& bytes) {
    auto s = std::make_unique<VqMemoryStream>();
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return s;
}

TEST_F(RealLibraryTest, AFirstEntryThatMayYieldGivesItsSoundAndKeepsPlaying) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    VqXrtPlayerEntry* first = Entry(*sound);
    VqXrtPlayerEntry* second = Entry(*sound);
    first->Prepare(1);
    second->Prepare(1);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(first), 1);
    ASSERT_EQ(streamPlayer.AddEntry(second), 1);
    Advance(50);
    streamPlayer.Idle();
    EXPECT_EQ(second->GetState(), kEntryReady);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), first);
    // The first's player says it may give its devices up.
    ASSERT_EQ(setReportWord(first->GetHandle(), 60, 1), 0);
    Advance(50);
    streamPlayer.Idle();
    EXPECT_EQ(second->GetState(), kEntryPlaying);
    EXPECT_EQ(first->GetState(), kEntryPlaying);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), second);
    EXPECT_EQ(GetSoundDevice().GetHolders().GetCount(), 1u);
    // The first's player gave the device back: a start of its own now finds it held.
    EXPECT_EQ(player.StartPlay(first->GetHandle()), VQP_ERR_RESOURCE);
}

TEST_F(RealLibraryTest, SoundAndMidiWaitsForMidiThatCannotBeGivenUp) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> midi = MidiStream();
    ASSERT_TRUE(sound && midi);
    std::unique_ptr<VqMemoryStream> both = Combine(*sound, *midi);
    streamInfo info(both.get());
    ASSERT_TRUE(info.HasSound() && info.HasMidi());
    VqXrtPlayerEntry* music = Entry(*midi);
    VqXrtPlayerEntry* mixed = Entry(*both);
    music->Prepare(1);
    mixed->Prepare(1);
    EXPECT_EQ(music->GetNeeds(), kDeviceMidi);
    EXPECT_EQ(mixed->GetNeeds(), kDeviceSound | kDeviceMidi);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(music), 1);
    ASSERT_EQ(streamPlayer.AddEntry(mixed), 1);
    for (int turn = 0; turn < 5; ++turn) {
        Advance(20);
        streamPlayer.Idle();
    }
    EXPECT_EQ(music->GetState(), kEntryPlaying);
    EXPECT_EQ(mixed->GetState(), kEntryReady);
    EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
    EXPECT_EQ(GetMidiDevice().GetFirstHolder(), music);
    // Once the music is taken away, the mixed entry gets both devices.
    streamPlayer.RemoveEntry(music);
    streamPlayer.Idle();
    EXPECT_EQ(mixed->GetState(), kEntryPlaying);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), mixed);
    EXPECT_EQ(GetMidiDevice().GetFirstHolder(), mixed);
}

TEST_F(RealLibraryTest, ASoundDeviceHeldByAnotherHandleFailsTheStartAtOnce) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    // A handle outside the engine plays the same sound and holds the device.
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 1, VqPoint(24, 24));
    VqpHandle other = nullptr;
    ASSERT_EQ(player.Open(&other, &setup), 0);
    ASSERT_EQ(player.InputStream(other, sound->Data(), static_cast<int32_t>(sound->Length())), 0);
    player.SetEOFMark(other);
    player.HeartBeat(other);
    ASSERT_EQ(player.StartPlay(other), 0);

    VqXrtPlayerEntry* entry = Entry(*sound);
    int failures = 0;
    entry->AddCallback(&failures, [](VqPlayerEntry*, int32_t event, void* key) {
        *static_cast<int*>(key) += event == kPlayerEventFailed;
    });
    entry->Prepare(1);
    services.realPlayer.AddEntry(entry);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(entry->IsResourceFailure());
    EXPECT_EQ(entry->GetState(), kEntryFinished);
    services.realPlayer.Idle();
    EXPECT_FALSE(services.realPlayer.IsRegistered(entry));
    EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
    player.Close(other);
}

TEST_F(RealLibraryTest, AGrowingStreamIsFedAsItArrivesAndEndsOnceComplete) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    const uint8_t* whole = sound->Data();
    const uint32_t length = sound->Length();
    auto* item = new RecordingItem();
    items.emplace_back(item);
    item->SetSize(VqPoint(24, 24), 0, 0);
    auto* memory = new VqMemoryStream();
    memory->Write(whole, 8);
    item->SetStream(memory, 0);
    auto* entry = new VqXrtPlayerEntry(item, 1);
    entry->AddRef();
    entries.push_back(entry);
    ASSERT_FALSE(entry->HasFailed());
    VqSharedStream* shared = item->GetSharedStream(0, 1);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(entry), 1);

    // Every byte but the end block reaches the player as it arrives; playing starts once sound
    // came.
    ASSERT_EQ(whole[length - 1], 0xCB);
    for (uint32_t at = 8; at < length - 1;) {
        const uint32_t piece = std::min<uint32_t>(700, length - 1 - at);
        memory->Seek(memory->Length());
        memory->Write(whole + at, piece);
        at += piece;
        VqStreamNotice notice{shared, 0};
        shared->NotifyChanged(&notice);
        EXPECT_EQ(entry->GetFed(), at);
        Advance(5);
    }
    EXPECT_EQ(entry->GetState(), kEntryPlaying);
    // Without its end the sound waits for more, long past its duration.
    for (int turn = 0; turn < 60; ++turn) {
        Advance(1000);
        streamPlayer.Idle();
    }
    EXPECT_TRUE(streamPlayer.IsRegistered(entry));
    EXPECT_EQ(entry->GetState(), kEntryPlaying);
    EXPECT_EQ(entry->GetExpectedLength(), 0u);
    // The last byte comes and the stream says it is complete: all is taken, the end mark goes,
    // the sound plays out and the entry goes.
    memory->Seek(memory->Length());
    memory->Write(whole + length - 1, 1);
    VqStreamNotice complete{shared, 1};
    shared->NotifyChanged(&complete);
    EXPECT_EQ(entry->GetExpectedLength(), length);
    EXPECT_EQ(entry->GetFed(), length);
    EXPECT_TRUE(RunUntil([&] { return !streamPlayer.IsRegistered(entry); }));
}

TEST_F(RealLibraryTest, ARefusedSizeOpensAgainAndFramesAreStretchedBack) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> bmp = StreamOf(MakeBmp(16, 64));
    VqXrtPlayerEntry* natural = Bare(*bmp, 0);
    ASSERT_FALSE(natural->HasFailed());
    natural->Prepare(1);
    natural->Pump();
    ASSERT_NE(natural->GetImage(), nullptr);
    const VqBitmap& source = *natural->GetImage();
    ASSERT_EQ(source.GetWidth(), 16);
    ASSERT_EQ(source.GetHeight(), 64);

    VqXrtPlayerEntry* entry = Bare(*bmp, 0);
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 0, VqPoint(10, 40));
    VqpHandle refused = nullptr;
    EXPECT_EQ(player.Open(&refused, &setup), VQP_ERR_UNSUPPORTED);
    EXPECT_EQ(refused, nullptr);
    entry->Open(setup);
    ASSERT_FALSE(entry->HasFailed());
    EXPECT_TRUE(entry->IsRescaled());
    entry->Prepare(1);
    entry->Pump();
    ASSERT_NE(entry->GetImage(), nullptr);
    ASSERT_EQ(entry->GetImage()->GetWidth(), 10);
    ASSERT_EQ(entry->GetImage()->GetHeight(), 40);
    VqRect changed;
    entry->GetChangedRect(changed);
    EXPECT_EQ(changed, VqRect(0, 0, 11, 41)); // the whole frame, widened by one pixel

    ExpectGdiStretch(source, *entry->GetImage());
}

TEST_F(RealLibraryTest, AnEntryThatFailedBeforeItsFirstPassIsNotRegistered) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    forceResult(VQP_ORD_OPEN, VQP_ERR_NO_MEMORY);
    VqXrtPlayerEntry* entry = Entry(*sound);
    EXPECT_TRUE(entry->HasFailed());
    EXPECT_EQ(services.realPlayer.AddEntry(entry), 0);
    EXPECT_EQ(entry->GetReferenceCount(), 1); // the player gave its reference back
}

TEST_F(RealLibraryTest, StopAllSoundSparesEntriesWithoutAGroup) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> picture = PictureStream(MakeGif(16, 16, -1), 13);
    ASSERT_TRUE(sound && picture);
    // A bare stream needs a size of its own: a picture with sound.
    std::unique_ptr<VqMemoryStream> both = Combine(*picture, *sound);
    VqXrtPlayerEntry* bare = Bare(*both, 1);
    ASSERT_FALSE(bare->HasFailed());
    bare->Prepare(1);
    EXPECT_EQ(bare->GetGroup(), nullptr);
    EXPECT_EQ(bare->GetNeeds(), kDeviceSound);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(bare), 1);
    streamPlayer.StopAllSound(kDeviceSound);
    EXPECT_TRUE(streamPlayer.IsRegistered(bare));
    EXPECT_EQ(bare->GetState(), kEntryPlaying);
    streamPlayer.RemoveEntry(bare);

    // An item's entry has its document as group and is stopped.
    RecordingItem::Log log;
    FakeDocument document;
    auto* item = new RecordingItem("M", &log);
    document.AddChild(item);
    item->SetSize(VqPoint(24, 24), 0, 0);
    item->SetStream(new VqMemoryStream(*sound), 0);
    auto* entry = new VqXrtPlayerEntry(item, 1);
    entry->AddRef();
    EXPECT_EQ(entry->GetGroup(), &document);
    entry->Prepare(1);
    ASSERT_EQ(streamPlayer.AddEntry(entry), 1);
    EXPECT_EQ(streamPlayer.GetMediaInUse(), kDeviceSound);
    streamPlayer.StopAllSound(kDeviceSound);
    EXPECT_FALSE(streamPlayer.IsRegistered(entry));
    EXPECT_EQ(streamPlayer.GetMediaInUse(), 0);
    EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
    entry->Release();
    delete document.RemoveChild(item);
}

TEST_F(RealLibraryTest, PauseAndResumeKeepPositionAndDevices) {
    ASSERT_TRUE(Loaded());
    auto sinkEvents = reinterpret_cast<uint32_t (*)(uint32_t, VqpSinkEvent*, uint32_t)>(
        reinterpret_cast<void*>(GetProcAddress(playerModule, "VqpTestSinkEvents")));
    ASSERT_NE(sinkEvents, nullptr);
    auto lastPosition = [&] {
        const uint32_t n = sinkEvents(0, nullptr, 0);
        VqpSinkEvent e{};
        return n && sinkEvents(n - 1, &e, 1) == n ? e.position : 0u;
    };
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    VqXrtPlayerEntry* entry = Entry(*sound);
    entry->Prepare(1);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    ASSERT_EQ(streamPlayer.AddEntry(entry), 1);
    for (int turn = 0; turn < 10; ++turn) {
        Advance(50);
        streamPlayer.Idle();
    }
    const uint32_t played = sinkEvents(0, nullptr, 0);
    const uint32_t position = lastPosition();
    ASSERT_GT(position, 200u);

    entry->SetPaused(1);
    for (int turn = 0; turn < 40; ++turn) {
        Advance(50);
        streamPlayer.Idle();
    }
    EXPECT_EQ(entry->GetState(), kEntryPlaying);
    EXPECT_EQ(sinkEvents(0, nullptr, 0), played) << "nothing plays while paused";
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), entry);
    EXPECT_EQ(entry->GetYieldable(), entry->GetNeeds());

    entry->SetPaused(0);
    Advance(50);
    streamPlayer.Idle();
    ASSERT_GT(sinkEvents(0, nullptr, 0), played);
    // Playing goes on from where it stopped, not from the start and not past the pause.
    VqpSinkEvent next{};
    sinkEvents(played, &next, 1);
    EXPECT_GE(next.position, position);
    EXPECT_LE(next.position, position + 100);
    EXPECT_EQ(GetSoundDevice().GetFirstHolder(), entry);
}

TEST_F(RealLibraryTest, HugeBareStreamsSitInErrorStateTwo) {
    ASSERT_TRUE(Loaded());
    // A BMP header and a media stream's picture start, each of 60000 x 60000.
    std::string bmp = MakeBmp(4, 4);
    for (size_t at : {18u, 22u})
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<char>(60000u >> (8 * i));
    const std::string xrt = std::string("VQ\x04\x0E\0\0\0\0", 8) +
                            std::string("\x0D\x00\x16\x18\x00\x60\xEA\x60\xEA\0\0\0\0\0\0", 15) +
                            std::string("\x04\x00\x38\x02\x00\x00\xCB", 7);
    for (const std::string& bytes : {bmp, xrt}) {
        std::unique_ptr<VqMemoryStream> stream = StreamOf(bytes);
        streamInfo info(stream.get());
        int32_t w = 0, h = 0;
        info.GetSize(w, h);
        EXPECT_EQ(w, 60000);
        EXPECT_EQ(h, 60000);
        VqXrtPlayerEntry* entry = Bare(*stream, 0);
        EXPECT_EQ(entry->GetErrorState(), VqXrtPlayerEntry::kFailed);
        EXPECT_EQ(entry->GetHandle(), nullptr);
        EXPECT_EQ(entry->GetState(), kEntryFinished);
    }
}

TEST_F(RealLibraryTest, TheOwnerReachesThePlayersReport) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> bmp = StreamOf(MakeBmp(16, 16));
    VqXrtPlayerEntry* entry = Bare(*bmp, 0);
    ASSERT_FALSE(entry->HasFailed());
    RecordingItem item;
    entry->SetOwner(&item);
    EXPECT_EQ(entry->GetReport(1).owned, 1u);
    EXPECT_EQ(entry->GetOwner(), &item);
    entry->SetOwner(nullptr);
    EXPECT_EQ(entry->GetReport(1).owned, 0u);
}

// A callback that lets go of the last reference while the entry pumps inside a stream notice,
// and a callback that takes other entries out of the stream player during its turn.
TEST_F(RealLibraryTest, CallbacksMayLetEntriesGoWhileTheyWork) {
    ASSERT_TRUE(Loaded());
    std::unique_ptr<VqMemoryStream> bmp = StreamOf(MakeBmp(16, 16));
    auto* shared = new VqSharedStream(new VqMemoryStream(*bmp), 0);
    shared->AttachShared(nullptr); // the test's own hold, so the stream outlives the entry
    auto* entry = new VqXrtPlayerEntry(shared, 0);
    entry->AddRef();
    ASSERT_FALSE(entry->HasFailed());
    entry->AddCallback(nullptr, [](VqPlayerEntry* e, int32_t event, void*) {
        if (event == kPlayerEventFrame)
            e->Release();
    });
    entry->Prepare(1);
    EXPECT_EQ(shared->GetUserCount(), 1u);
    VqStreamNotice notice{shared, 1};
    shared->NotifyChanged(&notice); // the frame comes, the entry goes
    EXPECT_EQ(shared->GetUserCount(), 0u);
    shared->DetachShared(nullptr);

    // Three sound entries; when the first ends, its callback takes the second out, and the
    // third asks to be taken out while the player takes it out.
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    ASSERT_NE(sound, nullptr);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    VqXrtPlayerEntry* a = Entry(*sound);
    VqXrtPlayerEntry* b = Entry(*sound);
    VqXrtPlayerEntry* c = Entry(*sound);
    struct Plan {
        VqStreamPlayer* player;
        VqXrtPlayerEntry *a, *b, *c;
        bool tookB = false;
    } plan{&streamPlayer, a, b, c};
    for (VqXrtPlayerEntry* e : {a, b, c}) {
        e->AddCallback(&plan, [](VqPlayerEntry* e, int32_t event, void* key) {
            auto* p = static_cast<Plan*>(key);
            if (event != kPlayerEventFinished)
                return;
            if (e == p->a && p->player->IsRegistered(p->b)) {
                p->player->RemoveEntry(p->b);
                p->tookB = true;
            }
            // Already out of the list while the player stops it: harmless.
            if (e == p->c)
                p->player->RemoveEntry(p->c);
        });
        e->Prepare(1);
        ASSERT_EQ(streamPlayer.AddEntry(e), 1);
    }
    EXPECT_TRUE(RunUntil([&] { return streamPlayer.GetEntryCount() == 0; }));
    EXPECT_TRUE(plan.tookB);
    EXPECT_EQ(b->GetState(), kEntryReady) << "taken out before it could play";
    EXPECT_TRUE(GetSoundDevice().GetHolders().IsEmpty());
}

} // namespace
