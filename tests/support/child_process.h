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

// Ends a started helper: it has waitMs to end by itself, then it is terminated (and waited for),
// so that it cannot go on into the next test. Closes both handles and clears process. Answers
// the exit code, or 0xFFFF when the helper had to be terminated.
inline DWORD EndProcess(PROCESS_INFORMATION& process, DWORD waitMs) {
    DWORD code = 0xFFFF;
    if (process.hProcess) {
        if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
        } else {
            std::fprintf(stderr, "a helper did not end within %lu ms and is terminated\n",
                         static_cast<unsigned long>(waitMs));
            TerminateProcess(process.hProcess, 0xFFFF);
            WaitForSingleObject(process.hProcess, 30000);
        }
        CloseHandle(process.hProcess);
    }
    if (process.hThread)
        CloseHandle(process.hThread);
    process = {};
    return code;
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
    // The output is read while it comes, until the program has ended and its output is drained
    // or the time is up: a program that hangs, or leaves a child holding the pipe, cannot block
    // the read.
    std::string text;
    const DWORD start = GetTickCount();
    bool ended = false;
    while (started) {
        char chunk[512];
        DWORD available = 0;
        DWORD count = 0;
        if (!PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr))
            break; // every writer has closed and nothing is left
        if (available != 0) {
            if (!ReadFile(read, chunk, std::min<DWORD>(available, sizeof chunk), &count, nullptr))
                break;
            text.append(chunk, count);
            continue;
        }
        if (ended || GetTickCount() - start >= timeoutMs)
            break;
        ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    }
    CloseHandle(read);
    if (!started)
        return 0xFFFF;
    const DWORD spent = GetTickCount() - start;
    const DWORD code = EndProcess(process, spent < timeoutMs ? timeoutMs - spent : 0);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (output != nullptr)
        *output = text;
    return code;
}

} // namespace testsupport
