// Drag and drop and the clipboard between this program's engine and another engine process
// (folio_peer.exe) under the same wineserver: items travel as the engine's archived items
// ('XRTD') and arrive equal in class, size, text and stream bytes; a peer that refuses drops,
// sends a damaged archive or ends while owning the clipboard changes nothing.
#include "property_fixture.h"
#undef GetClassInfo

#include "document_drag.h"
#include "engine_record.h"
#include "item_report.h"
#include "peer_process.h"
#include "vq_clipboard.h"
#include "vq_doc_drag_drop.h"
#include "vq_window.h"
#include "windows_clipboard.h"
#include "xrtd_clipboard_format.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The peer's document window takes drops at this client point.
constexpr int32_t kDropX = 200, kDropY = 150;

class CrossProcessTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        host.onEvent = [this](foDocumentDefaults*, uint32_t event, void* data) {
            if (event == 300 && data)
                codes.push_back(*static_cast<uint16_t*>(data));
        };
    }
    void TearDown() override {
        host.onEvent = nullptr;
        PropertyTest::TearDown();
    }

    // The peer's document: its items as DescribeItems writes them, its undo depth and the
    // codes of its events 300.
    struct PeerState {
        std::string items;
        int undo = -1;
        std::string events;
    };
    static PeerState StateOf(dndpeer::PeerProcess& peer) {
        PeerState state;
        if (peer.Command("state") != 0)
            return state;
        const std::string report = peer.TakeReport("state\n");
        const size_t undo = report.rfind("undo ");
        const size_t events = report.rfind("\nevents");
        if (undo == std::string::npos || events == std::string::npos || events < undo)
            return state;
        state.items = report.substr(6, undo - 6);
        state.undo = std::stoi(report.substr(undo + 5, events - undo - 5));
        state.events = report.substr(events + 7);
        return state;
    }
    // A frame holding a text and one holding a picture, both selected.
    void BuildTwoFrames() {
        DocumentBuilder builder(handle);
        VqFrameContainer* text = builder.AddTextFrame(VqRect(30, 40, 150, 100), "test text");
        VqFrameContainer* picture = builder.AddPictureFrame(VqRect(170, 40, 230, 84));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(picture, nullptr);
        Select({text, picture});
    }

    std::vector<uint16_t> codes; // of every event 300 of this program's document
};

TEST_F(CrossProcessTest, FramesDraggedOntoThePeerArriveEqual) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.secondWindow, nullptr);
    BuildTwoFrames();
    const std::string mine = DescribeItems(Document());
    ASSERT_NE(mine.find("test text"), std::string::npos);
    ASSERT_NE(mine.find("stream"), std::string::npos);
    EXPECT_EQ(DragSelection(Document(), peer.secondWindow, kDropX, kDropY), 0);
    const PeerState state = StateOf(peer);
    EXPECT_EQ(state.items, mine);
    EXPECT_EQ(state.undo, 1);
    EXPECT_EQ(state.events, " 0");
    // Dropped elsewhere: this document keeps its items.
    EXPECT_EQ(DescribeItems(Document()), mine);
    EXPECT_TRUE(codes.empty());
}

TEST_F(CrossProcessTest, FramesDraggedFromThePeerArriveEqual) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    ASSERT_EQ(peer.Command("build"), 0);
    ASSERT_EQ(peer.Command("select-all"), 2);
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(peer.Command("drag " + peer.Hex(host.Window()) + " 120 90"), 0);
    EXPECT_EQ(peer.TakeReport("dragged"), "dragged 0");
    const PeerState state = StateOf(peer);
    ASSERT_NE(state.items.find("peer text"), std::string::npos);
    EXPECT_EQ(DescribeItems(Document()), state.items);
    EXPECT_EQ(codes, std::vector<uint16_t>{0});
    EXPECT_EQ(UndoSteps(), steps + 1);
    // The peer's own items stay where they were.
    EXPECT_EQ(state.undo, 0);
    EXPECT_EQ(state.events, "");
}

TEST_F(CrossProcessTest, APeerRefusingDropsStaysUnchanged) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.secondWindow, nullptr);
    ASSERT_EQ(peer.Command("enable-drop 0"), 1);
    BuildTwoFrames();
    DragSelection(Document(), peer.secondWindow, kDropX, kDropY);
    const PeerState state = StateOf(peer);
    EXPECT_EQ(state.items, "");
    EXPECT_EQ(state.undo, 0);
    EXPECT_EQ(state.events, "");
    // Switched on again, the same drag lands.
    ASSERT_EQ(peer.Command("enable-drop 1"), 0);
    EXPECT_EQ(DragSelection(Document(), peer.secondWindow, kDropX, kDropY), 0);
    EXPECT_EQ(StateOf(peer).items, DescribeItems(Document()));
}

TEST_F(CrossProcessTest, ADamagedArchiveFromThePeerChangesNothing) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    AddTextFrame(VqRect(10, 10, 90, 50), "kept");
    const std::string before = DescribeItems(Document());
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(peer.Command("build"), 0);
    ASSERT_EQ(peer.Command("select-all"), 2);
    ASSERT_EQ(peer.Command("corrupt 1"), 0);
    ASSERT_EQ(peer.Command("drag " + peer.Hex(host.Window()) + " 120 90"), 0);
    EXPECT_FALSE(peer.TakeReport("dragged").empty());
    EXPECT_EQ(DescribeItems(Document()), before);
    EXPECT_EQ(UndoSteps(), steps);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_NE(codes[0], 0);
}

// ---- The clipboard ----

