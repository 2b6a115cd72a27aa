// Drags between this process and the peer program, in both directions, and malformed messages
// from the peer.
#include "dnd_state.h"
#include "peer_messages.h"
#include "peer_process.h"
#include "child_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

// The peer program in one of its modes, beside this program.
class Peer : public dndpeer::PeerProcess {
public:
    // Every mode gets 1024 as its argument, the same number this process passes to ReadWholeDrag,
    // so both sides' reports can be compared with one expected text.
    explicit Peer(const char* mode) : PeerProcess("dndpeer.exe", std::string(mode) + " 1024") {}
};

// What reading the test drag gives, as ReadWholeDrag writes it.
std::string ExpectedDrag(uint32_t attributes) {
    std::string supplied = dndpeer::SuppliedBytes();
    std::string large = dndpeer::LargeBytes();
    uint32_t suppliedCrc = dndpeer::Crc32(supplied.data(), supplied.size());
    uint32_t largeCrc = dndpeer::Crc32(large.data(), large.size());
    char text[2048];
    std::snprintf(
        text, sizeof text,
        "attributes 0 %u\n"
        "modifiers 0 128 0 128\n"
        "items 0 4\n"
        "item 1 0 00001001 bounds 0 -5 -6 7 8 flavors 0 1\n"
        "flavor 1 1 0 54455854 flags 0 0 size 0 %zu data 0 %zu %08x pieces 0 %zu %08x\n"
        "item 2 0 00001002 bounds 0 10 20 110 220 flavors 0 1\n"
        "flavor 2 1 0 58525466 flags 0 32 size 0 %zu data 0 %zu %08x pieces 0 %zu %08x\n"
        "item 3 0 00001003 bounds 0 0 0 0 0 flavors 0 1\n"
        "flavor 3 1 0 57415620 flags 0 0 size -108 0 data -108 0 00000000 pieces -108 0 "
        "00000000\n"
        "item 4 0 00001004 bounds 0 0 0 0 0 flavors 0 1\n"
        "flavor 4 1 0 4a504547 flags 0 0 size 1 0 data 1 0 00000000 pieces 1 0 00000000\n",
        attributes, supplied.size(), supplied.size(), suppliedCrc, supplied.size(), suppliedCrc,
        large.size(), large.size(), largeCrc, large.size(), largeCrc);
    return text;
}

// The peer's window stands at x 200 in the seam, so scripted moves here drive handlers in the
// other process. The first move gives 1 2 3, the second another 3. The last line of the report
// repeats the point of the button-up, 200 by the default y of 100.
TEST(TwoProcesses, ThePeerReadsADragFromThisProcess) {
    Peer peer("receiver");
    ASSERT_NE(peer.window, nullptr);
    TestWindow source;
    ScriptSeam seam;
    seam.windowsByX[100] = source.hwnd();
    seam.windowsByX[200] = peer.window;
    SeamScope scope(&seam);
    uint32_t drag = 0;
    ASSERT_EQ(NewDrag(&drag), 0);
    dndpeer::MakeTestDrag(drag);
    seam.MoveTo(200);
    seam.MoveTo(200);
    seam.Release(200);
    ASSERT_EQ(TrackDrag(drag), 0);
    DisposeDrag(drag);
    std::string report = peer.WaitReport("drop");
    // The report is made inside the drop, before the leave.
    EXPECT_EQ(report, "drop\ntracking 1 2 3 3 \n" + ExpectedDrag(1) + "mouse 0 200 100\n");
}

