// Real wkez.exe processes, each in a fresh client folder with the probe tools and the broken
// modules; the client log tells the order of events. The probe takes commands through
// WM_COPYDATA and answers what probe.ini tells it.
#include "client_scenario.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace scenario;

// The frame's folders: the probes and the broken modules beside the program.
class ClientFolder : public scenario::ClientFolder {
public:
    explicit ClientFolder(const FolderFiles& files = {})
        : scenario::ClientFolder({WKEZ_EXE, KEZCORE_DLL, PROBETOOL_DLL, APROBE_DLL, NOINFO_DLL,
                                  BADSIG_DLL, VERSION2_DLL, TRUNCATED_DLL, NOINIT_DLL},
                                 files) {
        // The loader tries files by their .dll name, so a text file under that name gives it
        // something that cannot be loaded. The loader test expects it to be skipped as "not a
        // module".
        Write("notamodule.dll", "this is not a module\n");
    }
};

// The shutdown steps of an agreed close, each once and in order.
const std::vector<std::string> kShutdown = {
    "REPORT 9001 2 id0 0",
    "REPORT 9001 2 code 0 20095c",
    "KEZCORE step 187 1",
    "REPORT 9001 2 event 1 0 (shutdown)",
    "REPORT 9001 2 event 1 45 ",
    "REPORT 9001 2 child 1 destroy",
    "TIMER shutdown",
    "REPORT 9002 2 ToolEnd 0",
    "LOADER unloaded aprobe.dll",
    "REPORT 9001 2 ToolEnd 0",
    "LOADER unloaded probetool.dll",
    "KEZCORE stop",
    "REPORT 28 0 context released",
    "KEZCORE final step",
};

// Works out the colour depth the client should report for this screen, so that the expectations
// follow the machine the tests run on.
int ExpectedColorDepth() {
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    // NUMCOLORS is -1 on devices with more than 8 bits per pixel. As unsigned that becomes
    // 4294967295, which passes the > 256 test below.
    const auto colors = static_cast<unsigned>(GetDeviceCaps(screen, NUMCOLORS));
    ReleaseDC(nullptr, screen);
    // The condition groups as (depth > 8 or colors > 256), then depth >= 8. One plane of 32 bits
    // gives 24, one plane of 8 bits with at most 256 colours gives 8, and a 4-bit screen gives 4.
    return depth > 8 || colors > 256 ? 24 : depth >= 8 ? 8 : 4;
}

// A client started in a fresh folder, its frame up, and the probe module's reports.
class RunningClient : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, so the test body is not run and can rely on a non-null frame.
    void SetUp() override {
        ASSERT_TRUE(client.Start(folder));
        frame = client.WaitForFrame();
        ASSERT_NE(frame, nullptr);
    }

    // The order of these members matters. The folder is built first and destroyed last, so it
    // outlives the client that runs in it and the probe that is bound to it.
    ClientFolder folder;
    Client client;
    HWND frame = nullptr;
    Probe probe{folder};
};

TEST_F(RunningClient, StartUpRunsInOrderAndTheBlockIsAsDocumented) {
    // The client is closed before the log is read, so one log holds both the start-up and the
    // shutdown that this test compares.
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder.Log();

    // The whole list is compared, so an extra, missing or swapped line of tool 9001 fails the
    // test. The depth comes from ExpectedColorDepth because it depends on the screen.
    const Lines expected = {
        "ToolInit unused=0,0 flag=1",
        "block ok show=1 depth=" + std::to_string(ExpectedColorDepth()) + " line=",
        "event 1 77 0 0 0", // aprobe's ToolInit; aprobe's own handlers are still dormant
        "event 1 3 0 0 0",
        "event 1 35 0 0 0",
        "event 1 36 0 0 0",
        "code 0 201214",
        "code 0 20122a",
        "code 0 200119",
        "event 1 74 0 0 0",
        "code 0 2000dd",
        "id13 20",
    };
    // "KEZCORE ready" marks the end of the start-up. Its index is used as an iterator offset
    // below, so npos has to be ruled out first.
    const size_t ready = Find(log, "KEZCORE ready");
    ASSERT_NE(ready, npos);
    const Lines beforeReady(log.begin(), log.begin() + static_cast<long>(ready));
    EXPECT_EQ(ProbeLines(beforeReady, 9001), expected);
    // The second tool must see a valid block too, but not broadcast 77, which belongs to its own
    // ToolInit. The size check protects second[1].
    const Lines second = ProbeLines(beforeReady, 9002);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[1].substr(0, 9), "block ok ");
    EXPECT_EQ(Find(second, "event 1 77"), npos);
    // This test opens no child, so the step that destroys child 1 is taken out of a copy of the
    // list. The text must match the entry in kShutdown exactly: if it were not found, erase would
    // be given end(), which is undefined.
    std::vector<std::string> shutdown = kShutdown;
    shutdown.erase(std::find(shutdown.begin(), shutdown.end(), "REPORT 9001 2 child 1 destroy"));
    ExpectOnceInOrder(log, shutdown);
    EXPECT_EQ(Find(log, "Unregister of"), npos);

    // The program's own module info, 31 bytes.
    HMODULE exe = LoadLibraryExA((folder.Path() + "\\wkez.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr);
    // Resource type 10 is RT_RCDATA. The program was mapped as a data file, so its resources can
    // be read without running any of its code.
    HRSRC info = FindResourceA(exe, "KEZTOOLINFO", MAKEINTRESOURCEA(10));
    ASSERT_NE(info, nullptr);
    // The pointer leads into the mapped file and is valid until FreeLibrary, so the bytes are
    // copied into a string before the module is released.
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(exe, info)));
    const std::string got(reinterpret_cast<const char*>(bytes), SizeofResource(exe, info));
    // The length is given because the data contains zero bytes, at which a plain literal would
    // end. It adds up as 16 bytes for the signature with its terminator, 10 binary bytes and 5 for
    // "wkez" with its terminator: 31.
    const std::string want("KEZ_MODULE_INFO\0\1\0\x1C\0\0\0\0\0\0\0wkez\0", 31);
    EXPECT_EQ(got, want);
    FreeLibrary(exe);

    // The start-up diagnostics records.
    const Lines diag = folder.Diag();
    EXPECT_NE(Find(diag, "5002=00000060"), npos);
    HDC screen = GetDC(nullptr);
    // The order of the values is the order inside the record, with a constant 0 in seventh place
    // and the computed depth last. Reordering them changes the expected text.
    const int caps[8] = {GetDeviceCaps(screen, SIZEPALETTE),
                         GetDeviceCaps(screen, BITSPIXEL),
                         GetDeviceCaps(screen, NUMCOLORS),
                         GetDeviceCaps(screen, RASTERCAPS),
                         GetDeviceCaps(screen, COLORRES),
                         GetDeviceCaps(screen, PLANES),
                         0,
                         ExpectedColorDepth()};
    ReleaseDC(nullptr, screen);
    std::string record = "4098=";
    // Each value is written as four bytes, lowest first, as it lies in memory on a little-endian
    // machine. A depth of 24 becomes 18000000, 32 bits per pixel becomes 20000000, and a NUMCOLORS
    // of -1 becomes FFFFFFFF.
    for (int value : caps) {
        char hex[12];
        // Made unsigned so that a negative value shifts in zeros: v >> 24 then stays within two
        // digits, and the eight digits with their terminator fit in hex.
        const auto v = static_cast<unsigned>(value);
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF,
                      (v >> 16) & 0xFF, v >> 24);
        record += hex;
    }
    EXPECT_NE(Find(diag, record), npos) << record;
}

