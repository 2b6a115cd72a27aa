/*
 * Keeps a linked list of the processes started for applications and posts to the API window when
 * they end. LaunchSession and StartWatched start programs and hand them to WatchProcess,
 * AdoptProcess adds processes that a watched program names, and WatchTick removes the ended ones
 * and reports them. An application counts as running while IsWatched finds an entry for it that is
 * not a setup, so one process ending does not end an application that has another. The list and
 * its counters are plain globals without a lock, so calls must come from one thread.
 */
#include "watch_list.h"

#include "confined_path.h"
#include "exapi_state.h"
#include "install_prompts.h"
#include "install_session.h"
#include "installer.h"
#include "kezcore.h"

#include <cstring>
#include <string>

namespace {

constexpr char kEntryTag[] = "exLA";
constexpr char kWindowTag[] = "exDT";

WatchEntry* g_first;
// Ticks between keep-alive posts; 0 turns them off.
uint32_t g_keepAlive;
uint32_t g_ticks;
// Set while WatchTick runs, so that a tick arriving from inside it does not walk the list a second
// time.
bool g_inTick;

// Unlinks the entry, then closes its process handle and frees its text and itself. Callers must
// copy what they still need beforehand.
void Remove(WatchEntry* entry) {
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        g_first = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    if (entry->process != nullptr)
        CloseHandle(entry->process);
    if (entry->window != nullptr)
        TagFree(kWindowTag, entry->window);
    TagFree(kEntryTag, entry);
    // The interval goes with the last entry, so it has to be set again for programs watched later.
    if (g_first == nullptr) {
        g_keepAlive = 0;
        g_ticks = 0;
    }
}

bool Ended(const WatchEntry* entry) {
    // The wait tells an end apart from a process that exits with 259.
    return entry->process == nullptr || WaitForSingleObject(entry->process, 0) == WAIT_OBJECT_0;
}

HWND FindAppWindow(const char* text) {
    if (text == nullptr || text[0] == 0)
        return nullptr;
    // The stored text may be a window class or a title; the class is tried first.
    HWND window = FindWindowA(text, nullptr);
    return window != nullptr ? window : FindWindowA(nullptr, text);
}

bool SendCopy(HWND window, ULONG_PTR code, const void* data, DWORD size) {
    COPYDATASTRUCT copy = {code, size, const_cast<void*>(data)};
    DWORD_PTR answer = 0;
    // The timeout keeps a hung program from blocking this thread for more than about five seconds.
    // The result tells whether the message was handled in time, not what the receiver answered.
    return SendMessageTimeoutA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(Exapi().clientWindow),
                               reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000,
                               &answer) != 0;
}

} // namespace

// Takes over the process handle whatever the result: the entry owns it on success, and on failure
// it is closed here. Callers must not close it in either case. The window text is copied, so the
// caller's string may go away afterwards.
bool WatchProcess(HANDLE process, uint32_t processId, uint32_t flags, uint32_t applicationId,
                  uint32_t sessionId, const char* window) {
    auto* entry = static_cast<WatchEntry*>(TagAlloc(kEntryTag, sizeof(WatchEntry), 1));
    char* text = nullptr;
    if (entry != nullptr && window != nullptr && window[0] != 0) {
        // Longer texts are cut to kRecordText - 1 characters.
        const size_t length = strnlen(window, kRecordText - 1);
        text = static_cast<char*>(TagAlloc(kWindowTag, length + 1, 0));
        if (text == nullptr) {
            TagFree(kEntryTag, entry);
            entry = nullptr;
        } else {
            CopyCut(text, length + 1, window);
        }
    }
    if (entry == nullptr) {
        CloseHandle(process);
        return false;
    }
    entry->flags = flags;
    entry->applicationId = applicationId;
    entry->sessionId = sessionId;
    entry->window = text;
    entry->process = process;
    entry->processId = processId;
    // New entries go to the front, so the first match in a walk is the newest.
    entry->next = g_first;
    if (g_first != nullptr)
        g_first->previous = entry;
    g_first = entry;
    return true;
}

WatchEntry* FirstWatchEntry() {
    return g_first;
}

