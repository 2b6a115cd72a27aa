// What the tools read of the desktop around them: a 64-bit millisecond clock, the state of a
// key, and a pop-up menu tracked at a point. By default the Windows calls; tests install their
// own seam to move the clock, hold keys down and choose menu entries without a user.
// User-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

struct DesktopSeam {
    // Milliseconds since the system started, never wrapping.
    uint64_t (*tickCount)();
    // GetKeyState's answer for a virtual key: the high bit set while it is down.
    SHORT (*keyState)(int virtualKey);
    // Tracks menu at the screen point for owner, as TrackPopupMenu with flags.
    BOOL (*trackMenu)(HMENU menu, UINT flags, int x, int y, HWND owner);
};

// The seam in use. Never null.
const DesktopSeam& Desktop();
// Installs a seam (null restores the Windows calls). The seam must outlive its use.
void SetDesktopSeam(const DesktopSeam* seam);
