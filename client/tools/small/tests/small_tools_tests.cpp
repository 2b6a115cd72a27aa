// The small tools through their handlers and the support library's routing: the inquiry
// atoms with their log lines, the blank test atoms, the update stub, and the modules' exports
// and module-info bytes.
#include "kezcore.h"
#include "prompt_recorder.h"
#include "system_inquiry.h"
#include "template_tools.h"
#include "test_support.h"
#include "tool_module.h"
#include "tool_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// Sends atoms to the tools as the service does and checks three things for each: the status, the
// result and the log lines written. Atom and TextAtom build the argument block, and the fixtures
// start a tool before each of their tests and end it afterwards. Router, log and tool state belong
// to the process, so the tests read the log from a mark and count what is still registered at the
// end. The context set by atom 80 stays for the atoms after it, so the order of calls inside a
// test matters.
std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// What one atom gave back. A status of 1 with result 99 means that the atom was taken but the
// caller's default result was left alone.
struct AtomAnswer {
    int32_t status;
    intptr_t result;
    // Reads any nonzero result as the address of a terminated string, so use it only on atoms that
    // answer text. The default 99 would be read as an address too.
    std::string text() const {
        return result != 0 ? reinterpret_cast<const char*>(result) : "(null)";
    }
};

// The default of 99 differs from the 0, 1 and 2 that atoms answer, so an untouched result can be
// told from a real one.
AtomAnswer Atom(int set, int atom, const void* data, size_t length, intptr_t defaultResult = 99) {
    AtomArgs args = {
        0, reinterpret_cast<intptr_t>(data), static_cast<intptr_t>(length), 7, 0, defaultResult};
    // The 6 has to match the number of words filled in above. The block lies on the stack, so it
    // is valid only while the send runs.
    AtomAnswer answer = {};
    answer.result = SendToolMessageV(TOOL_KIND_ATOM, set, atom, &answer.status, 6,
                                     reinterpret_cast<const intptr_t*>(&args));
    return answer;
}

AtomAnswer TextAtom(int set, int atom, const std::string& text) {
    // The length leaves out the string's own terminator.
    return Atom(set, atom, text.data(), text.size()); // unterminated, as the service sends it
}

// Registrations whose handler is one of the given.
size_t RegistrationsOf(std::initializer_list<ToolHandler> handlers) {
    size_t count = 0;
    // RemoveIf serves as a plain walk here: the predicate answers false for each registration, so
    // nothing is removed while counting.
    kezcore::Router().RemoveIf([&](const kezcore::ToolRouter::Registration& reg) {
        count += std::find(handlers.begin(), handlers.end(), reg.handler) != handlers.end();
        return false;
    });
    return count;
}

using Lines = std::vector<std::string>;

// MemoryTotalProc takes no arguments, so the size to answer travels through this global.
uint64_t g_memory;
uint64_t InjectedMemory() {
    return g_memory;
}

// Block and record are members because Init is given their addresses and the tool stays registered
// until TearDown.
class InquiryTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartLibraryOnce();
        record_ = {};
        // The report lines carry this number, and Reported() filters on it.
        record_.diagWord = keztodby::kToolId;
        record_.instance = GetModuleHandleA(nullptr);
        ASSERT_EQ(keztodby::Init(&block_, &record_), 0);
        // Taken after Init, so lines written while starting do not count as the test's own.
        mark_ = LogLineCount();
    }
    // The memory procedure outlives the fixture, so it is put back here; otherwise a later test
    // would still get the injected size.
    void TearDown() override {
        EXPECT_EQ(keztodby::End(0), 1);
        EXPECT_EQ(RegistrationsOf({keztodby::AtomHandler}), 0u);
        keztodby::SetMemoryTotalProc(nullptr);
    }
    AtomAnswer Run(int atom, const std::string& text) { return TextAtom(10, atom, text); }
    // Sends a null pointer and length 0, the "no data" case that several atoms treat differently
    // from text.
    AtomAnswer Run(int atom) { return Atom(10, atom, nullptr, 0); }
    // Leaves a "Context set to" line in the log, so tests call Reported() afterwards to drop it. A
    // failed ASSERT leaves only this helper, and the test goes on.
    void SetContext(const std::string& path) { ASSERT_EQ(Run(80, path).status, 1); }
    // The tool's report lines since the last call, without their lead.
    std::vector<std::string> Reported() {
        std::vector<std::string> lines;
        // The lead "REPORT 111 5 " is 13 characters long, which is the count cut off each line
        // below.
        for (const std::string& line : LogLinesSince(mark_, "REPORT 111 5 "))
            lines.push_back(line.substr(13));
        // Moving the mark makes each call answer only the lines written since the one before.
        mark_ = LogLineCount();
        return lines;
    }

    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
    size_t mark_ = 0;
};

