// The probe's command window, its MDI children and the checks it logs. Commands arrive as the
// text of a WM_COPYDATA record (data code kCommandCode) and run on the user-interface thread:
//   sync N                  post a marker to itself; "sync N" is logged when it arrives
//   set Key N               change an answer (the keys of probe.ini)
//   children N              create N MDI children of the probe's class
//   toolbar H               show the toolbar H pixels high and lay it out (0: hide it)
//   rects                   log the frame's client, MDI client and toolbar rectangles
//   placement               log the frame's placement
//   key S C / unkey S C     register / unregister command key code C in set S
//   press VK MODS           post a key-down with the modifiers MODS ("-", or c, s, a)
//   hook eat / unhook eat   a pre-dispatch hook that eats key-downs
//   hook once               a post-dispatch hook that removes itself on its first call
//   hook pre-once           a pre-dispatch hook that removes itself on its first call
//   busy F                  the frame's busy flag
//   idle interval N | arm | stop | rearm
//   drop N [long]           post WM_DROPFILES with N paths (one of 259 characters with long)
//   dropfile P              post WM_DROPFILES with the one path P (the rest of the line)
//   ownerdraw               send the frame owner-draw and menu messages, click on the toolbar
//   fault                   fault on a thread of the probe's own
//   quit N                  PostQuitMessage(N) on the user-interface thread
//   foreign                 an MDI-client child made by a thread of the probe's own, which logs
//                           "foreign ready" and, asked to close, "foreign close" (and stays)
//   late N                  send kind 1, id kLateId, message N
#include "probe.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace probe {
namespace {

constexpr ULONG_PTR kCommandCode = 0x9000;
constexpr UINT kSyncMessage = WM_APP + 1;
constexpr UINT kResetKeysMessage = WM_APP + 2;

HWND g_window;
HMENU g_popup;
const void* g_item;
char g_className[32];
char g_childClassName[32];
char g_earlyClassName[32];
char g_foreignClassName[32];
int g_children;

// ---- Hooks ----

int32_t EatKeysHook(MSG* message) {
    if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
        Log("hook ate %llx", static_cast<unsigned long long>(message->wParam));
        return 1;
    }
    return 0;
}

int32_t PostOnceHook(MSG*) {
    Log("hook once");
    FrameService(12, reinterpret_cast<intptr_t>(PostOnceHook));
    return 0;
}

int32_t PreOnceHook(MSG*) {
    Log("hook pre-once");
    FrameService(15, reinterpret_cast<intptr_t>(PreOnceHook));
    return 0;
}

// ---- MDI children ----

LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int number = static_cast<int>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* mdi = static_cast<const MDICREATESTRUCTA*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, mdi->lParam);
        break;
    }
    case WM_COMMAND:
        Log("child %d command %u", number, static_cast<unsigned>(LOWORD(wParam)));
        return 0;
    case WM_ACTIVATEAPP:
        Log("child %d WM_ACTIVATEAPP %llu %llx", number, static_cast<unsigned long long>(wParam),
            static_cast<unsigned long long>(lParam));
        return 0;
    case WM_PALETTECHANGED:
        Log("child %d WM_PALETTECHANGED %s", number, NameOf(static_cast<intptr_t>(wParam)).c_str());
        return 0;
    case 2259:
        Log("child %d 2259", number);
        return Config().paletteAnswer;
    case WM_DESTROY:
        Log("child %d destroy", number);
        break;
    default:
        break;
    }
    return DefMDIChildProcA(window, message, wParam, lParam);
}

void CreateChildren(int count) {
    for (int i = 0; i < count; ++i) {
        MDICREATESTRUCTA create = {};
        char title[32];
        std::snprintf(title, sizeof title, "probe child %d", ++g_children);
        create.szClass = g_childClassName;
        create.szTitle = title;
        create.hOwner = Instance();
        create.x = create.y = create.cx = create.cy = CW_USEDEFAULT;
        // The client takes every child style as given, so visibility is asked for here.
        create.style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
        create.lParam = g_children;
        SendMessageA(Block()->clientWindow, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create));
    }
}

// ---- Keys ----

