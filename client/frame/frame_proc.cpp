// The frame window's procedure: it turns the frame's Windows messages into tool messages.
#include "client_state.h"
#include "command_line.h"
#include "frame_ids.h"
#include "frame_windows.h"
#include "kezcore.h"
#include "placement.h"
#include "report_message.h"
#include "startup.h"

#include <shellapi.h>

#include <cstring>

namespace {

// An MDI frame must pass unhandled messages to DefFrameProcA along with its client window. The
// handle is read on every call because messages arrive before CreateClient has stored it.
LRESULT DefaultFrame(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    SharedInfoBlock* block = Block();
    return DefFrameProcA(frame, block != nullptr ? block->clientWindow : nullptr, message, wParam,
                         lParam);
}

LRESULT CreateClient(HWND frame, LPARAM lParam) {
    ClientState& client = Client();
    SharedInfoBlock* block = Block();
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    CLIENTCREATESTRUCT mdi = {};
    // The first submenu becomes the window menu, to which Windows adds the open children with ids
    // from kFirstMdiChildId up.
    HMENU windowMenu = block->frameMenu != nullptr ? GetSubMenu(block->frameMenu, 0) : nullptr;
    mdi.hWindowMenu = windowMenu;
    mdi.idFirstChild = kFirstMdiChildId;
    HWND mdiClient = CreateWindowExA(0, "mdiclient", nullptr, 0x42300001, 0, 0, 0, 0, frame,
                                     nullptr, create->hInstance, &mdi);
    if (mdiClient == nullptr) {
        ReportMessage("Unable to create Client window");
        // Answering -1 to WM_CREATE makes Windows destroy the frame, and its creation call returns
        // null.
        return -1;
    }
    // A menu handle kept in a field of window type; WM_INITMENUPOPUP applies the same cast before
    // comparing.
    client.windowMenu = reinterpret_cast<HWND>(windowMenu);
    block->clientWindow = mdiClient;
    // The old procedure is stored before ShowWindow, whose messages already arrive at
    // KezMDIClientProc and are forwarded through this pointer.
    client.clientPreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(mdiClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KezMDIClientProc)));
    ShowWindow(mdiClient, SW_SHOW);
    return 0;
}

void BringForward(HWND frame) {
    if (IsIconic(frame))
        ShowWindow(frame, SW_RESTORE);
    else
        SetActiveWindow(frame);
}

LRESULT OnHandOver(HWND frame, WPARAM, LPARAM lParam) {
    // A zero lParam only brings the frame forward. The tools get a pointer into the block, not to
    // a local copy, so it outlives this call.
    if (lParam != 0)
        kez::Post(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 51, Block()->commandLine);
    BringForward(frame);
    return 1;
}

LRESULT OnCopyData(HWND frame, LPARAM lParam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Data with another tag is left alone but still answered with 1.
    if (data == nullptr || data->dwData != kHandOverMessage)
        return 1;
    std::string text;
    if (AcceptHandOverData(data->lpData, data->cbData, &text)) {
        char* line = Block()->commandLine;
        // Clearing the whole buffer removes the tail of a longer old line and supplies the
        // terminating zero, since the accepted text has at most 127 characters.
        std::memset(line, 0, kCommandLineSize);
        std::memcpy(line, text.data(), text.size());
    }
    // Sent even when the payload was refused: commandLine then still holds the old text, and the
    // frame comes forward all the same.
    SendMessageA(frame, kHandOverMessage, 0, 1);
    return 1;
}

void OnDropFiles(HDROP drop) {
    int32_t status = 0;
    const intptr_t open = kez::Send(TOOL_KIND_MESSAGE, 1, 306, &status, 32);
    const int alreadyOpen = static_cast<int>(open & 0xFFFF);
    const UINT dropped = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    // At most 25 files in total: with 22 open, three of the dropped files are considered; with 25
    // or more, none.
    const int room = alreadyOpen >= 25 ? 0 : 25 - alreadyOpen;
    for (UINT i = 0; i < dropped && static_cast<int>(i) < room; ++i) {
        char path[MAX_PATH + 1] = {};
        // A path that does not fit is skipped rather than handed on cut short.
        if (DragQueryFileA(drop, i, nullptr, 0) >= MAX_PATH)
            continue;
        DragQueryFileA(drop, i, path, MAX_PATH);
        int32_t fileStatus = 0;
        kez::Send(TOOL_KIND_FILE, 8, 22, &fileStatus, path);
    }
    // Releases the memory behind the drop handle, so it must follow the last DragQueryFileA.
    DragFinish(drop);
}