TEST(Scenario, CloseAtStartClosesRightAfterTheFirstBroadcasts) {
    ClientFolder folder(ProbeIni("[9001]\r\nCloseAtStart=1\r\n"));
    Client client;
    ASSERT_TRUE(client.Start(folder));
    // There is no wait for the frame here, because with CloseAtStart the client ends by itself.
    EXPECT_EQ(client.WaitForExit(), 0u);
    const Lines probe = ProbeLines(folder.Log(), 9001);
    const Lines expected = {"event 1 3 0 0 0", "event 1 35 0 0 0", "event 1 36 0 0 0",    "id13 0",
                            "id0 0",           "code 0 20095c",    "event 1 0 (shutdown)"};
    // The space after the 3 keeps this from matching events 35 and 36.
    const size_t first = Find(probe, "event 1 3 ");
    ASSERT_NE(first, npos);
    // The slice below takes seven lines starting at first, so the log must be at least that long
    // before the iterators are formed.
    ASSERT_GE(probe.size(), first + expected.size());
    // Comparing a contiguous slice shows that nothing else was reported between the first
    // broadcast and the start of the shutdown.
    EXPECT_EQ(Lines(probe.begin() + static_cast<long>(first),
                    probe.begin() + static_cast<long>(first + expected.size())),
              expected);
    // These lines come later in a normal start, so their absence shows that the start-up was cut
    // short and not merely followed by a close.
    EXPECT_EQ(Find(probe, "code 0 201214"), npos);
    EXPECT_EQ(Find(folder.Log(), "KEZCORE ready"), npos);
}

TEST(Scenario, LoaderOrdersSkipsAndCleansUp) {
    // Two troubles in one run: tool 9001 leaves a handler and a window behind at its end, and tool
    // 9002 fails its ToolInit.
    ClientFolder folder(
        ProbeIni("[9001]\r\nLeakHandler=1\r\nKeepWindow=1\r\n[9002]\r\nFailInit=1\r\n"));
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder.Log();

    const char* reasons[] = {"skip badsig.dll: KEZTOOLINFO signature wrong",
                             "skip noinfo.dll: no KEZTOOLINFO",
                             "skip noinit.dll: no ToolInit",
                             "skip notamodule.dll: not a module",
                             "skip truncated.dll: KEZTOOLINFO too short",
                             "skip version2.dll: KEZTOOLINFO version not 1",
                             "skip aprobe.dll: ToolInit failed (-1)"};
    // Each reason is looked up on its own, so the order in which the modules are tried is not
    // fixed by this test.
    for (const char* reason : reasons)
        EXPECT_NE(Find(log, std::string("LOADER ") + reason), npos) << reason;
    // The failed tool's handlers were registered but never called.
    const Lines failed = ProbeLines(log, 9002);
    // Two lines are all a failed tool may report: its ToolInit and the block check. A third would
    // mean that one of its handlers ran or that ToolEnd was called for it.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], "ToolInit unused=0,0 flag=1");
    // Broadcast 77 still reached the first tool, although the ToolInit it was sent from then
    // failed.
    EXPECT_NE(Find(ProbeLines(log, 9001), "event 1 77 "), npos);
    // The leftover handler is reported after the tool had its chance to clean up in ToolEnd, and
    // the decision to keep the module falls before KEZCORE stops.
    ExpectOnceInOrder(log, {"REPORT 9001 2 ToolEnd 0", "LOADER ToolEnd probetool.dll",
                            "LOADER leftover handler of probetool.dll: kind 11 id 8",
                            "LOADER keep probetool.dll: a window uses it", "KEZCORE stop"});
    EXPECT_EQ(Find(log, "LOADER unloaded probetool.dll"), npos);
}

TEST_F(RunningClient, ToolsLoadInRequirementOrderAndEndInReverse) {
    // Gives the shutdown a child to destroy, since kShutdown contains the step "child 1 destroy".
    ASSERT_TRUE(probe.Run({"children 1"}));
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder.Log();
    const size_t first = Find(log, "LOADER loaded probetool.dll tool 9001");
    const size_t second = Find(log, "LOADER loaded aprobe.dll tool 9002");
    ASSERT_NE(first, npos);
    ASSERT_NE(second, npos);
    // By name aprobe.dll would come before probetool.dll, so loading in alphabetical order would
    // fail here. The reverse order at the end is checked through kShutdown, where aprobe is
    // unloaded first.
    EXPECT_LT(first, second);
    ExpectOnceInOrder(log, kShutdown);
}

