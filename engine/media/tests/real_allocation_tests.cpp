// The engine's side of compressing a picture and showing it through the real libraries, with
// each of its allocations refused in turn: every run either ends whole or raises the engine's
// no-memory error, and none leaves an entry alive, a device held or an entry registered.
#include "real_library_fixture.h"
#include "refused_heap.h"

#include "media_device.h"
#include "vq_bitmap.h"
#include "vq_memory_stream.h"
#include "vq_player_entry.h"
#include "vq_stream_surrogate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace media_test;

// An entry that counts the live ones.
class CountedEntry : public VqXrtPlayerEntry {
public:
    CountedEntry(VqStream* stream, int sound) : VqXrtPlayerEntry(stream, sound) { ++live; }
    static int live;

protected:
    ~CountedEntry() override { --live; }
};
int CountedEntry::live = 0;

TEST_F(RealLibraryTest, EveryRefusedAllocationFailsCleanly) {
    ASSERT_TRUE(Loaded());
    const std::string gif = MakeGif(20, 12, 5);
    VqStreamPlayer& streamPlayer = services.realPlayer;
    bool whole = false;
    size_t n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 5000u) << "the work never ends asking for memory";
        bool shown = false;
        const RefusedRun run = RunRefusing(n, [&] {
            VqMemoryStream source;
            source.Write(gif.data(), static_cast<uint32_t>(gif.size()));
            imageCompressor c(&source, 13, 2, 5);
            c.Compress();
            std::unique_ptr<VqMemoryStream> xrt(c.GetXrtStream());
            if (!xrt) {
                ASSERT_EQ(c.GetStatus(), VQM_ERR_NO_MEMORY);
                throw std::bad_alloc();
            }
            auto* entry = new CountedEntry(new VqSharedStream(new VqMemoryStream(*xrt), 0), 0);
            entry->AddRef();
            struct Let {
                VqStreamPlayer& player;
                VqPlayerEntry* entry;
                ~Let() {
                    player.RemoveEntry(entry);
                    entry->Release();
                }
            } let{streamPlayer, entry};
            entry->Prepare(1);
            entry->Pump();
            streamPlayer.AddEntry(entry);
            Advance(100);
            streamPlayer.Idle();
            shown = entry->GetImage() && entry->GetImage()->GetWidth() == 20 && !entry->HasFailed();
        });
        ASSERT_EQ(CountedEntry::live, 0) << n;
        ASSERT_EQ(streamPlayer.GetEntryCount(), 0u) << n;
        ASSERT_TRUE(GetSoundDevice().GetHolders().IsEmpty()) << n;
        ASSERT_TRUE(GetMidiDevice().GetHolders().IsEmpty()) << n;
        if (run.outOfMemory) {
            ASSERT_TRUE(run.reached) << n;
            continue;
        }
        // A refusal the work met without failing is one it absorbs (an entry in its error
        // state); past the last request the work ends whole.
        if (!run.reached) {
            whole = shown;
            break;
        }
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(n, 10u);
}

TEST(PlayerEntryAllocation, ARefusedWatchLeavesTheStreamTheCallers) {
    for (size_t n = 1;; ++n) {
        ASSERT_LT(n, 100u) << "the entry never ends asking for memory";
        auto stream = std::make_unique<VqMemoryStream>();
        stream->Write("VQ", 2);
        VqPlayerEntry* entry = nullptr;
        const RefusedRun run =
            RunRefusing(n, [&] { entry = new VqPlayerEntry(stream.get(), nullptr); });
        if (run.outOfMemory) {
            // No wrapper is left attached: the stream is still the caller's to delete.
            ASSERT_EQ(stream->GetAttachCount(), 0) << n;
            ASSERT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_EQ(entry->GetStream()->GetTarget(), stream.get());
        stream.release(); // the entry's wrapper frees it with the entry
        entry->Release();
        break;
    }
}

} // namespace
