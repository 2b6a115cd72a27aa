// How one object is shown: scroll position and parameters, display scaling, highlight and
// caret states, the mouse selection in progress and the per-object procedures. Platform-free;
// the window side (invalidation, caret drawing) is in the display layer.
#pragma once

#include "pgkit.h"

namespace pgkit {

class KitObject;

enum : int32_t { kHiliteOn = 1, kHiliteOff = 2 };
enum : int32_t { kCursorShow = 3, kCursorHide = 5, kCursorReset = 6, kCursorBlink = 7 };

struct KitView {
    int32_t scrollH = 0;
    int32_t scrollV = 0;
    int16_t scrollUnit = 0;
    int16_t scrollValue2 = 0;
    KitScaling scaling{};
    int32_t hilite = kHiliteOn;
    bool caretShown = true;   // states 3 and 7 show it, 5 hides it
    bool caretBlinks = false; // state 7
    bool caretPhase = true;   // the blinking caret is drawn now
    uint32_t phaseStart = 0;  // clock of the last blink
    bool phaseStarted = false;
    int32_t cursorState = kCursorShow;
    int32_t dragAnchor = 0; // the unit where a mouse selection started
    int32_t dragAnchorEnd = 0;
    bool scrolled = false; // since the last display
    KitObjectProcs procs{};

    // Scaling as a fraction; 1 / 1 without.
    int32_t Num() const;
    int32_t Den() const;
    // Page point -> window point and back (scroll subtracted, scaled about the origin).
    int64_t ToWindowH(int64_t h) const;
    int64_t ToWindowV(int64_t v) const;
    int64_t ToPageH(int64_t h) const;
    int64_t ToPageV(int64_t v) const;
    KitRect ToWindow(const KitRect& page) const;
};

// The caret's clock: milliseconds now and the blink time. Tests replace it.
struct CaretClock {
    uint32_t (*now)();
    uint32_t (*blinkTime)();
};
CaretClock& CaretClockSeam();

// Invalidates a page rectangle of the object in its window (no erase); the display layer.
void InvalidatePage(KitObject& o, const KitRect& page);

} // namespace pgkit