TEST_F(InquiryTest, ContextAndDirectoryPart) {
    // Without data atom 80 sets nothing: the default result stays and no line is reported.
    EXPECT_EQ(Run(80).result, 99);
    EXPECT_EQ(Reported(), Lines{});
    const auto set = Run(80, "C:\\a\\b.dll");
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.result, 99);
    EXPECT_EQ(Reported(), Lines{"Context set to [C:\\a\\b.dll]"});
    EXPECT_EQ(Run(83).text(), "C:\\a");
    EXPECT_EQ(Reported(), Lines{"Path returned is [C:\\a]"});
    // A context without a backslash has no directory part, and the answer is an empty text, not a
    // null result, which text() would show as "(null)".
    SetContext("b.dll");
    EXPECT_EQ(Run(83).text(), "");
    // Atom 85 gives no result of its own, and the directory request after it answers the same as
    // the one before.
    EXPECT_EQ(Run(85).result, 99);
    EXPECT_EQ(Run(83).text(), "");
    Reported();
    // 600 unterminated bytes make a context of 511 characters.
    const std::string longText(600, 'x');
    Run(80, longText);
    EXPECT_EQ(Reported(), Lines{"Context set to [" + std::string(511, 'x') + "]"});
}

TEST_F(InquiryTest, VersionsFoundAndCompared) {
    const std::string b0 = WinePath(VERSION_B0_DLL);
    const std::string e4 = WinePath(VERSION_E4_DLL);
    const std::string none = WinePath(VERSION_NONE_DLL);
    SetContext(b0);
    Reported();
    struct Case {
        const char* data; // null: no data
        intptr_t result;
    };
    for (const Case& c :
         {Case{"1.2.3.4", 0}, Case{"1.2.3.5", 1}, Case{"1.2", 2}, Case{nullptr, 0}}) {
        SCOPED_TRACE(c.data ? c.data : "(none)");
        const auto answer = c.data ? Run(81, c.data) : Run(81);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(Reported(), Lines{"Version of [" + b0 + "] found is [1.2.3.4] "});
    }
    EXPECT_EQ(Run(82).text(), "1.2.3.4");
    // Changing the context must change the answer at once, so a version remembered from the first
    // file would show up here.
    SetContext(e4);
    EXPECT_EQ(Run(82).text(), "2.0.0.1");
    EXPECT_EQ(Run(81, "2.0.0.1").result, 0);
    SetContext(none);
    Reported();
    // A file without a version counts as older than "1". With no data either, the answer is 0, as
    // for equal versions.
    EXPECT_EQ(Run(81, "1").result, 1);
    EXPECT_EQ(Run(81).result, 0);
    EXPECT_EQ(Run(82).result, 0);
    // Three copies, one for each of the three requests above: atom 82 reports the same line as
    // atom 81.
    const Lines expected(3, "Version of [" + none + "] found is [NULL] ");
    EXPECT_EQ(Reported(), expected);
}

