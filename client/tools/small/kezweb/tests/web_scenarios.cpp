// The web tool in a real client: wkez.exe in a fresh folder with the web tool, the browser
// engine and the probe, driven through the service console. The probe logs every kind 10
// broadcast, so the client log tells the order of a load's notifications.
#include "client_scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace scenario;

// Runs one long scenario against a live client process: the test writes pages, a helper table and
// a form into a folder, starts the client, then drives it with console script lines and window
// messages. Results are read back from the client log, the client's memory, its message boxes, the
// clipboard and the registry. The steps depend on each other, since the page one step leaves
// showing is where the next one begins. Log positions taken before a step keep earlier lines out
// of its counts.
constexpr char kSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A registry value of the Internet settings; -1 when absent.
long long Setting(const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes a value that is not a DWORD fail as well, so it also reads as -1. A
    // real DWORD never gives -1, because it is widened to long long unsigned.
    return RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS
               ? static_cast<long long>(value)
               : -1LL;
}

void SetSetting(const char* name, long long value) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    // A negative value deletes the entry, so handing back what Setting returned restores an absent
    // value as absent.
    if (value >= 0) {
        const auto dword = static_cast<DWORD>(value);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4);
    } else {
        RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

class WebClient : public ServiceConsole {
public:
    WebClient(const ClientFolder& folder, DWORD clientId)
        : ServiceConsole(folder, CLIENTCTL_EXE, clientId), folder_(folder) {}

    // The text an atom of set 48 answered.
    std::string AtomText(int atom) {
        // 5000 is the number the test gives its form when the console opens it.
        Script("atom 48 " + std::to_string(atom) + " 5000 0\n");
        const Lines log = folder_.Log();
        const std::string lead = "ATOM 48/" + std::to_string(atom) + " status 1 result ";
        // The search runs from the end of the log because the same atom is asked many times and
        // only the latest answer counts.
        for (auto line = log.rbegin(); line != log.rend(); ++line) {
            if (line->rfind(lead, 0) != 0)
                continue;
            // The logged result is a hexadecimal pointer in the client's address space, so it has
            // to be read through the process handle and cannot be dereferenced here.
            const uintptr_t address = std::stoull(line->substr(lead.size()), nullptr, 16);
            // The zeroed buffer and the read of one byte less keep the text terminated, at 511
            // characters at the longest.
            char text[512] = {};
            SIZE_T read = 0;
            ReadProcessMemory(process_, reinterpret_cast<const void*>(address), text,
                              sizeof text - 1, &read);
            return text;
        }
        return "(no answer)";
    }
    // The kind 10 broadcasts the probe saw from line start on, without form openings (9) and
    // status messages (137).
    std::vector<int> Broadcasts(size_t start) const {
        std::vector<int> seen;
        const std::string lead = "REPORT 9001 2 event 10 ";
        const Lines log = folder_.Log();
        for (size_t i = start; i < log.size(); ++i) {
            if (log[i].rfind(lead, 0) != 0)
                continue;
            // The number follows the lead directly and stoi stops at the first character that is
            // not a digit.
            const int message = std::stoi(log[i].substr(lead.size()));
            if (message != 9 && message != 137)
                seen.push_back(message);
        }
        return seen;
    }
    size_t Events(int message, size_t start = 0) const {
        // The blank after the number keeps a count of 13 from taking in 136.
        return Count(folder_.Log(), "REPORT 9001 2 event 10 " + std::to_string(message) + " ",
                     start);
    }
    // Borrowed from the client, not closed here; it must be set before the first AtomText.
    HANDLE process_ = nullptr;

private:
    // Only a reference, so the folder must outlive this object.
    const ClientFolder& folder_;
};

// Waits for the box, answers its text (its static controls' texts) and presses its button.
std::string CloseBox(DWORD process) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = FindDialog(process, "Kezworks")) != nullptr; }))
        return "(no box)";
    // The callback has to be a plain function and can capture nothing, so the findings travel
    // through its LPARAM.
    struct Parts {
        std::string text;
        HWND button = nullptr;
    } parts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM context) -> BOOL {
            auto* parts = reinterpret_cast<Parts*>(context);
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            char text[512] = {};
            GetWindowTextA(child, text, sizeof text);
            // Statics without text are skipped, the others are joined with nothing between them,
            // and the first button found is the one pressed.
            if (lstrcmpiA(name, "Static") == 0 && text[0] != 0)
                parts->text += text;
            else if (lstrcmpiA(name, "Button") == 0 && parts->button == nullptr)
                parts->button = child;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&parts));
    if (parts.button != nullptr)
        PostMessageA(parts.button, BM_CLICK, 0, 0);
    else
        PostMessageA(box, WM_CLOSE, 0, 0);
    // Waiting until the window is gone keeps a later search for a box from finding this one again.
    WaitFor([&] { return !IsWindow(box); });
    return parts.text;
}

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return "(no clipboard)";
    // The clipboard keeps ownership of the handle, so it is only unlocked, and the text is copied
    // before the clipboard closes.
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

