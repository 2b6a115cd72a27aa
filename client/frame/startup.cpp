/*
 * Takes the client from process start to exit. RunClient creates the mutex, hands the command line
 * to a frame that is already running, or else calls InitInstance, runs the message loop and
 * finally releases the shared block. InitInstance fills the block and sets flags in the client
 * state as subsystems come up; ExitInstance reads those flags to undo only what was started.
 * RunStartupSequence sends through the core and reads the block, so it needs a completed
 * InitInstance.
 */
#include "startup.h"

#include "client_state.h"
#include "command_line.h"
#include "diagnostics.h"
#include "display_rules.h"
#include "frame_ids.h"
#include "frame_windows.h"
#include "kezcore.h"
#include "message_loop.h"
#include "palette.h"
#include "report_message.h"
#include "tool_msg_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char kMutexName[] = "_Kez_AppMutex";

// Clears the handle after closing it, so a second call does nothing.
void CloseMutex() {
    ClientState& client = Client();
    if (client.mutex != nullptr) {
        CloseHandle(client.mutex);
        client.mutex = nullptr;
    }
}

void ProgramDirectory(HINSTANCE instance) {
    ClientState& client = Client();
    GetModulePath(client.programDirectory, sizeof client.programDirectory, "", instance);
}

// The override is the REG_SZ "Yes" (case-sensitive); anything else or nothing keeps the
// hand-over on.
bool MultipleSessionsAllowed() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kezworks", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    char value[256] = {};
    // One byte less than the buffer, so the zeroed last byte ends the string even when the
    // registry data carries no terminator. Longer data makes the query fail and counts as no
    // override.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, "Allow Multiple Sessions", nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ && std::strcmp(value, "Yes") == 0;
}

HWND FindRunningFrame() {
    // This name must match the frameClass that LoadFrameResources writes, or a running client is
    // not found.
    HWND frame = FindWindowA("Kez Frame25", nullptr);
    return frame != nullptr ? frame : FindWindowA("Kez Frame", nullptr);
}

// The running client's thread may be hung: each send gives up after this long, and when the
// system already knows the thread as hung at once.
constexpr UINT kHandOverWait = 5000;

// True only when the receiver processed the message in time; the receiver's own answer is dropped.
bool SendBounded(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(frame, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                               kHandOverWait, &answer) != 0;
}

void HandOver(HWND frame, HINSTANCE instance, const char* commandLine) {
    const std::string text =
        BuildHandOverText(commandLine, ReadAddCommand(Client().programDirectory));
    // The first send carries no data and checks that the frame responds; if it fails, the text is
    // not sent. Two sends of 5000 ms each bound the wait at about 10 seconds.
    if (!SendBounded(frame, kHandOverMessage, 0, 0))
        return;
    COPYDATASTRUCT data = {};
    data.dwData = kHandOverMessage;
    // The count includes the terminating null, so the receiver gets a complete C string: 5
    // characters travel as 6 bytes.
    data.cbData = static_cast<DWORD>(text.size() + 1);
    data.lpData = const_cast<char*>(text.c_str());
    SendBounded(frame, WM_COPYDATA, reinterpret_cast<WPARAM>(instance),
                reinterpret_cast<LPARAM>(&data));
}

// The status is dropped, so start-up and shutdown go on whatever the receiver answers.
void Send(int id, int message) {
    int32_t status = 0;
    kez::Send(TOOL_KIND_MESSAGE, id, message, &status);
}

void SendCode(uint32_t code) {
    int32_t status = 0;
    kez::Send(TOOL_KIND_MESSAGE, 2, 0, &status, code, 0, 0);
}

