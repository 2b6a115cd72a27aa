// clientctl: drives a running client from scripts.
//   clientctl wait [seconds]  returns 0 once the frame is visible and the client idle (1 on
//                             time-out, default 60 s)
//   clientctl close           posts WM_CLOSE to "Kez Frame25", waits up to 60 s for the client
//                             to end and exits with its exit code (2 on time-out)
//   clientctl service <file> [<process id>]
//                             sends the file as a script to the service console of the running
//                             client's support library (of that process when given); 0 when it
//                             was taken, 1 otherwise
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

HANDLE OpenClient(HWND frame) {
    DWORD process = 0;
    GetWindowThreadProcessId(frame, &process);
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process);
}

int Wait(int seconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < deadline) {
        HWND frame = FindWindowA("Kez Frame25", nullptr);
        if (frame != nullptr && IsWindowVisible(frame)) {
            HANDLE client = OpenClient(frame);
            if (client != nullptr) {
                WaitForInputIdle(client, 10000);
                CloseHandle(client);
            }
            // A round trip through the frame's queue: it answers once the start-up work
            // queued before it is done.
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
            return 0;
        }
        Sleep(100);
    }
    std::fprintf(stderr, "clientctl: no visible frame\n");
    return 1;
}

int Close() {
    HWND frame = FindWindowA("Kez Frame25", nullptr);
    if (frame == nullptr) {
        std::fprintf(stderr, "clientctl: no frame\n");
        return 2;
    }
    HANDLE client = OpenClient(frame);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    if (client == nullptr)
        return 2;
    const DWORD waited = WaitForSingleObject(client, 60000);
    DWORD code = 2;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(client, &code))
        code = 2;
    CloseHandle(client);
    return static_cast<int>(code);
}

int Service(const char* file, DWORD process) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "clientctl: cannot read %s\n", file);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    // The link of the running client (or of the given process): other processes may have
    // links and frames of their own.
    DWORD client = process;
    if (client == 0) {
        HWND frame = FindWindowA("Kez Frame25", nullptr);
        if (frame != nullptr)
            GetWindowThreadProcessId(frame, &client);
    }
    HWND link = nullptr;
    while (client != 0 &&
           (link = FindWindowExA(HWND_MESSAGE, link, "KezCoreLink", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(link, &owner);
        if (owner == client)
            break;
    }
    if (link == nullptr) {
        std::fprintf(stderr, "clientctl: no service link\n");
        return 1;
    }
    COPYDATASTRUCT data = {};
    data.dwData = 0x4B5A;
    data.cbData = static_cast<DWORD>(script.size() + 1);
    data.lpData = const_cast<char*>(script.c_str());
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                             10000, &answer) ||
        answer != 1) {
        std::fprintf(stderr, "clientctl: the script was refused\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "wait") == 0)
        return Wait(argc >= 3 ? std::atoi(argv[2]) : 60);
    if (argc >= 2 && std::strcmp(argv[1], "close") == 0)
        return Close();
    if (argc >= 3 && std::strcmp(argv[1], "service") == 0)
        return Service(argv[2], argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 0);
    std::fprintf(stderr, "usage: clientctl wait [seconds] | close | service <file> [<pid>]\n");
    return 2;
}