TEST_F(InquiryTest, ModulesFilesAndTheWindowsDirectory) {
    // kernel32.dll is loaded in every Win32 process, so the positive case does not depend on the
    // test program.
    SetContext("kernel32.dll");
    Reported();
    EXPECT_EQ(Run(84).result, 1);
    SetContext("nosuchmodule.dll");
    Reported();
    EXPECT_EQ(Run(84).result, 0);
    EXPECT_EQ(Reported(), Lines{"[nosuchmodule.dll] is not loaded in memory."});
    const std::string exists = WinePath(VERSION_B0_DLL);
    SetContext(exists);
    Reported();
    EXPECT_EQ(Run(86).result, 1);
    EXPECT_EQ(Reported(), Lines{"[" + exists + "] is a valid file."});
    SetContext(exists + ".missing");
    Reported();
    EXPECT_EQ(Run(86).result, 0);
    EXPECT_EQ(Reported(), Lines{"[" + exists + ".missing] is not valid file."});
    char windows[MAX_PATH];
    // The expected directory is asked from Windows, since it differs between machines.
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(Run(87).text(), windows);
    EXPECT_EQ(Reported(), Lines{"[" + std::string(windows) + "] is the current Windows directory."});
}

TEST_F(InquiryTest, RegistryValuesByRootName) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KezTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Writes the key's unnamed default value, the one the cases read. The size of 4 counts the
    // terminator of "abc".
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4);
    RegCloseKey(key);
    Reported();
    struct Case {
        const char* data;
        const char* value; // null: result 0
        Lines lines;
    };
    // Data has the form root:key, and the root name matches in either case. An unknown root
    // answers an empty text and reports "[]", while a missing colon, an empty root or a missing
    // key answers 0 and reports "[NULL]".
    const Case cases[] = {
        {"HKEY_CURRENT_USER:Software\\KezTest",
         "abc",
         {"Checking key - [HKEY_CURRENT_USER:Software\\KezTest] ", "Value is [abc]."}},
        {"hkey_current_user:Software\\KezTest",
         "abc",
         {"Checking key - [hkey_current_user:Software\\KezTest] ", "Value is [abc]."}},
        {"HKEY_NOPE:Software", "", {"Checking key - [HKEY_NOPE:Software] ", "Value is []."}},
        {"Software", nullptr, {"Checking key - [Software] ", "Value is [NULL]."}},
        {":x", nullptr, {"Checking key - [:x] ", "Value is [NULL]."}},
        {"HKEY_CURRENT_USER:Software\\KezTestMissing",
         nullptr,
         {"Checking key - [HKEY_CURRENT_USER:Software\\KezTestMissing] ", "Value is [NULL]."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto answer = Run(88, c.data);
        EXPECT_EQ(answer.status, 1);
        if (c.value == nullptr)
            EXPECT_EQ(answer.result, 0);
        else
            EXPECT_EQ(answer.text(), c.value);
        EXPECT_EQ(Reported(), c.lines);
    }
    // Without data the result is set to 0, not left at 99, and not even the "Checking key" line is
    // reported.
    EXPECT_EQ(Run(88).result, 0);
    EXPECT_EQ(Reported(), Lines{});
    // The key lives in the user's registry and would outlast the test run.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KezTest");
}

// The size is divided by 1024000 and rounded down: 67108864 bytes give 65.536, so 65, and
// 8589934592 give 8388. The largest input gives a quotient far beyond 32 bits, and the answer
// stops at 0xFFFFFFFF instead of wrapping.
TEST_F(InquiryTest, MemoryInUnitsOf1024000Bytes) {
    keztodby::SetMemoryTotalProc(InjectedMemory);
    for (auto [bytes, megabytes] : {std::pair<uint64_t, intptr_t>{67108864, 65},
                                    {8589934592ULL, 8388},
                                    {0, 0},
                                    {UINT64_MAX, 0xFFFFFFFF}}) {
        g_memory = bytes;
        EXPECT_EQ(Run(89).result, megabytes) << bytes;
        EXPECT_EQ(Reported(),
                  Lines{"This machine has " + std::to_string(megabytes) + " Megabytes installed."});
    }
}

TEST_F(InquiryTest, OtherAtomsAreNotTaken) {
    // 79 and 90 lie just outside the tool's atoms 80 to 89.
    for (int atom : {0, 79, 90, 255}) {
        const auto answer = Run(atom, "x");
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.result, 99);
    }
    // Starting at 5 shows that the handler itself writes the 0. The null argument block shows that
    // it is not read.
    int32_t status = 5;
    EXPECT_EQ(keztodby::MsgHandler(1, &status, 0, nullptr), 0);
    EXPECT_EQ(status, 0);
    status = 5;
    EXPECT_EQ(keztodby::NotifyHandler(1, &status, 0, nullptr), 0);
    EXPECT_EQ(status, 0);
}

