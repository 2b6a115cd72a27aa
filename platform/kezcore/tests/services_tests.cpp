// Tagged memory, profile integers, timers, diagnostics lines, module-info parsing and the
// loader's order.
#include "core_log.h"
#include "kezcore.h"
#include "loader.h"
#include "tag_memory.h"
#include "test_support.h"
#include "timers.h"
#include "tool_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace kezcore_test;

namespace {

// Live block counts are compared with the number at the start, so blocks held elsewhere in the
// process don't disturb the result.
TEST(TagMemory, BlocksAreAlignedZeroFilledAndCheckedOnFree) {
    StartLibraryOnce();
    const size_t before = kezcore::LiveTagBlocks();
    // Size 0 is a valid request: each call must give its own non-null block, which counts as live
    // and needs its own free.
    void* empty = TagAlloc("t0", 0, 0);
    void* other = TagAlloc("t0", 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, other);
    // The third argument is 1 here and 0 for the other blocks; the test expects zero bytes only
    // for this one. The odd size 333 checks the fill to the very last byte.
    auto* zeroed = static_cast<unsigned char*>(TagAlloc("tz", 333, 1));
    ASSERT_NE(zeroed, nullptr);
    for (size_t i = 0; i < 333; ++i)
        ASSERT_EQ(zeroed[i], 0) << i;
    for (void* block : {empty, other, static_cast<void*>(zeroed)})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(kezcore::LiveTagBlocks(), before + 3);
    EXPECT_TRUE(kezcore::CheckTagMemory());

    const size_t mark = LogLineCount();
    // A stack address was never handed out by TagAlloc, so freeing it must be refused without
    // touching the count.
    int local = 0;
    TagFree("tz", &local); // foreign
    TagFree("tz", zeroed); // a different tag text is accepted
    TagFree("tz", zeroed); // double
    TagFree("t0", empty);
    TagFree("t0", other);
    EXPECT_EQ(kezcore::LiveTagBlocks(), before);
    // The two refusals are the stack address and the second free of zeroed; the other three frees
    // succeed and bring the count back to its start.
    EXPECT_EQ(LogLinesSince(mark, "KEZCORE TagFree refused").size(), 2u);

    void* leaked = TagAlloc("leaky", 24, 0);
    const size_t leakMark = LogLineCount();
    // The answer is the number of blocks still live, so it includes whatever was live before this
    // test as well as the leaked one.
    EXPECT_EQ(TagReportLeaks(), static_cast<int>(before + 1));
    const auto leaks = LogLinesSince(leakMark, "KEZCORE leak tag=leaky size=24");
    EXPECT_EQ(leaks.size(), 1u);
    TagFree("leaky", leaked);
    // Adding more than 4 bytes of bookkeeping to this size would wrap size_t to a tiny number, so
    // the request must fail instead of returning a short block.
    EXPECT_EQ(TagAlloc("huge", SIZE_MAX - 4, 0), nullptr);
}

TEST(Profile, SignedDecimalsRoundTripAndOddTextIsDefined) {
    StartLibraryOnce();
    const std::string file = TempFolder() + "\\profile.ini";
    struct Case {
        const char* text; // null: absent
        int expected;
    };
    // Reading stops at the first character that is not a digit, so "12x" gives 12 and "x12" gives
    // 0. Values outside the int range are held at the nearer limit instead of wrapping.
    const Case cases[] = {{"-1", -1},
                          {"-2147483648", INT_MIN},
                          {"2147483647", INT_MAX},
                          {"12x", 12},
                          {"x12", 0},
                          {"", 0},
                          {nullptr, 77},
                          {" 42", 42},
                          {"99999999999", INT_MAX},
                          {"-99999999999", INT_MIN}};
    for (const Case& c : cases) {
        // A null text makes Windows delete the key, which also clears the value of the previous
        // case. Only then does the default 77 come back; a key that is present but empty gives 0.
        WritePrivateProfileStringA("s", "k", c.text, file.c_str());
        EXPECT_EQ(KezGetPrivateProfileInt("s", "k", 77, file.c_str()), c.expected)
            << (c.text ? c.text : "(absent)");
    }
    // The default 5 is not among the written values, so a read that misses the key cannot pass by
    // chance.
    for (int value : {-1, INT_MIN, INT_MAX, 0, -640}) {
        ASSERT_TRUE(KezWritePrivateProfileInt("w", "v", value, file.c_str()));
        EXPECT_EQ(KezGetPrivateProfileInt("w", "v", 5, file.c_str()), value);
    }
}

TEST(Files, ClientDirectoryFileExistsAndTheDefaultProfile) {
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    std::string folder(program);
    // Cutting at the last backslash drops the separator too, so the client directory is expected
    // without a trailing one.
    folder.resize(folder.rfind('\\'));
    EXPECT_EQ(std::string(KezGetClientDirectory()), folder) << "the program's folder";
    EXPECT_EQ(KezPreStartCheck(), 1);
    struct Case {
        const char* path;
        int exists;
    };
    const std::string missing = folder + "\\no-such-file.dat";
    // A folder exists on disk but is not a file, so it must answer 0, as must an empty or null
    // path.
    const Case cases[] = {
        {program, 1}, {folder.c_str(), 0}, {missing.c_str(), 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KezFileExists(c.path), c.exists) << (c.path ? c.path : "(null)");

    // Without a file name the profile is wkez.ini in the client directory.
    const std::string ini = folder + "\\wkez.ini";
    // A file left by an earlier run would hide the default 9 in the first read.
    DeleteFileA(ini.c_str());
    EXPECT_EQ(KezGetPrivateProfileInt("Window", "WPNPOSLEFT", 9, nullptr), 9);
    ASSERT_TRUE(KezWritePrivateProfileInt("Window", "WPNPOSLEFT", -30, nullptr));
    EXPECT_EQ(KezFileExists(ini.c_str()), 1);
    // Reading the raw text through Windows shows that the value is stored as signed decimal; a
    // round trip alone would also pass with another encoding.
    char text[16] = "";
    GetPrivateProfileStringA("Window", "WPNPOSLEFT", "", text, sizeof text, ini.c_str());
    EXPECT_STREQ(text, "-30");
    EXPECT_EQ(KezGetPrivateProfileInt("Window", "WPNPOSLEFT", 9, nullptr), -30);
    DeleteFileA(ini.c_str());
}

// Collects the data value of each call in order. A deleteInCallback of 0 matches no event, because
// handles start at 1.
struct TimerLog {
    std::vector<intptr_t> fired;
    intptr_t deleteInCallback = 0;
};
TimerLog g_timers;

// The callback gets only the handle and the data value, so its results have to go through the
// global g_timers.
void TimerProc(intptr_t event, intptr_t data) {
    g_timers.fired.push_back(data);
    if (g_timers.deleteInCallback == event)
        DeleteTimerEvent(event);
}

TEST(Timers, OneShotRepeatingAndDeletedEvents) {
    StartLibraryOnce();
    g_timers = TimerLog();
    const intptr_t once = CreateTimerEvent(0, 10, 1, TimerProc);
    // Timers fire only while messages are pumped, so this event is certain to be deleted before it
    // could run, however slow the machine is.
    const intptr_t cancelled = CreateTimerEvent(0, 10, 2, TimerProc);
    ASSERT_NE(once, 0);
    ASSERT_NE(cancelled, 0);
    EXPECT_NE(once, cancelled);
    EXPECT_EQ(DeleteTimerEvent(cancelled), 1);
    EXPECT_EQ(DeleteTimerEvent(cancelled), 0);
    PumpFor(150);
    EXPECT_EQ(g_timers.fired, (std::vector<intptr_t>{1}));
    EXPECT_EQ(DeleteTimerEvent(once), 0); // over after its call

    g_timers = TimerLog();
    const intptr_t repeating = CreateTimerEvent(1, 10, 3, TimerProc);
    // Waiting for three calls instead of a fixed time keeps a slow machine from failing the test;
    // the time-out of PumpUntil still ends it.
    ASSERT_TRUE(PumpUntil([] { return g_timers.fired.size() >= 3; }));
    EXPECT_EQ(DeleteTimerEvent(repeating), 1);
    const size_t count = g_timers.fired.size();
    PumpFor(100);
    EXPECT_EQ(g_timers.fired.size(), count);

    g_timers = TimerLog();
    const intptr_t selfDeleting = CreateTimerEvent(1, 10, 4, TimerProc);
    // The handle is known only after creation. Setting it here is early enough, since nothing
    // fires before the pump below.
    g_timers.deleteInCallback = selfDeleting;
    PumpFor(150);
    // A repeating event would run about 15 times in 150 ms; a single call shows that deletion from
    // inside the callback takes effect at once.
    EXPECT_EQ(g_timers.fired, (std::vector<intptr_t>{4}));
    EXPECT_EQ(kezcore::ActiveTimers(), 0u);

    // A stale handle never reaches a newer event.
    const intptr_t fresh = CreateTimerEvent(0, 1000, 5, TimerProc);
    EXPECT_EQ(DeleteTimerEvent(once), 0);
    EXPECT_EQ(kezcore::ActiveTimers(), 1u);
    EXPECT_EQ(DeleteTimerEvent(fresh), 1);

    g_timers = TimerLog();
    const intptr_t pending = CreateTimerEvent(0, 10, 6, TimerProc);
    // Shutdown comes before any pumping, so the pending event must never fire, and from then on
    // both creating and deleting answer 0.
    ShutdownTimerSystem();
    PumpFor(100);
    EXPECT_TRUE(g_timers.fired.empty());
    EXPECT_EQ(CreateTimerEvent(0, 10, 7, TimerProc), 0);
    EXPECT_EQ(DeleteTimerEvent(pending), 0);
    // Later tests need running timers, and StartLibraryOnce does its work only once per process,
    // so the system has to be reset and started again here.
    kezcore::ResetTimerSystem();
    int32_t variable = 0;
    EXPECT_EQ(InitTimerSystem(&variable), 1);
}

TEST(Diagnostics, WritesExactLinesToTheFileAndTheLog) {
    StartLibraryOnce();
    const std::string diag = TempFolder() + "\\exact\\DIAG.DAT";
    CreateDirectoryA((TempFolder() + "\\exact").c_str(), nullptr);
    // A folder of its own gives this test an empty diagnostics file and an empty log beside it, so
    // whole files can be compared below.
    ASSERT_EQ(DiagConfigure(diag.c_str(), 8, 10000, 4, 5000), 1);
    const unsigned char data[4] = {0x01, 0xAB, 0x00, 0xFF};
    DiagSetData(4098, data, 4);
    DiagSetLong(5002, 0x60);
    DiagLong(2052, 0xC0000005);
    DiagString(13, "A=%d\nB", 7);
    DiagEnd();
    // Data bytes become pairs of hex digits, longs become eight upper-case hex digits, and a line
    // break inside a string is written as a backslash and n, which keeps each entry on one line.
    const std::vector<std::string> expected = {"configure=8,10000,4,5000",
                                               "4098=01AB00FF",
                                               "5002=00000060",
                                               "2052=C0000005",
                                               "13=A=7\\nB",
                                               "end=1"};
    EXPECT_EQ(ReadLines(diag), expected);
    const auto log = ReadLines(TempFolder() + "\\exact\\kezcore.log");
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log[i], "DIAG " + expected[i]);

    // The report text has no format specifiers, so this zeroed argument list is never read.
    va_list none{};
    const size_t mark = LogLineCount();
    uint32_t target = 0;
    uint32_t* context = KezCreateReportContext(nullptr, &target);
    ASSERT_NE(context, nullptr);
    // Creating the context fills in target, and the second word of the context must carry the same
    // number.
    EXPECT_EQ(context[1], target);
    ReportToolError(2, target, "plain text", none);
    KezReleaseReportContext(context);
    const std::string t = std::to_string(target);
    EXPECT_EQ(LogLinesSince(mark, "REPORT"),
              (std::vector<std::string>{"REPORT " + t + " 0 context created",
                                        "REPORT " + t + " 2 plain text",
                                        "REPORT " + t + " 0 context released"}));

    const size_t dumpMark = ReadLines(diag).size();
    DiagDump("UAE");
    const auto dump = ReadLines(diag);
    // At least one module line has to follow the "dump=UAE" line, or the loop below would check
    // nothing.
    ASSERT_GT(dump.size(), dumpMark + 1);
    EXPECT_EQ(dump[dumpMark], "dump=UAE");
    bool namesKernel = false;
    for (size_t i = dumpMark + 1; i < dump.size(); ++i) {
        EXPECT_EQ(dump[i].rfind("module=", 0), 0u) << dump[i];
        // kernel32 is loaded in ordinary Windows processes, so a real module listing has to name
        // it.
        namesKernel |= dump[i].find("kernel32") != std::string::npos;
    }
    EXPECT_TRUE(namesKernel);
}

TEST(ToolInfoRecord, ParsesOnlyCompleteVersionOneRecords) {
    const auto good = BuildToolInfo(9001, 2, 2, "PROBE");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ToolInfoError expected;
    };
    // Each bad record differs from the good one in a single respect, so the expected error can
    // have only one cause. Byte 16 is the low byte of the version.
    auto badSignature = good;
    badSignature[3] = 'x';
    auto version2 = good;
    version2[16] = 2;
    // The good record has 26 fixed bytes, 5 for "PROBE" and a zero: 32. Without the zero, 31 bytes
    // still pass the minimum of 27, so the search for the terminator is what fails.
    auto unterminated = good;
    unterminated.pop_back();
    // 26 bytes is one short of the minimum, which tests the exact limit.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + 26);
    const Case cases[] = {
        {"good", good, ToolInfoError::None},
        {"signature", badSignature, ToolInfoError::BadSignature},
        {"version 2", version2, ToolInfoError::BadVersion},
        {"unterminated", unterminated, ToolInfoError::Unterminated},
        {"truncated", truncated, ToolInfoError::TooShort},
        {"empty", {}, ToolInfoError::TooShort},
    };
    for (const Case& c : cases) {
        ToolInfo info;
        EXPECT_EQ(ParseToolInfo(c.bytes.data(), c.bytes.size(), &info), c.expected) << c.name;
    }
    ToolInfo info;
    ASSERT_EQ(ParseToolInfo(good.data(), good.size(), &info), ToolInfoError::None);
    EXPECT_EQ(info.toolId, 9001u);
    EXPECT_EQ(info.name, "PROBE");
    // 26 fixed bytes, 4 for the name and 1 for the zero make 31.
    EXPECT_EQ(BuildToolInfo(28, 0, 0, "wkez").size(), 31u);

