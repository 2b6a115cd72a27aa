// The hidden window "_Kez_EXAPI". Messages that act for a program (5424, 5425) answer only
// windows of processes the tool watches; the queries and the service's own messages stay open.
#include "exapi_state.h"
#include "exapi_tool.h"
#include "install_records.h"
#include "installer.h"
#include "string_ids.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "watch_list.h"

#include <cstring>
#include <string>

namespace kezexapi {
namespace {

// IsWindow turns away handles that no longer name a window. If the process lookup fails, process
// stays 0 and is looked up as such.
bool FromWatchedProcess(HWND window) {
    if (window == nullptr || !IsWindow(window))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return FindWatchedProcess(process) != nullptr;
}

// Answers 0 when the target is not watched or has no readable record. A 1 means that the send was
// attempted: the target's own answer and a timeout are not looked at.
LRESULT SendDirectory(HWND target, uint32_t applicationId) {
    InstallRecord record;
    if (!FromWatchedProcess(target) || !ReadInstallRecord(applicationId, &record))
        return 0;
    std::string directory = record.installDirectory;
    // With "C:\Games" and the subdirectory "Chess" the target gets "C:\Games\Chess"; an empty
    // subdirectory adds no trailing backslash.
    if (record.subdirectory[0] != 0)
        directory += std::string("\\") + record.subdirectory;
    // The size counts the terminator, so the receiver gets a complete C string.
    COPYDATASTRUCT copy = {COPY_DIRECTORY, static_cast<DWORD>(directory.size() + 1),
                           directory.data()};
    DWORD_PTR answer = 0;
    // The call waits, so directory outlives the use of its buffer. The hang check and the limit of
    // 5000 ms keep a stuck program from blocking this thread for good.
    SendMessageTimeoutA(target, WM_COPYDATA, reinterpret_cast<WPARAM>(Exapi().frameWindow),
                        reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000, &answer);
    return 1;
}

} // namespace

LRESULT CALLBACK ExAPIWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must not travel out through the Windows code that called this procedure, so
    // it ends here and the sender gets 0.
    try {
        switch (message) {
        case EXAPI_PLATFORM:
            return 32;
        case EXAPI_SETUP_ENDED:
            return ContinueInstall(static_cast<uint32_t>(lParam));
        case EXAPI_SEND_ATOM25:
            tool::SendShared(1, 0, 0);
            SendGyValue(25, static_cast<uint32_t>(lParam));
            tool::SendShared(1, 0, 1);
            return 0;
        case EXAPI_UNINSTALLED:
            // 6996 is the one wParam that passes silently; every other value brings up the failure
            // box.
            if (wParam != 6996)
                ToolMessageBox(LoadText(IDS_UNINSTALL_FAILED).c_str(),
                               LoadText(IDS_CAPTION_INSTALL).c_str(), MB_OK | MB_ICONSTOP);
            return 0;
        case EXAPI_APP_ENDED:
            SendGyValue(62, static_cast<uint32_t>(lParam));
            return 0;
        case EXAPI_QUIT_ASK:
            // Records the wish to quit and answers 1 without closing anything; EXAPI_QUIT is the
            // message that closes the frame.
            Exapi().quitting = true;
            tool::SendShared(1, 13, 22);
            return 1;
        case EXAPI_QUIT:
            Exapi().quitting = true;
            // Posted rather than sent, so the caller gets its answer without waiting for the frame
            // to close.
            if (Exapi().frameWindow != nullptr)
                PostMessageA(Exapi().frameWindow, WM_CLOSE, 0, 0);
            return 1;
        case EXAPI_ONLINE:
            return Exapi().online ? 1 : 0;
        case EXAPI_KEEP_ALIVE:
            SendGyValue(91, static_cast<uint32_t>(lParam));
            return 0;
        case EXAPI_GET_DIRECTORY:
            return SendDirectory(reinterpret_cast<HWND>(wParam), static_cast<uint32_t>(lParam));
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // Other WM_COPYDATA codes leave the switch and get the default handling.
            if (copy == nullptr || copy->dwData != COPY_ADOPT)
                break;
            // lpData is valid only while this message is being handled, so whatever is needed
            // later has to be copied during the call.
            return AdoptProcess(reinterpret_cast<HWND>(wParam), copy->lpData, copy->cbData);
        }
        default:
            break;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace kezexapi
