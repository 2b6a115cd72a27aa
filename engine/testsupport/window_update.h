// What a document invalidates in its window, read back: the window is shown without being
// activated and with nothing left to paint, and no message loop runs, so the update region
// holds exactly what was invalidated since. A hidden window keeps no update region.
#pragma once

#include "vq_rect.h"

#include <windows.h>

// Shows the window without activating it and validates it whole.
inline void ShowWithNothingToPaint(HWND window) {
    ShowWindow(window, SW_SHOWNA);
    ValidateRect(window, nullptr);
}

// The bounding box of the window's update region (empty when nothing awaits painting); then
// nothing awaits painting.
inline VqRect TakeUpdateBox(HWND window) {
    RECT box{};
    if (!GetUpdateRect(window, &box, FALSE))
        box = RECT{};
    ValidateRect(window, nullptr);
    return VqRect(box.left, box.top, box.right, box.bottom);
}