// The opposite direction: the peer runs the drag and this process is the target. The target window
// belongs to this thread, so its handlers run here while the test waits for the peer, and must be
// installed before the command goes out. The drag is read inside the receive handler, while the
// source can still answer.
TEST(TwoProcesses, ThisProcessReadsADragFromThePeer) {
    Peer peer("sender");
    ASSERT_NE(peer.window, nullptr);
    TestWindow target;
    Recorder recorder;
    std::string read;
    recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message == 0)
            read = dndpeer::ReadWholeDrag(drag, 1024);
    };
    InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
    InstallReceiveHandler(RecordReceive, target.hwnd(), recorder.refcon());
    peer.Command("drag " + peer.Hex(target.hwnd()));
    EXPECT_EQ(peer.WaitReport("dragged"), "dragged 0 0");
    EXPECT_EQ(read, ExpectedDrag(1));
    EXPECT_EQ(recorder.Messages(target.hwnd()), (std::vector<int32_t>{1, 2, 3, 3, 0, 4, 5}));
    RemoveTrackingHandler(RecordTracking, target.hwnd());
    RemoveReceiveHandler(RecordReceive, target.hwnd());
}

// The window under the cursor belongs to the peer, so it cannot become a source here. The refusal
// must leave the caller's drag number at 5 and create no store.
TEST(TwoProcesses, NewDragOverAnotherProcesssWindowAnswers1400) {
    Peer peer("receiver");
    ASSERT_NE(peer.window, nullptr);
    ScriptSeam seam;
    seam.windowsByX[100] = peer.window;
    SeamScope scope(&seam);
    uint32_t drag = 5;
    EXPECT_EQ(NewDrag(&drag), 1400);
    EXPECT_EQ(drag, 5u);
    EXPECT_EQ(State().store, nullptr);
}

// The accepted form is the drop sent after the loop: 4 36, naming the target itself. The rows
// depart from it in size (0, 35, 37, 4096), in the window named, or in the message number. All are
// answered 6 except the 0 0 row, which gets 12801.
TEST(TwoProcesses, MalformedRecordsFromThePeerAreRefused) {
    Peer peer("hostile");
    ASSERT_NE(peer.window, nullptr);
    TestWindow target, other;
    Recorder recorder;
    InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
    InstallReceiveHandler(RecordReceive, target.hwnd(), recorder.refcon());
    std::string t = peer.Hex(target.hwnd());
    struct Case {
        std::string command;
        LRESULT result;
    };
    const Case cases[] = {
        {"raw " + t + " 4 0 " + t + " main", 6},
        {"raw " + t + " 4 35 " + t + " main", 6},
        {"raw " + t + " 1 37 " + t + " main", 6},
        {"raw " + t + " 2 4096 " + t + " main", 6},
        {"raw " + t + " 4 36 " + peer.Hex(other.hwnd()) + " main", 6},
        {"raw " + t + " 24 36 " + t + " second", 6}, // a reply with nothing pending
        {"raw " + t + " 25 4096 " + t + " main", 6},
        {"raw " + t + " 0 0 " + t + " main", 12801},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that the comparison below shows what this row alone did to the
        // record.
        State().receiver.record = DragRecord{};
        EXPECT_EQ(peer.Command(c.command), c.result) << c.command;
        EXPECT_TRUE(recorder.calls.empty()) << c.command;
        EXPECT_EQ(State().receiver.record, DragRecord{}) << c.command;
    }
    // A well-formed drop from the peer reaches the handler.
    EXPECT_EQ(peer.Command("raw " + t + " 4 36 " + t + " main"), 7000);
    // The single 0 also confirms that none of the rows above reached a handler, and that a drop is
    // delivered without an enter before it.
    EXPECT_EQ(recorder.Messages(target.hwnd()), (std::vector<int32_t>{0}));
    RemoveTrackingHandler(RecordTracking, target.hwnd());
    RemoveReceiveHandler(RecordReceive, target.hwnd());
}