TEST(Scenario, ASecondStartHandsOverItsTextAndExits) {
    ClientFolder folder(VersionInf("[Application Information]\r\naddcommand=extra\r\n"));
    Client first;
    // Started minimised so that the cases below can see the hand-over restore the frame.
    ASSERT_TRUE(first.Start(folder, "", SW_SHOWMINIMIZED));
    HWND frame = first.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(IsIconic(frame));
    Probe probe(folder);
    struct Case {
        std::string text;
        std::string line; // commandLine as message 51 carries it
    };
    // The order of the rows matters. The fourth text is refused, so its expected line is the one
    // the third row left behind. In the last row the separating space is added even though there
    // is no text before it.
    const Case cases[] = {
        {"hello there", "hello there extra"},
        {std::string(120, 'a'), std::string(120, 'a') + " extra"}, // 126 characters
        {std::string(123, 'b'), std::string(123, 'b')},            // 128 with addcommand: dropped
        {std::string(127, 'c'), std::string(123, 'b')},            // 128 bytes: the old line stays
        {"", " extra"},
    };
    for (const Case& c : cases) {
        // Limits the checks below to what this case adds to the log; without it the lines of
        // earlier cases would be counted again.
        const size_t mark = probe.Mark();
        Client second;
        ASSERT_TRUE(second.Start(folder, c.text));
        EXPECT_EQ(second.WaitForExit(), 0u) << c.text;
        ASSERT_TRUE(probe.Sync());
        const Lines lines = probe.Since(mark);
        EXPECT_EQ(Count(lines, "event 1 51 "), 1u) << c.text;
        EXPECT_NE(Find(lines, "event 1 51 text=" + c.line), npos) << c.text;
        // The check above accepts a line that merely begins with the expected text. Here a further
        // space after it is ruled out: if " extra" were appended to the 123 b's after all, the
        // first check would still pass and this one would fail.
        EXPECT_EQ(Find(lines, "event 1 51 text=" + c.line + " "), npos) << c.text;
        // A second start must hand over before it initialises any tool, so no ToolInit may turn up
        // in the shared log.
        EXPECT_EQ(Find(lines, "ToolInit"), npos) << c.text;
        EXPECT_FALSE(IsIconic(frame)) << c.text;
        // The hand-over has restored the frame, so it is minimised again; otherwise the IsIconic
        // check of the next case would prove nothing.
        ShowWindow(frame, SW_MINIMIZE);
    }
    EXPECT_EQ(first.CloseFrame(frame), 0u);
}

TEST(Scenario, ATestHeldMutexWithoutFrameExitsQuietly) {
    // The FALSE leaves the mutex without an owner: what the client meets is that the name exists.
    // The open handle keeps the name alive until CloseHandle, so it must stay open until the
    // client has exited.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "_Kez_AppMutex");
    ClientFolder folder;
    Client client;
    ASSERT_TRUE(client.Start(folder));
    EXPECT_EQ(client.WaitForExit(), 0u);
    EXPECT_EQ(FindWindowA("Kez Frame25", nullptr), nullptr);
    // The client must leave before it initialises KEZCORE, even though there is no frame to hand
    // its text to.
    EXPECT_EQ(Find(folder.Log(), "KEZCORE init"), npos);
    CloseHandle(mutex);
}

TEST(Scenario, OnlyTheExactOverrideSkipsTheHandOver) {
    ClientFolder folder;
    Client first;
    ASSERT_TRUE(first.Start(folder));
    HWND frame = first.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Probe probe(folder);
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        bool handOver;
    };
    const DWORD one = 1;
    // The strings are built with length 4 to include the terminating zero, which REG_SZ data is
    // meant to carry. The last row stores the four raw bytes of the number 1.
    const Case cases[] = {
        {"exact Yes", REG_SZ, std::string("Yes", 4), false},
        {"lower-case yes", REG_SZ, std::string("yes", 4), true},
        {"a DWORD", REG_DWORD, std::string(reinterpret_cast<const char*>(&one), 4), true},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kezworks", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Writes the same value name in each case, replacing both data and type, so the next
        // client finds just the setting of its own case.
        RegSetValueExA(key, "Allow Multiple Sessions", 0, c.type,
                       reinterpret_cast<const BYTE*>(c.data.data()),
                       static_cast<DWORD>(c.data.size()));
        RegCloseKey(key);
        const size_t mark = probe.Mark();
        Client second;
        ASSERT_TRUE(second.Start(folder, "override"));
        // The exit code is 0 with and without the hand-over, so it cannot tell the cases apart.
        // That is left to broadcast 51 in the first client's log.
        EXPECT_EQ(second.WaitForExit(), 0u) << c.name;
        ASSERT_TRUE(probe.Sync());
        EXPECT_EQ(Find(probe.Since(mark), "event 1 51 text=override") != npos, c.handOver)
            << c.name;
    }
    // Removes the key together with the value, so that later tests do not start with a setting
    // left over from here.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Kezworks");
    EXPECT_EQ(first.CloseFrame(frame), 0u);
}

TEST_F(RunningClient, DroppedFilesOpenUpToTwentyFive) {
    // The prefix has 8 characters and the extension 4, so 247 x's make 259 in all. With the
    // terminator that is 260, which is MAX_PATH.
    const std::string longPath = "C:\\drop\\" + std::string(259 - 8 - 4, 'x') + ".txt";
    struct Case {
        const char* name;
        int open;
        std::string drop;
        Lines opened;
    };
    // The number of files opened is what is left up to 25. With 20 open, 5 of the 30 dropped files
    // are opened, the first five in order; with 25 open, none are.
    const Case cases[] = {
        {"30 dropped, 20 open",
         20,
         "drop 30",
         {"C:\\drop\\file01.txt", "C:\\drop\\file02.txt", "C:\\drop\\file03.txt",
          "C:\\drop\\file04.txt", "C:\\drop\\file05.txt"}},
        {"30 dropped, 25 open", 25, "drop 30", {}},
        {"a 259-character path", 0, "drop 0 long", {longPath}},
        {"a given path",
         0,
         "dropfile C:\\some folder\\a given.flx",
         {"C:\\some folder\\a given.flx"}},
    };
    for (const Case& c : cases) {
        const size_t mark = probe.Mark();
        // OpenCount is set in the same run and before the drop, so the limit is already in place
        // when the files arrive.
        ASSERT_TRUE(probe.Run({"set OpenCount " + std::to_string(c.open), c.drop}));
        Lines opened;
        // The prefix is 12 characters long, so substr(12) leaves the bare path, including any
        // spaces in it.
        for (const std::string& line : probe.Since(mark))
            if (line.compare(0, 12, "event 11 22 ") == 0)
                opened.push_back(line.substr(12));
        EXPECT_EQ(opened, c.opened) << c.name;
        EXPECT_NE(Find(probe.Since(mark), "id1 306 32 client shown"), npos) << c.name;
    }
    EXPECT_EQ(client.CloseFrame(frame), 0u);
}

