// Launching applications and watching their processes. Each watched process is a WatchEntry
// that owns its process handle; a tick once a second finds the ended ones. When the last
// process of an application ends, the service hears of it (3528 to the API window); a finished
// setup program continues the install (3525). User-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

struct InstallSession;

enum : uint32_t {
    WATCH_UNINSTALLER = 0x80000,
    WATCH_WATCHED = 0x200000,
    WATCH_LAUNCHED = 0x10000000,
    WATCH_SETUP = 0x20000000,
};

struct WatchEntry {
    uint32_t flags; // session flags of the launch and WATCH_*
    uint32_t applicationId;
    uint32_t sessionId;
    char* window;   // window class or title of the application, tag "exDT", or null
    HANDLE process; // owned; SYNCHRONIZE at least
    uint32_t processId;
    WatchEntry* next;
    WatchEntry* previous;
};

// Adds an entry that takes over process (newest first); false without memory (the handle is
// then closed).
bool WatchProcess(HANDLE process, uint32_t processId, uint32_t flags, uint32_t applicationId,
                  uint32_t sessionId, const char* window);
// The first entry, for walks.
WatchEntry* FirstWatchEntry();
// True when a process of the application is watched.
bool IsWatched(uint32_t applicationId);
// The entry of a process id, or null.
WatchEntry* FindWatchedProcess(uint32_t processId);
// Removes every entry (their handles closed).
void ClearWatchList();
void SetKeepAlive(uint32_t ticks);

// The timer callback (CreateTimerEvent): skipped while a tick runs or the tool is quitting.
void WatchTick(intptr_t event, intptr_t data);

// Adoption (WM_COPYDATA 5425) from sender, a window: the block holds at 0 the process id to
// adopt, at 4 the watched process's id, at 12 flags. The sender must belong to a watched
// process. Answers 1 when the new entry joined, 0 on a bad request.
intptr_t AdoptProcess(HWND sender, const void* data, size_t size);

// Launches the session's application (or hands its arguments to a running copy), then frees
// the session; a failure posts 3528 with the session id.
void LaunchSession(InstallSession* session);

// Starts program (a full path) with arguments and adds a watch entry; false when it did not
// start. directory is made the program's current directory when not null.
bool StartWatched(const char* program, const char* arguments, const char* directory, uint32_t flags,
                  uint32_t applicationId, uint32_t sessionId, const char* window);

// Sends WM_COPYDATA {code, 0, null} to each watched application's window.
void TellApplications(ULONG_PTR code);
