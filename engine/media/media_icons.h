// The sound and MIDI icon strips: bitmaps 101 (18 pixels), 102 (24) and 103 (30) of the module
// that holds this code, 4 bits per pixel, each a strip of four square frames of its side, frame
// k starting at x = k x (side - 1). Frame 0 is idle, frame 1 pressed or playing.
//
// Each strip is loaded on first use and kept, with a device-independent copy of its first frame
// in the engine palette for printing, until the process ends.
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

class VqBitmap;
struct HBITMAP__;

struct MediaIconStrip {
    HBITMAP__* strip = nullptr;     // the loaded strip, screen-compatible
    VqBitmap* firstFrame = nullptr; // frame 0 alone
    int32_t side = 0;               // the frames' side in pixels
};

// The size class of an icon side: 18 -> 0, 24 -> 1, 30 -> 2, anything else 0.
int32_t MediaIconClass(int32_t side);
// The strip for an icon side (see MediaIconClass). A missing bitmap raises VqNullObject.
const MediaIconStrip& GetMediaIconStrip(int32_t side);