bool PaletteMode() {
    // The palette handlers use Block() without a check of their own and rely on this test having
    // found it non-null.
    return Block() != nullptr && Block()->colorDepth == 8;
}

void RealizeClientPalette(bool background) {
    SharedInfoBlock* block = Block();
    HDC dc = GetDC(block->clientWindow);
    // A background palette maps to colours already present instead of claiming entries. The
    // previous palette is selected again below before the device context is released.
    HPALETTE old = SelectPalette(dc, block->palette, background ? TRUE : FALSE);
    RealizePalette(dc);
    SelectPalette(dc, old, TRUE);
    ReleaseDC(block->clientWindow, dc);
}

LRESULT OnActivateApp(HWND frame, WPARAM wParam, LPARAM lParam) {
    ClientState& client = Client();
    if (!wParam) {
        // With the flag cleared, OnPaletteChanged starts answering palette changes made by other
        // programs.
        client.appActive = false;
        return DefaultFrame(frame, WM_ACTIVATEAPP, wParam, lParam);
    }
    // Making the frame active activates the application again when another window held the
    // activation; that inner pass must not tell the children a second time.
    if (client.activating)
        return 0;
    client.activating = true;
    // Set before the palette is realised, because that can bring WM_PALETTECHANGED back to this
    // frame, where OnPaletteChanged ignores it while the flag is set.
    client.appActive = true;
    RealizeClientPalette(false);
    SetActiveWindow(frame);
    SendMessageA(Block()->toolbarWindow, WM_PALETTECHANGED, 0, 0);
    SharedInfoBlock* block = Block();
    // Each direct child of the client window gets the activation first and the palette change
    // second, whether or not it is the active one.
    for (HWND child = GetWindow(block->clientWindow, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageA(child, WM_ACTIVATEAPP, wParam, lParam);
        SendMessageA(child, WM_PALETTECHANGED, 0, 0);
    }
    client.activating = false;
    return 0;
}

LRESULT OnPaletteChanged(HWND frame, WPARAM wParam, LPARAM lParam) {
    ClientState& client = Client();
    // An active application has already realised its palette in OnActivateApp. The second flag
    // stops recursion when realising the palette here causes another change message.
    if (client.appActive || client.paletteChanging)
        return 0;
    client.paletteChanging = true;
    RealizeClientPalette(true);
    SendMessageA(Block()->toolbarWindow, WM_PALETTECHANGED, wParam, 0);
    SendToMdiChildren(WM_PALETTECHANGED, wParam, 0);
    client.paletteChanging = false;
    return DefaultFrame(frame, WM_PALETTECHANGED, wParam, lParam);
}

LRESULT OnQueryNewPalette() {
    HWND active =
        reinterpret_cast<HWND>(SendMessageA(Block()->clientWindow, WM_MDIGETACTIVE, 0, 0));
    // Without an active child nothing is realised, which the answer 0 reports.
    if (active == nullptr)
        return 0;
    return SendMessageA(active, kChildPaletteQuery, 0, 0);
}

bool BusyDropsSystemCommand(WPARAM command) {
    // Windows uses the low four bits of a system command internally, so they are split off before
    // comparing. While busy, 0xF095 (SC_MOUSEMENU with low part 5) is dropped, but 0xF093 passes.
    const WPARAM kind = command & 0xFFF0;
    const WPARAM low = command & 0xF;
    if (kind == SC_CLOSE)
        return true;
    return (kind == SC_KEYMENU || kind == SC_MOUSEMENU) && (low == 0 || low == 5);
}

} // namespace

