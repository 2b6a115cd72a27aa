/*
 * Keeps the list of media entries and shares the sound and MIDI devices among them. AddEntry first
 * stops media the new entry conflicts with, then appends it and runs one Idle pass. Idle reaps
 * finished entries and then lets ShareDevices start ready ones, so an entry that has to wait gets
 * its next chance at a later Idle. The list owns one reference per entry, taken in AddEntry and
 * given back in Reap or the destructor.
 */
#include "vq_stream_player.h"

#include "media_device.h"
#include "vq_player_entry.h"

namespace {
VqStreamPlayer* gStreamPlayer = nullptr;

// One reference on an entry for its turn in a walk: its callbacks may unregister it meanwhile.
class Hold {
public:
    explicit Hold(VqPlayerEntry* entry) : entry_(entry) { entry_->AddRef(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { entry_->Release(); }

private:
    VqPlayerEntry* entry_;
};
} // namespace

void ReleaseDeviceKinds(VqPlayerEntry* entry) {
    if (GetSoundDevice().GetFirstHolder() == entry)
        entry->ReleaseDevices(kDeviceSound);
    if (GetMidiDevice().GetFirstHolder() == entry)
        entry->ReleaseDevices(kDeviceMidi);
}

VqStreamPlayer::~VqStreamPlayer() {
    while (!entries_.IsEmpty()) {
        // Taken off the list before Stop, so the loop advances even when Stop throws.
        VqPlayerEntry* entry = entries_.RemoveFirst();
        try {
            entry->Stop();
            ReleaseDeviceKinds(entry);
        } catch (...) {
            // The entry goes regardless; a destructor never throws.
        }
        entry->Release();
    }
}

void VqStreamPlayer::Reap(VqPlayerEntry* entry) {
    // Removed first, so a RemoveEntry called from Stop finds the entry unregistered and does not
    // release the list's reference twice. The entry must be registered when Reap is called.
    entries_.Remove(entry);
    struct Drop {
        VqPlayerEntry* entry;
        ~Drop() { entry->Release(); }
    } drop{entry};
    Hold hold(entry);
    entry->Stop();
    ReleaseDeviceKinds(entry);
}

int VqStreamPlayer::AddEntry(VqPlayerEntry* entry) {
    if (!entry)
        return 0;
    entry->AddRef();
    try {
        const int32_t needs = entry->GetNeeds() & (kDeviceSound | kDeviceMidi);
        StopMedia(needs, entry->GetMode() == 2 ? entry->GetGroup() : nullptr);
        // Appended after StopMedia, which could otherwise treat the new entry as a conflict with
        // itself.
        entries_.Append(entry);
    } catch (...) {
        // An entry that came in with no references is deleted here.
        entry->Release();
        throw;
    }
    // Keep the entry alive until its answer is known, even when the first pass reaps it.
    entry->AddRef();
    struct Drop {
        VqPlayerEntry* entry;
        ~Drop() { entry->Release(); }
    } drop{entry};
    // The player's own pass, not an override's: a subclass that watches Idle sees only the
    // calls made from outside.
    VqStreamPlayer::Idle();
    // After a 0 the entry may be gone, unless the caller holds a reference of its own.
    return IsRegistered(entry) ? 1 : 0;
}

void VqStreamPlayer::RemoveEntry(VqPlayerEntry* entry) {
    if (!entry || !IsRegistered(entry))
        return;
    Reap(entry);
}

void VqStreamPlayer::StopMedia(int32_t kinds, VqDocument* spared) {
    VqTListIterator<VqPlayerEntry> it(entries_);
    for (VqPlayerEntry* entry = it.First(); entry; entry = it.Next()) {
        Hold hold(entry);
        const int32_t needs = entry->GetNeeds();
        if (!(needs & kinds) || entry->GetGroup() == spared)
            continue;
        // The needs the entry cannot give up. With needs 3 and yieldable 1, n is 2: a request for
        // MIDI (2) reaps the entry, one for sound (1) does not.
        const int32_t n = needs & ~entry->GetYieldable();
        if (kinds & n) {
            Reap(entry);
        } else {
            entry->ReleaseDevices(n);
            ReleaseDeviceKinds(entry);
        }
    }
}

void VqStreamPlayer::StopAllSound(int32_t kinds) {
    StopMedia(kinds, nullptr);
}

int32_t VqStreamPlayer::GetMediaInUse() {
    int32_t kinds = 0;
    VqTListIterator<VqPlayerEntry> it(entries_);
    for (VqPlayerEntry* entry = it.First(); entry; entry = it.Next()) {
        Hold hold(entry);
        const int32_t state = entry->GetState();
        if (state == kEntryReady || state == kEntryPlaying)
            kinds |= entry->GetNeeds();
    }
    return kinds;
}

void VqStreamPlayer::Idle() {
    {
        VqTListIterator<VqPlayerEntry> it(entries_);
        for (VqPlayerEntry* entry = it.First(); entry; entry = it.Next()) {
            Hold hold(entry);
            if (entry->GetState() == kEntryFinished && IsRegistered(entry))
                Reap(entry);
        }
    }
    // Runs after the reaping, so devices of finished entries can go to ready ones in the same
    // pass.
    ShareDevices();
}

void VqStreamPlayer::ShareDevices() {
    int32_t busy = 0;
    int32_t yield = 0;
    VqTListIterator<VqPlayerEntry> it(entries_);
    for (VqPlayerEntry* entry = it.First(); entry; entry = it.Next()) {
        Hold hold(entry);
        switch (entry->GetState()) {
        case kEntryPlaying:
            busy |= entry->GetNeeds() & (kDeviceSound | kDeviceMidi);
            yield |= entry->GetYieldable();
            break;
        case kEntryFinished:
            // The entry may have finished since Idle's reaping loop; it gives up its devices now
            // and is left for a later Idle to reap.
            ReleaseDeviceKinds(entry);
            break;
        case kEntryReady: {
            const int32_t need = entry->GetNeeds() & (kDeviceSound | kDeviceMidi);
            // With busy 1 and need 3 the conflict is 1: the entry waits if yield is 0, but can
            // take over sound if yield is 1.
            int32_t conflict = busy & need;
            if (conflict & ~yield)
                break; // waits for a device that no playing entry may give up
            if (conflict & kDeviceSound) {
                if (VqPlayerEntry* holder = GetSoundDevice().GetFirstHolder())
                    holder->ReleaseDevices(kDeviceSound);
                busy &= ~kDeviceSound;
                // Cleared along with busy, or a later entry could take the new holder for one that
                // can yield.
                yield &= ~kDeviceSound;
                conflict &= ~kDeviceSound;
            }
            if (conflict & kDeviceMidi) {
                if (VqPlayerEntry* holder = GetMidiDevice().GetFirstHolder())
                    holder->ReleaseDevices(kDeviceMidi);
                busy &= ~kDeviceMidi;
                yield &= ~kDeviceMidi;
            }
            // The entry may leave the list from inside Play (its item stops it).
            if (entry->Play() && IsRegistered(entry)) {
                busy |= need;
                yield |= entry->GetYieldable();
                if (need & kDeviceSound)
                    GetSoundDevice().Acquire(entry);
                if (need & kDeviceMidi)
                    GetMidiDevice().Acquire(entry);
            }
            break;
        }
        default:
            break;
        }
    }
}

VqStreamPlayer& GetStreamPlayer() {
    if (!gStreamPlayer)
        gStreamPlayer = new VqStreamPlayer();
    return *gStreamPlayer;
}

VqStreamPlayer* FindStreamPlayer() {
    return gStreamPlayer;
}

void DeleteStreamPlayer() {
    VqStreamPlayer* player = gStreamPlayer;
    // Cleared before the delete, so FindStreamPlayer answers null while the destructor stops the
    // entries.
    gStreamPlayer = nullptr;
    delete player;
}
