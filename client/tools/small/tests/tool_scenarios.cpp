// The small tools in a real client: wkez.exe in a fresh folder with the four tools and the
// probe, driven through the service console. The client log tells the order of events.
#include "client_scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace scenario;

// Starts a client with these modules, has clientctl pass it two service scripts, and judges the
// run by the log. The first script opens a form and sends atoms, the second closes the form. Each
// step waits for its log line before the next one starts, because the client works in its own
// process and the checks at the end depend on the order of lines. The whole log is read only after
// the client has closed, so that it includes the shutdown.
const std::vector<std::string> kModules = {WKEZ_EXE,     KEZCORE_DLL,  PROBETOOL_DLL, KEZTODBY_DLL,
                                           KEZBLNK3_DLL, KEZUPDAT_DLL, KEZBLANK_DLL};

// Runs clientctl with the arguments; its exit code.
DWORD RunControl(const std::string& arguments) {
    // Only the program path is quoted here; callers quote their own arguments.
    return RunProcess("\"" + WinePath(CLIENTCTL_EXE) + "\" " + arguments);
}

// The text at an address of the client.
std::string RemoteText(HANDLE process, uintptr_t address) {
    // Zeroed and filled with at most 31 bytes, so the text is terminated even when the string in
    // the client is longer.
    char text[32] = {};
    SIZE_T read = 0;
    ReadProcessMemory(process, reinterpret_cast<const void*>(address), text, sizeof text - 1,
                      &read);
    return text;
}

// The result of the log's last "ATOM <set>/<atom>" line.
uintptr_t AtomResult(const Lines& log, const std::string& atom) {
    const std::string lead = "ATOM " + atom + " status 1 result ";
    // Searches from the end, so a repeated atom gives its latest result. The number is read as
    // hexadecimal, and 0 means that no such line was found or that the result was 0.
    for (auto line = log.rbegin(); line != log.rend(); ++line)
        if (line->rfind(lead, 0) == 0)
            return std::stoull(line->substr(lead.size()), nullptr, 16);
    return 0;
}

// Each line in order from start on, compared whole; a text ending in '*' is a line's start.
void ExpectLinesInOrder(const Lines& log, const std::vector<std::string>& texts, size_t start) {
    // Moves only forward. Unlisted lines in between are skipped, and stepping past each match
    // keeps one log line from serving two texts.
    size_t at = start;
    for (const std::string& text : texts) {
        // The star is for lines whose end differs between machines, such as the version of
        // kernel32.dll.
        const bool prefix = !text.empty() && text.back() == '*';
        const std::string wanted = prefix ? text.substr(0, text.size() - 1) : text;
        while (at < log.size() && (prefix ? log[at].rfind(wanted, 0) != 0 : log[at] != wanted))
            ++at;
        // Ends only this helper; the calling test is marked as failed but goes on.
        ASSERT_LT(at, log.size()) << "missing or out of order: " << text;
        ++at;
    }
}

size_t CountLines(const Lines& log, const std::string& text) {
    return static_cast<size_t>(std::count(log.begin(), log.end(), text));
}

