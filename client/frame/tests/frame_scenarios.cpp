// Real wkez.exe processes, each in a fresh client folder with the probe tools and the broken
// modules; the client log tells the order of events.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class ClientFolder {
public:
    ClientFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int serial;
        folder_ = std::string(base) + "wkez_scenario_" + std::to_string(GetCurrentProcessId()) +
                  "_" + std::to_string(++serial);
        CreateDirectoryA(folder_.c_str(), nullptr);
        for (const char* module : {WKEZ_EXE, KEZCORE_DLL, PROBETOOL_DLL, APROBE_DLL, NOINFO_DLL,
                                   BADSIG_DLL, VERSION2_DLL, TRUNCATED_DLL, NOINIT_DLL}) {
            const std::string from = WinePath(module);
            const std::string name = from.substr(from.find_last_of('\\') + 1);
            CopyFileA(from.c_str(), (folder_ + "\\" + name).c_str(), FALSE);
        }
        std::ofstream(folder_ + "\\notamodule.dll") << "this is not a module\n";
    }
    const std::string& Path() const { return folder_; }
    std::vector<std::string> Log() const { return ReadLines(folder_ + "\\kezcore.log"); }

private:
    std::string folder_;
};

struct Client {
    PROCESS_INFORMATION process = {};
    bool Start(const ClientFolder& folder, const std::string& arguments = "") {
        std::string command = "\"" + folder.Path() + "\\wkez.exe\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.Path().c_str(), &startup, &process) != 0;
    }
    HWND WaitForFrame() {
        for (int i = 0; i < 300; ++i) {
            HWND frame = FindWindowA("Kez Frame25", nullptr);
            if (frame != nullptr && IsWindowVisible(frame)) {
                DWORD_PTR answer = 0;
                SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
                return frame;
            }
            if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }
    DWORD WaitForExit(DWORD milliseconds = 60000) {
        if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            return 0xFFFF;
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return code;
    }
};

// Index of the first line containing text at or after start, or npos.
size_t Find(const std::vector<std::string>& lines, const std::string& text, size_t start = 0) {
    for (size_t i = start; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return std::string::npos;
}

TEST(Scenario, StartUpLoaderAndCloseRunInOrder) {
    ClientFolder folder;
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(client.WaitForExit(), 0u);
    const auto log = folder.Log();

    // Loader: the broken modules are skipped with their reasons; 9001 before 9002.
    const char* skips[] = {"skip badsig.dll: KEZTOOLINFO signature wrong",
                           "skip noinfo.dll: no KEZTOOLINFO",
                           "skip noinit.dll: no ToolInit",
                           "skip notamodule.dll: not a module",
                           "skip truncated.dll: KEZTOOLINFO too short",
                           "skip version2.dll: KEZTOOLINFO version not 1"};
    for (const char* skip : skips)
        EXPECT_NE(Find(log, std::string("LOADER ") + skip), std::string::npos) << skip;
    const size_t probe = Find(log, "LOADER loaded probetool.dll tool 9001");
    const size_t aprobe = Find(log, "LOADER loaded aprobe.dll tool 9002");
    ASSERT_NE(probe, std::string::npos);
    ASSERT_NE(aprobe, std::string::npos);
    EXPECT_LT(probe, aprobe);

    // Start-up sequence as the probe saw it.
    const char* startup[] = {"REPORT 9001 2 ToolInit client=1 frame=1 instance=1 block=1 "
                             "record=1 flag=1",
                             "REPORT 9001 2 event 1 3 ",
                             "REPORT 9001 2 event 1 35 ",
                             "REPORT 9001 2 event 1 36 ",
                             "REPORT 9001 2 code 0 201214",
                             "REPORT 9001 2 code 0 20122a",
                             "REPORT 9001 2 code 0 200119",
                             "REPORT 9001 2 event 1 74 ",
                             "REPORT 9001 2 code 0 2000dd",
                             "KEZCORE ready"};
    size_t at = 0;
    for (const char* step : startup) {
        const size_t found = Find(log, step, at);
        ASSERT_NE(found, std::string::npos) << step;
        at = found + 1;
    }

    // Shutdown: each step once, in order; ToolEnd in reverse load order.
    const char* shutdown[] = {"REPORT 9001 2 code 0 20095c",
                              "KEZCORE step 187 1",
                              "REPORT 9001 2 event 1 0 (shutdown)",
                              "REPORT 9001 2 event 1 45 ",
                              "TIMER shutdown",
                              "REPORT 9002 2 ToolEnd 0",
                              "REPORT 9001 2 ToolEnd 0",
                              "LOADER unloaded probetool.dll",
                              "KEZCORE stop",
                              "KEZCORE final step"};
    for (const char* step : shutdown) {
        const size_t found = Find(log, step, at);
        ASSERT_NE(found, std::string::npos) << step;
        EXPECT_EQ(Find(log, step, found + 1), std::string::npos) << "twice: " << step;
        at = found + 1;
    }
    EXPECT_EQ(Find(log, "Unregister of"), std::string::npos);

    // The block's start-up records.
    const auto diag = ReadLines(folder.Path() + "\\DIAG.DAT");
    EXPECT_NE(Find(diag, "5002=00000060"), std::string::npos);
    HDC screen = GetDC(nullptr);
    char expected[16];
    const int caps[2] = {GetDeviceCaps(screen, SIZEPALETTE), GetDeviceCaps(screen, BITSPIXEL)};
    ReleaseDC(nullptr, screen);
    snprintf(expected, sizeof expected, "%02X%02X%02X%02X%02X", caps[0] & 0xFF,
             (caps[0] >> 8) & 0xFF, (caps[0] >> 16) & 0xFF, (caps[0] >> 24) & 0xFF, caps[1] & 0xFF);
    EXPECT_NE(Find(diag, std::string("4098=") + expected), std::string::npos) << expected;
}

TEST(Scenario, ASecondStartHandsOverAndExits) {
    ClientFolder folder;
    Client first;
    ASSERT_TRUE(first.Start(folder));
    HWND frame = first.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Client second;
    ASSERT_TRUE(second.Start(folder, "hello there"));
    EXPECT_EQ(second.WaitForExit(), 0u);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), 0u);
    const auto log = folder.Log();
    EXPECT_NE(Find(log, "REPORT 9001 2 event 1 51 "), std::string::npos);
}

TEST(Scenario, ATestHeldMutexWithoutFrameExitsQuietly) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "_Kez_AppMutex");
    ClientFolder folder;
    Client client;
    ASSERT_TRUE(client.Start(folder));
    EXPECT_EQ(client.WaitForExit(), 0u);
    EXPECT_EQ(FindWindowA("Kez Frame25", nullptr), nullptr);
    CloseHandle(mutex);
}

} // namespace
