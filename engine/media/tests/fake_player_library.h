// A player library for the media tests, installed for the object's lifetime.
//
// Streams: "FAKE", a flags byte (0x1 picture, 0x2 sound, 0x4 MIDI, 0x10 further), u16 width,
// u16 height (little-endian), then any bytes; the query needs the 9 header bytes. Packed DIBs
// (a BITMAPINFOHEADER first) are taken as pictures too. A started handle plays for `duration`
// heartbeats; sound and MIDI stay active while it plays unless soundFor/midiFor end them
// earlier. A picture handle makes one 24-bit frame (or, for a DIB, a nearest-pixel copy of it)
// at its setup size at the first heartbeat after its header arrived.
//
// Any function's next result can be forced (next["Open"] = 19388); every call is logged.
#pragma once

#include "vq_player_library.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeHandle {
    PlayerSetup setup{};
    std::string input;
    bool eof = false;
    bool started = false;
    bool playing = false;
    int released = 0; // ReleaseSound calls
    int played = 0;   // heartbeats played since the start
    int position = 0; // heartbeats played since the last rewind
    bool frameMade = false;
    void* image = nullptr;
    void* mask = nullptr;
    bool imageGiven = false;
    uint32_t mayYield = 0;
    uint32_t noStart = 0;
    uint32_t index = 0xFFFF;
};

class FakePlayerLibrary {
public:
    FakePlayerLibrary();
    FakePlayerLibrary(const FakePlayerLibrary&) = delete;
    FakePlayerLibrary& operator=(const FakePlayerLibrary&) = delete;
    ~FakePlayerLibrary();

    // The handle opened n-th (0 first), or null.
    FakeHandle* Handle(size_t n) const { return n < handles.size() ? handles[n].get() : nullptr; }
    // How often a function was called (by its log name).
    int Count(const std::string& name) const;
    // A fake stream's bytes.
    static std::string Stream(uint8_t flags, uint16_t width, uint16_t height, size_t extra = 0);

    std::map<std::string, int32_t> next; // one-shot forced results
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeHandle>> handles;
    int duration = 5;              // heartbeats a start plays
    int soundFor = 1 << 30;        // heartbeats sound stays active
    int midiFor = 1 << 30;         // heartbeats MIDI stays active
    uint32_t refuseBelow = 0;      // Open answers 19388 for a side below this
    size_t takeAtMost = SIZE_MAX;  // InputStream answers 31688 for more queued bytes
    uint32_t reportIndex = 0xFFFF; // the index word of new handles' reports

    static FakePlayerLibrary* current;

private:
    const VqPlayerLibrary* previous_;
};
