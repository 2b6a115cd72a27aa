// A stand-in add-on application for the tool's tests. It logs to addonapp.log beside itself:
// "<pid> ARGS <command line>" at start, "<pid> COPY <code> <text>" for each WM_COPYDATA, and the
// answers of the requests below; it ends on WM_CLOSE.
//   -spawn      starts a copy of itself with -child and asks the tool to adopt it (5425)
//   -askdir <n> asks the tool for application n's directory (5424)
//   -short      sends 5425 with 8 bytes of data
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Full path of the log; WinMain sets it before the first call of Log.
std::string g_log;

// Opens, appends and closes for each line, so a parent and its spawned copy can share one file;
// the process id tells their lines apart. If the file can't be opened the line is dropped.
void Log(const std::string& text) {
    FILE* file = std::fopen(g_log.c_str(), "ab");
    if (file == nullptr)
        return;
    std::fprintf(file, "%lu %s\r\n", GetCurrentProcessId(), text.c_str());
    std::fclose(file);
}

HWND ApiWindow() {
    return FindWindowA("_Kez_EXAPI", nullptr);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::string text;
        // The sender's text may lack a terminator, so strnlen stops at cbData. Null or empty data
        // is logged as an empty text.
        if (copy->lpData != nullptr && copy->cbData != 0)
            text.assign(static_cast<const char*>(copy->lpData),
                        strnlen(static_cast<const char*>(copy->lpData), copy->cbData));
        Log("COPY " + std::to_string(copy->dwData) + " " + text);
        return 1;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The copy gets only -child, which matches none of the requests in WinMain, so it spawns nothing
// further and just runs its message loop.
void Spawn(HWND window) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" -child";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        Log("SPAWN failed");
        return;
    }
    // Gives the child up to 5 seconds to become idle, so that it has normally created its window
    // before the tool is asked to adopt it.
    WaitForInputIdle(child.hProcess, 5000);
    uint32_t block[4] = {child.dwProcessId, GetCurrentProcessId(), 0, 0x40};
    COPYDATASTRUCT copy = {5425, sizeof block, block};
    // SendMessageA returns only after the tool has answered, so the block on the stack stays valid
    // for the whole request.
    const LRESULT result = SendMessageA(ApiWindow(), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                                        reinterpret_cast<LPARAM>(&copy));
    Log("SPAWN " + std::to_string(child.dwProcessId) + " result " + std::to_string(result));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    g_log = self;
    g_log = g_log.substr(0, g_log.find_last_of('\\')) + "\\addonapp.log";
    const std::string line = GetCommandLineA();
    Log("ARGS " + line);

    WNDCLASSA kind = {};
    kind.lpfnWndProc = Proc;
    kind.hInstance = instance;
    kind.lpszClassName = "KezAddonApp";
    RegisterClassA(&kind);
    // The process id keeps the titles of parent and child distinct.
    const std::string title = "Kez Addon App " + std::to_string(GetCurrentProcessId());
    HWND window = CreateWindowA("KezAddonApp", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, instance, nullptr);
    if (line.find(" -spawn") != std::string::npos)
        Spawn(window);
    const size_t ask = line.find(" -askdir ");
    if (ask != std::string::npos) {
        // The 9 is the length of " -askdir " with both blanks, so atol starts at the number.
        const LRESULT result = SendMessageA(ApiWindow(), 5424, reinterpret_cast<WPARAM>(window),
                                            std::atol(line.c_str() + ask + 9));
        Log("ASKDIR result " + std::to_string(result));
    }
    if (line.find(" -short") != std::string::npos) {
        uint32_t block[2] = {1, 2};
        COPYDATASTRUCT copy = {5425, sizeof block, block};
        const LRESULT result =
            SendMessageA(ApiWindow(), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                         reinterpret_cast<LPARAM>(&copy));
        Log("SHORT result " + std::to_string(result));
    }
    // The requests above are synchronous, so their results stand before this line in the log.
    Log("READY");
    MSG message;
    // Above 0 is needed because GetMessageA answers 0 for WM_QUIT and -1 for an error; both end
    // the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Log("EXIT");
    return 0;
}