void Press(int virtualKey, const std::string& modifiers) {
    BYTE state[256] = {};
    const bool ctrl = modifiers.find('c') != std::string::npos;
    const bool shift = modifiers.find('s') != std::string::npos;
    const bool alt = modifiers.find('a') != std::string::npos;
    state[VK_CONTROL] = state[VK_LCONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = state[VK_LSHIFT] = shift ? 0x80 : 0;
    state[VK_MENU] = state[VK_LMENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
    const bool system = alt && !ctrl;
    LPARAM lParam = 1;
    if (alt)
        lParam |= 1 << 29;
    PostMessageA(Block()->frameWindow, system ? WM_SYSKEYDOWN : WM_KEYDOWN,
                 static_cast<WPARAM>(virtualKey), lParam);
    // Posted after the key, so the state holds until the loop has handled it.
    PostMessageA(g_window, kResetKeysMessage, 0, 0);
}

// ---- Drops ----

// Posts WM_DROPFILES to the frame with the paths, as the shell does for a drop on it.
void PostDrop(const std::vector<std::string>& paths) {
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths)
        bytes += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    char* at = reinterpret_cast<char*>(drop + 1);
    for (const std::string& path : paths) {
        std::memcpy(at, path.c_str(), path.size() + 1);
        at += path.size() + 1;
    }
    GlobalUnlock(memory);
    PostMessageA(Block()->frameWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void Drop(int count, bool longPath) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "C:\\drop\\file%02d.txt", i + 1);
        paths.push_back(path);
    }
    if (longPath) {
        std::string path = "C:\\drop\\";
        path += std::string(259 - path.size() - 4, 'x') + ".txt";
        paths.push_back(path);
    }
    PostDrop(paths);
}

// ---- Owner-draw, menus and the toolbar ----

void OwnerDraw() {
    HWND frame = Block()->frameWindow;
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    g_item = &draw;
    SendMessageA(frame, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_MENU;
    g_item = &measure;
    SendMessageA(frame, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    g_item = nullptr;
    HMENU windowMenu = GetSubMenu(Block()->frameMenu, 0);
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowMenu), 0);
    g_popup = CreatePopupMenu();
    SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(g_popup), 1);
    DestroyMenu(g_popup);
    g_popup = nullptr;
    SendMessageA(Block()->toolbarWindow, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0);
}

// ---- Layout ----

