// VqXrtPlayerEntry: a player entry that drives one handle of the media player library.
//
// The entry feeds its stream's bytes to the player as they arrive, pumps the player (one slice
// of decoding and playback per pump), fetches the frames the player draws into the image and
// mask blocks it hands out once, and tells its callbacks of starts, stops, frames and failures.
// A size the player refuses (19388) is opened once more at a supported size, and each frame is
// then stretched back to the size asked for.
//
// Failures of the player library become player exceptions that the entry absorbs: its error
// state grows (1 device busy, 2 any other failure), its callbacks hear event 4 once, and from
// then on every operation does nothing and gives its default answer. Only exceptions that are
// not player exceptions leave Play, Stop, Pump and FeedInput (after OnError ran).
//
// Pausing stops the handle without event 2 and keeps position and devices; a paused entry
// reports itself playing without pumping and may yield every device it needs; resuming starts
// the handle again without rewinding.
//
// Threads: the user-interface thread.
#pragma once

#include "stream_info.h"
#include "vq_player_entry.h"
#include "vq_player_library.h"
#include "vq_point.h"

#include <cstdint>

class VqBitmap;

class VqXrtPlayerEntry : public VqPlayerEntry {
public:
    enum ErrorState : int32_t { kNoError = 0, kDeviceBusy = 1, kFailed = 2 };

    // Plays the item's stream 0 (required) for the item's document, sized as the item; sound 0
    // makes a silent entry. The item hears every event through its OnPlayerEvent. Never
    // raises for a player failure: a failed open leaves the entry in error state 2.
    VqXrtPlayerEntry(VqItem* item, int sound);
    // Plays a bare stream at the picture's own size (queried once). A size of 0 or above 8188
    // fails the open before anything is sized by it. See VqPlayerEntry for stream ownership.
    VqXrtPlayerEntry(VqStream* stream, int sound);

    // A setup as the entry opens it: colour class of the screen, no sound = no MIDI = !sound,
    // mask wanted 1, scale to size 1, the size, 0x1 at +68, 0xFFFF at +72.
    static void InitPlayerSetup(PlayerSetup& setup, int sound, VqPoint size);
    // Closes an open handle and opens the player with setup (see the source for the retry of
    // refused sizes). Failures leave the entry in error state 2; never raises.
    void Open(PlayerSetup& setup);
    // Hands the stream's untaken bytes to the player; sets the end mark once the expected
    // length is known and taken.
    void FeedInput();
    // One heartbeat and a fresh report; a new frame is fetched, its rectangle taken and the
    // callbacks hear event 3.
    void Pump();
    void FetchFrame();
    // takeLength: the stream's length becomes the expected length. Then FeedInput.
    void Prepare(int takeLength);
    // Pumps; the report's index value unless it is 0xFFFF (then false).
    bool GetReportIndex(uint32_t& index);
    const PlayerReport& GetReport(int pumpFirst);
    // Hand over the image or mask bitmap (the caller owns it; null when there is none).
    VqBitmap* TakeImage();
    VqBitmap* TakeMask();
    // The current frame, handed over to the caller: fetched first when the entry holds none;
    // null when the player has none.
    VqBitmap* GrabImage();
    // The frame and mask the entry shows (owned by the entry; may be null).
    VqBitmap* GetImage() const { return image_; }
    VqBitmap* GetMask() const { return mask_; }
    bool HasFailed() const { return errorState_ != kNoError; }
    bool IsResourceFailure() const { return errorState_ == kDeviceBusy; }
    int32_t GetErrorState() const { return errorState_; }
    // Error state 2 unless one is set; callbacks hear event 4 (exceptions swallowed).
    void OnError();
    streamInfo& GetStreamInfo() { return info_; }
    VqpHandle GetHandle() const { return handle_; }
    uint32_t GetFed() const { return fed_; }
    uint32_t GetExpectedLength() const { return expected_; }
    bool IsRescaled() const { return rescaled_; }

    // --- Slots.
    // Keeps the entry alive, lets the stream player idle, pumps, takes the stream's length when
    // it is complete, and feeds.
    void OnStreamChanged(void* change) override;
    // 0 before a successful start, then 1 while the report says playing, else 3; 3 in error.
    int32_t GetState() override;
    // Stores the owner and tells the player it has (24) or lost (28) one.
    void SetOwner(VqItem* item) override;
    int32_t GetNeeds() override;
    void GetChangedRect(VqRect& out) override;
    int32_t GetYieldable() override;
    // Bits 0 and 1: the player gives both devices back and the entry leaves the devices named.
    void ReleaseDevices(int32_t kinds) override;
    bool Play() override;
    void Stop() override;
    void SetPaused(int32_t paused) override;
    // No sound (no MIDI) stays 1, and becomes 1 unless the engine lets players use the wave
    // (MIDI) output.
    virtual void ApplyOutputSettings(PlayerSetup& setup);

protected:
    // Closes the handle, frees the bitmaps it owns and leaves both devices.
    ~VqXrtPlayerEntry() override;

private:
    void OpenChecked(PlayerSetup& setup);
    void ThrowIfFailed() const;
    void ScaleRect();
    void DropImages();
    // Calls op; player exceptions run OnError and are absorbed (false), others run OnError and
    // leave.
    template <class Op> bool Guarded(Op op);

    VqpHandle handle_ = nullptr;
    bool started_ = false;
    bool silent_ = false;
    uint32_t fed_ = 0;
    PlayerReport report_{};
    VqRect changed_;
    VqBitmap* image_ = nullptr;
    VqBitmap* mask_ = nullptr;
    bool ownsImage_ = true;
    bool ownsMask_ = true;
    uint32_t expected_ = 0;
    int32_t errorState_ = kNoError;
    streamInfo info_;
    bool rescaled_ = false;
    VqPoint requested_;
    VqBitmap* libraryImage_ = nullptr; // the player's own frames while rescaling
    VqBitmap* libraryMask_ = nullptr;
};

// A copy of dib at size (same bit count) made by a silent entry over the DIB; the caller owns
// it; null when the player gives none.
VqBitmap* ResizeDib(const VqBitmap& dib, VqPoint size);
