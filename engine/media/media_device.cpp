/*
 * Records which player entries hold an output device. Acquire and Release change the list only
 * after asking the virtual CanAcquire and CanRelease. The sound and MIDI devices override just
 * CanAcquire, refusing while the list has an entry.
 */
#include "media_device.h"

bool mediaDevice::CanAcquire(VqPlayerEntry*) {
    return true;
}

bool mediaDevice::CanRelease(VqPlayerEntry*) {
    return true;
}

bool mediaDevice::Holds(VqPlayerEntry* entry) const {
    return holders_.FindNode(entry) != nullptr;
}

VqPlayerEntry* mediaDevice::GetFirstHolder() const {
    return VqTList<VqPlayerEntry>::DataOf(holders_.GetHead());
}

bool mediaDevice::Acquire(VqPlayerEntry* entry) {
    // A holder that asks again must succeed here: an exclusive device's CanAcquire would refuse
    // it, and appending would list it twice.
    if (Holds(entry))
        return true;
    if (!CanAcquire(entry))
        return false;
    holders_.Append(entry);
    return true;
}

void mediaDevice::Release(VqPlayerEntry* entry) {
    if (CanRelease(entry))
        holders_.Remove(entry);
}

bool soundDevice::CanAcquire(VqPlayerEntry*) {
    return GetHolders().IsEmpty();
}

bool midiDevice::CanAcquire(VqPlayerEntry*) {
    return GetHolders().IsEmpty();
}

mediaDevice& GetSoundDevice() {
    static soundDevice device;
    return device;
}

mediaDevice& GetMidiDevice() {
    static midiDevice device;
    return device;
}