// Takes a snapshot, because GW_HWNDNEXT cannot be followed from a child that has just been
// destroyed.
std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// DestroyWindow fails for a window of another thread, so callers test this first.
bool OwnThread(HWND window) {
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// A destroyed window may make others (a tool reopening a document), so the children are taken
// again after every pass, a bounded number of times.
constexpr int kDestroyPasses = 64;

// Destroys the MDI client's children. A child of another thread cannot be destroyed from
// here: it is asked once to close, left to its thread and logged, so the shutdown still ends.
void DestroyMdiChildren(HWND mdiClient) {
    std::vector<HWND> asked;
    for (int pass = 0; pass < kDestroyPasses; ++pass) {
        bool destroyed = false;
        for (HWND child : ChildrenOf(mdiClient)) {
            // Destroying an earlier child of the snapshot may have taken this one with it.
            if (!IsWindow(child))
                continue;
            if (!OwnThread(child)) {
                if (std::find(asked.begin(), asked.end(), child) == asked.end()) {
                    asked.push_back(child);
                    PostMessageA(child, WM_CLOSE, 0, 0);
                    ReportMessage("Window %p of another thread asked to close", child);
                }
                continue;
            }
            // An unowned child goes through WM_MDIDESTROY so that the MDI client can update its
            // own state; a child that survives this is destroyed directly below.
            if (GetWindow(child, GW_OWNER) != nullptr)
                DestroyWindow(child);
            else
                SendMessageA(mdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
            if (IsWindow(child))
                DestroyWindow(child);
            destroyed = true;
        }
        // Children of other threads do not count as progress, so a pass that met only those, or
        // none at all, ends the work.
        if (!destroyed)
            return;
    }
}

// Empties the MDI client and the toolbar but leaves both of these windows standing. Toolbar
// children of another thread are skipped without a request to close.
void DestroyToolWindows() {
    SharedInfoBlock* block = Block();
    if (block->clientWindow != nullptr && IsWindow(block->clientWindow))
        DestroyMdiChildren(block->clientWindow);
    if (block->toolbarWindow != nullptr && IsWindow(block->toolbarWindow)) {
        for (HWND child : ChildrenOf(block->toolbarWindow)) {
            if (IsWindow(child) && OwnThread(child))
                DestroyWindow(child);
        }
    }
}

} // namespace

std::string ReadAddCommand(const char* programDirectory) {
    // The suffix takes 12 characters and the terminator one, so a directory of up to 263
    // characters fits; snprintf cuts anything longer.
    char path[MAX_PATH + 16];
    std::snprintf(path, sizeof path, "%s\\version.inf", programDirectory);
    if (!KezFileExists(path))
        return std::string();
    char value[256] = {};
    // A missing key gives an empty string, and a value longer than 255 characters is cut.
    GetPrivateProfileStringA("Application Information", "addcommand", "", value, sizeof value,
                             path);
    return value;
}

int RunClient(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
              int showCommand) {
    ClientState& client = Client();
    if (commandLine == nullptr)
        commandLine = "";
    client.mutex = CreateMutexA(nullptr, FALSE, kMutexName);
    // Read at once, since a later API call could overwrite the last error. CreateMutexA also
    // succeeds when the name already exists, and only this code tells the two cases apart.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // Must precede the hand-over and InitInstance, which both pass this directory to
    // ReadAddCommand.
    ProgramDirectory(instance);

    if (!MultipleSessionsAllowed()) {
        if (HWND frame = FindRunningFrame()) {
            HandOver(frame, instance, commandLine);
            CloseMutex();
            return 0;
        }
    }
    if (existed || client.mutex == nullptr) {
        CloseMutex();
        return 0;
    }
    if (!KezPreStartCheck()) {
        CloseMutex();
        return 0;
    }
    uint32_t target = 0;
    client.reportContext = KezCreateReportContext(instance, &target);
    if (client.reportContext != nullptr)
        SetReportTarget(client.reportContext[1]);
    if (!InitInstance(instance, previousInstance, commandLine, showCommand)) {
        ExitInstance();
        DiagEnd();
        CloseMutex();
        return 1;
    }
    int exitCode = MessageLoop();
    SharedInfoBlock* block = Block();
    // A quit from elsewhere (a tool, another process) ended the loop before the frame's own end:
    // the frame is closed through the normal shutdown and the program exits as it always does.
    if (block->frameWindow != nullptr && IsWindow(block->frameWindow)) {
        ReportMessage("Quit before the frame closed");
        DestroyWindow(block->frameWindow);
        exitCode = 0;
    }
    // The class names live in the block, so this has to come before the block is freed. It also
    // has to follow the end of the windows, since a class with open windows cannot be
    // unregistered.
    if (!UnregisterClassA(block->childClass, instance))
        ReportMessage("Unregister of Client failed");
    if (!UnregisterClassA(block->toolbarClass, instance))
        ReportMessage("Unregister of Toolbar failed");
    // Cleared before the memory goes, so client.block does not point to a freed block.
    client.block = nullptr;
    GlobalUnlock(client.blockMemory);
    GlobalFree(client.blockMemory);
    client.blockMemory = nullptr;
    DiagEnd();
    CloseMutex();
    return exitCode;
}

int InitInstance(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
                 int showCommand) {
    ClientState& client = Client();
    // Zeroed memory starts the block's pointers as null, which lets ExitInstance tell after an
    // early failure which objects exist.
    client.blockMemory =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, sizeof(SharedInfoBlock));
    if (client.blockMemory == nullptr)
        return 0;
    client.block = static_cast<SharedInfoBlock*>(GlobalLock(client.blockMemory));
    SharedInfoBlock* block = client.block;
    if (block == nullptr)
        return 0;

    const UINT toolMessage = RegisterWindowMessageA("KezToolMsg");
    if (toolMessage == 0)
        return 0;
    // Registered message numbers lie between 0xC000 and 0xFFFF, so the cast to 16 bits loses
    // nothing.
    block->toolMsgId = static_cast<uint16_t>(toolMessage);

    const std::string line =
        ComposeCommandLine(commandLine, ReadAddCommand(client.programDirectory));
    std::memcpy(block->commandLine, line.data(), line.size());

    // One screen DC serves the capability queries and the palette, so it is released only after
    // MakeDefaultPalette has used it.
    HDC screen = GetDC(nullptr);
    const int32_t bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    const int32_t paletteSize = GetDeviceCaps(screen, SIZEPALETTE);
    const int32_t numColors = GetDeviceCaps(screen, NUMCOLORS);
    const int32_t rasterCaps = GetDeviceCaps(screen, RASTERCAPS);
    const int32_t colorRes = GetDeviceCaps(screen, COLORRES);
    const int32_t planes = GetDeviceCaps(screen, PLANES);
    const int32_t colorMode = KezGetPrivateProfileInt("wkez", "COLORMODE", 0, nullptr);
    block->colorDepth = ColorDepthFor(colorMode, planes, bitsPerPixel, numColors);
    MakeDefaultPalette(screen);
    ReleaseDC(nullptr, screen);

    const DWORD version = GetVersion();
    // The low word holds the major version in its low byte and the minor version in the next: 6.2
    // gives 0x0206.
    block->windowsVersion = static_cast<uint16_t>(version & 0xFFFF);
    block->versionFlag = VersionFlagFor(block->windowsVersion);
    block->instance = instance;
    block->showCommand = showCommand;

    ConfigureDiagnostics(instance);
    client.diagnosticsConfigured = true;
    const int32_t caps[8] = {
        paletteSize, bitsPerPixel, numColors, rasterCaps,
        colorRes,    planes,       colorMode, static_cast<int32_t>(block->colorDepth)};
    uint8_t bytes[32];
    // Stores each value low byte first, whatever the machine's byte order: 32 at index 1 puts hex
    // 20 00 00 00 into bytes 4 to 7.
    for (int i = 0; i < 8; ++i) {
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(caps[i]) >> (8 * b));
    }
    DiagSetData(4098, bytes, sizeof bytes);
    DiagSetLong(5002, GetSystemFlags());
    DiagSetLong(5003, version);
    InstallCrashFilter();

    if (!KezInit(block))
        return 0;
    // Set only once KezInit has succeeded; otherwise ExitInstance would send messages and run the
    // stop steps on a core that did not start.
    client.coreInitialised = true;
    int32_t timerVariable = 0;
    if (!InitTimerSystem(&timerVariable))
        return 0;
    client.timersStarted = true;
    DatabaseInit(KezGetClientDirectory());
    InitKezComm();
    if (!RegisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_FRAME, ToolMsgHandler, nullptr, 0))
        return 0;
    client.handlerRegistered = true;

    if (!LoadFrameResources() || !CreateFrameWindows(previousInstance))
        return 0;
    client.toolsStarted = true;
    if (!KezStart()) {
        PostQuitMessage(0);
        return 0;
    }
    return 1;
}

