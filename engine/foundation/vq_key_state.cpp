/*
 * Reads key and button state through an atomic pointer to a table of two functions, which leads to
 * the real system calls until another table is installed.
 */
#include "vq_key_state.h"

#include <windows.h>

#include <atomic>

namespace {
int16_t RealGetAsyncKeyState(int virtualKey) {
    return GetAsyncKeyState(virtualKey);
}
int RealGetSystemMetrics(int index) {
    return GetSystemMetrics(index);
}

constinit const VqKeyStateSeam kRealSeam{&RealGetAsyncKeyState, &RealGetSystemMetrics};
constinit std::atomic<const VqKeyStateSeam*> gSeam{&kRealSeam};
} // namespace

void SetKeyStateSeam(const VqKeyStateSeam* seam) {
    gSeam.store(seam ? seam : &kRealSeam);
}

int IsKeyDown(int virtualKey) {
    return (static_cast<uint16_t>(gSeam.load()->getAsyncKeyState(virtualKey)) & 0x8000) ? 1 : 0;
}

int IsPrimaryMouseButtonDown() {
    // GetAsyncKeyState reports physical buttons, so the swap setting has to be applied here.
    bool swapped = gSeam.load()->getSystemMetrics(SM_SWAPBUTTON) != 0;
    return IsKeyDown(swapped ? VK_RBUTTON : VK_LBUTTON);
}