// Collects the MDI children's rectangles in screen coordinates, walking from the topmost window
// down. The list follows the Z order and not the order in which the children were made.
std::vector<RECT> ChildRects(HWND frame) {
    std::vector<RECT> rects;
    HWND client = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    for (HWND child = GetWindow(client, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        rects.push_back(r);
    }
    return rects;
}

// Compares each pair once. IntersectRect counts only a non-empty intersection, so windows that
// share an edge, such as 0 to 100 and 100 to 200, do not overlap. With fewer than two rectangles
// the answer is false, so callers that expect false should check the count first.
bool Overlap(const std::vector<RECT>& rects) {
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            RECT both;
            if (IntersectRect(&both, &rects[i], &rects[j]))
                return true;
        }
    return false;
}

TEST_F(RunningClient, CommandKeysAcceleratorsAndMenuCommands) {
    ASSERT_TRUE(probe.Run({"children 2"}));

    // Command keys: codes and virtual keys in hex; "41 <set> <code>" is the broadcast.
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        const char* expected; // a line that must appear, or null
        const char* absent;   // a line that must not appear, or null
        UINT command;         // a menu command posted to the frame first, or 0
    };
    // The rows run in order against one client. Codes are given in hex but logged in decimal, so
    // 84 appears as 132 and 85 as 133. Rows unregister what they register, except the one that
    // registers 85 twice: it leaves one registration for the row after it to remove.
    const Case cases[] = {
        {"Ctrl+F5 falls back to set 0 while set 1 is empty",
         {"key 0 84", "press 74 c", "unkey 0 84"},
         "event 1 41 0 132",
         nullptr,
         0},
        {"Ctrl+Shift+X with set 3 in use but X only in set 1",
         {"key 3 41", "key 1 58", "press 58 cs", "unkey 3 41", "unkey 1 58"},
         nullptr,
         "event 1 41 ",
         0},
        {"Shift+Left with Left in set 2 is refused",
         {"key 2 98", "press 25 s", "unkey 2 98"},
         nullptr,
         "event 1 41 ",
         0},
        {"a key registered twice survives one unregistration",
         {"key 0 85", "key 0 85", "unkey 0 85", "press 75 -"},
         "event 1 41 0 133",
         nullptr,
         0},
        {"and is gone after the second", {"unkey 0 85", "press 75 -"}, nullptr, "event 1 41 ", 0},
        {"Ctrl+Alt+F12 reaches the active child as 65535",
         {"press 7b ca"},
         "child 2 command 65535",
         nullptr,
         0},
        {"1212 to 1311 are posted to kind 1 as message 37", {}, "event 1 37 1212", nullptr, 1212},
        {"0x4000 is posted to kind 6", {}, "event 6 273 4000", nullptr, 0x4000},
        {"0xF000 is not", {}, nullptr, "event 6 273 ", 0xF000},
        {"a system command is not handed to the child", {}, nullptr, "command 61536", SC_CLOSE},
    };
    for (const Case& c : cases) {
        const size_t mark = probe.Mark();
        // Zero means that the row has no menu command. The message is posted and so handled later
        // by the client's own loop, which is why the expected line is waited for.
        if (c.command != 0)
            PostMessageA(frame, WM_COMMAND, c.command, 0);
        ASSERT_TRUE(probe.Run(c.commands)) << c.name;
        if (c.expected != nullptr) {
            EXPECT_TRUE(probe.WaitFor(c.expected, mark)) << c.name;
        }
        // Read after the wait, so a row's absent text is looked for in a log that already holds
        // what the row was expected to produce.
        const Lines lines = probe.Since(mark);
        if (c.absent != nullptr) {
            EXPECT_EQ(Find(lines, c.absent), npos) << c.name;
        }
    }

    // Kind 6 gets full handles, not their low 16 bits.
    size_t mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"ownerdraw"}));
    Lines frameUi;
    for (const std::string& line : probe.Since(mark))
        if (line.compare(0, 8, "event 6 ") == 0)
            frameUi.push_back(line);
    // The list is compared whole, so the order counts and no further event of kind 6 may appear in
    // between.
    const Lines expectedUi = {"event 6 43 item 0 0", "event 6 44 item frame 0", "event 6 279 0 0 0",
                              "event 6 279 popup 0 0", "event 6 2258 toolbar 7 0"};
    EXPECT_EQ(frameUi, expectedUi);

    // Shift+F4 tiles: the cascaded children stop overlapping.
    EXPECT_TRUE(Overlap(ChildRects(frame)));
    ASSERT_TRUE(probe.Run({"press 73 s"}));
    const std::vector<RECT> tiled = ChildRects(frame);
    // Overlap would also be false for one child or none, so both must still be there.
    ASSERT_EQ(tiled.size(), 2u);
    EXPECT_FALSE(Overlap(tiled));

    // Close All asks (1,1,292) with the client hidden; the support library closes the children.
    mark = probe.Mark();
    PostMessageA(frame, WM_COMMAND, 574, 0);
    ASSERT_TRUE(probe.Sync());
    const Lines lines = probe.Since(mark);
    EXPECT_NE(Find(lines, "id1 292 32 client hidden"), npos);
    EXPECT_NE(Find(lines, "child 1 destroy"), npos);
    EXPECT_NE(Find(lines, "child 2 destroy"), npos);
    // The MDI client was hidden while the question was asked and must be visible again once the
    // children are gone.
    EXPECT_TRUE(IsWindowVisible(FindWindowExA(frame, nullptr, "MDIClient", nullptr)));

    EXPECT_EQ(client.CloseFrame(frame), 0u);
}