TEST(WebScenario, PagesLoadNavigateAndEndInARealClient) {
    const long long savedProxy = Setting("ProxyHttp1.1");
    // A value other than 0 lets the test see both changes: 0 while the client runs and 7 again
    // after it ends.
    SetSetting("ProxyHttp1.1", 7);

    ClientFolder folder(
        {WKEZ_EXE, KEZCORE_DLL, PROBETOOL_DLL, KEZWEB_DLL, QBENGX32_DLL, HELPERAPP_EXE},
        WkezIni("[wkez]\r\nServiceConsole=1\r\n"));
    const std::string base = "file:///" + folder.Path() + "\\";
    std::string filler;
    // The sentence has 30 characters, so 300 rounds stop the loop at exactly 9000.
    while (filler.size() < 9000)
        filler += "Some words of the first page. ";
    folder.Write("one.htm", "<html><head><title>First page</title></head><body>"
                            "<a href=\"two.htm\">Second page</a><p>" +
                                filler + "</p></body></html>");
    folder.Write("two.htm", "<html><head><title>Second page</title></head><body>"
                            "<h1>Two &amp; more</h1></body></html>");
    // Large, so that the load is still under way when the stop step interrupts it.
    folder.Write("big.htm", "<html><title>Big</title>" + std::string(300000, 'b') + "</html>");
    folder.Write("tune.MID", "MThd");
    folder.Write("data.xyz", "xyz");
    folder.Write("VIEWERS.INI",
                 "[Viewers]\r\napplication/x-test=Content Type application/x-test\r\n"
                 "[application/x-test]\r\nApp=" +
                     folder.Path() + "\\helperapp.exe\r\nExt=*.abc; *.xyz\r\n");
    CreateDirectoryA((folder.Path() + "\\forms").c_str(), nullptr);
    // Property 305 holds the address, so opening the form is enough to load the first page.
    folder.Write("forms\\00000002.frm", "form 480 320 Web test\r\nproperty - 305 \"" + base +
                                            "one.htm\"\r\nobject web 10 69 0 0 0 0\r\n");

    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Setting("ProxyHttp1.1"), 0) << "switched off for the run";
    WebClient web(folder, client.process.dwProcessId);
    web.process_ = client.process.hProcess;
    const DWORD pid = client.process.dwProcessId;

    // A form with property 305 loads the page, with the broadcasts in order.
    const size_t opened = folder.Log().size();
    web.Script("form 00000002 5000\n");
    ASSERT_TRUE(WaitFor([&] { return web.Events(136, opened) == 1; }));
    EXPECT_EQ(web.Broadcasts(opened),
              (std::vector<int>{128, 131, 128, 134, 130, 130, 130, 132, 130, 128, 135, 136, 128}));
    EXPECT_EQ(web.AtomText(5), base + "one.htm");
    EXPECT_EQ(web.AtomText(14), "First page");

    // A click on the link shows the second page.
    HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    // The form is found by the caption its file gives it, the view by its window class.
    HWND form = FindWindowExA(mdi, nullptr, "Kez Child", "Web test");
    HWND view = FindWindowExA(form, nullptr, "_Kez_WWWView", nullptr);
    ASSERT_NE(view, nullptr);
    PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 10));
    // Counted from the same mark as the first load, so the second page brings the total to 2.
    ASSERT_TRUE(WaitFor([&] { return web.Events(136, opened) == 2; }));
    EXPECT_EQ(web.AtomText(14), "Second page");

    // Back revisits: the load ends without a new-page broadcast.
    size_t mark = folder.Log().size();
    web.Script("atom 48 1 5000 0\n");
    ASSERT_TRUE(WaitFor([&] { return web.Events(135, mark) == 1; }));
    EXPECT_EQ(web.Events(136, mark), 0u);
    EXPECT_EQ(web.AtomText(14), "First page");

    // Stop ends a load under way.
    web.Script("atom 48 0 5000 0 \"" + base + "big.htm\"\natom 48 4 5000 0\natom 48 8 5000 0\n");
    // One script starts the load, stops it and asks atom 8, whose 0 means that nothing is loading.
    EXPECT_NE(Find(folder.Log(), "ATOM 48/8 status 1 result 0", mark), npos);
    EXPECT_EQ(web.AtomText(14), "First page");

    // An address the engine cannot reach: a box, or the status message after atom 23.
    web.Script("atom 48 0 5000 0 \"http://example.com/a b\"\n");
    // The blank in the address is shown as a plus sign.
    EXPECT_EQ(CloseBox(pid), "The address http://example.com/a+b could not be reached.\n"
                             "Please check the address and try again.");
    web.Script("atom 48 23 5000 0 hex:01\natom 48 0 5000 0 \"http://example.com/\"\n");
    // Each poll asks atom 22 again and so adds another answer to the log.
    EXPECT_TRUE(WaitFor([&] { return web.AtomText(22) == "Cannot open http://example.com/"; }));
    EXPECT_EQ(FindDialog(pid, "Kezworks"), nullptr);

    // A MIDI file goes to the client's file handlers; a type with a helper starts it.
    web.Script("atom 48 0 5000 0 \"" + base + "tune.MID\"\n");
    EXPECT_TRUE(folder.WaitForLine("REPORT 9001 2 event 11 22 " + folder.Path() + "\\tune.MID",
                                   client.logStart));
    web.Script("atom 48 0 5000 0 \"" + base + "data.xyz\"\n");
    Lines helper;
    // The lines are kept inside the condition, so those that ended the wait are the ones checked.
    EXPECT_TRUE(
        WaitFor([&] { return !(helper = ReadLines(folder.Path() + "\\helperapp.log")).empty(); }));
    ASSERT_EQ(helper.size(), 1u);
    EXPECT_EQ(helper[0], folder.Path() + "\\helperapp.exe \"" + folder.Path() + "\\data.xyz\"");

    // Saving, printing and copying the page.
    web.Script("object 5000 web 22 hex:" + std::string(80, '0') + "\n");
    EXPECT_NE(GetFileAttributesA((folder.Path() + "\\download\\one.htm").c_str()),
              INVALID_FILE_ATTRIBUTES);
    // Sent without waiting, because the box has to be closed before the command can finish.
    const size_t printed = web.Send("object 5000 web 23 hex:" + std::string(80, '0') + "\n");
    EXPECT_EQ(CloseBox(pid), "This page cannot be printed.");
    web.WaitDone(printed);
    web.Script("object 5000 web 5\n");
    // "Second page" is here the link text of the first page, which is still showing, and the
    // filler follows it.
    EXPECT_EQ(ClipboardText().rfind("Second page\r\nSome words", 0), 0u);

    // F5 reloads through the pre-dispatch hook; another key does not.
    mark = folder.Log().size();
    PostMessageA(view, WM_KEYDOWN, 'A', 0);
    PostMessageA(view, WM_KEYDOWN, VK_F5, 0);
    ASSERT_TRUE(WaitFor([&] { return web.Events(135, mark) == 1; }));
    // The letter was posted before F5, so a reload by it would have made this count 2.
    EXPECT_EQ(web.Events(134, mark), 1u);

    // A dropped address of kind 2 is opened.
    mark = folder.Log().size();
    web.Script("drop 5000 web 2 \"" + base + "two.htm\" \"Two\"\n");
    EXPECT_NE(Find(folder.Log(), "REPORT 9001 2 event 10 133", mark), npos);
    ASSERT_TRUE(WaitFor([&] { return web.Events(136, mark) == 1; }));
    EXPECT_EQ(web.AtomText(14), "Second page");

    // The end restores the Internet settings.
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    EXPECT_EQ(Setting("ProxyHttp1.1"), 7);
    const Lines log = folder.Log();
    EXPECT_NE(Find(log, "LOADER ToolEnd kezweb.dll"), npos);
    EXPECT_EQ(Find(log, "LOADER leftover handler"), npos);
    EXPECT_EQ(Find(log, "CONSOLE failed"), npos);
    SetSetting("ProxyHttp1.1", savedProxy);
}

} // namespace
