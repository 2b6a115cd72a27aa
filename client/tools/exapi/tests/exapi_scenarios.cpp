// The tool in a real client: wkez.exe with kezexapi and the unzip kit in a fresh folder, the
// service played through the console, the add-on application started by the tool.
#include "client_scenario.h"
#include "transfer_codec.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace scenario;

// The files put into each client folder. The add-on is among them, so a test that merely records
// it as installed can launch it; the install test deletes it first.
const std::vector<std::string> kModules = {WKEZ_EXE, KEZCORE_DLL, KEZEXAPI_DLL, DUNZIPNT_DLL,
                                           ADDONAPP_EXE};

using Bytes = std::vector<uint8_t>;

// Writes bytes the way the console script takes them: 0A FF becomes "hex:0AFF".
std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "hex:";
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The high byte goes first: 0x1234 gives 00 00 12 34.
Bytes BigEndian(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// A start packet of form A for a download of length bytes.
std::string StartLine(uint32_t length, const std::string& name) {
    Bytes packet(19, 0);
    // The length takes three bytes with the low one first: 6300 is 0x189C and goes in as 9C 18 00.
    // It must therefore stay below 16777216. The other bytes of the 19-byte head remain zero, and
    // the name follows directly after it.
    packet[1] = static_cast<uint8_t>(length);
    packet[2] = static_cast<uint8_t>(length >> 8);
    packet[3] = static_cast<uint8_t>(length >> 16);
    packet.insert(packet.end(), name.begin(), name.end());
    packet.push_back(0x90);
    packet.push_back(0);
    return "packet ft " + Hex(packet) + "\n";
}

// Data packets of the service for bytes: coded pieces of 900 bytes, each with its end byte; the
// last one goes as '9F' when last is set.
std::string DataLines(const Bytes& bytes, bool last) {
    std::string lines;
    // 2700 bytes make three packets and 6300 make seven. Empty input makes no packet at all, so it
    // cannot end a download either.
    for (size_t at = 0; at < bytes.size(); at += 900) {
        const size_t size = std::min<size_t>(900, bytes.size() - at);
        // Each piece is coded on its own, so the packets can be split over several scripts, as the
        // resume test does.
        Bytes coded = transfer::Encode(bytes.data() + at, size, true);
        coded.push_back(transfer::kPacketEnd);
        // The mark goes on the piece that reaches the end of the bytes, and on that one only if
        // last is set. A partial transfer passes false, so its final piece looks like any other.
        const bool final = last && at + size == bytes.size();
        lines += std::string("packet ") + (final ? "9F " : "7F ") + Hex(coded) + "\n";
    }
    return lines;
}

// Waits for the box, presses its button of that id and answers the box's texts.
std::string AnswerBox(DWORD process, const std::string& caption, int button) {
    HWND box = nullptr;
    // One limit of 20 seconds covers both waiting for the box and waiting for it to close.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while ((box = FindDialog(process, caption)) == nullptr && GetTickCount64() < deadline)
        Sleep(50);
    if (box == nullptr)
        return "(no box)";
    std::string text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM context) -> BOOL {
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            char part[512] = {};
            GetWindowTextA(child, part, sizeof part);
            // Collects the text of the static controls and skips the buttons. The lambda has to be
            // a plain callback without captures, so the string travels through the context
            // parameter.
            if (lstrcmpiA(name, "Static") == 0)
                *reinterpret_cast<std::string*>(context) += part;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    // Posted and not sent, so the test is not held up while the client handles the click. The loop
    // below then waits until the box is gone.
    PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
    while (IsWindow(box) && GetTickCount64() < deadline)
        Sleep(20);
    return text;
}

DWORD RunControl(const std::string& arguments) {
    return RunProcess("\"" + WinePath(CLIENTCTL_EXE) + "\" " + arguments);
}

// Always eight digits, so 90 becomes "hex:0000005A".
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "hex:%08X", value);
    return text;
}

