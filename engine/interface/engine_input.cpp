/*
 * Reads the pointer through a table of three functions, the Windows calls unless another table is
 * installed, and packs points into message form.
 */
#include "engine_input.h"

#include <windows.h>

namespace {

int RealCursorPos(POINT* point) {
    return GetCursorPos(point) ? 1 : 0;
}

HWND RealWindowFromPoint(int32_t x, int32_t y) {
    return WindowFromPoint(POINT{x, y});
}

uint32_t RealDoubleClickTime() {
    return GetDoubleClickTime();
}

const EngineInput kReal{&RealCursorPos, &RealWindowFromPoint, &RealDoubleClickTime};
const EngineInput* gInstalled = nullptr;

} // namespace

const EngineInput& EngineInput::Current() {
    return gInstalled ? *gInstalled : kReal;
}

void EngineInput::Install(const EngineInput* input) {
    gInstalled = input;
}

intptr_t PackMousePoint(int32_t x, int32_t y) {
    // Masking keeps a negative x out of y's half: (-1, 2) packs as 0x0002FFFF.
    return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 |
                                 (static_cast<uint32_t>(x) & 0xFFFF));
}