    std::vector<uint8_t> req(kToolReqSignature, kToolReqSignature + 16);
    // After the signature come version 1, count 2 and the ids, all low byte first: 0x29, 0x23 is
    // 0x2329, or 9001. The size is 28, so (28 - 20) / 4 leaves room for exactly 2 ids.
    req.insert(req.end(), {1, 0, 2, 0, 0x29, 0x23, 0, 0, 17, 0, 0, 0});
    std::vector<uint32_t> ids;
    ASSERT_TRUE(ParseToolRequirements(req.data(), req.size(), &ids));
    EXPECT_EQ(ids, (std::vector<uint32_t>{9001, 17}));
    req[18] = 3; // the count no longer fits
    EXPECT_FALSE(ParseToolRequirements(req.data(), req.size(), &ids));
}

TEST(Loader, OrdersByNameWithRequirementsFirst) {
    // aprobe.dll sorts first but requires 9001, which probetool.dll carries, so that one moves
    // ahead of it. No candidate has id 17, yet mgr.dll keeps its place. Zeta.dll comes last
    // because case is ignored; by plain character codes its capital would put it first.
    const std::vector<kezcore::ToolCandidate> candidates = {
        {"aprobe.dll", 9002, {9001}}, {"Zeta.dll", 5, {}}, {"probetool.dll", 9001, {}},
        {"mgr.dll", 230, {17}},       {"b.dll", 7, {}},
    };
    const auto order = kezcore::OrderCandidates(candidates);
    std::vector<std::string> names;
    for (size_t index : order)
        names.push_back(candidates[index].file);
    EXPECT_EQ(names, (std::vector<std::string>{"probetool.dll", "aprobe.dll", "b.dll", "mgr.dll",
                                               "Zeta.dll"}));
}

} // namespace