TEST(Scenario, HooksBusyAndThePaletteInEightBitMode) {
    ClientFolder folder(WkezIni("[wkez]\r\nCOLORMODE=2\r\n"));
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Probe probe(folder);

    // An eating pre-dispatch hook keeps the key from the command keys.
    size_t mark = probe.Mark();
    // The key is registered before the hook goes in, so the missing broadcast is the hook's doing.
    // It stays registered for the second half, where the same press must come through as 132.
    ASSERT_TRUE(probe.Run({"key 0 84", "hook eat", "press 74 -"}));
    Lines lines = probe.Since(mark);
    EXPECT_NE(Find(lines, "hook ate 74"), npos);
    EXPECT_EQ(Find(lines, "event 1 41 "), npos);
    mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"unhook eat", "press 74 -"}));
    lines = probe.Since(mark);
    EXPECT_EQ(Find(lines, "hook ate"), npos);
    EXPECT_NE(Find(lines, "event 1 41 0 132"), npos);

    // Hooks that remove themselves run once.
    mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"hook once", "hook pre-once"}));
    // Gives the client more to do after the hooks have run, so that a hook which was still
    // installed could show up a second time.
    ASSERT_TRUE(probe.Sync());
    lines = probe.Since(mark);
    EXPECT_EQ(Count(lines, "hook once"), 1u);
    EXPECT_EQ(Count(lines, "hook pre-once"), 1u);

    // Busy: SC_CLOSE is dropped and cursor requests go to kind 6.
    mark = probe.Mark();
    ASSERT_TRUE(probe.Command("busy 1"));
    // Posted between "busy 1" and "busy 0", with the Sync after it, so that it is dealt with while
    // the client is busy and not after.
    PostMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(probe.Sync()); // handled while busy
    // WM_SETCURSOR carries the window in wParam, and the hit-test code and mouse message in
    // lParam. With no pointers involved it can be sent from another process.
    SendMessageA(frame, WM_SETCURSOR, reinterpret_cast<WPARAM>(frame),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ASSERT_TRUE(probe.Run({"busy 0"}));
    lines = probe.Since(mark);
    // "id13 0" is what a close asks first. Its absence shows that SC_CLOSE was dropped before the
    // question, not asked and refused.
    EXPECT_EQ(Find(lines, "id13 0"), npos);
    EXPECT_NE(Find(lines, "event 6 32 "), npos);
    EXPECT_TRUE(IsWindow(frame));

    // Palette: the children hear of activation in order; the active child answers the query.
    // Other windows of the desktop may activate the client at any moment, each time with a whole
    // pair; the pair of this call is known by its thread id, and no pair may come before it. A
    // window of ours holds the activation first, so making the frame active inside the handler
    // activates the application again while the first activation is still under way.
    ASSERT_TRUE(probe.Run({"children 1", "set PaletteAnswer 77"}));
    // Puts the client in the inactive state first, so that the TRUE sent below is a real change.
    SendMessageA(frame, WM_ACTIVATEAPP, FALSE, 0);
    const DWORD frameThread = GetWindowThreadProcessId(frame, nullptr);
    HWND holder = CreateWindowExA(0, "STATIC", "holder", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    SetForegroundWindow(holder);
    // The active window belongs to another process's thread, so GetActiveWindow would not show it.
    // GetGUIThreadInfo needs cbSize set, and the result is null if the call fails.
    const auto active = [frameThread] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(frameThread, &info) ? info.hwndActive : nullptr;
    };
    // Waits up to ten seconds for the holder to take the activation. The subtraction is unsigned,
    // so it stays right even when the tick count wraps.
    for (DWORD start = GetTickCount(); active() == frame && GetTickCount() - start < 10000;)
        Sleep(10);
    EXPECT_NE(active(), frame);
    mark = probe.Mark();
    // The lParam of WM_ACTIVATEAPP is a thread id. This made-up one is logged in hex as 5eed and
    // marks the activation sent by the test.
    const LPARAM tag = 0x5eed;
    SendMessageA(frame, WM_ACTIVATEAPP, TRUE, tag);
    lines = probe.Since(mark);
    const size_t ours = Find(lines, "child 1 WM_ACTIVATEAPP 1 5eed");
    ASSERT_NE(ours, npos) << ::testing::PrintToString(lines);
    // The first activation in the log must be ours. If the handler let the nested activation
    // through before its own, another thread id would stand here.
    EXPECT_EQ(Find(lines, "WM_ACTIVATEAPP"), ours) << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "child 1 WM_ACTIVATEAPP 1 5eed"), 1u);
    // Holds for activations from elsewhere as well as ours: the palette line has to be the very
    // next one, so the pairs may not interleave.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, 22, "child 1 WM_ACTIVATEAPP") == 0) {
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], "child 1 WM_PALETTECHANGED 0");
        }
    EXPECT_EQ(active(), frame);
    DestroyWindow(holder);
    SendMessageA(frame, WM_ACTIVATEAPP, FALSE, 0);
    mark = probe.Mark();
    HWND other = GetDesktopWindow();
    SendMessageA(frame, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(other), 0);
    char name[64];
    std::snprintf(name, sizeof name, "child 1 WM_PALETTECHANGED %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(other)));
    // An activation from elsewhere brings its own pair and query, never this handle.
    lines = probe.Since(mark);
    EXPECT_EQ(Count(lines, name), 1u) << ::testing::PrintToString(lines);
    // The desktop may add its own activation lines, so they are allowed but not required. Anything
    // else would be a stray message to the child.
    for (const std::string& line : lines)
        EXPECT_TRUE(line == name || line.compare(0, 25, "child 1 WM_ACTIVATEAPP 1 ") == 0 ||
                    line == "child 1 WM_PALETTECHANGED 0" || line == "child 1 2259")
            << line;
    mark = probe.Mark();
    EXPECT_EQ(SendMessageA(frame, WM_QUERYNEWPALETTE, 0, 0), 77);
    lines = probe.Since(mark);
    // The query sent here accounts for one 2259, and each activation from elsewhere brings
    // another. With no activation the count is 1, with one it is 2.
    EXPECT_EQ(Count(lines, "child 1 2259"), 1 + Count(lines, "child 1 WM_ACTIVATEAPP 1"))
        << ::testing::PrintToString(lines);

    EXPECT_EQ(client.CloseFrame(frame), 0u);
}

TEST_F(RunningClient, TheIdleTimerFiresOncePerArm) {
    // Carries the REPORT prefix because folder.WaitForLine looks at the raw log, while the lines
    // from probe.Since come without it.
    const std::string fired = "REPORT 9001 2 event 1 44";

    // One 44 per arm, however long the wait.
    size_t mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"idle interval 50", "idle arm"}));
    ASSERT_TRUE(folder.WaitForLine(fired, mark, 5000));
    // Six intervals of 50, so a timer that repeated would have fired again by now.
    Sleep(300);
    ASSERT_TRUE(probe.Sync());
    EXPECT_EQ(Count(probe.Since(mark), "event 1 44"), 1u);

    // None after a stop.
    mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"idle arm", "idle stop"}));
    Sleep(300);
    ASSERT_TRUE(probe.Sync());
    EXPECT_EQ(Count(probe.Since(mark), "event 1 44"), 0u);

    // A new interval waits for the next arm.
    mark = probe.Mark();
    // The order is the point: the timer is armed while the interval is 50 and the interval changed
    // afterwards. That it still fires within 5000 shows that the running timer kept the old one.
    ASSERT_TRUE(probe.Run({"idle arm", "idle interval 60000"}));
    ASSERT_TRUE(folder.WaitForLine(fired, mark, 5000));
    mark = probe.Mark();
    // This arm takes up the 60000, so nothing may fire during the 300 waited here.
    ASSERT_TRUE(probe.Run({"idle arm"}));
    Sleep(300);
    ASSERT_TRUE(probe.Sync());
    EXPECT_EQ(Count(probe.Since(mark), "event 1 44"), 0u);

    EXPECT_EQ(client.CloseFrame(frame), 0u);
}