void ShowToolbar(int height) {
    HWND toolbar = Block()->toolbarWindow;
    if (height > 0) {
        SetWindowPos(toolbar, nullptr, 0, 0, 100, height, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(toolbar, SW_SHOW);
        FrameService(6);
    } else {
        ShowWindow(toolbar, SW_HIDE);
    }
}

RECT InFrame(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, Block()->frameWindow, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void LogRects() {
    RECT frame = {};
    GetClientRect(Block()->frameWindow, &frame);
    const RECT client = InFrame(Block()->clientWindow);
    const RECT toolbar = InFrame(Block()->toolbarWindow);
    Log("rects frame %ld %ld client %ld %ld %ld %ld toolbar %s %ld %ld %ld %ld", frame.right,
        frame.bottom, client.left, client.top, client.right, client.bottom,
        IsWindowVisible(Block()->toolbarWindow) ? "shown" : "hidden", toolbar.left, toolbar.top,
        toolbar.right, toolbar.bottom);
}

void LogPlacement() {
    HWND frame = Block()->frameWindow;
    WINDOWPLACEMENT p = {};
    p.length = sizeof p;
    GetWindowPlacement(frame, &p);
    Log("placement show %u normal %ld %ld %ld %ld zoomed %d iconic %d", p.showCmd,
        p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
        p.rcNormalPosition.bottom, IsZoomed(frame) ? 1 : 0, IsIconic(frame) ? 1 : 0);
}

// ---- Windows that outlive the tool's control ----

LRESULT CALLBACK EarlyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Refuses to close: the client can only ask it.
LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        Log("foreign close");
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI ForeignThread(LPVOID) {
    // No parent notification: the parent's thread may be waiting for nothing of ours.
    HWND window =
        CreateWindowExA(WS_EX_NOPARENTNOTIFY, g_foreignClassName, "foreign", WS_CHILD | WS_VISIBLE,
                        0, 0, 50, 50, Block()->clientWindow, nullptr, Instance(), nullptr);
    Log(window != nullptr ? "foreign ready" : "foreign failed");
    MSG message;
    while (window != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

bool RegisterProcClass(char* name, size_t size, const char* lead, WNDPROC procedure) {
    std::snprintf(name, size, "%s%d", lead, PROBE_ID);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = Instance();
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// ---- Fault ----

DWORD WINAPI FaultThread(LPVOID) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

void Run(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    in >> verb;
    if (verb == "sync") {
        long long marker = 0;
        in >> marker;
        PostMessageA(g_window, kSyncMessage, static_cast<WPARAM>(marker), 0);
    } else if (verb == "set") {
        std::string key;
        int value = 0;
        in >> key >> value;
        if (!SetSetting(key, value))
            Log("unknown setting %s", key.c_str());
    } else if (verb == "children") {
        int count = 0;
        in >> count;
        CreateChildren(count);
    } else if (verb == "toolbar") {
        int height = 0;
        in >> height;
        ShowToolbar(height);
    } else if (verb == "rects") {
        LogRects();
    } else if (verb == "placement") {
        LogPlacement();
    } else if (verb == "key" || verb == "unkey") {
        int set = 0;
        int code = 0;
        in >> set >> std::hex >> code;
        FrameService(verb == "key" ? 2 : 3, set, code);
    } else if (verb == "press") {
        int virtualKey = 0;
        std::string modifiers;
        in >> std::hex >> virtualKey >> modifiers;
        Press(virtualKey, modifiers);
    } else if (verb == "hook" || verb == "unhook") {
        std::string which;
        in >> which;
        const bool add = verb == "hook";
        if (which == "eat")
            FrameService(add ? 14 : 15, reinterpret_cast<intptr_t>(EatKeysHook));
        else if (which == "once")
            FrameService(add ? 11 : 12, reinterpret_cast<intptr_t>(PostOnceHook));
        else if (which == "pre-once")
            FrameService(add ? 14 : 15, reinterpret_cast<intptr_t>(PreOnceHook));
    } else if (verb == "busy") {
        int flag = 0;
        in >> flag;
        FrameService(1, flag);
    } else if (verb == "idle") {
        std::string what;
        in >> what;
        if (what == "interval") {
            int interval = 0;
            in >> interval;
            FrameService(9, interval);
        } else {
            FrameService(what == "arm" ? 7 : what == "stop" ? 8 : 10);
        }
    } else if (verb == "drop") {
        int count = 0;
        std::string extra;
        in >> count >> extra;
        Drop(count, extra == "long");
    } else if (verb == "dropfile") {
        std::string path;
        std::getline(in >> std::ws, path);
        PostDrop({path});
    } else if (verb == "ownerdraw") {
        OwnerDraw();
    } else if (verb == "quit") {
        int code = 0;
        in >> code;
        PostQuitMessage(code);
    } else if (verb == "foreign") {
        HANDLE thread = CreateThread(nullptr, 0, ForeignThread, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    } else if (verb == "late") {
        int message = 0;
        in >> message;
        int32_t status = 0;
        kez::Send(TOOL_KIND_MESSAGE, kLateId, message, &status);
    } else if (verb == "fault") {
        HANDLE thread = CreateThread(nullptr, 0, FaultThread, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    } else {
        Log("unknown command %s", text.c_str());
    }
}

LRESULT CALLBACK CommandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data == nullptr || data->dwData != kCommandCode || data->lpData == nullptr ||
            data->cbData > 4096)
            return 0;
        const char* bytes = static_cast<const char*>(data->lpData);
        Run(std::string(bytes, strnlen(bytes, data->cbData)));
        return 1;
    }
    case kSyncMessage:
        Log("sync %llu", static_cast<unsigned long long>(wParam));
        return 0;
    case kResetKeysMessage: {
        BYTE state[256] = {};
        SetKeyboardState(state);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

bool CreateCommandWindow() {
    std::snprintf(g_className, sizeof g_className, "KezProbe%d", PROBE_ID);
    std::snprintf(g_childClassName, sizeof g_childClassName, "KezProbeChild%d", PROBE_ID);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CommandProc;
    wc.hInstance = Instance();
    wc.lpszClassName = g_className;
    WNDCLASSA child = {};
    child.lpfnWndProc = ChildProc;
    child.hInstance = Instance();
    child.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    child.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    child.lpszClassName = g_childClassName;
    if (RegisterClassA(&wc) == 0 || RegisterClassA(&child) == 0 ||
        !RegisterProcClass(g_foreignClassName, sizeof g_foreignClassName, "KezProbeForeign",
                           ForeignProc))
        return false;
    g_window = CreateWindowExA(0, g_className, g_className, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               Instance(), nullptr);
    return g_window != nullptr;
}

void DestroyCommandWindow() {
    if (g_window != nullptr)
        DestroyWindow(g_window);
    g_window = nullptr;
    UnregisterClassA(g_className, Instance());
    UnregisterClassA(g_childClassName, Instance());
    UnregisterClassA(g_foreignClassName, Instance());
}

bool CreateEarlyWindow(int kind) {
    if (!RegisterProcClass(g_earlyClassName, sizeof g_earlyClassName, "KezProbeEarly", EarlyProc))
        return false;
    HWND window = kind == 2 ? CreateWindowExA(0, g_earlyClassName, "early", 0, 0, 0, 0, 0,
                                              HWND_MESSAGE, nullptr, Instance(), nullptr)
                            : CreateWindowExA(WS_EX_NOACTIVATE, g_earlyClassName, "early", WS_POPUP,
                                              0, 0, 40, 40, nullptr, nullptr, Instance(), nullptr);
    if (window != nullptr && kind != 2)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window != nullptr;
}

std::string NameOf(intptr_t value) {
    SharedInfoBlock* block = Block();
    const struct {
        intptr_t handle;
        const char* name;
    } known[] = {
        {reinterpret_cast<intptr_t>(block->frameWindow), "frame"},
        {reinterpret_cast<intptr_t>(block->clientWindow), "client"},
        {reinterpret_cast<intptr_t>(block->toolbarWindow), "toolbar"},
        {reinterpret_cast<intptr_t>(g_popup), "popup"},
        {reinterpret_cast<intptr_t>(g_item), "item"},
    };
    if (value == 0)
        return "0";
    for (const auto& k : known) {
        if (k.handle == value)
            return k.name;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Reads the block through its documented offsets (pointer-sized handles on 64 bits) and logs
// the fields that differ from what the tool can check for itself.
void LogBlockCheck(intptr_t client, intptr_t frame, intptr_t instance, intptr_t record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(Block());
    auto at = [&](size_t offset, auto* out) { std::memcpy(out, bytes + offset, sizeof *out); };
#if INTPTR_MAX == INT64_MAX
    constexpr size_t kInstance = 40, kFrame = 48, kClient = 56, kToolbar = 64, kShow = 76,
                     kNames = 96, kDepth = 176, kLine = 180, kPalette = 308, kPaletteBlock = 316;
#else
    constexpr size_t kInstance = 28, kFrame = 32, kClient = 36, kToolbar = 40, kShow = 48,
                     kNames = 68, kDepth = 148, kLine = 152, kPalette = 280, kPaletteBlock = 284;
#endif
    std::string bad;
    uint16_t toolMsg = 0;
    uint32_t versionFlag = 0;
    uint16_t version = 0;
    at(0, &toolMsg);
    at(2, &versionFlag);
    at(6, &version);
    if (toolMsg != static_cast<uint16_t>(RegisterWindowMessageA("KezToolMsg")))
        bad += " toolMsgId";
    if (version != static_cast<uint16_t>(GetVersion() & 0xFFFF) || versionFlag != 1)
        bad += " version";
    intptr_t handles[4] = {};
    at(kInstance, &handles[0]);
    at(kFrame, &handles[1]);
    at(kClient, &handles[2]);
    at(kToolbar, &handles[3]);
    if (handles[0] != reinterpret_cast<intptr_t>(GetModuleHandleA(nullptr)))
        bad += " instance";
    if (handles[1] != frame || !IsWindow(reinterpret_cast<HWND>(frame)))
        bad += " frame";
    if (handles[2] != client || !IsWindow(reinterpret_cast<HWND>(client)))
        bad += " client";
    HWND toolbar = reinterpret_cast<HWND>(handles[3]);
    if (!IsWindow(toolbar) ||
        GetClassLongPtrA(toolbar, GCL_CBWNDEXTRA) != static_cast<LONG_PTR>(3 * sizeof(LONG_PTR)))
        bad += " toolbar";
    const char* names[] = {"Kezworks", "Kez", "Kez Frame25", "Kez Child", "Kez Toolbar"};
    for (size_t i = 0; i < 5; ++i) {
        char name[16];
        at(kNames + 16 * i, &name);
        if (std::strncmp(name, names[i], sizeof name) != 0)
            bad += std::string(" name") + std::to_string(i);
    }
    uint32_t depth = 0;
    at(kDepth, &depth);
    if (depth != 4 && depth != 8 && depth != 24)
        bad += " colorDepth";
    intptr_t palette = 0;
    intptr_t paletteBlock = 0;
    at(kPalette, &palette);
    at(kPaletteBlock, &paletteBlock);
    const auto* logPalette = reinterpret_cast<const LOGPALETTE*>(paletteBlock);
    if (palette == 0 || logPalette == nullptr || logPalette->palVersion != 0x300 ||
        logPalette->palNumEntries != 256)
        bad += " palette";
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&LogBlockCheck), &self);
    const auto* tool = reinterpret_cast<const ToolRecord*>(record);
    if (tool == nullptr || instance != reinterpret_cast<intptr_t>(self) ||
        reinterpret_cast<intptr_t>(tool->instance) != instance || tool->diagWord != PROBE_ID ||
        tool->flags != 0)
        bad += " record";
    int32_t show = 0;
    at(kShow, &show);
    char line[129] = {};
    std::memcpy(line, bytes + kLine, 128);
    Log("block%s show=%d depth=%u line=%s", bad.empty() ? " ok" : bad.c_str(), show, depth, line);
}

} // namespace probe