// The peer answers this process's queries from a script. For the size query it tries four replies
// and only the third is taken (0); for the other three queries its one reply is refused with 6.
// Those queries are left without an answer and give 1400.
TEST(TwoProcesses, RepliesFromAHostileSourceAreRefused) {
    Peer peer("hostile");
    ASSERT_NE(peer.window, nullptr);
    ASSERT_EQ(peer.Command("script replies"), 0);
    TestWindow target;
    Recorder recorder;
    bool ran = false;
    recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message != 0)
            return;
        // Without this flag the test would pass unnoticed if the handler, and every check in it,
        // never ran.
        ran = true;
        uint32_t size = 0;
        EXPECT_EQ(GetFlavorDataSize(drag, 1, FourCC("TEXT"), &size), 0);
        EXPECT_EQ(size, 100u); // the genuine reply landed
        // The 100 bytes asked for lie between two guards of 32. Nothing may be written at all, so
        // the guards and the destination must both still hold 0xC3 afterwards.
        std::vector<uint8_t> buffer(100 + 64, 0xC3);
        uint32_t count = 100;
        EXPECT_EQ(GetFlavorData(drag, 1, FourCC("TEXT"), buffer.data() + 32, &count, 0), 1400);
        // A failed read sets the count to 0, whereas the failed point and bounds queries below
        // leave the caller's values as they were.
        EXPECT_EQ(count, 0u);
        for (uint8_t b : buffer)
            ASSERT_EQ(b, 0xC3);
        POINT mouse{7, 7}, pinned{7, 7};
        EXPECT_EQ(GetDragMouse(drag, &mouse, &pinned), 1400);
        EXPECT_EQ(mouse.x, 7);
        RECT bounds{8, 8, 8, 8};
        EXPECT_EQ(GetDragItemBounds(drag, 1, &bounds), 1400);
        EXPECT_EQ(bounds.left, 8);
    };
    InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
    InstallReceiveHandler(RecordReceive, target.hwnd(), recorder.refcon());
    std::string t = peer.Hex(target.hwnd());
    // Drops earlier reports, so that the list compared below has one entry for each of the four
    // queries made by the handler.
    peer.Reports().clear();
    EXPECT_EQ(peer.Command("raw " + t + " 4 36 " + t + " main"), 7000);
    EXPECT_TRUE(ran);
    EXPECT_EQ(peer.Reports(),
              (std::vector<std::string>{"replied 6 6 0 6", "replied 6", "replied 6", "replied 6"}));
    RemoveTrackingHandler(RecordTracking, target.hwnd());
    RemoveReceiveHandler(RecordReceive, target.hwnd());
}

// The handler asks the source for its item count during message 1, while the source does not
// answer. The query must give up with 1400 and leave count at 77, and the enter itself must still
// be answered with 7000.
TEST(TwoProcesses, ASourceThatNeverPumpsCannotFreezeTheReceiver) {
    Peer peer("hostile");
    ASSERT_NE(peer.window, nullptr);
    TestWindow target;
    Recorder recorder;
    int32_t counted = -1;
    uint16_t count = 77;
    recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message == 1)
            counted = CountDragItems(drag, &count);
    };
    InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
    ASSERT_EQ(peer.Command("hang " + peer.Hex(target.hwnd())), 0);
    // The peer's enter came back answered: the query to its source gave up in time.
    EXPECT_EQ(peer.WaitReport("hung-enter"), "hung-enter 1 7000");
    EXPECT_EQ(counted, 1400);
    EXPECT_EQ(count, 77);
    RemoveTrackingHandler(RecordTracking, target.hwnd());
}

