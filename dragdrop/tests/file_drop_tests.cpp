/*
 * Drops items on a window that takes shell file drops and checks that their data arrives as files
 * on disk, announced by WM_DROPFILES. FileScene scripts the mouse through a seam, runs one drag
 * from NewDrag to DisposeDrag and leaves the received messages in the shared OwnMessages log. The
 * first two tests rebuild the expected names from the counters in State().files, which have to be
 * read before another drop moves them. The later tests put a receive handler or a send procedure
 * in the path.
 */
#include "dnd_state.h"
#include "file_drop.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Item {
    uint32_t reference;
    std::vector<std::pair<uint32_t, std::string>> flavors;
};

// Drags items from a source onto a child of an accepting window and drops at x.
struct FileScene {
    TestWindow source;
    TestWindow accepting;
    // Declared after accepting because its initializer needs that window's handle. Dropping on
    // this child makes the drag look up the parent chain for the window that accepts files.
    TestWindow child{accepting.hwnd()};
    ScriptSeam seam;
    FileScene() {
        DragAcceptFiles(accepting.hwnd(), TRUE);
        seam.windowsByX[100] = source.hwnd();
    }
    void Drop(const std::vector<Item>& items, LONG x, LONG y = 100) {
        seam.windowsByX[x] = child.hwnd();
        SeamScope scope(&seam);
        seam.cursor = POINT{100, 100};
        uint32_t drag = 0;
        ASSERT_EQ(NewDrag(&drag), 0);
        for (const Item& item : items)
            for (auto& [type, data] : item.flavors)
                AddDragItemFlavor(drag, item.reference, type, data.data(), uint32_t(data.size()),
                                  0);
        seam.MoveTo(x, y);
        seam.Release(x, y);
        // Clears what setup and earlier drops logged, so that Drops reports this drag alone.
        OwnMessages().clear();
        ASSERT_EQ(TrackDrag(drag), 0);
        EXPECT_EQ(State().sender.cursorState, -10);
        // Messages the drag posted are dispatched here, so a queued WM_DROPFILES is in the log
        // before the caller reads it.
        Pump();
        DisposeDrag(drag);
    }
    std::vector<OwnMessage> Drops() const {
        std::vector<OwnMessage> drops;
        for (const OwnMessage& m : OwnMessages())
            if (m.message == WM_DROPFILES && m.window == accepting.hwnd())
                drops.push_back(m);
        return drops;
    }
};

const uint32_t kText = FourCC("TEXT"), kRtf = FourCC("RTF "), kXrtd = FourCC("XRTD");

TEST(FileDrop, OneItemIsOneTextFileAtTheDropPoint) {
    FileScene s;
    struct Case {
        LONG x;
        bool inClient;
    };
    for (Case c : {Case{150, true}, Case{-40, false}}) {
        s.Drop({{1, {{kText, "one text item"}}}}, c.x);
        auto drops = s.Drops();
        ASSERT_EQ(drops.size(), 1u) << c.x;
        // The counter still holds the number just used: at 7 the path ends in drag7.txt.
        std::string expected =
            DropDirectory() + "drag" + std::to_string(State().files.singleCounter) + ".txt";
        ASSERT_EQ(drops[0].files, std::vector<std::string>{expected});
        EXPECT_EQ(ReadFileText(expected), "one text item");
        // The reported point is relative to the accepting window, not to the child under the
        // cursor.
        POINT client{c.x, 100};
        ScreenToClient(s.accepting.hwnd(), &client);
        EXPECT_EQ(drops[0].point.x, client.x);
        EXPECT_EQ(drops[0].point.y, client.y);
        EXPECT_EQ(drops[0].inClient, c.inClient);
    }
}