// Setup entries are passed over: a running installer does not make its application count as
// running.
bool IsWatched(uint32_t applicationId) {
    for (WatchEntry* entry = g_first; entry != nullptr; entry = entry->next)
        if (entry->applicationId == applicationId && !(entry->flags & WATCH_SETUP))
            return true;
    return false;
}

WatchEntry* FindWatchedProcess(uint32_t processId) {
    for (WatchEntry* entry = g_first; entry != nullptr; entry = entry->next)
        if (entry->processId == processId)
            return entry;
    return nullptr;
}

void ClearWatchList() {
    while (g_first != nullptr)
        Remove(g_first);
}

void SetKeepAlive(uint32_t ticks) {
    g_keepAlive = ticks;
}

void WatchTick(intptr_t, intptr_t) {
    if (g_inTick || Exapi().quitting)
        return;
    g_inTick = true;
    // The counter moves only while something is watched and an interval is set. With an interval
    // of 3 the posts come on ticks 3, 6 and 9, for the application of the newest entry.
    if (g_first != nullptr && g_keepAlive != 0 && ++g_ticks % g_keepAlive == 0)
        PostApi(EXAPI_KEEP_ALIVE, 0, static_cast<LPARAM>(g_first->applicationId));
    for (WatchEntry* entry = g_first; entry != nullptr;) {
        WatchEntry* next = entry->next;
        if (Ended(entry)) {
            // Copied out because Remove frees the entry.
            const uint32_t flags = entry->flags;
            const uint32_t application = entry->applicationId;
            const uint32_t session = entry->sessionId;
            Remove(entry);
            next = g_first; // the walk starts again: removal may have changed the list
            if (flags & WATCH_SETUP) {
                PostApi(EXAPI_SETUP_ENDED, 0, static_cast<LPARAM>(session));
            } else {
                if (flags & WATCH_UNINSTALLER)
                    RemoveApplicationFiles(application);
                // The ended entry is already off the list, so a match here is another process of
                // the same application, and no end is posted.
                if (!IsWatched(application)) {
                    DebugLine("APP DIED : APP or Replacement not found!");
                    PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(session));
                }
            }
        }
        entry = next;
    }
    g_inTick = false;
}

// Lets a watched program put another process, such as a helper it started, under the same
// application. The data holds 32-bit values: the process to adopt at offset 0, an already watched
// process at 4 and flags at 12, hence the minimum of 16 bytes. Returns 1 when the process was
// added, else 0.
intptr_t AdoptProcess(HWND sender, const void* data, size_t size) {
    if (data == nullptr || size < 16 || sender == nullptr || !IsWindow(sender))
        return 0;
    DWORD senderProcess = 0;
    GetWindowThreadProcessId(sender, &senderProcess);
    // The sender is identified by the process that owns its window, not by anything in the data.
    const WatchEntry* senderEntry = FindWatchedProcess(senderProcess);
    if (senderEntry == nullptr)
        return 0;
    uint32_t adopt = 0, watched = 0, flags = 0;
    std::memcpy(&adopt, data, 4);
    std::memcpy(&watched, static_cast<const uint8_t*>(data) + 4, 4);
    std::memcpy(&flags, static_cast<const uint8_t*>(data) + 12, 4);
    const WatchEntry* owner = FindWatchedProcess(watched);
    // The named process must belong to the sender's own application, so one program cannot attach
    // a process to another's. A process already in the list is refused, which keeps process ids
    // unique for the lookup here.
    if (owner == nullptr || owner->applicationId != senderEntry->applicationId || adopt == 0 ||
        FindWatchedProcess(adopt) != nullptr)
        return 0;
    // SYNCHRONIZE is what the wait in Ended needs.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, adopt);
    if (process == nullptr)
        return 0;
    // The setup bit is cleared so that IsWatched counts the adopted process. Application, session
    // and window text come from the watched entry, not from the message.
    return WatchProcess(process, adopt, (flags | WATCH_WATCHED) & ~WATCH_SETUP,
                        owner->applicationId, owner->sessionId, owner->window)
               ? 1
               : 0;
}

