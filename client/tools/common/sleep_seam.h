// Waits of the tools that only let time pass. By default the Windows call; tests install their
// own seam to record the wait instead of spending it. User-interface thread only.
#pragma once

#include <windows.h>

struct SleepSeam {
    void (*sleep)(DWORD milliseconds);
};

// The seam in use. Never null.
const SleepSeam& Sleeps();
// Installs a seam (null restores the Windows call). The seam must outlive its use.
void SetSleepSeam(const SleepSeam* seam);
