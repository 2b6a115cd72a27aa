// VqScreenDC: a window on the screen's device context (GetDC(NULL)), released when it ends; and
// the screen measures the engine takes from it.
// Threads: the user-interface thread.
#pragma once

#include "vq_window.h"

#include <cstdint>

class VqScreenDC : public VqWindow {
public:
    // A refused screen context raises VqException.
    VqScreenDC();
    VqScreenDC(const VqScreenDC&) = delete;
    VqScreenDC& operator=(const VqScreenDC&) = delete;
    // Releases the context; a refusal is reported to the debugger, never raised.
    ~VqScreenDC() override;
};

// The screen's logical pixels per inch (LOGPIXELSX, LOGPIXELSY).
void GetScreenPixelsPerInch(int32_t& x, int32_t& y);

// The colour class of a device with bits per pixel and planes: the bit count is planes when that
// is not 1, else bits; 1, 2 or 4 give 4, 8 gives 8, anything else 24.
int ColorDepthOf(int bits, int planes);
