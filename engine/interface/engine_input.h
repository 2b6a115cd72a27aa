// EngineInput: what the engine reads of the user's pointer, behind a seam tests replace. Keys
// and the primary button go through VqKeyStateSeam, ticks through VqClock.
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

struct HWND__;
struct tagPOINT;

struct EngineInput {
    int (*getCursorPos)(tagPOINT* point);             // screen coordinates; 0 on failure
    HWND__* (*windowFromPoint)(int32_t x, int32_t y); // the window at a screen point
    uint32_t (*getDoubleClickTime)();                 // milliseconds

    // The seam in force: the installed one, else the real calls.
    static const EngineInput& Current();
    // Installs input (not owned; must outlive its use), or the real calls again with null.
    static void Install(const EngineInput* input);
};

// Mouse points travel as Windows mouse messages carry them: each coordinate masked to 16 bits
// in lParam, read back as signed 16-bit words.
intptr_t PackMousePoint(int32_t x, int32_t y);
