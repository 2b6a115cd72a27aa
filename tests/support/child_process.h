// Starting a helper program from a test.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace testsupport {

// CreateProcessA with the same arguments. Under Wine on a loaded machine a start is now and then
// refused at once (the new process cannot be set up); the start is tried a few more times before
// it counts as failed, and every refusal is printed with its error so a failing run says why.
inline BOOL StartProcess(const char* application, std::string commandLine, BOOL inheritHandles,
                         const char* directory, STARTUPINFOA* startup,
                         PROCESS_INFORMATION* process) {
    for (int attempt = 1;; ++attempt) {
        std::string line = commandLine; // CreateProcessA may write into the line
        if (CreateProcessA(application, line.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                           directory, startup, process))
            return TRUE;
        const DWORD error = GetLastError();
        std::fprintf(stderr, "starting %s failed (attempt %d), error %lu\n",
                     application ? application : commandLine.c_str(), attempt, error);
        if (attempt == 5) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(200 * attempt);
    }
}

// Runs a command line to its end (at most timeoutMs) and answers its exit code, 0xFFFF when it
// did not start or end; output, when asked for, receives what it wrote to its standard output
// and error, without CRs.
inline DWORD RunProcess(const std::string& command, std::string* output = nullptr,
                        DWORD timeoutMs = 60000) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return 0xFFFF;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started = StartProcess(nullptr, command, TRUE, nullptr, &startup, &process);
    CloseHandle(write);
    std::string text;
    char chunk[512];
    DWORD count = 0;
    while (started && ReadFile(read, chunk, sizeof chunk, &count, nullptr) && count != 0)
        text.append(chunk, count);
    CloseHandle(read);
    if (!started)
        return 0xFFFF;
    DWORD code = 0xFFFF;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (output != nullptr)
        *output = text;
    return code;
}

} // namespace testsupport