TEST(TwoProcesses, QueriesFromAHostileReceiverAreRefused) {
    Peer peer("hostile");
    ASSERT_NE(peer.window, nullptr);
    TestWindow source;
    ScriptSeam seam;
    seam.windowsByX[100] = source.hwnd();
    uint32_t drag = 0;
    {
        // The seam is needed only for NewDrag to find the source. TrackDrag is not run here; the
        // target is written into the sender's record by hand instead.
        SeamScope scope(&seam);
        ASSERT_EQ(NewDrag(&drag), 0);
    }
    AddDragItemFlavor(drag, 1, FourCC("TEXT"), "0123456789", 10, 0);
    State().sender.record.target = FromHandle(peer.window); // the drag is over the peer
    std::string prefix = "query " + peer.Hex(source.hwnd()) + " ";
    std::string d = " " + std::to_string(drag) + " ";
    struct Case {
        std::string name;
        std::string command;
        LRESULT result;
        int replies;
    };
    // The flavor holds ten bytes. The genuine row asks for 100 bytes from offset 6, where four are
    // left, and is still answered; a request that runs past the end is allowed, but one that
    // starts far beyond it is not. The other rows each spoil one thing: the asking window, the
    // size, an index, the offset or the drag number.
    const Case cases[] = {
        {"from a non-target window", prefix + "15 36" + d + "1 0 0 4 second", 6, 0},
        {"wrong size", prefix + "15 35" + d + "1 0 0 4 main", 6, 0},
        {"long record", prefix + "10 4096" + d + "1 0 0 4 main", 6, 0},
        {"item index 0xFFFF", prefix + "11 36" + d + "1 65535 0 4 main", 6, 0},
        {"flavor index 0xFFFF", prefix + "12 36" + d + "1 65535 0 4 main", 6, 0},
        {"far offset", prefix + "15 36" + d + "1 0 4294967280 4294967295 main", 6, 0},
        {"another drag", prefix + "14 36 " + std::to_string(drag + 7) + " 1 0 0 4 main", 6, 0},
        {"genuine", prefix + "15 36" + d + "1 0 6 100 main", 0, 1},
    };
    peer.Command("replies");
    for (const Case& c : cases) {
        EXPECT_EQ(peer.Command(c.command), c.result) << c.name;
        // The answer code alone is not enough: a refused query must not send any data back either.
        // So the seven refused rows count 0 replies and the genuine one counts 1.
        EXPECT_EQ(peer.Command("replies"), c.replies) << c.name;
    }
    DisposeDrag(drag);
}

} // namespace

// Every helper a test starts ends with the test program (tests/support): a peer left running
// would keep the program's output open and hold CTest up until its timeout. A copy of this
// program starts a second copy that sleeps, answers the sleeper's id and ends; the sleeper has
// to end with it.
std::string ThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// The DISABLED_ prefix keeps this out of ordinary runs; only a copy started with the matching
// filter and flag runs it. Its two minutes are longer than the one minute the last test waits, so
// ending in time means it was ended from outside.
TEST(TestProgram, DISABLED_Sleeps) {
    Sleep(120000);
}

TEST(TestProgram, DISABLED_StartsASleeperAndEnds) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION sleeper{};
    const std::string command =
        "\"" + ThisProgram() +
        "\" --gtest_also_run_disabled_tests --gtest_filter=TestProgram.DISABLED_Sleeps";
    ASSERT_TRUE(testsupport::StartProcess(nullptr, command, FALSE, nullptr, &startup, &sleeper));
    // The exit code carries the sleeper's process id to the test that started this copy. Exiting
    // here leaves the sleeper running on purpose.
    std::exit(static_cast<int>(sleeper.dwProcessId));
}

TEST(TestProgram, AHelperLeftRunningEndsWithTheProgram) {
    const std::string command = "\"" + ThisProgram() +
                                "\" --gtest_also_run_disabled_tests "
                                "--gtest_filter=TestProgram.DISABLED_StartsASleeperAndEnds";
    const DWORD sleeperId = testsupport::RunProcess(command);
    ASSERT_NE(sleeperId, 0xFFFFu);
    // 0 is what a copy returns when it finishes through the test framework without failure, so it
    // would mean that std::exit above was not reached.
    ASSERT_NE(sleeperId, 0u);
    // Waiting needs only the SYNCHRONIZE right. If the id no longer opens, the sleeper has already
    // ended, which is the result wanted.
    HANDLE sleeper = OpenProcess(SYNCHRONIZE, FALSE, sleeperId);
    if (sleeper == nullptr)
        return; // already gone
    EXPECT_EQ(WaitForSingleObject(sleeper, 60000), WAIT_OBJECT_0);
    CloseHandle(sleeper);
}