TEST(ToolStart, AFailedRegistrationFailsTheStartAndLeavesNothing) {
    StartLibraryOnce();
    SharedInfoBlock block = {};
    ToolRecord record = {};
    // Takes the tool's own place first, so that the registration inside Init is refused.
    ASSERT_TRUE(RegisterToolHandler(2, 10, keztodby::AtomHandler, nullptr, 0));
    EXPECT_EQ(keztodby::Init(&block, &record), -1);
    // The one left is the test's own: the failed Init neither added a second nor removed the
    // first.
    EXPECT_EQ(RegistrationsOf({keztodby::AtomHandler}), 1u);
    // Has to go before another test starts the tool, or that Init would fail as well.
    UnregisterToolHandler(2, 10, keztodby::AtomHandler);
    ASSERT_TRUE(RegisterToolHandler(8, TOOL_ID_BROADCAST, kezupdat::ObjNotifyHandler, nullptr, 0));
    // A null instance is enough, because Init only stores it.
    EXPECT_EQ(kezupdat::Init(nullptr, &block, &record), -1);
    UnregisterToolHandler(8, TOOL_ID_BROADCAST, kezupdat::ObjNotifyHandler);
    EXPECT_EQ(RegistrationsOf({kezupdat::ObjNotifyHandler}), 0u);
}

class BlankTestTool : public ::testing::Test {
protected:
    void SetUp() override {
        StartLibraryOnce();
        // The frame is created without the visible style. It exists so that the tool has a real
        // window to own its message box.
        frame_ = CreateWindowExA(0, "STATIC", "frame", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        block_.frameWindow = frame_;
        record_.diagWord = kezblnk3::kToolId;
        ASSERT_EQ(kezblnk3::Init(&block_, &record_), 0);
    }
    // The tool ends before its frame window is destroyed, so it is not left registered with a dead
    // handle.
    void TearDown() override {
        EXPECT_EQ(kezblnk3::End(0), 1);
        EXPECT_EQ(RegistrationsOf({kezblnk3::AtomHandler}), 0u);
        DestroyWindow(frame_);
    }
    HWND frame_ = nullptr;
    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
};

TEST_F(BlankTestTool, AtomZeroShowsTheTestBox) {
    // Created before the atom is sent, so that the box is recorded.
    prompt_test::PromptRecorder recorder;
    const auto answer = Atom(52, 0, nullptr, 0);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.result, 99);
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This test worked");
    EXPECT_EQ(boxes[0].caption, "BLANK_TEST");
    EXPECT_EQ(boxes[0].type, 0x2030u);
    EXPECT_EQ(boxes[0].owner, frame_);
}

TEST_F(BlankTestTool, AtomOneSendsTheNumberInAGroup) {
    const uint8_t six[] = {0, 0, 1, 2, 3, 4};
    struct Case {
        const uint8_t* data;
        size_t length;
        const char* packet;
    };
    // The number is the first four bytes at most, high byte first. Six bytes 0, 0, 1, 2, 3, 4 give
    // 00000102, and the last two are ignored. Three bytes 1, 2, 3 give 00010203, padded on the
    // left, and no data gives 0.
    for (const Case& c : {Case{six, 6, "PACKET f1 k159 s10 14/0=00000102"},
                          Case{nullptr, 0, "PACKET f1 k159 s10 14/0=00000000"},
                          Case{six + 2, 3, "PACKET f1 k159 s10 14/0=00010203"}}) {
        const size_t mark = LogLineCount();
        const auto answer = Atom(52, 1, c.data, c.length);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.result, 99);
        std::vector<std::string> lines;
        // Takes every new line but keeps only groups and packets, so the check covers their order
        // and ignores other logging.
        for (const std::string& line : LogLinesSince(mark, ""))
            if (line.rfind("GROUP", 0) == 0 || line.rfind("PACKET", 0) == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"GROUP +", c.packet, "GROUP -"}));
    }
}