// RTF wins over text whether it was added first or second, and the two usable items arrive in
// separate messages with one file apiece.
TEST(FileDrop, ABatchWritesLetteredFilesAndSkipsPrivateData) {
    FileScene s;
    s.Drop({{1, {{kRtf, "{\\rtf1 first}"}, {kText, "first"}}},
            {2, {{kText, "second"}, {kRtf, "{\\rtf1 second}"}}},
            {3, {{kXrtd, "private"}}}},
           150);
    // batchLetter has already moved on when the drop returns: at 1 the batch just written was A,
    // giving dragA1.rtf and dragA2.rtf.
    char letter = char('A' + State().files.batchLetter - 1);
    std::string one = DropDirectory() + "drag" + letter + "1.rtf";
    std::string two = DropDirectory() + "drag" + letter + "2.rtf";
    auto drops = s.Drops();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].files, std::vector<std::string>{one});
    EXPECT_EQ(drops[1].files, std::vector<std::string>{two});
    EXPECT_EQ(ReadFileText(one), "{\\rtf1 first}");
    EXPECT_EQ(ReadFileText(two), "{\\rtf1 second}");
    EXPECT_FALSE(Exists(DropDirectory() + "drag" + letter + "3.XRT"));

    // The next drop deletes them, and never touches a name planted in the shared directory.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // Takes the next single-item name, one past the counter, in the temp directory itself. It has
    // to survive because drops write to DropDirectory().
    std::string planted =
        std::string(temp) + "drag" + std::to_string(State().files.singleCounter + 1) + ".txt";
    {
        HANDLE file =
            CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(file, "mine", 4, &put, nullptr);
        CloseHandle(file);
    }
    s.Drop({{1, {{kText, "next"}}}}, 150);
    EXPECT_FALSE(Exists(one));
    EXPECT_FALSE(Exists(two));
    EXPECT_EQ(ReadFileText(planted), "mine");
    DeleteFileA(planted.c_str());
}

TEST(FileDrop, AReceiveHandlerOnTheAncestorReadsTheFileBack) {
    FileScene s;
    Recorder recorder;
    ASSERT_EQ(InstallReceiveHandler(RecordReceive, s.accepting.hwnd(), recorder.refcon()), 0);
    std::string read, path;
    recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message != 0)
            return;
        uint32_t size = 0;
        GetFlavorDataSize(drag, 1, kText, &size);
        read.resize(size);
        uint32_t got = size;
        GetFlavorData(drag, 1, kText, read.data(), &got, 0);
        read.resize(got);
        path.resize(MAX_PATH);
        got = MAX_PATH;
        GetFlavorData(drag, 1, FourCC("FILE"), path.data(), &got, 0);
        path.resize(got);
    };
    s.Drop({{1, {{kText, "read back through the shell bridge"}}}}, 150);
    EXPECT_EQ(read, "read back through the shell bridge");
    // A search from position 0 can match only at the start, so the result 0 means that the path
    // has this prefix.
    EXPECT_EQ(path.rfind(DropDirectory(), 0), 0u);
    EXPECT_TRUE(s.Drops().empty()); // consumed by the handler
    // recorder is destroyed before s, so the handler that refers to it has to go first.
    RemoveReceiveHandler(RecordReceive, s.accepting.hwnd());
}

int32_t __cdecl SupplyLate(uint32_t type, UINT_PTR, uint32_t item, uint32_t drag) {
    if (item == 2)
        return 5; // cannot supply: the item is skipped
    return SetDragItemFlavorData(drag, item, type, "late", 4);
}

TEST(FileDrop, FlavorsWithoutDataAskTheSendProcedure) {
    FileScene s;
    // Set for drag 0 because Drop creates its own drag later. The procedure sits in shared state
    // and would reach other tests if it were not cleared after the drop.
    SetDragSendProc(0, SupplyLate, 0);
    // Empty strings add flavors of size 0, which makes the drag ask SupplyLate for the data. Item
    // 2 is declined, so one file remains.
    s.Drop({{1, {{kText, ""}}}, {2, {{kText, ""}}}}, 150);
    State().sender.sendProc = nullptr;
    auto drops = s.Drops();
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_EQ(drops[0].files.size(), 1u);
    EXPECT_EQ(ReadFileText(drops[0].files[0]), "late");
}

} // namespace
