// The signed-on session as the stand-in keeps it, for the tools that ask about it:
//   (1, 34, 18)  the kind of screen name signed on: 0 registered (the default), 1 guest,
//                2 new user
//   (1, 34, 19)  buffer of at least kClockTextSize characters: the library's clock text in the
//                C library's ctime layout without its line end ("Thu Dec 17 17:22:47 2026"),
//                local time; answers its length, 0 for a null buffer
// The console's "session registered|guest|new" line and SetScreenNameKind change the kind for
// the rest of the process. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kezcore {

enum class ScreenNameKind { Registered = 0, Guest = 1, NewUser = 2 };

constexpr size_t kClockTextSize = 32;

void RegisterSessionServices();
void UnregisterSessionServices();

void SetScreenNameKind(ScreenNameKind kind);
ScreenNameKind CurrentScreenNameKind();

// Holds the clock at moment (its date, weekday and time fields); null follows the local clock
// again. For tests, which need an exact text.
void SetSessionClock(const SYSTEMTIME* moment);
// The clock text into buffer (kClockTextSize characters); answers its length.
size_t ClockText(char* buffer);

} // namespace kezcore
