// The library's link to the service: a message-only window "KezCoreLink" on the user-interface
// thread. It runs work later on that thread (delivered records, console scripts) and takes the
// service console's scripts: WM_COPYDATA with code kConsoleCode, refused unless the profile
// says [wkez] ServiceConsole=1.
#pragma once

#include <windows.h>

#include <functional>

namespace kezcore {

constexpr ULONG_PTR kConsoleCode = 0x4B5A;

// Creates the window (user-interface thread); false on failure.
bool CreateServiceLink();
// Destroys it; pending work is dropped.
void DestroyServiceLink();
HWND ServiceLinkWindow();
// Runs work on the user-interface thread after delay milliseconds; false without the window.
bool RunLater(unsigned delay, std::function<void()> work);

} // namespace kezcore
