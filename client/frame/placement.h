// The frame's placement, kept as ten integers of profile section "Window".
#pragma once

#include <windows.h>

// Writes the frame's placement (the keys in table order).
void SaveWindowPlacement();
// Shows the frame maximised when WPPTMAXPOSY reads 0 (absent counts as 0); else sets the
// stored placement, which also shows it.
void ApplyWindowPlacement(HWND frame);
