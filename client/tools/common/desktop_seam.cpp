/*
 * Passes clock, key and menu calls through one replaceable table of functions. Callers that ask
 * Desktop() each time follow a later SetDesktopSeam.
 */
#include "desktop_seam.h"

namespace {

uint64_t WindowsTickCount() {
    return GetTickCount64();
}

SHORT WindowsKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

BOOL WindowsTrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

constexpr DesktopSeam kWindowsDesktop = {WindowsTickCount, WindowsKeyState, WindowsTrackMenu};
// Starts at the Windows table and never becomes null, so Desktop() needs no check.
const DesktopSeam* g_seam = &kWindowsDesktop;

} // namespace

const DesktopSeam& Desktop() {
    return *g_seam;
}

void SetDesktopSeam(const DesktopSeam* seam) {
    g_seam = seam != nullptr ? seam : &kWindowsDesktop;
}