TEST_F(BlankTestTool, AtomTwoAnswersAKeptText) {
    const auto answer = Atom(52, 2, nullptr, 0);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.text(), "0"); // kezblank is not loaded here
    Atom(52, 1, nullptr, 0);
    // Reads the earlier address again: another atom in between must not disturb the text, which
    // only the next atom 2 replaces.
    EXPECT_STREQ(reinterpret_cast<const char*>(answer.result), "0");
    const auto other = Atom(52, 3, "x", 1);
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.result, 99);
}

TEST(UpdateStub, ObjectsOfItsIdAreSeenButNeverTaken) {
    StartLibraryOnce();
    SharedInfoBlock block = {};
    ToolRecord record = {};
    record.diagWord = kezupdat::kToolId;
    ASSERT_EQ(kezupdat::Init(nullptr, &block, &record), 0);
    void* owner = nullptr;
    // Looks up the stub's registration without removing any, since the predicate answers false.
    kezcore::Router().RemoveIf([&](const kezcore::ToolRouter::Registration& reg) {
        if (reg.handler == kezupdat::ObjNotifyHandler)
            owner = reg.owner;
        return false;
    });
    // The registration is owned by a member of the record, so the record has to stay alive until
    // End.
    EXPECT_EQ(owner, &record.registration);
    ToolObjectRecord mine = {};
    mine.ownerToolId = 20005;
    ToolObjectRecord other = {};
    other.ownerToolId = 80;
    const size_t mark = LogLineCount();
    // Three messages to two objects make six sends. All leave status 0, but only those for the
    // object owned by 20005 are reported, hence three lines.
    for (int message : {0, 12, 1}) {
        for (ToolObjectRecord* object : {&mine, &other}) {
            int32_t status = -1;
            kez::Send(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, message, &status, object);
            EXPECT_EQ(status, 0);
        }
    }
    EXPECT_EQ(LogLinesSince(mark, "REPORT 20005 5 "),
              (std::vector<std::string>{"REPORT 20005 5 object message 0",
                                        "REPORT 20005 5 object message 12",
                                        "REPORT 20005 5 object message 1"}));
    EXPECT_EQ(kezupdat::End(0), 1);
    EXPECT_EQ(kezblank::Init(&block, &record), 0);
    EXPECT_EQ(kezblank::End(0), 1);
}

std::string ToolInfoBytes(const char* module) {
    // Loaded as data only, so the module's code does not run and it does not start as a tool.
    HMODULE data = LoadLibraryExA(WinePath(module).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (data == nullptr)
        return "(no module)";
    // Here the text is the resource's name and 10 its type, RT_RCDATA.
    HRSRC found = FindResourceA(data, "KEZTOOLINFO", MAKEINTRESOURCEA(10));
    std::string bytes = "(no resource)";
    if (found != nullptr) {
        const auto* first = static_cast<const char*>(LockResource(LoadResource(data, found)));
        // Copied by size, because the bytes contain zeros, and before FreeLibrary, which takes the
        // mapped resource away.
        bytes.assign(first, SizeofResource(data, found));
    }
    FreeLibrary(data);
    return bytes;
}

TEST(ToolModules, ModuleInfoBytes) {
    // Explicit lengths keep the embedded zeros: 15 letters and three bytes make 18.
    const std::string head("KEZ_MODULE_INFO\0\1\0", 18);
    // The tail begins with the tool id in four bytes, low byte first: \x55 is 85, and \x82\x38\x01
    // below is 0x13882, or 80002. With four more bytes and the nine of the terminated name it is
    // 17 long.
    EXPECT_EQ(ToolInfoBytes(KEZBLANK_DLL), head + std::string("\x55\0\0\0\2\0\2\0KEZBlank\0", 17));
    EXPECT_EQ(ToolInfoBytes(KEZBLNK3_DLL),
              head + std::string("\x82\x38\x01\0\2\0\2\0KEZBLNK3\0", 17));
    EXPECT_EQ(ToolInfoBytes(KEZTODBY_DLL), head + std::string("\x6F\0\0\0\2\0\2\0KEZTODBY\0", 17));
    EXPECT_EQ(ToolInfoBytes(KEZUPDAT_DLL),
              head + std::string("\x25\x4E\0\0\2\0\2\0KEZUPDAT\0", 17));
}

} // namespace
