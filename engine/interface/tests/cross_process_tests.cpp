// Drag and drop between this program's engine and another engine process (folio_peer.exe) under
// the same wineserver: items travel as the engine's archived items ('XRTD') and arrive equal in
// class, size, text and stream bytes; a peer that refuses drops or sends a damaged archive
// changes nothing.
#include "property_fixture.h"
#undef GetClassInfo

#include "document_drag.h"
#include "item_report.h"
#include "peer_process.h"
#include "vq_doc_drag_drop.h"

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

} // namespace
