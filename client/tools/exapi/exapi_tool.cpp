/*
 * Starts and stops the tool and answers the messages the frame sends it. Init fills the shared
 * state, registers the handlers, creates the API window and its timer, settles the shared
 * directory and opens the application list, in that order; End takes all this down again. Between
 * the two, NotifyHandler keeps the online flag up to date, which the API window reports to other
 * programs, and passes events on to the watched applications. The message and atom handlers claim
 * nothing.
 */
#include "exapi_tool.h"

#include "application_upgrade.h"
#include "confined_path.h"
#include "exapi_state.h"
#include "file_transfer.h"
#include "install_records.h"
#include "install_script.h"
#include "install_session.h"
#include "installer.h"
#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_module.h"
#include "tool_registrations.h"
#include "watch_list.h"

#include <cstring>
#include <string>

namespace kezexapi {
namespace {

constexpr char kClassName[] = "_Kez_EXAPI";

intptr_t MsgEntry(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) {
    return MsgHandler(message, status, unused, args);
}
intptr_t NotifyEntry(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) {
    return NotifyHandler(message, status, unused, args);
}
intptr_t AtomEntry(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) {
    return AtomHandler(message, status, unused, args);
}

// Built on first use and shared by Init and End, so both work on the same three entries.
ToolRegistrations& Registrations() {
    static ToolRegistrations registrations = {
        {TOOL_KIND_MESSAGE, 26, MsgEntry, ToolRegistrations::Owner::None, 0},
        {TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, NotifyEntry, ToolRegistrations::Owner::None, 0},
        {TOOL_KIND_ATOM, 1, AtomEntry, ToolRegistrations::Owner::None, 1},
    };
    return registrations;
}

// Remembers whether Init got as far as registering the class, so that End unregisters it only
// then.
bool g_classRegistered;

// The shared directory: record 0x1400012A when it names an absolute local folder that exists
// or can be made; else the Windows directory's "KEZSHARE", stored back.
bool SettleSharedDirectory() {
    char stored[MAX_PATH] = {};
    // One byte less than the buffer, which leaves room for the terminator set after the read.
    uint16_t length = sizeof stored - 1;
    if (tool::GetRecord(kSharedPathRecord, stored, &length, nullptr) != nullptr) {
        stored[length < sizeof stored ? length : sizeof stored - 1] = 0;
        size_t end = std::strlen(stored);
        // "C:\shared\" becomes "C:\shared", since IsAbsoluteLocalPath refuses a trailing
        // backslash; a bare "C:\" keeps its own.
        while (end > 3 && stored[end - 1] == '\\')
            stored[--end] = 0;
        if (IsAbsoluteLocalPath(stored) && KezCreateDirectory(stored)) {
            CopyCut(Exapi().sharedDirectory, MAX_PATH, stored);
            return true;
        }
    }
    char windows[MAX_PATH] = {};
    const UINT size = GetWindowsDirectoryA(windows, MAX_PATH);
    // "\KEZSHARE" takes 9 characters and the terminator one more. The longest Windows directory
    // accepted has 249 characters.
    if (size == 0 || size + 10 >= MAX_PATH)
        return false;
    const std::string fallback = std::string(windows) + "\\KEZSHARE";
    if (!KezCreateDirectory(fallback.c_str()))
        return false;
    CopyCut(Exapi().sharedDirectory, MAX_PATH, fallback.c_str());
    // The terminator is stored too. The next start then finds this folder in the record and does
    // not need the fallback.
    tool::PutRecord(kSharedPathRecord, fallback.c_str(),
                    static_cast<uint16_t>(fallback.size() + 1));
    return true;
}

bool OpenApplicationList() {
    // Asked before the open, so that the answer describes what was there beforehand.
    const bool fresh = !IDB_DatabaseExists(kApplicationList, "Apps.Lst");
    Exapi().applicationList = IDB_OpenDatabase(kApplicationList, "Apps.Lst", 1);
    if (Exapi().applicationList == 0)
        return false;
    if (fresh || !IDB_Exists(Exapi().applicationList, 0)) {
        // A list without a level record starts at level 1, bytes 1, 0 and the rest zero, and so
        // skips the upgrade.
        uint8_t level[130] = {1, 0};
        return IDB_Put(Exapi().applicationList, 0, level, sizeof level, 0, 0) != 0;
    }
    return UpgradeApplicationList();
}

} // namespace

intptr_t Init(HWND clientWindow, HWND frameWindow, HINSTANCE instance, SharedInfoBlock* block,
              ToolRecord* record) {
    ExapiState& state = Exapi();
    // Clears whatever an earlier run left, such as the quitting and online flags.
    state = ExapiState{};
    state.clientWindow = clientWindow;
    state.frameWindow = frameWindow;
    state.instance = instance;
    SetToolPointers(block, record);
    if (!tool::ClientFilePath(state.tempDirectory, "KEZTEMP"))
        return -1;
    if (!KezDirectoryExists(state.tempDirectory) && !KezCreateDirectory(state.tempDirectory))
        return -1;
    if (!Registrations().Register())
        return -1;
    if (!RegisterTransferEngine()) {
        Registrations().Unregister();
        return -1;
    }
    if (!RegisterInstallAtoms())
        return -1;

    WNDCLASSA kind = {};
    kind.style = CS_GLOBALCLASS;
    kind.lpfnWndProc = ExAPIWndProc;
    kind.cbWndExtra = 32;
    // End repeats this choice of module when it unregisters the class; the two must stay the same.
    kind.hInstance = instance != nullptr ? instance : GetModuleHandleA(nullptr);
    kind.lpszClassName = kClassName;
    g_classRegistered = RegisterClassA(&kind) != 0;
    if (!g_classRegistered)
        return -1;
    // Has no size and no visible style: the window exists only to receive messages.
    state.apiWindow = CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      kind.hInstance, nullptr);
    // From here on a failure goes through End, which tests the timer, list, window and class
    // before releasing them and so copes with a start that stopped halfway.
    if (state.apiWindow == nullptr) {
        End();
        return -1;
    }
    state.watchTimer = CreateTimerEvent(1, 1000, 0, WatchTick);
    if (!SettleSharedDirectory()) {
        End();
        return -1;
    }
    RegisterWindowMessageA("WM_EXAPI_GET_PLATFORM");
    // Puts the folder into the Windows profile, where other programs can read it.
    WriteProfileStringA("wkez", "SharedPath", state.sharedDirectory);
    if (!OpenApplicationList()) {
        End();
        return -1;
    }
    return 0;
}

