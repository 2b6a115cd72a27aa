// The tool in a real client: wkez.exe with kezexapi and the unzip kit in a fresh folder, the
// service played through the console, the add-on application started by the tool.
#include "client_scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scenario;

const std::vector<std::string> kModules = {WKEZ_EXE, KEZCORE_DLL, KEZEXAPI_DLL, DUNZIPNT_DLL,
                                           ADDONAPP_EXE};

DWORD RunControl(const std::string& arguments) {
    return RunProcess("\"" + WinePath(CLIENTCTL_EXE) + "\" " + arguments);
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "hex:%08X", value);
    return text;
}

// Atom lines of set 26 for a SID.
struct Script {
    uint32_t sid;
    std::string text;
    Script& Number(int atom, uint32_t value) {
        text += "atom 26 " + std::to_string(atom) + " " + std::to_string(sid) + " 0 " +
                Hex32(value) + "\n";
        return *this;
    }
    Script& Text(int atom, const std::string& value) {
        text += "atom 26 " + std::to_string(atom) + " " + std::to_string(sid) + " 0 \"" + value +
                "\"\n";
        return *this;
    }
    Script& Bare(int atom) {
        text += "atom 26 " + std::to_string(atom) + " " + std::to_string(sid) + " 0\n";
        return *this;
    }
};

// The add-on application's log lines (each "<pid> <text>").
Lines AddonLog(const ClientFolder& folder) {
    return ReadLines(folder.Path() + "\\addonapp.log");
}

bool WaitForAddon(const ClientFolder& folder, const std::string& text, size_t count = 1,
                  DWORD milliseconds = 20000) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    do {
        if (Count(AddonLog(folder), text) >= count)
            return true;
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return false;
}

// The add-on windows of one process.
HWND AddonWindow(DWORD process) {
    for (HWND window = FindWindowA("KezAddonApp", nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, "KezAddonApp", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process)
            return window;
    }
    return nullptr;
}

DWORD PidOfLine(const std::string& line) {
    return static_cast<DWORD>(std::stoul(line));
}

class ExapiScenario : public ::testing::Test {
protected:
    void Start() {
        folder_ =
            std::make_unique<ClientFolder>(kModules, WkezIni("[wkez]\r\nServiceConsole=1\r\n"));
        ASSERT_TRUE(client_.Start(*folder_));
        frame_ = client_.WaitForFrame();
        ASSERT_NE(frame_, nullptr);
        api_ = FindWindowA("_Kez_EXAPI", nullptr);
        ASSERT_NE(api_, nullptr);
    }
    void Run(const std::string& name, const std::string& script) {
        folder_->Write(name, script);
        const size_t start = folder_->Log().size();
        ASSERT_EQ(RunControl("service \"" + folder_->Path() + "\\" + name + "\""), 0u);
        ASSERT_TRUE(folder_->WaitForLine("CONSOLE done", start));
    }
    void TearDown() override {
        for (HWND window = FindWindowA("KezAddonApp", nullptr); window != nullptr;
             window = FindWindowA("KezAddonApp", nullptr)) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            Sleep(100);
        }
        if (frame_ != nullptr) {
            EXPECT_EQ(client_.CloseFrame(frame_), 0u);
        }
    }
    // The script that records application 90 as installed in the client directory.
    Script Installed(uint32_t sid) {
        Script script{sid, ""};
        script.Number(63, sid)
            .Number(43, 90)
            .Text(47, "addonapp.exe")
            .Text(48, "Kez Addon")
            .Number(56, 0x80)
            .Bare(49);
        return script;
    }

    std::unique_ptr<ClientFolder> folder_;
    Client client_;
    HWND frame_ = nullptr;
    HWND api_ = nullptr;
};

