// Shared support of the scenario tests that drive real wkez.exe processes: a fresh client
// folder with the modules a scenario needs, a client process, and reading the client's log.
// Functions are inline: each scenario program is one source file and this header.
#pragma once

#include <windows.h>

#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace scenario {

using Lines = std::vector<std::string>;
constexpr size_t npos = std::string::npos;

inline std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

using testsupport::RunProcess;

// Polls done every 20 ms until it holds; false when it still fails after the deadline.
inline bool WaitFor(const std::function<bool()>& done, DWORD milliseconds = 15000) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    do {
        if (done())
            return true;
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return done();
}

inline Lines ReadLines(const std::string& path) {
    Lines lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Index of the first line containing text at or after start, or npos.
inline size_t Find(const Lines& lines, const std::string& text, size_t start = 0) {
    for (size_t i = start; i < lines.size(); ++i)
        if (lines[i].find(text) != npos)
            return i;
    return npos;
}

inline size_t Count(const Lines& lines, const std::string& text, size_t start = 0) {
    size_t count = 0;
    for (size_t i = start; i < lines.size(); ++i)
        count += lines[i].find(text) != npos ? 1 : 0;
    return count;
}

// The lines a probe logged, without their "REPORT <id> 2 " lead, from line start on.
inline Lines ProbeLines(const Lines& log, int id, size_t start = 0) {
    const std::string lead = "REPORT " + std::to_string(id) + " 2 ";
    Lines lines;
    for (size_t i = start; i < log.size(); ++i)
        if (log[i].compare(0, lead.size(), lead) == 0)
            lines.push_back(log[i].substr(lead.size()));
    return lines;
}

// Each text in order, each exactly once from start on.
inline void ExpectOnceInOrder(const Lines& lines, const std::vector<std::string>& texts,
                              size_t start = 0) {
    size_t at = start;
    for (const std::string& text : texts) {
        const size_t found = Find(lines, text, at);
        ASSERT_NE(found, npos) << "missing or out of order: " << text;
        EXPECT_EQ(Count(lines, text, start), 1u) << "not once: " << text;
        at = found + 1;
    }
}

struct FolderFiles {
    std::string probeIni;   // probe.ini
    std::string wkezIni;    // wkez.ini
    std::string versionInf; // version.inf
};

inline FolderFiles ProbeIni(const std::string& text) {
    FolderFiles files;
    files.probeIni = text;
    return files;
}
inline FolderFiles WkezIni(const std::string& text) {
    FolderFiles files;
    files.wkezIni = text;
    return files;
}
inline FolderFiles VersionInf(const std::string& text) {
    FolderFiles files;
    files.versionInf = text;
    return files;
}

class ClientFolder {
public:
    // A fresh folder holding copies of the modules (Unix paths of the build) and the files.
    ClientFolder(const std::vector<std::string>& modules, const FolderFiles& files) {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // Wine reuses process ids between runs in one prefix, so the counter keeps the name new.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        folder_ = std::string(base) + "wkez_scenario_" + std::to_string(GetCurrentProcessId()) +
                  "_" + std::to_string(now.QuadPart);
        CreateDirectoryA(folder_.c_str(), nullptr);
        for (const std::string& module : modules) {
            const std::string from = WinePath(module);
            const std::string name = from.substr(from.find_last_of('\\') + 1);
            if (!CopyFileA(from.c_str(), (folder_ + "\\" + name).c_str(), FALSE))
                std::fprintf(stderr, "scenario: copying %s failed, error %lu\n", from.c_str(),
                             GetLastError());
        }
        if (!files.probeIni.empty())
            Write("probe.ini", files.probeIni);
        if (!files.wkezIni.empty())
            Write("wkez.ini", files.wkezIni);
        if (!files.versionInf.empty())
            Write("version.inf", files.versionInf);
    }
    // WKEZ_SCENARIO_KEEP=1 keeps the folders for a look afterwards.
    ~ClientFolder() {
        if (GetEnvironmentVariableA("WKEZ_SCENARIO_KEEP", nullptr, 0) != 0)
            return;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA((folder_ + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder_.c_str());
    }
    ClientFolder(const ClientFolder&) = delete;
    ClientFolder& operator=(const ClientFolder&) = delete;

    const std::string& Path() const { return folder_; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ + "\\" + name, std::ios::binary) << text;
    }
    Lines Log() const { return ReadLines(folder_ + "\\kezcore.log"); }
    Lines Diag() const { return ReadLines(folder_ + "\\DIAG.DAT"); }
    Lines Ini() const { return ReadLines(folder_ + "\\wkez.ini"); }

    // Waits until a log line contains text; false after the time-out.
    bool WaitForLine(const std::string& text, size_t start = 0, DWORD milliseconds = 10000) const {
        const ULONGLONG deadline = GetTickCount64() + milliseconds;
        do {
            if (Find(Log(), text, start) != npos)
                return true;
            Sleep(20);
        } while (GetTickCount64() < deadline);
        return false;
    }

private:
    std::string folder_;
};

struct Client {
    PROCESS_INFORMATION process = {};
    const ClientFolder* folder = nullptr;
    size_t logStart = 0; // the log's length when this client started

    bool Start(const ClientFolder& where, const std::string& arguments = "",
               WORD showCommand = SW_SHOWNORMAL) {
        folder = &where;
        logStart = where.Log().size();
        std::string command = "\"" + where.Path() + "\\wkez.exe\" " + arguments;
        // The client's output, and a crash report's, go nowhere.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE nowhere =
            CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        startup.wShowWindow = showCommand;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
        const BOOL started = testsupport::StartProcess(nullptr, command, TRUE, where.Path().c_str(),
                                                       &startup, &process);
        CloseHandle(nowhere);
        return started != 0;
    }
    // The frame once it is visible and the start-up sequence has run.
    HWND WaitForFrame() {
        for (int i = 0; i < 300; ++i) {
            HWND frame = FindWindowA("Kez Frame25", nullptr);
            if (frame != nullptr && IsWindowVisible(frame))
                return folder->WaitForLine("KEZCORE ready", logStart) ? frame : nullptr;
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }
    // Closes the frame as the user would and answers the exit code.
    DWORD CloseFrame(HWND frame) {
        PostMessageA(frame, WM_CLOSE, 0, 0);
        return WaitForExit();
    }
    DWORD WaitForExit(DWORD milliseconds = 60000) {
        if (process.hProcess == nullptr)
            return 0xFFFF;
        if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        DWORD code = 0xFFFF;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process = {};
        return code;
    }
    ~Client() {
        if (process.hProcess != nullptr)
            WaitForExit(1);
    }
};

// A visible dialog (a box) of the process with that caption, or null.
inline HWND FindDialog(DWORD process, const std::string& caption) {
    struct Search {
        DWORD process;
        const std::string* caption;
        HWND found;
    } search = {process, &caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = static_cast<Search*>(reinterpret_cast<void*>(context));
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char text[256] = {};
            GetWindowTextA(window, text, sizeof text);
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            if (owner == search->process && *search->caption == text &&
                std::string(name) == "#32770" && IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The probe of a running client (probetool.dll, client/frame/testmods): commands go to its
// command window as WM_COPYDATA, its answers are its REPORT lines in the client log.
class Probe {
public:
    explicit Probe(const ClientFolder& folder, int id = 9001) : folder_(folder), id_(id) {}

    bool Command(const std::string& text) const {
        HWND window = FindWindowA(("KezProbe" + std::to_string(id_)).c_str(), nullptr);
        if (window == nullptr)
            return false;
        COPYDATASTRUCT data = {};
        data.dwData = 0x9000;
        data.cbData = static_cast<DWORD>(text.size() + 1);
        data.lpData = const_cast<char*>(text.c_str());
        DWORD_PTR answer = 0;
        return SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                   SMTO_NORMAL, 10000, &answer) != 0 &&
               answer == 1;
    }
    // Every command in order, then a marker through the client's queue: what they posted has
    // been handled once this returns true. A command is a sent message, which the client takes
    // before anything still posted, so a command that posts input ("press", "drop", "dropfile")
    // gets its own marker before the next is sent: otherwise an "unkey" could overtake the key it
    // follows.
    bool Run(const std::vector<std::string>& commands) const {
        for (const std::string& command : commands) {
            if (!Command(command))
                return false;
            const bool postsInput =
                command.compare(0, 6, "press ") == 0 || command.compare(0, 4, "drop") == 0;
            if (postsInput && !Sync())
                return false;
        }
        return Sync();
    }
    bool Sync() const {
        static int serial;
        const std::string marker = "sync " + std::to_string(++serial);
        return Command(marker) &&
               folder_.WaitForLine("REPORT " + std::to_string(id_) + " 2 " + marker);
    }
    // The probe's lines from the log line start on, without the markers of Sync.
    Lines Since(size_t start) const {
        Lines lines = ProbeLines(folder_.Log(), id_, start);
        lines.erase(std::remove_if(
                        lines.begin(), lines.end(),
                        [](const std::string& line) { return line.compare(0, 5, "sync ") == 0; }),
                    lines.end());
        return lines;
    }
    size_t Mark() const { return folder_.Log().size(); }
    // Waits for a probe line holding text from the log line start on. A sync alone does not
    // prove that a posted message has arrived: sent messages overtake posted ones.
    bool WaitFor(const std::string& text, size_t start) const {
        return folder_.WaitForLine("REPORT " + std::to_string(id_) + " 2 " + text, start);
    }

private:
    const ClientFolder& folder_;
    int id_;
};

// The service console of a running client (its wkez.ini says ServiceConsole=1), driven through
// clientctl: a script's lines run in order, and "CONSOLE done" is logged after each script.
class ServiceConsole {
public:
    // clientctl: the Unix path of the build's clientctl.exe.
    ServiceConsole(const ClientFolder& folder, const std::string& clientctl, DWORD clientId)
        : folder_(folder), clientctl_(WinePath(clientctl)), clientId_(clientId) {}

    // Hands a script over; answers the count of finished scripts before it.
    size_t Send(const std::string& script) const {
        const size_t before = Count(folder_.Log(), "CONSOLE done");
        folder_.Write("script.txt", script);
        EXPECT_EQ(RunProcess("\"" + clientctl_ + "\" service \"" + folder_.Path() +
                             "\\script.txt\" " + std::to_string(clientId_)),
                  0u);
        return before;
    }
    // Waits until the script handed over after before finished scripts is done.
    void WaitDone(size_t before) const {
        EXPECT_TRUE(WaitFor([&] { return Count(folder_.Log(), "CONSOLE done") > before; }))
            << "the script did not finish";
    }
    // Runs a script and waits until it is done.
    void Script(const std::string& script) const { WaitDone(Send(script)); }

private:
    const ClientFolder& folder_;
    std::string clientctl_;
    DWORD clientId_;
};

} // namespace scenario
