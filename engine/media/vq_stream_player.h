// VqStreamPlayer: the process's player of media streams. It keeps the registered player
// entries (one reference each) in registration order and shares the two exclusive output
// devices, sound and MIDI, between them: earlier entries win, and a later entry starts only
// when the devices it needs are free or held by playing entries that may give them up.
//
// Nothing runs by itself: the player moves when Idle is called (the engine's idle export) and
// when bytes arrive on a stream an entry watches. Entries may leave the list from inside their
// own callbacks while the player walks it.
//
// Threads: the user-interface thread; nothing is locked.
#pragma once

#include "vq_exception_aware.h"
#include "vq_t_list.h"

#include <cstdint>

class VqDocument;
class VqPlayerEntry;

class VqStreamPlayer : public VqExceptionAware {
public:
    VqStreamPlayer() = default;
    VqStreamPlayer(const VqStreamPlayer&) = delete;
    VqStreamPlayer& operator=(const VqStreamPlayer&) = delete;
    // Every entry is removed, stopped, its devices released and its reference dropped.
    ~VqStreamPlayer() override;

    // Reaps the finished entries (state 3), then shares the devices.
    virtual void Idle();
    // Registers entry with one reference: first the media of other entries that it needs are
    // stopped (mode 2 spares the entry's own group), then one Idle runs. Nonzero when the
    // entry is still registered afterwards, 0 when it finished or failed already (the
    // reference was then given back).
    virtual int AddEntry(VqPlayerEntry* entry);
    // Unregistered entries are ignored. Else: removed, stopped, devices released, reference
    // dropped.
    virtual void RemoveEntry(VqPlayerEntry* entry);

    // Stops entries that need kinds and cannot yield them; other entries that need them keep
    // playing without their devices. Entries without a group are spared.
    void StopAllSound(int32_t kinds);
    // OR of the needs of the ready and playing entries.
    int32_t GetMediaInUse();
    bool IsRegistered(VqPlayerEntry* entry) const { return entries_.FindNode(entry) != nullptr; }
    size_t GetEntryCount() const { return entries_.GetCount(); }
    VqTList<VqPlayerEntry>& GetEntries() { return entries_; }

private:
    void StopMedia(int32_t kinds, VqDocument* spared);
    void ShareDevices();
    // The entry leaves the list, stops, gives back its devices and its reference.
    void Reap(VqPlayerEntry* entry);

    VqTList<VqPlayerEntry> entries_{10};
};

// The entry's devices given back: ReleaseDevices(1) when it is the sound device's first
// holder, ReleaseDevices(2) when it is the MIDI device's.
void ReleaseDeviceKinds(VqPlayerEntry* entry);

// The process's stream player, made on first use; DeleteStreamPlayer ends it (engine shutdown).
VqStreamPlayer& GetStreamPlayer();
// The process's stream player when one was made, else null (nothing is made).
VqStreamPlayer* FindStreamPlayer();
void DeleteStreamPlayer();