LRESULT OnFrameCommand(HWND frame, int id) {
    SharedInfoBlock* block = Block();
    // Tool commands are posted and end here. Window-menu ids start at 8192, which is below 0x4000,
    // so this range does not swallow them.
    if (id >= 0x4000 && id <= 0xEFFF) {
        kez::Post(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, WM_COMMAND, id);
        return 0;
    }
    if (id >= 1212 && id <= 1311) {
        kez::Post(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 37, id);
        return 0;
    }
    switch (id) {
    case kCommandTile:
        SendMessageA(block->clientWindow, WM_MDITILE, 0, 0);
        return 0;
    case kCommandCascade:
        SendMessageA(block->clientWindow, WM_MDICASCADE, 0, 0);
        return 0;
    case kCommandArrangeIcons:
        SendMessageA(block->clientWindow, WM_MDIICONARRANGE, 0, 0);
        return 0;
    case kCommandCloseAll: {
        // The client window stays hidden until Send returns, so changes to its children during the
        // call are not drawn.
        ShowWindow(block->clientWindow, SW_HIDE);
        int32_t status = 0;
        kez::Send(TOOL_KIND_MESSAGE, 1, 292, &status, 32);
        ShowWindow(block->clientWindow, SW_SHOW);
        return 0;
    }
    case kCommandStartup:
        RunStartupSequence(frame);
        return 0;
    default:
        break;
    }
    // This runs before the active child is looked up, so a window-menu id can switch children
    // first. Id 8200 stops at the default procedure; id 9000 lies past the window-menu range,
    // which ends at 8447, and also goes to the active child.
    const LRESULT result = DefaultFrame(frame, WM_COMMAND, static_cast<WPARAM>(id), 0);
    // The default frame procedure hands only window-menu ids to the active child; other ids
    // (accelerator commands of the tools) go to it here. Ids from 0xF000 up are system
    // commands, which the default procedure has already dealt with; the program's own
    // accelerator command is the one id up there that the child takes.
    const bool windowMenuId = id >= kFirstMdiChildId && id < kFirstMdiChildId + 0x100;
    const bool forChild = id < 0xF000 || id == kCommandAccelTest;
    if (!windowMenuId && forChild && block->clientWindow != nullptr) {
        HWND active =
            reinterpret_cast<HWND>(SendMessageA(block->clientWindow, WM_MDIGETACTIVE, 0, 0));
        if (active != nullptr)
            SendMessageA(active, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)), 0);
    }
    return result;
}