// The sorted lines of two item descriptions together: a document holding both sets of items.
std::string Merged(const std::string& a, const std::string& b) {
    std::vector<std::string> lines;
    std::istringstream in(a + b);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// This program's engine clipboard on a window that renders through the exports, as a host's
// does; the Windows clipboard starts and ends empty.
class CrossProcessClipboardTest : public CrossProcessTest {
protected:
    void SetUp() override {
        CrossProcessTest::SetUp();
        UseClipboardOn(host);
        OfferOnClipboard(nullptr);
    }
    void TearDown() override {
        OfferOnClipboard(nullptr);
        CrossProcessTest::TearDown();
    }

    static void UseClipboardOn(TestHost& owner) {
        EngineRecord& record = GetEngineRecord();
        delete record.clipboard;
        record.clipboard = nullptr;
        record.clipboard = NewEngineClipboard(VqWindow(owner.Window()));
        owner.ForwardRendering(&foWriteTypeToPublicClipboard, &foWriteAllToPublicClipboard);
    }
    // The peer with two frames, one holding a text and one a picture, copied.
    static void PeerCopies(dndpeer::PeerProcess& peer) {
        ASSERT_EQ(peer.Command("build"), 0);
        ASSERT_EQ(peer.Command("select-all"), 2);
        ASSERT_EQ(peer.Command("copy"), 0);
    }
};

TEST_F(CrossProcessClipboardTest, FramesCopiedByThePeerPasteEqual) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    PeerCopies(peer);
    // Announced only: the data is made when asked for.
    EXPECT_EQ(peer.Command("renders"), 0);
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(foPaste(handle), 0);
    EXPECT_GT(peer.Command("renders"), 0);
    const PeerState state = StateOf(peer);
    ASSERT_NE(state.items.find("peer text"), std::string::npos);
    ASSERT_NE(state.items.find("stream"), std::string::npos);
    EXPECT_EQ(DescribeItems(Document()), state.items);
    EXPECT_EQ(UndoSteps(), steps + 1);
}

// A program that opens the clipboard without a window of its own still gets the data rendered.
TEST_F(CrossProcessClipboardTest, TheCopyIsRenderedForAProgramWithoutAWindow) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    PeerCopies(peer);
    const std::string archive = ClipboardBytes(RegisterClipboardFormatA("XRTD"));
    EXPECT_GT(archive.size(), 1000u);
    EXPECT_EQ(peer.Command("renders"), 1);
}

TEST_F(CrossProcessClipboardTest, APasteTakesThePeersLaterCopyNotItsOwn) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    BuildTwoFrames();
    const std::string mine = DescribeItems(Document());
    ASSERT_EQ(foCopy(handle), 0);
    PeerCopies(peer);
    ASSERT_EQ(foPaste(handle), 0);
    const std::string peers = StateOf(peer).items;
    ASSERT_NE(peers.find("peer text"), std::string::npos);
    // The peer's items were added, not clones of this document's own copy.
    EXPECT_EQ(DescribeItems(Document()), Merged(mine, peers));
}

TEST_F(CrossProcessClipboardTest, ThePeerPastesACopyRenderedWhenItsOwnerWindowWent) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    auto owner = std::make_unique<TestHost>(100, 100, nullptr);
    host.InstallCallback(); // the second host took the callback's record
    UseClipboardOn(*owner);
    BuildTwoFrames();
    const std::string mine = DescribeItems(Document());
    ASSERT_EQ(foCopy(handle), 0);
    // WM_RENDERALLFORMATS: everything announced is supplied before the window goes.
    owner.reset();
    UseClipboardOn(host);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_EQ(peer.Command("paste"), 0);
    const PeerState state = StateOf(peer);
    EXPECT_EQ(state.items, mine);
    EXPECT_EQ(state.undo, 1);
}

// A peer that ends while this program waits for its data: the paste fails with the engine's
// code, and this document keeps its items and its history.
TEST_F(CrossProcessClipboardTest, AnOwnerEndingInItsRenderRequestChangesNothing) {
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    AddTextFrame(VqRect(10, 10, 90, 50), "kept");
    const std::string before = DescribeItems(Document());
    const uint32_t steps = UndoSteps();
    PeerCopies(peer);
    ASSERT_EQ(peer.Command("render-then-die"), 0);
    EXPECT_NE(foPaste(handle), 0);
    EXPECT_EQ(DescribeItems(Document()), before);
    EXPECT_EQ(UndoSteps(), steps);
    // The peer ended: a report it never sends is waited for until then.
    EXPECT_EQ(peer.WaitReport("never"), "");
}

// An owner that stopped answering would hold a render request, and the paste with it, for as
// long as it hangs: the paste fails instead, and works again once the owner answers.
TEST_F(CrossProcessClipboardTest, AHungOwnerFailsThePasteInsteadOfHangingIt) {
    const std::string event = "FolioPeerRelease" + std::to_string(GetCurrentProcessId());
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(release, nullptr);
    dndpeer::PeerProcess peer("folio_peer.exe", "");
    ASSERT_NE(peer.window, nullptr);
    AddTextFrame(VqRect(10, 10, 90, 50), "kept");
    const std::string before = DescribeItems(Document());
    const uint32_t steps = UndoSteps();
    PeerCopies(peer);
    ASSERT_EQ(peer.Command("hang " + event), 0);
    EXPECT_EQ(foPaste(handle), ENGINE_ERR_EXCEPTION);
    EXPECT_EQ(DescribeItems(Document()), before);
    EXPECT_EQ(UndoSteps(), steps);
    SetEvent(release);
    CloseHandle(release);
    // Answering a command, the peer takes messages again.
    ASSERT_EQ(peer.Command("renders"), 0);
    ASSERT_EQ(foPaste(handle), 0);
    EXPECT_EQ(DescribeItems(Document()), Merged(before, StateOf(peer).items));
}

} // namespace
