/*
 * Keeps the state that the players of a process share behind one lock, and sends a player's sound
 * and MIDI to Windows. Each output call first goes to Record, which swallows it while a test is
 * recording; otherwise OutputSink opens the device at first use. Wave buffers stay on the sink's
 * pending list until Windows has played them, and Service or Close frees them. The exported
 * functions at the end set the test controls that the rest reads.
 */
#include "playback_env.h"

#include <windows.h>
#include <mmsystem.h>

#include <mutex>
#include <vector>

namespace vqkez {

namespace {

struct Shared {
    std::mutex lock;
    bool manualClock = false;
    uint32_t manualMs = 0;
    int wave = -1, midi = -1; // forced presence, -1: ask Windows
    const void* owners[2] = {nullptr, nullptr};
    bool recording = false;
    std::vector<VqpSinkEvent> recorded;
    int32_t forced[64] = {};
};

Shared& State() {
    // Built on first use, so the order in which static objects are initialised does not matter.
    static Shared shared;
    return shared;
}

} // namespace

uint32_t ClockNow() {
    Shared& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.manualClock)
            return s.manualMs;
    }
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // At a 10 MHz counter, 25,000,000 ticks give 2500 ms. The result wraps at 32 bits, after about
    // 49.7 days, so callers should compare times by their difference.
    return uint32_t(uint64_t(now.QuadPart) * 1000 / uint64_t(frequency.QuadPart));
}

// Asking again for a device already held succeeds, so playback can call this on every beat. A
// refusal leaves the present owner in place.
bool AcquireDevice(Device device, const void* owner) {
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owners[device] && s.owners[device] != owner)
        return false;
    s.owners[device] = owner;
    return true;
}

void ReleaseDevice(Device device, const void* owner) {
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Releasing a device that somebody else holds does nothing, so a player can release both
    // without knowing which it has.
    if (s.owners[device] == owner)
        s.owners[device] = nullptr;
}

bool DeviceHeldByOther(Device device, const void* owner) {
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.owners[device] && s.owners[device] != owner;
}

bool WavePresent() {
    int forced = State().wave;
    return forced >= 0 ? forced != 0 : waveOutGetNumDevs() > 0;
}

bool MidiPresent() {
    int forced = State().midi;
    return forced >= 0 ? forced != 0 : midiOutGetNumDevs() > 0;
}

int32_t TakeForcedResult(int ordinal) {
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (ordinal < 0 || ordinal >= 64)
        return 0;
    // The code is read and cleared under one lock, so only one call gets it.
    int32_t code = s.forced[ordinal];
    s.forced[ordinal] = 0;
    return code;
}

// Windows uses the header and the samples until the buffer is done, so both live in a heap node
// that does not move meanwhile.
struct OutputSink::Pending {
    WAVEHDR header;
    Pending* next;
    std::vector<int16_t> samples;
};

namespace {

bool Record(uint32_t kind, uint32_t position, uint32_t value, uint32_t rate) {
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.recording)
        return false;
    uint32_t time = s.manualClock ? s.manualMs : 0;
    // The clock is read here and not through ClockNow, which would take the same non-recursive
    // lock again.
    if (!s.manualClock) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        time = uint32_t(uint64_t(now.QuadPart) * 1000 / uint64_t(frequency.QuadPart));
    }
    s.recorded.push_back(VqpSinkEvent{kind, time, position, value, rate});
    return true;
}

} // namespace

OutputSink::~OutputSink() {
    Close();
}