TEST_F(ExapiScenario, LaunchHandOverAdoptionAndKeepAlive) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // First launch: the application starts with its arguments and has a second process adopted.
    Script first = Installed(7);
    first.Number(64, 2)
        .Text(67, "KezAddonApp")
        .Text(59, "-spawn")
        .Number(90, 1)
        .Number(31, 90)
        .Bare(41)
        .Number(51, 90);
    const size_t start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(Run("first.txt", first.text));
    ASSERT_TRUE(WaitForAddon(*folder_, "READY", 2));
    ASSERT_TRUE(WaitForAddon(*folder_, "SPAWN"));
    const Lines addon = AddonLog(*folder_);
    const size_t spawn = Find(addon, "SPAWN");
    ASSERT_NE(spawn, npos);
    EXPECT_NE(addon[spawn].find("result 1"), npos) << addon[spawn];
    const DWORD parent = PidOfLine(addon[spawn]);
    const DWORD child =
        static_cast<DWORD>(std::stoul(addon[spawn].substr(addon[spawn].find("SPAWN ") + 6)));
    EXPECT_NE(Find(addon, "ARGS \"" + folder_->Path() + "\\addonapp.exe\" -spawn"), npos);

    // Keep-alive every tick while the list is not empty.
    EXPECT_TRUE(folder_->WaitForLine("PACKET gy k159 s26 91/26=", start));

    // A second launch with flag 2 hands its arguments to the running copy instead.
    Script second{8, ""};
    second.Number(63, 8)
        .Number(64, 2)
        .Text(67, "KezAddonApp")
        .Text(59, "hello there")
        .Number(31, 90)
        .Bare(41)
        .Number(51, 90);
    ASSERT_NO_FATAL_FAILURE(Run("second.txt", second.text));
    ASSERT_TRUE(WaitForAddon(*folder_, "COPY 5345 hello there"));
    EXPECT_EQ(Count(AddonLog(*folder_), "ARGS"), 2u) << "nothing new started";

    // The end is told only when the adopted second process ends too.
    HWND parentWindow = AddonWindow(parent);
    ASSERT_NE(parentWindow, nullptr);
    const size_t beforeEnd = folder_->Log().size();
    PostMessageA(parentWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForAddon(*folder_, std::to_string(parent) + " EXIT"));
    Sleep(2500); // two ticks of the watch
    EXPECT_EQ(Find(folder_->Log(), "62/26=", beforeEnd), npos);
    HWND childWindow = AddonWindow(child);
    ASSERT_NE(childWindow, nullptr);
    PostMessageA(childWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(folder_->WaitForLine("PACKET gy k159 s26 62/26=00000007", beforeEnd, 20000));
}

TEST_F(ExapiScenario, TheApiWindowAnswersQueriesAndOnlyWatchedProcesses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(SendMessageA(api_, 3524, 0, 0), 32);
    EXPECT_EQ(SendMessageA(api_, 3625, 0, 0), 0);
    ASSERT_NO_FATAL_FAILURE(Run("online.txt", "notify 20\n"));
    EXPECT_EQ(SendMessageA(api_, 3625, 0, 0), 1);

    Script launch = Installed(9);
    launch.Text(59, "-askdir 90 -short").Number(31, 90).Bare(41).Number(51, 90);
    ASSERT_NO_FATAL_FAILURE(Run("launch.txt", launch.text));
    ASSERT_TRUE(WaitForAddon(*folder_, "READY"));
    const Lines addon = AddonLog(*folder_);
    EXPECT_NE(Find(addon, "COPY 5350 " + folder_->Path()), npos);
    EXPECT_NE(Find(addon, "ASKDIR result 1"), npos);
    EXPECT_NE(Find(addon, "SHORT result 0"), npos) << "5425 needs 16 bytes";

    // Another process's window gets nothing, and adopts nothing.
    HWND mine = CreateWindowA("STATIC", "not watched", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(SendMessageA(api_, 5424, reinterpret_cast<WPARAM>(mine), 90), 0);
    uint32_t block[4] = {GetCurrentProcessId(), GetCurrentProcessId(), 0, 0};
    COPYDATASTRUCT copy = {5425, sizeof block, block};
    EXPECT_EQ(SendMessageA(api_, WM_COPYDATA, reinterpret_cast<WPARAM>(mine),
                           reinterpret_cast<LPARAM>(&copy)),
              0);
    DestroyWindow(mine);
}

} // namespace