TEST(ToolScenario, TheSmallToolsAnswerTheServiceInARealClient) {
    ClientFolder folder(kModules, WkezIni("[wkez]\r\nServiceConsole=1\r\n"));
    CreateDirectoryA((folder.Path() + "\\forms").c_str(), nullptr);
    // The object belongs to tool 20005, so its messages are the ones kezupdat reports. The form's
    // own atom sets the context that atoms 84 and 81 of the open script rely on.
    folder.Write("forms\\00000001.frm", "form 300 200 Update test\r\n"
                                        "object upd 8 20005 0 0 0 0\r\n"
                                        "atom 10 80 - \"kernel32.dll\"\r\n");
    // Atom 1 gets the bytes 00 00 01 02 03 04 and sends the first four, which gives 00000102 in
    // the packet. Atom 2 is followed by another atom, so its text is read later than the next
    // request.
    folder.Write("open.txt", "form 00000001 5000\n"
                             "atom 10 84 5000 0\n"
                             "atom 52 1 5000 0 hex:000001020304\n"
                             "atom 52 2 5000 0\n"
                             "atom 10 81 5000 0 \"1\"\n");
    folder.Write("close.txt", "close 5000\n");
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);

    ASSERT_EQ(RunControl("service \"" + folder.Path() + "\\open.txt\""), 0u);
    // The exit code of clientctl covers only its own run; this line tells that the client has
    // worked through the script.
    ASSERT_TRUE(folder.WaitForLine("CONSOLE done", client.logStart));
    // The text of atom 2 lies in the client; it stays there after later atoms.
    const uintptr_t text = AtomResult(folder.Log(), "52/2");
    ASSERT_NE(text, 0u);
    // kezblank is loaded here, so the text is not the "0" of the handler tests. Its module-info
    // bytes 2, 0, 2, 0 read as one number, low byte first, are 0x20002.
    EXPECT_EQ(RemoteText(client.process.hProcess, text), "20002");

    // Resizing the form reaches the update tool's object.
    HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    // The form is a child of the MDI client window and is found by the title given in its form
    // file.
    HWND form = FindWindowExA(mdi, nullptr, "Kez Child", "Update test");
    ASSERT_NE(form, nullptr);
    // Only the size changes, since SWP_NOMOVE makes the zeros count for nothing. It has to differ
    // from the form's 300 by 200, or there would be no resize to report.
    SetWindowPos(form, nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Waiting here puts message 12 in the log before the close script can add message 1.
    ASSERT_TRUE(folder.WaitForLine("REPORT 20005 5 object message 12", client.logStart));

    ASSERT_EQ(RunControl("service \"" + folder.Path() + "\\close.txt\""), 0u);
    ASSERT_TRUE(folder.WaitForLine("FORM close 5000", client.logStart));
    EXPECT_EQ(client.CloseFrame(frame), 0u);

    const Lines log = folder.Log();
    // The tools end in the reverse of their loading order. The object reports message 0 while the
    // form opens, and message 1 before the form's close line.
    ExpectLinesInOrder(log,
                       {"LOADER loaded kezblank.dll tool 85",
                        "LOADER loaded kezblnk3.dll tool 80002",
                        "LOADER loaded keztodby.dll tool 111",
                        "LOADER loaded kezupdat.dll tool 20005",
                        "FORM open 5000 00000001",
                        "REPORT 20005 5 object message 0",
                        "REPORT 111 5 Context set to [kernel32.dll]",
                        "REPORT 111 5 [kernel32.dll] is loaded in memory.",
                        "ATOM 10/84 status 1 result 1",
                        "GROUP +",
                        "PACKET f1 k159 s10 14/0=00000102",
                        "GROUP -",
                        "ATOM 52/1 status 1 result 0",
                        "REPORT 111 5 Version of [kernel32.dll] found is [*",
                        "CONSOLE done",
                        "REPORT 20005 5 object message 12",
                        "REPORT 20005 5 object message 1",
                        "FORM close 5000",
                        "LOADER ToolEnd kezupdat.dll",
                        "LOADER ToolEnd keztodby.dll",
                        "LOADER ToolEnd kezblnk3.dll",
                        "LOADER ToolEnd kezblank.dll",
                        "KEZCORE final step"},
                       client.logStart);
    // The ordered check skips extra lines, so a second open, close or ToolEnd would pass it;
    // counting catches that.
    for (const char* once : {"FORM open 5000 00000001", "FORM close 5000",
                             "REPORT 20005 5 object message 0", "REPORT 20005 5 object message 1",
                             "LOADER ToolEnd kezupdat.dll", "LOADER ToolEnd keztodby.dll",
                             "LOADER ToolEnd kezblnk3.dll", "LOADER ToolEnd kezblank.dll"})
        EXPECT_EQ(CountLines(log, once), 1u) << once;
    // These must be missing from the whole log: a handler left registered after its tool ended, an
    // unbalanced group or a failed script.
    EXPECT_EQ(Find(log, "LOADER leftover handler"), npos);
    EXPECT_EQ(Find(log, "GROUP error"), npos);
    EXPECT_EQ(Find(log, "CONSOLE failed"), npos);
    EXPECT_EQ(Find(log, "FORM object"), npos); // every object got its window or none asked
}

} // namespace