// Atom lines of set 26 for a SID.
struct Script {
    uint32_t sid;
    std::string text;
    // Adds a line such as "atom 26 63 7 0 hex:00000007". Each of these methods answers the script
    // itself, so calls can be chained in the order in which the atoms are to arrive.
    Script& Number(int atom, uint32_t value) {
        text += "atom 26 " + std::to_string(atom) + " " + std::to_string(sid) + " 0 " +
                Hex32(value) + "\n";
        return *this;
    }
    Script& Text(int atom, const std::string& value) {
        // The value goes between the quotes as it is; nothing is escaped.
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

// Polls the add-on's log until at least count lines contain the text. It counts from the beginning
// of the log and not from a mark, so waiting for a repeated text takes a higher count. The log is
// read at least once, even with a limit of zero.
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
    // Several add-on processes can be running with the same window class, so the top-level windows
    // are walked one by one until the owner matches. Passing the previous window makes the search
    // go on behind it.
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
    // The conversion stops at the first character that is no digit, so "1234 READY" gives 1234. A
    // line that does not begin with a number throws.
    return static_cast<DWORD>(std::stoul(line));
}

class ExapiScenario : public ::testing::Test {
protected:
    // Call it inside ASSERT_NO_FATAL_FAILURE: an ASSERT in here leaves just this method, and the
    // test would otherwise go on without a client.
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
        const size_t start = Send(name, script);
        // The search begins at the mark taken before the script was handed over, so a script that
        // finishes at once is not missed.
        ASSERT_TRUE(folder_->WaitForLine("CONSOLE done", start, 30000));
    }
    // Hands the script to the console and answers the log's length before it.
    size_t Send(const std::string& name, const std::string& script) {
        folder_->Write(name, script);
        // Taken before the script runs, so the lines it causes all come after the mark.
        const size_t start = folder_->Log().size();
        EXPECT_EQ(RunControl("service \"" + folder_->Path() + "\\" + name + "\""), 0u);
        return start;
    }
    // The text after "RAW " of the first such line from start on, waiting for it.
    std::string RawLine(size_t start, const std::string& lead = "RAW ") {
        if (!folder_->WaitForLine(lead, start, 20000))
            return "(none)";
        const Lines log = folder_->Log();
        // "RAW 7847" is answered as "7847". A longer lead narrows the choice of line, but the cut
        // is made after "RAW " all the same.
        return log[Find(log, lead, start)].substr(log[Find(log, lead, start)].find("RAW ") + 4);
    }
    // Starts the client again in the same folder, so the files the first run left there are found
    // by the second.
    void Restart() {
        ASSERT_EQ(client_.CloseFrame(frame_), 0u);
        // Cleared before the new start, so that TearDown does not close the old frame again if the
        // start fails.
        frame_ = nullptr;
        ASSERT_TRUE(client_.Start(*folder_));
        frame_ = client_.WaitForFrame();
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        // The add-ons are processes of their own, so they are closed here too. The search starts
        // afresh after each message and ends when no such window is left.
        for (HWND window = FindWindowA("KezAddonApp", nullptr); window != nullptr;
             window = FindWindowA("KezAddonApp", nullptr)) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            Sleep(100);
        }
        // The frame is null when no client came up, and there is then nothing to close.
        if (frame_ != nullptr) {
            EXPECT_EQ(client_.CloseFrame(frame_), 0u);
        }
    }
    // The script that records application 90 as installed in the client directory.
    Script Installed(uint32_t sid) {
        // Atom 63 opens the block and carries the SID as its value, and atom 49 closes it. Tests
        // add their launch atoms behind it, so what they add runs after the record has been made.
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
    // Taken before the launch, because the keep-alive packet may be logged while the test is still
    // waiting for the add-on.
    const size_t start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(Run("first.txt", first.text));
    // Two lines are needed, one from the started process and one from the second process it
    // spawns.
    ASSERT_TRUE(WaitForAddon(*folder_, "READY", 2));
    ASSERT_TRUE(WaitForAddon(*folder_, "SPAWN"));
    const Lines addon = AddonLog(*folder_);
    const size_t spawn = Find(addon, "SPAWN");
    ASSERT_NE(spawn, npos);
    // The answer 1 means that the tool accepted the second process as one to watch.
    EXPECT_NE(addon[spawn].find("result 1"), npos) << addon[spawn];
    const DWORD parent = PidOfLine(addon[spawn]);
    // The line reads "<parent pid> SPAWN <child pid> ...". PidOfLine takes the number at its
    // start, and the 6 skips "SPAWN " to reach the other.
    const DWORD child =
        static_cast<DWORD>(std::stoul(addon[spawn].substr(addon[spawn].find("SPAWN ") + 6)));
    EXPECT_NE(Find(addon, "ARGS \"" + folder_->Path() + "\\addonapp.exe\" -spawn"), npos);

    // Keep-alive every tick while the list is not empty.
    EXPECT_TRUE(folder_->WaitForLine("PACKET gy k159 s26 91/26=", start));

    // A second launch with flag 2 hands its arguments to the running copy instead.
    Script second{8, ""};
    // No install block this time: application 90 is still recorded from the first script. The SID
    // is 8, so the end packet further down shows which launch it belongs to.
    second.Number(63, 8)
        .Number(64, 2)
        .Text(67, "KezAddonApp")
        .Text(59, "hello there")
        .Number(31, 90)
        .Bare(41)
        .Number(51, 90);
    ASSERT_NO_FATAL_FAILURE(Run("second.txt", second.text));
    ASSERT_TRUE(WaitForAddon(*folder_, "COPY 5345 hello there"));
    // The two lines are those of the parent and the child. A third one would mean that the second
    // launch had started a process.
    EXPECT_EQ(Count(AddonLog(*folder_), "ARGS"), 2u) << "nothing new started";

    // The end is told only when the adopted second process ends too.
    HWND parentWindow = AddonWindow(parent);
    ASSERT_NE(parentWindow, nullptr);
    // Marks the log before the first window closes, so the check for silence and the later wait
    // for the packet cover the same stretch.
    const size_t beforeEnd = folder_->Log().size();
    PostMessageA(parentWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForAddon(*folder_, std::to_string(parent) + " EXIT"));
    Sleep(2500); // two ticks of the watch
    EXPECT_EQ(Find(folder_->Log(), "62/26=", beforeEnd), npos);
    HWND childWindow = AddonWindow(child);
    ASSERT_NE(childWindow, nullptr);
    PostMessageA(childWindow, WM_CLOSE, 0, 0);
    // The packet carries the 7 of the first launch and not the 8 of the second, which merely
    // passed its text on.
    EXPECT_TRUE(folder_->WaitForLine("PACKET gy k159 s26 62/26=00000007", beforeEnd, 20000));
}

