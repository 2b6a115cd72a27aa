// clientctl: drives a running client from scripts.
//   clientctl wait [seconds]  returns 0 once the frame is visible and the client idle (1 on
//                             time-out, default 60 s)
//   clientctl close           posts WM_CLOSE to "Kez Frame25", waits up to 60 s for the client
//                             to end and exits with its exit code (2 on time-out)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "wait") == 0)
        return Wait(argc >= 3 ? std::atoi(argv[2]) : 60);
    if (argc >= 2 && std::strcmp(argv[1], "close") == 0)
        return Close();
    std::fprintf(stderr, "usage: clientctl wait [seconds] | close\n");
    return 2;
}
