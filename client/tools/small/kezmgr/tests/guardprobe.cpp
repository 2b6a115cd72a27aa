// Another process for the guard scenarios. Commands (windows as hexadecimal handles), each
// printing its findings to standard output:
//   guardprobe text <window>               WM_GETTEXT, WM_GETTEXTLENGTH and EM_GETLINE
//   guardprobe settext <window> [<text>]   WM_SETTEXT with the text (none: empty)
//   guardprobe clip <window>               WM_CUT, WM_COPY and WM_PASTE
//   guardprobe child <parent>              a window of this process made a child of parent;
//                                          waits until it is parked
//   guardprobe popup <x> <y> <w> <h>       a pop-up over the rectangle; waits until it is parked
//   guardprobe cover <form> <x> <y> <w> <h> a pop-up over the rectangle while two children of
//                                          the form are parked one after the other; then tells
//                                          whether the pop-up was parked too
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kWaitMs = 20000;

HWND Handle(const char* text) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 16)));
}

HWND MakeWindow(DWORD style, int x, int y, int w, int h, DWORD exStyle = 0) {
    WNDCLASSA probe = {};
    probe.lpfnWndProc = DefWindowProcA;
    probe.hInstance = GetModuleHandleA(nullptr);
    probe.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    probe.lpszClassName = "GuardProbe";
    RegisterClassA(&probe);
    return CreateWindowExA(exStyle, "GuardProbe", "probe", style, x, y, w, h, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Hidden and given another parent (GetParent would answer a pop-up's owner instead).
bool Parked(HWND window, HWND parent) {
    return !IsWindowVisible(window) && GetAncestor(window, GA_PARENT) != parent;
}

// Pumps this thread's messages until the window is parked; false after the time-out.
bool WaitParked(HWND window, HWND parent) {
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (!Parked(window, parent)) {
        if (GetTickCount64() > deadline)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool ParkChild(HWND form) {
    HWND child = MakeWindow(WS_POPUP, 0, 0, 30, 30);
    SetParent(child, form);
    SetWindowLongPtrA(child, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    SetWindowPos(child, HWND_TOP, 300, 200, 30, 30, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    return WaitParked(child, form);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    if (command == "text") {
        HWND window = Handle(argv[2]);
        char buffer[64];
        std::memset(buffer, 'z', sizeof buffer);
        buffer[sizeof buffer - 1] = 0;
        LRESULT result =
            SendMessageA(window, WM_GETTEXT, sizeof buffer - 1, reinterpret_cast<LPARAM>(buffer));
        // Across processes the system copies the answer back with its terminator: what counts
        // is that none of the text arrives.
        std::printf("gettext %lld %.6s\n", static_cast<long long>(result), buffer);
        result = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
        std::printf("length %lld\n", static_cast<long long>(result));
        std::memset(buffer, 'z', sizeof buffer - 1);
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer - 1;
        result = SendMessageA(window, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer));
        std::printf("getline %lld %.6s\n", static_cast<long long>(result), buffer + 2);
        return 0;
    }
    if (command == "settext") {
        const char* text = argc >= 4 ? argv[3] : "";
        const LRESULT result =
            SendMessageA(Handle(argv[2]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        std::printf("settext %lld\n", static_cast<long long>(result));
        return 0;
    }
    if (command == "clip") {
        HWND window = Handle(argv[2]);
        for (UINT message : {WM_CUT, WM_COPY, WM_PASTE})
            std::printf("clip %u %lld\n", message,
                        static_cast<long long>(SendMessageA(window, message, 0, 0)));
        return 0;
    }
    if (command == "child") {
        std::printf(ParkChild(Handle(argv[2])) ? "child parked\n" : "child left\n");
        return 0;
    }
    if (command == "popup" && argc >= 6) {
        HWND popup = MakeWindow(WS_POPUP | WS_VISIBLE, std::atoi(argv[2]), std::atoi(argv[3]),
                                std::atoi(argv[4]), std::atoi(argv[5]), WS_EX_TOPMOST);
        std::printf(WaitParked(popup, GetDesktopWindow()) ? "popup parked\n" : "popup left\n");
        return 0;
    }
    if (command == "cover" && argc >= 7) {
        HWND form = Handle(argv[2]);
        HWND popup = MakeWindow(WS_POPUP | WS_VISIBLE, std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]), std::atoi(argv[6]), WS_EX_TOPMOST);
        // Two parked children: at least one whole check ran while the pop-up lay there.
        const bool ticks = ParkChild(form) && ParkChild(form);
        std::printf("%s\n", !ticks                              ? "no ticks"
                            : Parked(popup, GetDesktopWindow()) ? "popup parked"
                                                                : "popup left");
        return 0;
    }
    return 2;
}
