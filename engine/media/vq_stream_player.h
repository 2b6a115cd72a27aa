// VqStreamPlayer: the process's player of media streams, as the item model uses it. The engine
// services hand out the one instance (VqEngineServices::GetStreamPlayer).
#pragma once

class VqPlayerEntry;

class VqStreamPlayer {
public:
    virtual ~VqStreamPlayer() = default;
    // Gives every registered entry a turn and removes the finished ones.
    virtual void Idle() = 0;
    // Registers a playing entry (one more reference); nonzero when it took it, 0 when it refused
    // (then it keeps no reference).
    virtual int AddEntry(VqPlayerEntry* entry) = 0;
    // Stops the entry, releases its devices and drops the player's reference.
    virtual void RemoveEntry(VqPlayerEntry* entry) = 0;
};
