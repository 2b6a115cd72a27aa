// What the players of one process share: the clock, the sound and MIDI devices (one handle
// each), the output sinks and the test controls that replace them.
#pragma once

#include "vqplkez.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

// Milliseconds of the player clock: the performance counter, or the test's manual clock.
uint32_t ClockNow();

// Devices: an owner is any non-null token. Acquire answers true when the device is free or
// already the owner's.
enum Device { kSoundDevice = 0, kMidiDevice = 1 };
bool AcquireDevice(Device device, const void* owner);
void ReleaseDevice(Device device, const void* owner);
bool DeviceHeldByOther(Device device, const void* owner);

// Device presence as ordinal 3 reports it (test control or Windows).
bool WavePresent();
bool MidiPresent();

// Output of one player: the real devices when Windows has them, else silence; the recorder
// when the test control asks. Not copyable; closes what it opened.
class OutputSink {
public:
    OutputSink() = default;
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // count 16-bit mono samples at rate, the first at stream time positionMs.
    void Samples(const int16_t* samples, size_t count, uint32_t rate, uint32_t positionMs);
    void Midi(uint32_t message, uint32_t positionMs);
    // Frees played buffers; Close gives the devices back.
    void Service();
    void Close();

private:
    void* wave_ = nullptr; // HWAVEOUT
    uint32_t waveRate_ = 0;
    void* midi_ = nullptr;                    // HMIDIOUT
    int waveDevices_ = -1, midiDevices_ = -1; // asked of Windows once, at first output
    struct Pending;
    Pending* pending_ = nullptr; // wave buffers in flight, a list
};

// One-shot forced results of the test control: answers the forced code of ordinal (and clears
// it), or 0.
int32_t TakeForcedResult(int ordinal);

} // namespace vqkez