TEST(Scenario, ARefusedCloseLeavesTheClientRunning) {
    ClientFolder folder(ProbeIni("[9001]\r\nCloseAnswer=0\r\n"));
    Client client;
    ASSERT_TRUE(client.Start(folder));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    Probe probe(folder);
    ASSERT_TRUE(probe.Run({"children 1"}));
    size_t mark = probe.Mark();
    PostMessageA(frame, WM_CLOSE, 0, 0);
    // The second request to end, this time through the session. The answer 0 refuses it, and
    // together with the posted WM_CLOSE it accounts for the two "id13 0" lines counted below.
    EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 0);
    // The client must not only exist but keep working: the idle timer firing shows that its
    // message loop still runs after the refusals.
    ASSERT_TRUE(probe.Run({"idle interval 50", "idle arm"}));
    EXPECT_TRUE(folder.WaitForLine("REPORT 9001 2 event 1 44", mark, 5000));
    EXPECT_TRUE(IsWindow(frame));
    const Lines lines = probe.Since(mark);
    EXPECT_EQ(Count(lines, "id13 0"), 2u);
    EXPECT_EQ(Find(lines, "code 0 20095c"), npos);

    // Agreed now: the whole shutdown, each step once.
    mark = probe.Mark();
    ASSERT_TRUE(probe.Command("set CloseAnswer -1"));
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    ExpectOnceInOrder(folder.Log(), kShutdown, mark);
}

TEST_F(RunningClient, EndOfSessionShutsDownOnceAndExitsZero) {
    ASSERT_TRUE(probe.Run({"children 1"}));
    const size_t mark = probe.Mark();
    EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 1);
    DWORD_PTR answer = 0;
    // The client shuts down inside this message, so the send is limited to ten seconds. The
    // outcome is judged by the exit code and the log, and answer is not looked at.
    SendMessageTimeoutA(frame, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer);
    EXPECT_EQ(client.WaitForExit(), 0u);
    ExpectOnceInOrder(folder.Log(), kShutdown, mark);
    // The placement must also be saved on this way out, which does not pass through WM_CLOSE.
    EXPECT_NE(Find(folder.Ini(), "WPSHOWCMD="), npos);
}

TEST(Scenario, PlacementIsKeptInTheProfile) {
    // No placement stored: maximised; the toolbar's layout hidden and shown.
    {
        // The inner block ends the first client and its folder before the second part starts with
        // a folder of its own.
        ClientFolder folder;
        Client client;
        ASSERT_TRUE(client.Start(folder));
        HWND frame = client.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(IsZoomed(frame));
        Probe probe(folder);
        size_t mark = probe.Mark();
        ASSERT_TRUE(probe.Run({"rects", "toolbar 30", "rects", "toolbar 0"}));
        RECT area;
        GetClientRect(frame, &area);
        // Repeats the frame's present size, so the layout is worked out again without the toolbar
        // and the third "rects" can be compared with the first.
        SendMessageA(frame, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(area.right, area.bottom));
        ASSERT_TRUE(probe.Run({"rects"}));
        const long w = area.right;
        const long h = area.bottom;
        char hidden[128];
        char shown[128];
        std::snprintf(hidden, sizeof hidden,
                      "rects frame %ld %ld client 0 0 %ld %ld toolbar hidden", w, h, w, h);
        // The numbers are edges and not sizes. In a 1000 by 700 frame the client runs from 0,30 to
        // 1000,700 and the toolbar from 0,0 to 1000,30.
        std::snprintf(shown, sizeof shown,
                      "rects frame %ld %ld client 0 30 %ld %ld toolbar shown 0 0 %ld 30", w, h, w,
                      h, w);
        // Only the rectangles: the probe's start-up events may still be logged after the mark.
        Lines lines = probe.Since(mark);
        std::erase_if(lines,
                      [](const std::string& line) { return line.compare(0, 6, "rects ") != 0; });
        ASSERT_EQ(lines.size(), 3u);
        // Compared as a prefix, since the line may go on after "hidden". The shown line is
        // compared whole.
        EXPECT_EQ(lines[0].substr(0, std::strlen(hidden)), hidden);
        EXPECT_EQ(lines[1], shown);
        EXPECT_EQ(lines[2].substr(0, std::strlen(hidden)), hidden);
        EXPECT_EQ(client.CloseFrame(frame), 0u);
        // Ten keys, in table order.
        const char* keys[] = {
            "WPFLAGS=",     "WPSHOWCMD=", "WPPTMINPOSX=", "WPPTMINPOSY=", "WPPTMAXPOSX=",
            "WPPTMAXPOSY=", "WPNPOSTOP=", "WPNPOSBOT=",   "WPNPOSLEFT=",  "WPNPOSRIGHT="};
        const Lines ini = folder.Ini();
        // One section line and ten keys, checked before they are indexed.
        ASSERT_GE(ini.size(), 11u);
        EXPECT_EQ(ini[0], "[Window]");
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(ini[i + 1].substr(0, std::strlen(keys[i])), keys[i]);
    }
    // A stored placement with negatives: applied, saved as it was, applied again.
    ClientFolder folder(WkezIni("[Window]\r\nWPFLAGS=0\r\nWPSHOWCMD=1\r\nWPPTMINPOSX=-1\r\n"
                                "WPPTMINPOSY=-1\r\nWPPTMAXPOSX=-1\r\nWPPTMAXPOSY=-1\r\n"
                                "WPNPOSTOP=20\r\nWPNPOSBOT=420\r\nWPNPOSLEFT=-30\r\n"
                                "WPNPOSRIGHT=570\r\n"));
    // The second start reads what the first one saved, so a placement that changed on its way
    // through the profile would show up here.
    for (int start = 0; start < 2; ++start) {
        Client client;
        ASSERT_TRUE(client.Start(folder));
        HWND frame = client.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        Probe probe(folder);
        const size_t mark = probe.Mark();
        ASSERT_TRUE(probe.Run({"placement"}));
        // The line gives left, top, right and bottom, while the profile lists top, bottom, left
        // and right; a mix-up of the two orders would swap 20 and -30.
        EXPECT_EQ(probe.Since(mark).front(),
                  "placement show 1 normal -30 20 570 420 zoomed 0 iconic 0")
            << "start " << start;
        EXPECT_EQ(client.CloseFrame(frame), 0u);
        const Lines ini = folder.Ini();
        for (const char* kept : {"WPPTMAXPOSY=-1", "WPNPOSLEFT=-30", "WPNPOSTOP=20"})
            EXPECT_NE(Find(ini, kept), npos) << kept;
    }
}

