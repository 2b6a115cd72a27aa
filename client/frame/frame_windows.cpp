/*
 * Creates the frame and toolbar windows and arranges them around the MDI client, with the shared
 * block holding the handles, names and resources. LoadFrameResources must run first, with
 * block->instance already set, because CreateFrameWindows takes the class names, title, menu and
 * icon from the block. These functions clear and test clientWindow but do not fill it, so it has
 * to be set while the frame is being created. LayoutToolbar and SendToMdiChildren later work from
 * the stored handles.
 */
#include "frame_windows.h"

#include "client_state.h"
#include "frame_ids.h"
#include "placement.h"
#include "report_message.h"

#include <shellapi.h>

#include <cstring>

namespace {

// target must hold 16 bytes. A longer name is cut to 15 characters, and strncpy adds no terminator
// in that case, so the last byte is written by hand; "Kez Frame25" uses 11.
void CopyName(char* target, const char* name) {
    std::strncpy(target, name, 15);
    target[15] = 0;
}

bool RegisterClasses(HINSTANCE instance) {
    SharedInfoBlock* block = Block();
    WNDCLASSA frame = {};
    frame.lpfnWndProc = KezMDIFrameProc;
    frame.hInstance = instance;
    frame.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    frame.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    frame.hIcon = block->appIcon;
    frame.lpszClassName = block->frameClass;
    if (RegisterClassA(&frame) == 0)
        return false;
    WNDCLASSA toolbar = {};
    toolbar.lpfnWndProc = ToolbarProc;
    // Three pointer-sized slots per toolbar window, zeroed by Windows at creation: 24 bytes in a
    // 64-bit build, 12 in a 32-bit one.
    toolbar.cbWndExtra = 3 * sizeof(LONG_PTR);
    toolbar.hInstance = instance;
    toolbar.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    toolbar.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    toolbar.lpszClassName = block->toolbarClass;
    return RegisterClassA(&toolbar) != 0;
}

} // namespace

int LoadFrameResources() {
    SharedInfoBlock* block = Block();
    block->frameWindow = nullptr;
    block->clientWindow = nullptr;
    block->accelerators = LoadAcceleratorsA(block->instance, "QAccelerators");
    block->frameMenu = LoadMenuA(block->instance, "QCMenu");
    block->appIcon = LoadIconA(block->instance, "Kez_ICON");
    CopyName(block->appTitle, "Kezworks");
    CopyName(block->appShortName, "Kez");
    CopyName(block->frameClass, "Kez Frame25");
    CopyName(block->childClass, "Kez Child");
    CopyName(block->toolbarClass, "Kez Toolbar");
    return 1;
}

int CreateFrameWindows(HINSTANCE previousInstance) {
    ClientState& client = Client();
    SharedInfoBlock* block = Block();
    client.sockMessage = RegisterWindowMessageA("_Kez_SockMsg");
    client.radioMessage = RegisterWindowMessageA("_Kez_RadioMsg");
    client.futureMessage = RegisterWindowMessageA("_Kez_FutureMsg");
    // Win32 passes WinMain a null previous instance, so a normal start registers the classes.
    if (previousInstance == nullptr && !RegisterClasses(block->instance))
        return 0;

    HWND frame = CreateWindowExA(0, block->frameClass, block->appTitle,
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                 block->frameMenu, block->instance, nullptr);
    block->frameWindow = frame;
    HWND toolbar = nullptr;
    if (frame != nullptr) {
        toolbar =
            CreateWindowExA(0, block->toolbarClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, 0,
                            0, 0, 0, frame, nullptr, block->instance, nullptr);
    }
    block->toolbarWindow = toolbar;
    if (frame == nullptr || block->frameMenu == nullptr || block->clientWindow == nullptr ||
        block->accelerators == nullptr || toolbar == nullptr)
        return 0;

    DragAcceptFiles(frame, TRUE);
    // A minimised start bypasses the stored placement, whose own show command would override it.
    if (block->showCommand == SW_SHOWMINIMIZED)
        ShowWindow(frame, SW_SHOWMINIMIZED);
    else
        ApplyWindowPlacement(frame);
    UpdateWindow(frame);
    ShowWindow(toolbar, SW_HIDE);
    UpdateWindow(toolbar);
    return 1;
}

int LayoutToolbar() {
    SharedInfoBlock* block = Block();
    if (block == nullptr)
        return 0;
    HWND toolbar = block->toolbarWindow;
    if (toolbar == nullptr || !IsWindow(toolbar) || !IsWindowVisible(toolbar))
        return 0;
    RECT bounds;
    RECT frameClient;
    GetWindowRect(toolbar, &bounds);
    GetClientRect(block->frameWindow, &frameClient);
    // Only the difference of the screen coordinates counts, so the toolbar keeps its height. With
    // a height of 30 in an 800 by 600 client area, the MDI client goes to y 30 with height 570 and
    // the toolbar fills 0 to 30.
    const int height = bounds.bottom - bounds.top;
    const int width = frameClient.right - frameClient.left;
    MoveWindow(block->clientWindow, 0, frameClient.top + height, width, frameClient.bottom - height,
               TRUE);
    MoveWindow(toolbar, 0, frameClient.top, width, frameClient.top + height, TRUE);
    return 1;
}

void SendToMdiChildren(UINT message, WPARAM wParam, LPARAM lParam) {
    SharedInfoBlock* block = Block();
    if (block == nullptr || block->clientWindow == nullptr)
        return;
    // The next sibling is looked up after the send returns, so the walk relies on the child still
    // existing then.
    for (HWND child = GetWindow(block->clientWindow, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        SendMessageA(child, message, wParam, lParam);
}
