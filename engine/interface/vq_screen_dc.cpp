/*
 * Holds the screen's device context for an object's lifetime and derives device measures.
 */
#include "vq_screen_dc.h"

#include "vq_debug_report.h"

#include <windows.h>

VqScreenDC::VqScreenDC() : VqWindow(::GetDC(nullptr), 0) {}

VqScreenDC::~VqScreenDC() {
    if (::ReleaseDC(nullptr, GetDC()) != 1)
        VqDebugReport("VqScreenDC: the screen context was not released");
}

void GetScreenPixelsPerInch(int32_t& x, int32_t& y) {
    VqScreenDC screen;
    x = GetDeviceCaps(screen.GetDC(), LOGPIXELSX);
    y = GetDeviceCaps(screen.GetDC(), LOGPIXELSY);
}

int ColorDepthOf(int bits, int planes) {
    // 4 planes of 1 bit count 4 and give 4; one plane of 16 bits gives 24.
    const int count = planes == 1 ? bits : planes;
    return count == 1 || count == 2 || count == 4 ? 4 : count == 8 ? 8 : 24;
}