TEST(Scenario, TheCrashFilterWritesOnlyWhenAsked) {
    struct Case {
        const char* arguments;
        bool written;
    };
    // The quotes in the last row are part of the command line. A quoted -D must not count as the
    // switch.
    const Case cases[] = {{"-D", true}, {"/d", true}, {"", false}, {"\"-D\"", false}};
    // Without the filter the system's crash handling runs; it must not wait for a click.
    const DWORD off = 0;
    RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Wine\\WineDbg", "ShowCrashDialog", REG_DWORD,
                    &off, sizeof off);
    for (const Case& c : cases) {
        ClientFolder folder;
        Client client;
        ASSERT_TRUE(client.Start(folder, c.arguments));
        HWND frame = client.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(Probe(folder).Command("fault"));
        const DWORD code = client.WaitForExit();
        const Lines diag = folder.Diag();
        EXPECT_EQ(Find(diag, "2052=C0000005") != npos, c.written) << c.arguments;
        // Without the filter the system decides how the process ends, so the exit code is checked
        // only for the cases that write records.
        if (!c.written)
            continue;
        EXPECT_EQ(code, 0xC0000005u) << c.arguments;
        // Counted, not just found: a filter that ran twice would write its records twice.
        for (const char* record : {"13=RAX=", "13=RSI=", "13= CS=", "13=RIP=", "dump=UAE"})
            EXPECT_EQ(Count(diag, record), 1u) << record;
        // The fault is raised inside the probe module, so the records have to name it.
        EXPECT_NE(Find(diag, "probetool.dll"), npos);
    }
}

// The shutdown of kShutdown with one step replaced.
std::vector<std::string> ShutdownWith(const std::string& step, const std::string& instead) {
    // Works on a copy, so kShutdown stays as it is for other tests. The step must be one of its
    // entries word for word, because the result of find is written through without a check.
    std::vector<std::string> steps = kShutdown;
    *std::find(steps.begin(), steps.end(), step) = instead;
    return steps;
}

// Starts a client in folder; its frame once the start-up has run, else null.
HWND StartClient(Client& client, const ClientFolder& folder) {
    return client.Start(folder) ? client.WaitForFrame() : nullptr;
}

// A client folder's probe settings, by what they show.
struct ProbeCase {
    const char* name;
    std::string ini;
};

TEST(Scenario, OnlyTheFramesOwnEndEndsTheClient) {
    struct Case {
        const char* name;
        std::function<void(HWND frame, const Probe& probe)> act;
        bool ends; // the loop ends; otherwise the client goes on until closed
    };
    const Case cases[] = {
        {"another process posts WM_QUIT",
         [](HWND frame, const Probe&) { PostMessageA(frame, WM_QUIT, 0x3F2, 0); }, true},
        {"a tool posts its quit", [](HWND, const Probe& probe) { probe.Command("quit 7"); }, true},
        {"another process sends 2 MB of copied data",
         [](HWND frame, const Probe&) {
             // The client drops it: no answer comes back.
             std::string bytes(2u << 20, 'x');
             // WM_COPYDATA passes the block to the other process for the length of the call, so a
             // local string is enough. 2u << 20 is 2097152 bytes. The send is limited to ten
             // seconds because no answer is expected.
             COPYDATASTRUCT data = {};
             data.dwData = 1;
             data.cbData = static_cast<DWORD>(bytes.size());
             data.lpData = bytes.data();
             DWORD_PTR answer = 0;
             SendMessageTimeoutA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_NORMAL, 10000, &answer);
         },
         false},
    };
    for (const Case& c : cases) {
        ClientFolder folder;
        Client client;
        HWND frame = StartClient(client, folder);
        ASSERT_NE(frame, nullptr) << c.name;
        Probe probe(folder);
        ASSERT_TRUE(probe.Run({"children 1"})) << c.name;
        // Taken after the child is open and before the act, so that the shutdown is looked for
        // only in what the act sets off.
        const size_t mark = probe.Mark();
        c.act(frame, probe);
        if (!c.ends) {
            // The Sync shows that the loop still answers after the act. The close that follows
            // must then bring the same complete shutdown as the other cases.
            EXPECT_TRUE(probe.Sync()) << c.name;
            EXPECT_EQ(client.CloseFrame(frame), 0u) << c.name;
        } else {
            // The exit code is 0, not the 0x3F2 carried by the posted WM_QUIT and not the 7 of the
            // tool's quit.
            EXPECT_EQ(client.WaitForExit(), 0u) << c.name;
        }
        ExpectOnceInOrder(folder.Log(), kShutdown, mark);
        EXPECT_NE(Find(folder.Ini(), "WPSHOWCMD="), npos) << c.name;
    }
}

TEST(Scenario, AChildOfAnotherThreadIsAskedToCloseAndLeft) {
    ClientFolder folder;
    Client client;
    HWND frame = StartClient(client, folder);
    ASSERT_NE(frame, nullptr);
    Probe probe(folder);
    const size_t mark = probe.Mark();
    ASSERT_TRUE(probe.Run({"children 1", "foreign"}));
    // The foreign child is made on its own thread and may come up after Run has returned, so the
    // close has to wait for it.
    ASSERT_TRUE(probe.WaitFor("foreign ready", mark));
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder.Log();
    // Its procedure is the probe's, so the probe stays loaded.
    ExpectOnceInOrder(log,
                      ShutdownWith("LOADER unloaded probetool.dll",
                                   "LOADER keep probetool.dll: a window uses it"),
                      mark);
    // The request has to fall between event 45 and the shutdown timer. It is checked apart from
    // the list because its line begins with text that the test does not fix.
    const size_t asked = Find(log, "of another thread asked to close", mark);
    ASSERT_NE(asked, npos);
    EXPECT_LT(Find(log, "REPORT 9001 2 event 1 45 ", mark), asked);
    EXPECT_LT(asked, Find(log, "TIMER shutdown", mark));
}