void RunStartupSequence(HWND frame) {
    Send(TOOL_ID_BROADCAST, 3);
    Send(TOOL_ID_BROADCAST, 35);
    Send(TOOL_ID_BROADCAST, 36);
    // Tested after the three broadcasts, so those go out even when the client closes at once; the
    // codes and messages below are then skipped.
    if (Block()->closeAtStart != 0) {
        SendMessageA(frame, WM_CLOSE, 0, 0);
        return;
    }
    SendCode(0x201214);
    SendCode(0x20122A);
    SendCode(0x200119);
    Send(TOOL_ID_BROADCAST, 74);
    SendCode(0x2000DD);
    kez::Post(TOOL_KIND_MESSAGE, 13, 20);
}

void ExitInstance() {
    ClientState& client = Client();
    if (client.exitDone)
        return;
    // Set before the teardown sends anything, so a nested call made by a receiver returns at once
    // instead of releasing things twice.
    client.exitDone = true;
    SharedInfoBlock* block = client.block;
    if (client.coreInitialised) {
        Send(0, 0);
        SendCode(0x20095C);
        KezShutdownStep(1);
        Send(TOOL_ID_BROADCAST, 0);
        Send(TOOL_ID_BROADCAST, 45);
    }
    // No tool window may outlive its module.
    if (block != nullptr)
        DestroyToolWindows();
    if (client.timersStarted)
        ShutdownTimerSystem();
    if (client.coreInitialised)
        KezStop();
    if (client.handlerRegistered)
        UnregisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_FRAME, ToolMsgHandler);
    if (client.reportContext != nullptr) {
        KezReleaseReportContext(client.reportContext);
        client.reportContext = nullptr;
    }
    // Frees what MakeDefaultPalette allocated, under the same tag. The GDI palette is a separate
    // object and is deleted further down.
    if (block != nullptr && block->paletteBlock != nullptr) {
        TagFree("wkezpal", block->paletteBlock);
        block->paletteBlock = nullptr;
    }
    if (client.coreInitialised)
        KezFinalStep();
    if (block != nullptr) {
        if (block->palette != nullptr) {
            DeleteObject(block->palette);
            block->palette = nullptr;
        }
        if (block->frameMenu != nullptr) {
            // A frame that is still alive is separated from its menu first, or it would keep a
            // handle to a destroyed menu.
            if (block->frameWindow != nullptr && IsWindow(block->frameWindow))
                SetMenu(block->frameWindow, nullptr);
            DestroyMenu(block->frameMenu);
            block->frameMenu = nullptr;
        }
    }
}