bool StartWatched(const char* program, const char* arguments, const char* directory, uint32_t flags,
                  uint32_t applicationId, uint32_t sessionId, const char* window) {
    // The quotes keep a path with spaces together as the first argument. Arguments of "-x" get a
    // space in front, while " -x" is appended as it is.
    std::string command = std::string("\"") + program + "\"";
    if (arguments != nullptr && arguments[0] != 0) {
        if (arguments[0] != ' ')
            command += ' ';
        command += arguments;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, directory, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    // Watched before the wait, so that a program that talks to the API window while it starts
    // is already known; messages sent to this thread are answered while it waits.
    if (!WatchProcess(process.hProcess, process.dwProcessId, flags, applicationId, sessionId,
                      window))
        return false;
    // Waits in steps of 50 ms for up to five seconds. A program with no message queue makes the
    // wait fail at once, which also ends the loop. Running out of time still counts as started.
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (WaitForInputIdle(process.hProcess, 50) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
        MSG message;
        // The peek delivers messages sent from other threads and leaves posted ones in the queue
        // for the normal loop.
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return true;
}

void TellApplications(ULONG_PTR code) {
    for (WatchEntry* entry = g_first; entry != nullptr; entry = entry->next) {
        // One message per application: its newest entry carries it.
        bool earlier = false;
        for (WatchEntry* before = g_first; before != entry; before = before->next)
            earlier = earlier || before->applicationId == entry->applicationId;
        // For a list of A, B, A the second A is skipped. If the newest entry has no window to be
        // found, its older entries are not tried instead.
        if (earlier)
            continue;
        if (HWND window = FindAppWindow(entry->window))
            SendCopy(window, code, nullptr, 0);
    }
}

// Starts a session's application, or passes the arguments to its open window. The session is used
// up: each path frees it, so the caller must not touch it afterwards.
void LaunchSession(InstallSession* session) {
    const uint32_t id = session->id;
    AppBlock* block = FindBlock(session, session->launchId);
    const bool running = block != nullptr && IsWatched(block->applicationId);
    // A running application goes on only with bit 2 or 4 set in the flags; with flags of 1, for
    // example, the session is reported as ended at once.
    if (block == nullptr || (running && !(session->flags & 6))) {
        if (block == nullptr)
            InstallReport("ABE : Launch App Not Included");
        PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(id));
        FreeSession(session);
        return;
    }
    InstallRecord* record = block->record;
    std::string path;
    bool pathOk =
        JoinConfined(&path, record->installDirectory, {record->subdirectory, record->programFile});
    if (pathOk && (record->flags & INSTALL_LOCATE) &&
        GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        char located[MAX_PATH] = {};
        // Answer 6 together with an absolute local path replaces the stored folder. Otherwise the
        // old path stays and the start below is tried with it.
        if (CurrentInstallPrompts().locate(record->title, record->programFile, located) == 6 &&
            IsAbsoluteLocalPath(located)) {
            CopyCut(record->installDirectory, kRecordText, located);
            // The located folder already holds the program, so the subdirectory is emptied;
            // joining it again would give a wrong path.
            record->subdirectory[0] = 0;
            StoreInstallRecord(*record);
            pathOk = JoinConfined(&path, record->installDirectory, {record->programFile});
        }
    }
    const char* arguments = session->commandLine != nullptr ? session->commandLine : "";
    HWND window = FindAppWindow(session->window);
    bool ok = pathOk && IsAbsoluteLocalPath(record->installDirectory);
    // With the window already open no second copy is started. Bit 2 then decides whether the
    // arguments are sent to it; without that bit nothing more happens and no end is posted.
    if (ok && window == nullptr) {
        session->state = SESSION_LAUNCHING;
        if ((session->flags & 1) && Exapi().frameWindow != nullptr)
            ShowWindow(Exapi().frameWindow, SW_MINIMIZE);
        ok = StartWatched(path.c_str(), arguments, nullptr, session->flags | WATCH_LAUNCHED,
                          block->applicationId, id, session->window);
        if (ok) {
            // Recorded after a successful start, so a failed one leaves the stored record without
            // the launched mark.
            record->flags |= INSTALL_LAUNCHED;
            StoreInstallRecord(*record);
        }
    } else if (ok && (session->flags & 2)) {
        // The size includes the terminator, so empty arguments still arrive as one zero byte.
        SendCopy(window, COPY_ARGUMENTS, arguments, static_cast<DWORD>(std::strlen(arguments) + 1));
    }
    // A failed launch is posted as an ended application, since no list entry will report it later.
    if (!ok)
        PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(id));
    FreeSession(session);
}