// For each case a client with the case's probe settings: act runs while it does, then the frame
// is closed as the user would (exit code 0) and check reads the log.
void ForEachProbeCase(const std::vector<ProbeCase>& cases,
                      const std::function<void(const ProbeCase&, const Probe&)>& act,
                      const std::function<void(const ProbeCase&, const Lines& log)>& check) {
    for (const ProbeCase& c : cases) {
        ClientFolder folder(ProbeIni(c.ini));
        Client client;
        HWND frame = StartClient(client, folder);
        // Returns from this helper alone, so the remaining cases are skipped but the calling test
        // carries on.
        ASSERT_NE(frame, nullptr) << c.name;
        act(c, Probe(folder));
        EXPECT_EQ(client.CloseFrame(frame), 0u) << c.name;
        // Called after the client has exited, so the log it gets includes the unloading of the
        // modules.
        check(c, folder.Log());
    }
}

TEST(Scenario, AModuleStaysWhileAWindowUsesIt) {
    // The cases differ in how the window can be found and when it matters. A popup is an ordinary
    // top-level window, but message-only windows are left out by EnumWindows. The third case loads
    // aprobe normally, so its window counts at the regular end and not after a failed ToolInit.
    ForEachProbeCase(
        {
            {"a popup of a failed ToolInit", "[9002]\r\nFailInit=1\r\nEarlyWindow=1\r\n"},
            {"a message-only window of a failed ToolInit",
             "[9002]\r\nFailInit=1\r\nEarlyWindow=2\r\n"},
            {"a message-only window at the end", "[9002]\r\nEarlyWindow=2\r\n"},
        },
        [](const ProbeCase& c, const Probe& probe) {
            // The popup takes part in the desktop's life while the client runs.
            EXPECT_TRUE(probe.Run({"children 2", "toolbar 20", "rects"})) << c.name;
        },
        [](const ProbeCase& c, const Lines& log) {
            EXPECT_NE(Find(log, "LOADER keep aprobe.dll: a window uses it"), npos) << c.name;
            EXPECT_EQ(Find(log, "LOADER unloaded aprobe.dll"), npos) << c.name;
            // Only the module with the window stays; keeping aprobe must not hold back probetool.
            EXPECT_NE(Find(log, "LOADER unloaded probetool.dll"), npos) << c.name;
        });
}

TEST(Scenario, ARegistrationIsChargedToTheToolThatMakesIt) {
    // Probetool registers from its handler of aprobe's broadcast 77, while aprobe's ToolInit
    // runs: the registration is probetool's, live at once, and ends with probetool.
    ForEachProbeCase(
        {
            {"aprobe fails", "[9001]\r\nRegisterOn77=1\r\n[9002]\r\nFailInit=1\r\n"},
            {"aprobe loads", "[9001]\r\nRegisterOn77=1\r\n"},
        },
        [](const ProbeCase& c, const Probe& probe) {
            const size_t mark = probe.Mark();
            // Reaches the handler that was registered during broadcast 77. In the first case
            // aprobe has already failed by then, so the handler must have outlived that failure.
            EXPECT_TRUE(probe.Run({"late 5"})) << c.name;
            EXPECT_NE(Find(probe.Since(mark), "late 5"), npos) << c.name;
        },
        [](const ProbeCase& c, const Lines& log) {
            EXPECT_EQ(Find(log, "LOADER leftover handler of aprobe.dll: kind 1 id 7700"), npos)
                << c.name;
            // No leftover may be reported for probetool either, so the registration has to be gone
            // by the time its ToolEnd has been dealt with.
            EXPECT_EQ(Find(log, "LOADER leftover handler of probetool.dll"), npos) << c.name;
        });
}

// A window of the frame's class on a thread that never takes its messages.
class HungFrame {
public:
    HungFrame() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Kez Frame25";
        RegisterClassA(&wc);
        // Both events are made before the thread starts, because Run uses them. They are
        // manual-reset, so a signal stays on even if the other side begins to wait later.
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        // Holds the constructor until Run has stored the window, so callers can read it at once.
        // If the window could not be made it is null, which the test checks.
        WaitForSingleObject(ready_, 30000);
    }
    // The order matters: the thread is released and waited for first, since a window must be
    // destroyed by its own thread. The class is unregistered last, as that fails while a window of
    // it exists.
    ~HungFrame() {
        SetEvent(release_);
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
        CloseHandle(ready_);
        CloseHandle(release_);
        UnregisterClassA("Kez Frame25", GetModuleHandleA(nullptr));
    }
    // The thread keeps a pointer to this object, and the destructor closes the handles, so a copy
    // would close them a second time.
    HungFrame(const HungFrame&) = delete;
    HungFrame& operator=(const HungFrame&) = delete;
    HWND window = nullptr;

private:
    static DWORD WINAPI Run(LPVOID self) {
        auto* hung = static_cast<HungFrame*>(self);
        hung->window = CreateWindowExA(0, "Kez Frame25", "hung", WS_OVERLAPPED, 0, 0, 100, 100,
                                       nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetEvent(hung->ready_);
        // Waits without a message loop, so messages sent from other processes get no answer while
        // the object lives. This is what makes the window look hung.
        WaitForSingleObject(hung->release_, INFINITE);
        DestroyWindow(hung->window);
        return 0;
    }
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    HANDLE thread_ = nullptr;
};

TEST(Scenario, AHandOverToAHungClientGivesUp) {
    // Declared first and so destroyed last: the window stays hung until the second client is done.
    HungFrame hung;
    ASSERT_NE(hung.window, nullptr);
    ClientFolder folder;
    Client second;
    ASSERT_TRUE(second.Start(folder, "text"));
    // That the client exits at all shows that the hand-over has a time limit. It must also not
    // start up in place of the hung one, which the check for "KEZCORE init" covers.
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_EQ(Find(folder.Log(), "KEZCORE init"), npos);
}

} // namespace