extern "C" LRESULT CALLBACK KezMDIFrameProc(HWND frame, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    ClientState& client = Client();
    const UINT number = message & 0xFFFF;
    // A C++ exception must not pass through the Windows code that called this procedure, so
    // anything thrown by a handler ends here with the answer 0.
    try {
        // These three numbers are known only at run time and cannot be case labels, so they are
        // tested ahead of the switch. Their messages still reach the default procedure after the
        // tools.
        if (number == client.sockMessage || number == client.radioMessage ||
            number == client.futureMessage) {
            const int which = number == client.sockMessage    ? 100
                              : number == client.radioMessage ? 101
                                                              : 102;
            int32_t status = 0;
            kez::Send(TOOL_KIND_MESSAGE, 45, which, &status, wParam, lParam);
            return DefaultFrame(frame, message, wParam, lParam);
        }
        switch (number) {
        case WM_CREATE:
            return CreateClient(frame, lParam);
        case WM_SIZE:
            // On a non-zero answer the default procedure must not see the message, because it
            // would resize the client window to fill the frame.
            if (LayoutToolbar() == 0)
                return DefaultFrame(frame, message, wParam, lParam);
            return 0;
        case WM_CLOSE: {
            if (IsIconic(frame))
                ShowWindow(frame, SW_RESTORE);
            int32_t status = 0;
            // A non-zero answer lets the frame close. The flag is set first because the default
            // procedure destroys the window, and WM_DESTROY is handled before it returns.
            if (kez::Send(TOOL_KIND_MESSAGE, 13, 0, &status) != 0) {
                client.closing = true;
                return DefaultFrame(frame, message, wParam, lParam);
            }
            return 0;
        }
        case WM_QUERYENDSESSION: {
            int32_t status = 0;
            // The same question as for WM_CLOSE, but closing stays unset: the session may still go
            // on, and WM_ENDSESSION brings the decision.
            return kez::Send(TOOL_KIND_MESSAGE, 13, 0, &status) != 0 ? 1 : 0;
        }
        case WM_ENDSESSION:
            // A zero wParam means the session continues. Otherwise the saving happens now, as the
            // process may be ended once this returns. DestroyWindow then triggers WM_DESTROY, so
            // SaveWindowPlacement and ExitInstance are called twice and must allow for that.
            if (wParam) {
                SaveWindowPlacement();
                ExitInstance();
                DestroyWindow(frame);
            }
            return 0;
        case WM_DESTROY:
            SaveWindowPlacement();
            ExitInstance();
            PostQuitMessage(0);
            return 0;
        case WM_SYSCOLORCHANGE:
            SendToMdiChildren(message, wParam, lParam);
            return 0;
        case WM_COMMAND:
            // A non-zero lParam marks a notification from a control; menu and accelerator commands
            // carry 0.
            if (lParam != 0)
                return DefaultFrame(frame, message, wParam, lParam);
            return OnFrameCommand(frame, LOWORD(wParam));
        case WM_SYSCOMMAND:
            if (client.busy && BusyDropsSystemCommand(wParam))
                return 0;
            return DefaultFrame(frame, message, wParam, lParam);
        case WM_SETCURSOR: {
            // The hit code is signed: -2 arrives as 0xFFFE and without the cast would read as
            // 65534 and never match.
            const int hit = static_cast<short>(LOWORD(lParam));
            if (client.busy && (hit == 0 || hit == 1 || hit == 5 || hit == -2)) {
                int32_t status = 0;
                // A non-zero answer means a tool dealt with the cursor; returning 1 keeps the
                // default procedure from changing it.
                if (kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, 32, &status, wParam, lParam) !=
                    0)
                    return 1;
            }
            return DefaultFrame(frame, message, wParam, lParam);
        }
        case WM_DRAWITEM: {
            int32_t status = 0;
            kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, WM_DRAWITEM, &status, lParam);
            return 0;
        }
        case WM_MEASUREITEM: {
            int32_t status = 0;
            kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, WM_MEASUREITEM, &status, lParam,
                      frame);
            return 0;
        }
        case WM_INITMENUPOPUP: {
            HMENU popup = reinterpret_cast<HMENU>(wParam);
            // The window menu is reported as 0, any other popup by its handle.
            const intptr_t argument = reinterpret_cast<HWND>(popup) == client.windowMenu
                                          ? 0
                                          : reinterpret_cast<intptr_t>(popup);
            int32_t status = 0;
            kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, WM_INITMENUPOPUP, &status, argument);
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            BringWindowToTop(Block()->clientWindow);
            return DefaultFrame(frame, message, wParam, lParam);
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_ACTIVATEAPP:
            // Outside 8-bit colour, this and the two palette messages below go to the default
            // procedure at the end.
            if (PaletteMode())
                return OnActivateApp(frame, wParam, lParam);
            break;
        case WM_PALETTECHANGED:
            if (PaletteMode())
                return OnPaletteChanged(frame, wParam, lParam);
            break;
        case WM_QUERYNEWPALETTE:
            if (PaletteMode())
                return OnQueryNewPalette();
            break;
        case WM_COPYDATA:
            return OnCopyData(frame, lParam);
        case kHandOverMessage:
            return OnHandOver(frame, wParam, lParam);
        default:
            break;
        }
    } catch (...) {
        return 0;
    }
    return DefaultFrame(frame, message, wParam, lParam);
}

extern "C" LRESULT CALLBACK KezMDIClientProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if ((message & 0xFFFF) == WM_MDIACTIVATE) {
        int32_t status = 0;
        // A non-zero answer from the tools stops the activation, since the original client
        // procedure never sees the message.
        if (kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, 546, &status, wParam) != 0)
            return 0;
    }
    // The saved value may be a handle rather than a plain address, so it has to be called through
    // CallWindowProcA.
    return CallWindowProcA(Client().clientPreviousProc, window, message, wParam, lParam);
}

extern "C" LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message & 0xFFFF) {
    case WM_COMMAND: {
        int32_t status = 0;
        kez::Send(TOOL_KIND_FRAME_UI, TOOL_ID_BROADCAST, 2258, &status, window, wParam, lParam);
        break;
    }
    case WM_PALETTECHANGED:
        // Repaints with the new palette without erasing the background first, which avoids
        // flicker.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
