// The library's hidden message-only window on the user-interface thread: it receives the
// wake-ups of posted tool messages and the timer events.
#pragma once

#include <windows.h>

namespace kezcore {

constexpr UINT kWakePosts = WM_APP + 0x4B0;

// Creates the window on the calling thread when it does not exist; false on failure.
bool CreateLibraryWindow();
void DestroyLibraryWindow();
HWND LibraryWindow();
// The support library's own module, which its window classes are registered with.
HINSTANCE LibraryModule();

} // namespace kezcore