void OutputSink::Samples(const int16_t* samples, size_t count, uint32_t rate, uint32_t positionMs) {
    if (count == 0 || Record(1, positionMs, uint32_t(count), rate))
        return;
    if (waveDevices_ < 0)
        waveDevices_ = int(waveOutGetNumDevs());
    if (waveDevices_ == 0)
        return; // silence keeps the time by itself
    // An open wave device has one fixed format, so a new rate means closing it and opening it
    // again.
    if (wave_ && waveRate_ != rate)
        Close();
    if (!wave_) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = rate * 2;
        HWAVEOUT out = nullptr;
        if (waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            waveDevices_ = 0; // a device that refuses stays silent for this player
            return;
        }
        wave_ = out;
        waveRate_ = rate;
    }
    Service();
    Pending* p = new Pending{};
    p->samples.assign(samples, samples + count);
    // Taken after the samples are copied, because the copy allocates the memory that this points
    // to.
    p->header.lpData = reinterpret_cast<LPSTR>(p->samples.data());
    p->header.dwBufferLength = DWORD(count * 2);
    HWAVEOUT out = static_cast<HWAVEOUT>(wave_);
    if (waveOutPrepareHeader(out, &p->header, sizeof p->header) != MMSYSERR_NOERROR) {
        delete p;
        return;
    }
    // Only a buffer that Windows accepted joins the pending list. A refused one is unprepared and
    // freed here, since WHDR_DONE would not be set for it.
    if (waveOutWrite(out, &p->header, sizeof p->header) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(out, &p->header, sizeof p->header);
        delete p;
        return;
    }
    p->next = pending_;
    pending_ = p;
}

void OutputSink::Midi(uint32_t message, uint32_t positionMs) {
    if (Record(2, positionMs, message, 0))
        return;
    if (midiDevices_ < 0)
        midiDevices_ = int(midiOutGetNumDevs());
    if (midiDevices_ == 0)
        return;
    if (!midi_) {
        HMIDIOUT out = nullptr;
        if (midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            midiDevices_ = 0;
            return;
        }
        midi_ = out;
    }
    // The message holds the status in its low byte and the data bytes above it. It sounds at once;
    // the position matters only to the recorder.
    midiOutShortMsg(static_cast<HMIDIOUT>(midi_), message);
}

void OutputSink::Service() {
    // Walking by the address of the link lets a finished node be unlinked anywhere in the list
    // without tracking the one before it.
    Pending** link = &pending_;
    while (*link) {
        Pending* p = *link;
        if (p->header.dwFlags & WHDR_DONE) {
            waveOutUnprepareHeader(static_cast<HWAVEOUT>(wave_), &p->header, sizeof p->header);
            *link = p->next;
            delete p;
        } else {
            link = &p->next;
        }
    }
}

void OutputSink::Close() {
    if (wave_) {
        HWAVEOUT out = static_cast<HWAVEOUT>(wave_);
        // The reset hands the queued buffers back as done. Without it they could not be
        // unprepared, and waveOutClose would refuse while they are still playing.
        waveOutReset(out);
        while (pending_) {
            Pending* p = pending_;
            waveOutUnprepareHeader(out, &p->header, sizeof p->header);
            pending_ = p->next;
            delete p;
        }
        waveOutClose(out);
        wave_ = nullptr;
    }
    if (midi_) {
        midiOutReset(static_cast<HMIDIOUT>(midi_));
        midiOutClose(static_cast<HMIDIOUT>(midi_));
        midi_ = nullptr;
    }
}

} // namespace vqkez

using vqkez::State;

extern "C" void VqpTestSetClock(int32_t manual, uint32_t milliseconds) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().manualClock = manual != 0;
    State().manualMs = milliseconds;
}

extern "C" void VqpTestSetDevices(int32_t wave, int32_t midi) {
    // Any negative value returns the question to Windows; other values become 0 or 1. This steers
    // WavePresent and MidiPresent, while OutputSink counts the devices itself.
    State().wave = wave < 0 ? -1 : wave != 0;
    State().midi = midi < 0 ? -1 : midi != 0;
}

extern "C" void VqpTestRecordSink(int32_t on) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().recording = on != 0;
    // Switching off clears the events too, so a test has to read them before it stops recording.
    State().recorded.clear();
}

// Answers the number of events recorded, however many were copied. A null `out` therefore just
// asks for the count.
extern "C" uint32_t VqpTestSinkEvents(uint32_t start, VqpSinkEvent* out, uint32_t capacity) {
    std::lock_guard<std::mutex> guard(State().lock);
    const std::vector<VqpSinkEvent>& events = State().recorded;
    for (uint32_t i = 0; out && i < capacity && size_t(start) + i < events.size(); ++i)
        out[i] = events[start + i];
    return uint32_t(events.size());
}

extern "C" void VqpTestForceResult(int32_t ordinal, int32_t code) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (ordinal >= 0 && ordinal < 64)
        State().forced[ordinal] = code;
}