TEST_F(ExapiScenario, TheApiWindowAnswersQueriesAndOnlyWatchedProcesses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(SendMessageA(api_, 3524, 0, 0), 32);
    // The same question is asked twice: the answer is 0 before notification 20 and 1 after it.
    EXPECT_EQ(SendMessageA(api_, 3625, 0, 0), 0);
    ASSERT_NO_FATAL_FAILURE(Run("online.txt", "notify 20\n"));
    EXPECT_EQ(SendMessageA(api_, 3625, 0, 0), 1);

    Script launch = Installed(9);
    // The arguments make the add-on ask for the directory of application 90 and then send a block
    // that is too short. Both results are read from its own log.
    launch.Text(59, "-askdir 90 -short").Number(31, 90).Bare(41).Number(51, 90);
    ASSERT_NO_FATAL_FAILURE(Run("launch.txt", launch.text));
    ASSERT_TRUE(WaitForAddon(*folder_, "READY"));
    const Lines addon = AddonLog(*folder_);
    // The directory comes back as a copy message 5350 that carries the path. The result of the
    // request itself says only that it was accepted.
    EXPECT_NE(Find(addon, "COPY 5350 " + folder_->Path()), npos);
    EXPECT_NE(Find(addon, "ASKDIR result 1"), npos);
    EXPECT_NE(Find(addon, "SHORT result 0"), npos) << "5425 needs 16 bytes";

    // Another process's window gets nothing, and adopts nothing.
    HWND mine = CreateWindowA("STATIC", "not watched", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(SendMessageA(api_, 5424, reinterpret_cast<WPARAM>(mine), 90), 0);
    // Four 32-bit words make the full 16 bytes, so the refusal comes from who is asking and not
    // from the size of the block.
    uint32_t block[4] = {GetCurrentProcessId(), GetCurrentProcessId(), 0, 0};
    COPYDATASTRUCT copy = {5425, sizeof block, block};
    EXPECT_EQ(SendMessageA(api_, WM_COPYDATA, reinterpret_cast<WPARAM>(mine),
                           reinterpret_cast<LPARAM>(&copy)),
              0);
    DestroyWindow(mine);
}

TEST_F(ExapiScenario, AnInstallDownloadsThroughPacketsSetsUpAndLaunches) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The archive brings the program, its setup program and a library. The library is one of the
    // build's own DLLs under another name, which gives a real file to compare afterwards.
    std::vector<ziptest::ZipFixtureEntry> entries(3);
    entries[0].name = "addonapp.exe";
    entries[0].data = ziptest::ReadFileBytes(WinePath(ADDONAPP_EXE));
    entries[1].name = "setupapp.exe";
    entries[1].data = ziptest::ReadFileBytes(WinePath(SETUPAPP_EXE));
    entries[2].name = "kezaddon.dll";
    entries[2].data = ziptest::ReadFileBytes(WinePath(DUNZIPNT_DLL));
    for (auto& entry : entries) {
        ASSERT_FALSE(entry.data.empty()) << entry.name;
        entry.deflate = true;
    }
    const Bytes zip = ziptest::WriteZip(entries);
    DeleteFileA((folder_->Path() + "\\addonapp.exe").c_str()); // the install brings it

    Script script{31, ""};
    // Atoms 63 to 49 record the application, 59 sets its arguments, 31 to 41 list one component,
    // and 51 asks for the launch. Sizes 34 and 52 come from the archive just built, so they follow
    // when a build file changes.
    script.Number(63, 31)
        .Number(43, 92)
        .Text(47, "addonapp.exe")
        .Text(48, "Kez Addon")
        .Number(56, 0x80)
        .Bare(49)
        .Text(59, "-from install")
        .Number(31, 92)
        .Bare(32)
        .Number(57, 2001)
        .Number(33, 0x0A0B0C0D)
        .Number(34, static_cast<uint32_t>(zip.size()))
        .Number(52, static_cast<uint32_t>(zip.size()) * 2)
        .Number(35, 0x00C0FFEE)
        .Text(54, "setupapp.exe")
        .Bare(40)
        .Bare(41)
        .Number(51, 92);
    const size_t start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(Run("install.txt", script.text));
    // The request packet: the lead 746B, the file id 00C0FFEE from atom 35, the download id
    // 0A0B0C0D from atom 33, and packet number 1.
    EXPECT_EQ(RawLine(start), "746B00C0FFEE0A0B0C0D00000001");

    const size_t transfer = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(
        Run("packets.txt",
            StartLine(static_cast<uint32_t>(zip.size()), "addon.zip") + DataLines(zip, true)));
    EXPECT_EQ(RawLine(transfer), "7847");
    // 7841 leads the packet that cancels a transfer, so it must not appear in a download that goes
    // well.
    EXPECT_EQ(Find(folder_->Log(), "RAW 7841", transfer), npos);
    // The launch is the last step, so once the add-on is ready, unpacking and setup are over and
    // the files can be checked.
    ASSERT_TRUE(WaitForAddon(*folder_, "READY"));
    for (const char* file : {"\\addonapp.exe", "\\setupapp.exe", "\\kezaddon.dll"})
        EXPECT_EQ(ziptest::ReadFileBytes(folder_->Path() + file).size() > 0, true) << file;
    EXPECT_EQ(ziptest::ReadFileBytes(folder_->Path() + "\\kezaddon.dll"), entries[2].data);
    EXPECT_FALSE(ziptest::ReadFileBytes(folder_->Path() + "\\setup.marker").empty())
        << "the setup program ran";
    EXPECT_NE(
        Find(AddonLog(*folder_), "ARGS \"" + folder_->Path() + "\\addonapp.exe\" -from install"),
        npos);
    const size_t beforeEnd = folder_->Log().size();
    for (HWND window = FindWindowA("KezAddonApp", nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, "KezAddonApp", nullptr))
        PostMessageA(window, WM_CLOSE, 0, 0);
    // 0x1F is 31, the value this script gave with atom 63.
    EXPECT_TRUE(folder_->WaitForLine("PACKET gy k159 s26 62/26=0000001F", beforeEnd, 20000));
}