intptr_t End() {
    ExapiState& state = Exapi();
    // The timer goes first, so WatchTick does not run while the things it watches are being freed.
    if (state.watchTimer != 0)
        DeleteTimerEvent(state.watchTimer);
    state.watchTimer = 0;
    UnregisterTransferHandlers();
    EndTransferEngine();
    FreeAllSessions();
    ClearWatchList();
    Registrations().Unregister();
    // Closed after the sessions have been freed. The handle is then zeroed, which makes
    // ReadInstallRecord and StoreInstallRecord answer false from here on.
    if (state.applicationList != 0)
        IDB_CloseDatabase(state.applicationList);
    state.applicationList = 0;
    CloseAllContexts();
    // The window has to go before its class, because Windows refuses to unregister a class that
    // still has windows.
    if (state.apiWindow != nullptr)
        DestroyWindow(state.apiWindow);
    state.apiWindow = nullptr;
    if (g_classRegistered)
        UnregisterClassA(kClassName,
                         state.instance != nullptr ? state.instance : GetModuleHandleA(nullptr));
    g_classRegistered = false;
    // Comes last, after the calls above that may still need the pointers.
    SetToolPointers(nullptr, nullptr);
    return 1;
}

intptr_t MsgHandler(uint32_t, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    return 0;
}

intptr_t AtomHandler(uint32_t, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    // Hands back the default result that came with the arguments, so the outcome for the atom is
    // left unchanged.
    return args != nullptr ? reinterpret_cast<const AtomArgs*>(args)->defaultResult : 0;
}

intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    // Only the low word selects the event. Status and result stay 0 in every case, so the handler
    // just listens.
    switch (message & 0xFFFF) {
    case 4:
        TellApplications(5346);
        break;
    case 19:
    case 22:
    case 23:
        // The flag changes before the applications are told, so one that asks back with
        // EXAPI_ONLINE already gets 0. Only then is an install in progress dropped.
        Exapi().online = false;
        TellApplications(5347);
        DropInstallInProgress(false);
        break;
    case 20:
        // The one place where the flag becomes true; no message goes to the applications for it.
        Exapi().online = true;
        break;
    case 58:
        // Drops the install as well, but with true instead of false, and leaves the online flag as
        // it was.
        TellApplications(5348);
        DropInstallInProgress(true);
        break;
    case 59:
        TellApplications(5349);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace kezexapi
