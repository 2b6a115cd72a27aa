// The live keyboard and mouse button state, read through a seam that tests replace.
#pragma once

#include <cstdint>

// The two system calls behind the state. The default is the real GetAsyncKeyState and
// GetSystemMetrics.
struct VqKeyStateSeam {
    int16_t (*getAsyncKeyState)(int virtualKey);
    int (*getSystemMetrics)(int index);
};

// Install a seam (null: the real calls again). The seam must outlive its use; set it while no
// other thread reads the state.
void SetKeyStateSeam(const VqKeyStateSeam* seam);

// 1 when the key is down now (high bit of its asynchronous state), else 0.
int IsKeyDown(int virtualKey);

// IsKeyDown of the right button (2) when the buttons are swapped (SM_SWAPBUTTON non-zero), else
// of the left button (1).
int IsPrimaryMouseButtonDown();