TEST_F(ExapiScenario, ASpooledDownloadResumesAfterARestartAndALostConnectionCancelsOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Bytes content;
    // The values repeat after 251 bytes, which does not line up with the pieces of 900, so a piece
    // that was lost, doubled or swapped shows up in the comparison.
    for (int i = 0; i < 6000; ++i)
        content.push_back(static_cast<uint8_t>(i * 7 % 251));
    // A long run of one byte adds a second kind of data for the coding. The content is now 6300
    // bytes long.
    content.insert(content.end(), 300, ']');
    // Three numbers of four bytes each: the file id 0x1234, the download id 5 and the size 6300.
    // The request below answers with the first two.
    Bytes request = BigEndian(0x1234);
    for (uint32_t value : {5u, static_cast<uint32_t>(content.size())}) {
        const Bytes more = BigEndian(value);
        request.insert(request.end(), more.begin(), more.end());
    }
    const std::string requestLine = "packet ct " + Hex(request) + "\n";
    size_t start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(Run("spool1.txt", requestLine));
    EXPECT_EQ(RawLine(start), "746B000012340000000500000001");
    // Exactly three pieces of 900 bytes, so the break falls between two packets.
    const Bytes first(content.begin(), content.begin() + 2700);
    start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(
        Run("spool2.txt", StartLine(static_cast<uint32_t>(content.size()), "picture.gif") +
                              DataLines(first, false)));
    EXPECT_EQ(RawLine(start), "7847");

    // The client closes in the middle; after a restart the service asks again and the user
    // goes on.
    ASSERT_NO_FATAL_FAILURE(Restart());
    // The process id is read after the restart, because the box belongs to the new client.
    DWORD process = 0;
    GetWindowThreadProcessId(frame_, &process);
    // Send and not Run, since the script cannot finish until the box has been answered.
    start = Send("spool3.txt", requestLine);
    EXPECT_NE(AnswerBox(process, "Download Manager", IDYES).find("already started downloading"),
              npos);
    ASSERT_TRUE(folder_->WaitForLine("CONSOLE done", start, 20000));
    // The lead differs from that of a new download, and the last number is 4: packets 1 to 3
    // brought the first 2700 bytes, so the service is to go on with the fourth.
    EXPECT_EQ(RawLine(start), "656B000012340000000500000004");
    start = folder_->Log().size();
    const Bytes rest(content.begin() + 2700, content.end());
    ASSERT_NO_FATAL_FAILURE(
        Run("spool4.txt", StartLine(static_cast<uint32_t>(content.size()), "picture.gif") +
                              DataLines(rest, true)));
    EXPECT_EQ(Find(folder_->Log(), "RAW 7841", start), npos);
    // The spool file is named after the file id in eight hex digits. Equal content shows that the
    // part from before the restart and the rest were joined at the right place.
    EXPECT_EQ(ziptest::ReadFileBytes(folder_->Path() + "\\spool\\00001234.spl"), content);

    // A lost connection cancels a running download without asking.
    Bytes other = BigEndian(0x5678);
    // Keeps the download id and the size of the first request and changes just the file id, so the
    // tool sees another file.
    other.insert(other.end(), request.begin() + 4, request.end());
    start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(
        Run("lost.txt", "packet ct " + Hex(other) + "\n" +
                            StartLine(static_cast<uint32_t>(content.size()), "other.gif") +
                            DataLines(first, false) + "notify 19\n"));
    // The log also holds the packets for the request and the start. Searching from the line after
    // 7847 picks the next packet sent, which must be the cancel.
    EXPECT_EQ(RawLine(Find(folder_->Log(), "RAW 7847", start) + 1), "7841FF");
    EXPECT_FALSE(FindDialog(process, "Download Manager"));
    // Empty here covers both a file that is gone and one without content.
    EXPECT_TRUE(ziptest::ReadFileBytes(folder_->Path() + "\\spool\\00005678.spl").empty());
    start = folder_->Log().size();
    ASSERT_NO_FATAL_FAILURE(Run("again.txt", "packet ct " + Hex(other) + "\n"));
    // Packet number 1 and the lead 746B show that nothing was kept of the cancelled download; a
    // kept part would have led to 656B and the question.
    EXPECT_EQ(RawLine(start), "746B000056780000000500000001") << "a new download, nobody asked";
}

TEST_F(ExapiScenario, AnUploadOfAFileTheUserDidNotChooseIsAskedAndRefused) {
    ASSERT_NO_FATAL_FAILURE(Start());
    DWORD process = 0;
    GetWindowThreadProcessId(frame_, &process);
    // The client's own ini file: it is sure to exist, and nobody picked it for an upload.
    const std::string file = folder_->Path() + "\\wkez.ini";
    // The script waits for the user's answer, so it is sent without waiting for its end.
    const size_t start = Send("offer.txt", "packet dt \"" + file + "\"\n");
    // The box must show the full path, so the user can see which file is being asked for before
    // refusing.
    EXPECT_NE(AnswerBox(process, "File Transfer", IDNO).find(file), npos);
    ASSERT_TRUE(folder_->WaitForLine("CONSOLE done", start, 20000));
    // The refusal goes out as the single byte FF.
    EXPECT_EQ(RawLine(start), "FF");
}

} // namespace
