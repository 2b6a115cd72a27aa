// The window guard in a real client against another process: wkez.exe with the guard, tool 17
// and the probe; guardprobe.exe sends the text and clipboard messages, pushes a window into the
// guarded form and lays pop-ups over a guarded control.
#include "client_scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace scenario;

std::string Hex(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}

std::string Probe(const std::string& arguments) {
    std::string output;
    RunProcess("\"" + WinePath(GUARDPROBE_EXE) + "\" " + arguments, &output);
    return output;
}

TEST(GuardScenario, AnotherProcessMeetsTheGuard) {
    ClientFolder folder({WKEZ_EXE, KEZCORE_DLL, PROBETOOL_DLL, KEZMGR_DLL, KEZCTL_DLL},
                        WkezIni("[wkez]\r\nServiceConsole=1\r\n"));
    CreateDirectoryA((folder.Path() + "\\forms").c_str(), nullptr);
    folder.Write("forms\\00000003.frm", "form 400 300 Guard test\r\n"
                                        "control secret KezGuardEdit 40 40 200 24 \"secret\"\r\n"
                                        "control plain EDIT 40 120 200 24 \"plain\"\r\n"
                                        "atom 16 34 secret \"1\"\r\n");
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    const ServiceConsole console(folder, CLIENTCTL_EXE, client.process.dwProcessId);
    console.Script("record 0x14FF0001 hex:0000000e\nnotify 3\nform 00000003 5000\n");
    HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    HWND form = FindWindowExA(mdi, nullptr, "Kez Child", "Guard test");
    HWND secret = FindWindowExA(form, nullptr, "KezGuardEdit", nullptr);
    HWND plain = FindWindowExA(form, nullptr, "Edit", nullptr);
    ASSERT_NE(secret, nullptr);
    ASSERT_NE(plain, nullptr);
    // The guard takes the control 50 ms after the form's opening: once the text is refused.
    ASSERT_TRUE(WaitFor([&] { return Probe("text " + Hex(secret)).rfind("gettext 0", 0) == 0; }));

    // The system hands the sender back an empty text; none of the control's text arrives.
    EXPECT_EQ(Probe("text " + Hex(secret)), "gettext 0 \nlength 0\ngetline 0 zzzzzz\n");
    EXPECT_EQ(Probe("text " + Hex(plain)), "gettext 5 plain\nlength 5\ngetline 5 ain\n")
        << "an unguarded control answers";
    EXPECT_EQ(Probe("clip " + Hex(secret)), "clip 768 1\nclip 769 1\nclip 770 1\n");

    // Text changes with the default flags 14, then with 15.
    EXPECT_EQ(Probe("settext " + Hex(secret) + " changed"), "settext 1\n");
    EXPECT_EQ(Probe("settext " + Hex(secret)), "settext 0\n");
    console.Script("record 0x14FF0001 hex:0000000f\nnotify 3\n");
    EXPECT_EQ(Probe("settext " + Hex(secret) + " again"), "settext 0\n");
    EXPECT_EQ(Probe("settext " + Hex(secret)), "settext 0\n");
    console.Script("record 0x14FF0001 hex:0000000e\nnotify 3\n");

    // Foreign windows: a child pushed into the form and a pop-up exactly over the control are
    // parked; a larger pop-up that also covers the probe points is left alone.
    EXPECT_EQ(Probe("child " + Hex(form)), "child parked\n");
    RECT r;
    GetWindowRect(secret, &r);
    const auto rect = [](LONG x, LONG y, LONG w, LONG h) {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h);
    };
    EXPECT_EQ(Probe("popup " + rect(r.left, r.top, r.right - r.left, r.bottom - r.top)),
              "popup parked\n");
    EXPECT_EQ(Probe("cover " + Hex(form) + " " +
                    rect(r.left - 20, r.top - 20, r.right - r.left + 40, r.bottom - r.top + 40)),
              "popup left\n");

    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder.Log();
    EXPECT_NE(Find(log, "LOADER ToolEnd kezmgr.dll"), npos);
    EXPECT_EQ(Find(log, "LOADER leftover handler"), npos);
    EXPECT_EQ(Find(log, "CONSOLE failed"), npos);
}

} // namespace
