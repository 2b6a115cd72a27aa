// The output devices that player entries share: a device keeps the list of the entries that
// hold it. The sound and MIDI devices admit one holder at a time.
//
// The device singletons live for the process; holders are not referenced (an entry releases
// both devices when it is deleted). Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_t_list.h"

class VqPlayerEntry;

class mediaDevice : public VqExceptionAware {
public:
    mediaDevice() = default;
    mediaDevice(const mediaDevice&) = delete;
    mediaDevice& operator=(const mediaDevice&) = delete;
    ~mediaDevice() override = default;

    // Whether entry may become a holder (true here).
    virtual bool CanAcquire(VqPlayerEntry* entry);
    // Whether entry may stop holding (true here).
    virtual bool CanRelease(VqPlayerEntry* entry);

    // True when entry holds the device already, or CanAcquire agrees (it is then appended).
    bool Acquire(VqPlayerEntry* entry);
    // Removes entry from the holders when CanRelease agrees.
    void Release(VqPlayerEntry* entry);
    VqTList<VqPlayerEntry>& GetHolders() { return holders_; }
    // The first holder, or null.
    VqPlayerEntry* GetFirstHolder() const;
    bool Holds(VqPlayerEntry* entry) const;

private:
    VqTList<VqPlayerEntry> holders_{10};
};

class soundDevice : public mediaDevice {
public:
    // Only while nobody holds the device.
    bool CanAcquire(VqPlayerEntry* entry) override;
};

class midiDevice : public mediaDevice {
public:
    bool CanAcquire(VqPlayerEntry* entry) override;
};

// The process's devices, made on first use.
mediaDevice& GetSoundDevice();
mediaDevice& GetMidiDevice();
