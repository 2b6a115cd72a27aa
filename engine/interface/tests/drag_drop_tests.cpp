// Document drag and drop in one process: drags played through the drag manager's seam over the
// document's real window, dropping into the engine and leaving it.
#include "property_fixture.h"
#undef GetClassInfo

#include "compressor.h"
#include "data_type_table.h"
#include "engine_input.h"
#include "kez_drag_drop.h"
#include "test_support.h"
#include "vq_doc_drag_drop.h"
#include "vq_class_info.h"
#include "vq_item_factory.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_region.h"
#include "vq_stream.h"
#undef GetClassInfo

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kXRTD = MakeFourCC("XRTD");
constexpr uint32_t kXRTf = MakeFourCC("XRTf");
// A code has four characters, so the trailing space is part of it.
constexpr uint32_t kBMP = MakeFourCC("BMP ");
constexpr uint32_t kTEXT = MakeFourCC("TEXT");
constexpr uint32_t kFILE = MakeFourCC("FILE");
constexpr uint32_t kPICT = MakeFourCC("PICT");
// The screen column of the drag's source window, well away from the document's.
constexpr LONG kSourceX = 5000;

struct Flavor {
    uint32_t type;
    // Raw bytes, zeros included; the length comes from the string and not from a terminator.
    std::string data;
};
using DraggedItem = std::vector<Flavor>;

// Reads from the start whatever the current position was, and does not put that position back.
std::string Bytes(VqStream& stream) {
    std::string bytes(stream.Length(), '\0');
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The seam of the drag manager, with a probe run before each scripted step.
struct ProbeSeam : dndtest::ScriptSeam {
    // May be empty; a test sets it to look at the engine's state while TrackDrag or HandOver is
    // still running.
    std::function<void()> probe;
    // The probe runs before the base class plays the next step, so it sees the state that the
    // previous step left behind.
    int WaitMouseMessage(HWND source, MSG* msg) override {
        if (probe)
            probe();
        return ScriptSeam::WaitMouseMessage(source, msg);
    }
};

// The engine's pointer seam reads the window under a point from the drag script.
ProbeSeam* gSeam = nullptr;
// The engine calls this through a plain function pointer, which can carry no test object; gSeam is
// the way back to the running test's script. Without one there is no window.
HWND WindowFromScript(int32_t x, int32_t y) {
    return gSeam ? gSeam->WindowAt(POINT{x, y}) : nullptr;
}
int NoCursor(tagPOINT*) {
    return 0;
}
uint32_t DoubleClick() {
    return 500;
}
// Filled by position, so the order must follow the members of EngineInput. It is static because
// the engine is given its address and keeps calling through it during a test.
const EngineInput kScriptedInput{&NoCursor, &WindowFromScript, &DoubleClick};

// An item that takes every import request and keeps the stream it was given.
class ImportProbe : public VqFrameContainer {
public:
    // -1 sets every bit, so no kind of request is masked out.
    int32_t GetRequestMask(int32_t) override { return -1; }
    // Only setting import requests is taken over; reading ones and other classes go to the base
    // class. An import without a stream is accepted too but records nothing.
    bool HandleRequest(PropertyRequest& request) override {
        if (request.requestClass != kRequestImportExport || request.get)
            return VqFrameContainer::HandleRequest(request);
        auto& block = *static_cast<VqImportExportProp*>(request.data);
        // The bytes are copied out at once, because the test looks at them after the drop, when
        // the stream may be gone.
        if (block.stream)
            received.push_back(Bytes(*block.stream));
        return true;
    }
    std::vector<std::string> received;
};

class DragDropTest : public PropertyTest {
protected:
    // The base class comes first, since it provides the host and the document. gSeam is set before
    // the input table is installed, so WindowFromScript has a script to ask from its first call.
    void SetUp() override {
        PropertyTest::SetUp();
        gSeam = &seam;
        EngineInput::Install(&kScriptedInput);
        dnd::SetSeam(&seam);
        seam.windowsByX[kSourceX] = source.hwnd();
        // The data of event 300 is read as a 16-bit result code, and other events are ignored. The
        // lambda holds this test object, so TearDown has to remove it again.
        host.onEvent = [this](foDocumentDefaults*, uint32_t event, void* data) {
            if (event == 300)
                codes.push_back(*static_cast<uint16_t*>(data));
        };
    }
    // Everything that points at this test's members is taken away before the base class tears the
    // document down, so a late callback cannot reach the script or the code list.
    void TearDown() override {
        dnd::SetSeam(nullptr);
        EngineInput::Install(nullptr);
        gSeam = nullptr;
        host.onEvent = nullptr;
        PropertyTest::TearDown();
    }

    VqDocDragDrop& Target() {
        VqDocDragDrop* target = Document().GetDropTarget();
        EXPECT_NE(target, nullptr);
        return *target;
    }
    // A client point of the document window on the screen; its column maps to the window.
    POINT Screen(LONG x, LONG y) {
        POINT point{x, y};
        ClientToScreen(host.Window(), &point);
        // The script finds windows by column alone, so every row of this column now belongs to the
        // document.
        seam.windowsByX[point.x] = host.Window();
        return point;
    }
    // A drag of the items (reference numbers 1, 2, ...) from the source window, released over
    // the document's client point.
    void DropOnDocument(const std::vector<DraggedItem>& items, LONG x, LONG y) {
        // Starting in the source window's column makes this a drag from elsewhere, as opposed to
        // the document's own drags, which start inside its window.
        seam.cursor = POINT{kSourceX, 100};
        uint32_t drag = 0;
        ASSERT_EQ(NewDrag(&drag), 0);
        for (size_t i = 0; i < items.size(); ++i)
            for (const Flavor& flavor : items[i])
                ASSERT_EQ(AddDragItemFlavor(drag, static_cast<uint32_t>(i + 1), flavor.type,
                                            flavor.data.data(),
                                            static_cast<uint32_t>(flavor.data.size()), 0),
                          0);
        const POINT at = Screen(x, y);
        // The move and the release are queued before TrackDrag, which then plays them.
        seam.MoveTo(at.x, at.y);
        seam.Release(at.x, at.y);
        EXPECT_EQ(TrackDrag(drag), 0);
        EXPECT_EQ(DisposeDrag(drag), 0);
    }
    // The document's children in order.
    std::vector<VqItem*> Children() {
        std::vector<VqItem*> out;
        VqItemList children = Document().GetChildren();
        // The iterator is given the address of the list, so the local copy has to stay alive for
        // the whole walk; a null item ends it.
        VqItemListIterator it(&children);
        for (VqItem* child = it.First(); child; child = it.Next())
            out.push_back(child);
        return out;
    }
    // The text inside a frame ("" without one).
    static std::string FrameText(VqItem* frame) {
        // Only direct children are searched, and the first text found answers for the frame.
        VqItemList children = frame->GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* text = dynamic_cast<VqKitText*>(child))
                return text->GetAllText();
        return "";
    }
    // A media stream of a small picture, as the compressor library makes it.
    static std::string PictureMedia() {
        // With y below 16, x * 0x10 + y gives every pixel a value of its own: (1, 0) is 16 and (0,
        // 11) is 11.
        const std::string bmp = MakeBmp(16, 12, [](int x, int y) { return x * 0x10 + y; });
        VqMemoryStream source;
        source.Write(bmp.data(), static_cast<uint32_t>(bmp.size()));
        // Writing left the position at the end; the compressor has to read from the start.
        source.Seek(0);
        imageCompressor c(&source, 10, 3, 5);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        // The stream is taken over here and freed on return; only its bytes go back to the caller.
        std::unique_ptr<VqMemoryStream> media(c.GetXrtStream());
        return media ? Bytes(*media) : std::string();
    }
    // The engine's private data of the selection, as a drag from an engine document carries it.
    std::string ArchiveOfSelection() {
        // 2 is the data type that the table maps to XRTD, the flavor under which a test drops
        // these bytes again.
        std::unique_ptr<VqStream> stream(Document().GetDataStream(2));
        return stream ? Bytes(*stream) : std::string();
    }

    ProbeSeam seam;
    dndtest::TestWindow source;
    std::vector<uint16_t> codes; // of every event 300
};

// The two directions mark an unknown entry differently: a data type without a code gives UNKN, a
// code without a data type gives 0. The last check fixes the byte order: T is 0x54 and stands in
// the highest byte, so the number reads like the text.
TEST_F(DragDropTest, DataTypeTableLooksUpBothWays) {
    EXPECT_EQ(DataTypeTable::FourCCForDataType(2), kXRTD);
    EXPECT_EQ(DataTypeTable::FourCCForDataType(1000), kFILE);
    EXPECT_EQ(DataTypeTable::FourCCForDataType(8), kTEXT);
    EXPECT_EQ(DataTypeTable::FourCCForDataType(9), MakeFourCC("UNKN"));
    EXPECT_EQ(DataTypeTable::DataTypeForFourCC(MakeFourCC("Midi")), 29u);
    EXPECT_EQ(DataTypeTable::DataTypeForFourCC(kPICT), 0u);
    EXPECT_EQ(MakeFourCC("TEXT"), 0x54455854u);
}

TEST_F(DragDropTest, ReferencesGivenToTheDragAreSmallTokens) {
    VqFrameContainer* frames[3] = {AddTextFrame({10, 10, 60, 40}, "one"),
                                   AddTextFrame({70, 10, 120, 40}, "two"),
                                   AddTextFrame({130, 10, 180, 40}, "three")};
    Select({frames[0], frames[1], frames[2]});
    const POINT start = Screen(20, 20);
    seam.cursor = start;
    VqDocDragDrop& target = Target();
    ASSERT_EQ(target.BeginDrag(), 0);
    // The order of adding decides the tokens: the first frame becomes 1, the last 3, which the
    // loop below compares with frames[i - 1].
    for (VqFrameContainer* frame : frames)
        target.AddItemToDrag(frame);
    uint16_t count = 0;
    ASSERT_EQ(CountDragItems(target.GetDrag(), &count), 0);
    ASSERT_EQ(count, 3);
    for (uint16_t i = 1; i <= count; ++i) {
        uint32_t item = 0;
        ASSERT_EQ(GetDragItemReferenceNumber(target.GetDrag(), i, &item), 0);
        EXPECT_EQ(item, i);
        EXPECT_EQ(target.ItemFromToken(item), frames[i - 1]);
        // A frame offers the engine's archived items first.
        uint32_t type = 0;
        ASSERT_EQ(GetFlavorType(target.GetDrag(), item, 1, &type), 0);
        EXPECT_EQ(type, kXRTD);
    }
    // A token that was never given is no item: the send answers nothing.
    EXPECT_EQ(target.ItemFromToken(4), nullptr);
    EXPECT_EQ(target.HandleSend(target.GetDrag(), 4, kXRTD), 0);
    EXPECT_EQ(target.EndDrag(), 0);
    // Ending the drag empties the token table, so even a token that was valid before finds no
    // item.
    EXPECT_EQ(target.ItemFromToken(1), nullptr);
}

// The pointer leaves the window and comes back. Coming back ends the drag manager's part early,
// HandOver returns 0 and HasLeft tells that the pointer had been outside.
TEST_F(DragDropTest, OutAndBackInEndsTheDragWithoutADrop) {
    VqFrameContainer* frame = AddTextFrame({40, 40, 140, 100}, "moved");
    Select({frame});
    const POINT inside = Screen(60, 60);
    seam.cursor = inside;
    VqDocDragDrop& target = Target();
    ASSERT_EQ(target.BeginDrag(), 0);
    target.AddItemToDrag(frame);
    int refusedWhileRunning = 0;
    seam.probe = [&] {
        // The order of the && matters: HandleTracking is called only while drops are disabled, so
        // the probe does not disturb the tracking state at other times.
        if (!target.IsDropEnabled() && target.HandleTracking(target.GetDrag(), DRAG_TRACK_IN_WINDOW,
                                                             host.Window()) == DRAG_RESULT_REFUSE)
            ++refusedWhileRunning;
    };
    seam.MoveTo(kSourceX, 100); // out, over another window
    seam.MoveTo(inside.x, inside.y);
    seam.MoveTo(inside.x, inside.y + 1);
    seam.MoveTo(inside.x, inside.y + 2);
    seam.Release(inside.x, inside.y + 2);
    const size_t before = Children().size();
    EXPECT_EQ(target.HandOver(VqRect(0, 0, 400, 300), VqRegion(VqRect(40, 40, 140, 100))), 0);
    seam.probe = nullptr;
    EXPECT_EQ(target.HasLeft(), 1);
    // The drag ended before the button came up: the tracker goes on with the release.
    ASSERT_FALSE(seam.steps.empty());
    // The Up step is still queued, which shows that HandOver returned without consuming the
    // release.
    EXPECT_EQ(seam.steps.back().kind, dndtest::ScriptSeam::Up);
    EXPECT_GT(refusedWhileRunning, 0);
    EXPECT_EQ(target.IsDropEnabled(), 1);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Children().size(), before);
    EXPECT_EQ(target.EndDrag(), 0);
}

// The pointer never leaves the window, so the script is played to its end, the release included.
// No drop follows: no event 300, no new child, no undo step, and drops are enabled again.
TEST_F(DragDropTest, OwnDragReleasedOverItsWindowDropsNothing) {
    VqFrameContainer* frame = AddTextFrame({40, 40, 140, 100}, "stays");
    Select({frame});
    const POINT inside = Screen(60, 60);
    seam.cursor = inside;
    VqDocDragDrop& target = Target();
    ASSERT_EQ(target.BeginDrag(), 0);
    target.AddItemToDrag(frame);
    seam.MoveTo(inside.x + 5, inside.y);
    seam.Release(inside.x + 5, inside.y);
    const uint32_t steps = UndoSteps();
    target.HandOver(VqRect(0, 0, 400, 300), VqRegion(VqRect(40, 40, 140, 100)));
    EXPECT_TRUE(seam.steps.empty());
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(target.IsDropEnabled(), 1);
    target.EndDrag();
}

TEST_F(DragDropTest, DisabledDropsTakeNothing) {
    const std::string media = PictureMedia();
    ASSERT_FALSE(media.empty());
    // EnableDrop answers the state before the call: 1 here, as drops start enabled, and 0 when
    // they are switched on again below.
    EXPECT_EQ(Target().EnableDrop(0), 1);
    EXPECT_EQ(Target().HandleTracking(0, DRAG_TRACK_ENTER_WINDOW, host.Window()),
              DRAG_RESULT_REFUSE);
    // The drag itself still runs to its end with result 0; only the document takes nothing from it
    // and sends no event 300.
    DropOnDocument({{{kXRTf, media}}}, 50, 60);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Target().EnableDrop(1), 0);
    EXPECT_EQ(Target().HandleTracking(0, DRAG_TRACK_ENTER_WINDOW, host.Window()), 0);
}

TEST_F(DragDropTest, TwoMediaItemsLandAtThePointAndCascade) {
    const std::string media = PictureMedia();
    ASSERT_FALSE(media.empty());
    const uint32_t steps = UndoSteps();
    DropOnDocument({{{kXRTf, media}}, {{kXRTf, media}}}, 50, 60);
    std::vector<VqPoint> places;
    for (VqItem* item : Children()) {
        VqRect bounds;
        item->GetBounds(bounds);
        places.push_back(bounds.TopLeft());
    }
    // The order of the children is not part of the check, so the places are sorted by column
    // before they are compared.
    std::sort(places.begin(), places.end(),
              [](const VqPoint& a, const VqPoint& b) { return a.x < b.x; });
    // The second item lands 10 pixels right of and below the first: (50, 60), then (60, 70).
    EXPECT_EQ(places, (std::vector<VqPoint>{{50, 60}, {60, 70}}));
    EXPECT_EQ(codes, std::vector<uint16_t>{0});
    // Each media item makes an undo step of its own, although the drop reports a single code.
    EXPECT_EQ(UndoSteps(), steps + 2);
}

// When the first item offers archived items, that one flavor serves the whole drop. Its own text
// and the whole second item are ignored, which the unchanged main text shows, and both restored
// frames share one undo step.
TEST_F(DragDropTest, ArchivedItemsFirstImportOnlyThatFlavor) {
    VqFrameContainer* a = AddTextFrame({10, 10, 90, 50}, "alpha");
    VqFrameContainer* b = AddTextFrame({100, 10, 180, 50}, "beta");
    Select({a, b});
    const std::string archive = ArchiveOfSelection();
    ASSERT_FALSE(archive.empty());
    const std::string mainBefore = Document().GetMainText()->GetAllText();
    const uint32_t steps = UndoSteps();
    DropOnDocument({{{kXRTD, archive}, {kTEXT, "first text"}}, {{kTEXT, "second text"}}}, 200, 120);
    std::vector<VqItem*> dropped;
    for (VqItem* item : Children())
        if (item != a && item != b)
            dropped.push_back(item);
    ASSERT_EQ(dropped.size(), 2u);
    std::vector<std::pair<VqPoint, std::string>> found;
    for (VqItem* item : dropped) {
        VqRect bounds;
        item->GetBounds(bounds);
        found.emplace_back(bounds.TopLeft(), FrameText(item));
        // Both sources are 80 wide, 90 - 10 and 180 - 100, so the archive has kept the size and
        // only the place is new.
        EXPECT_EQ(bounds.Width(), 80);
        EXPECT_EQ(item->GetClassInfo().Id(), a->GetClassInfo().Id());
    }
    std::sort(found.begin(), found.end(),
              [](const auto& l, const auto& r) { return l.first.x < r.first.x; });
    // The first item of the archive at the point, the next one 10 right and down.
    ASSERT_EQ(found[0].first, VqPoint(200, 120));
    ASSERT_EQ(found[1].first, VqPoint(210, 130));
    // Which of the two frames comes first in the archive is left open.
    EXPECT_TRUE((found[0].second == "alpha" && found[1].second == "beta") ||
                (found[0].second == "beta" && found[1].second == "alpha"));
    EXPECT_EQ(Document().GetMainText()->GetAllText(), mainBefore);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(codes, std::vector<uint16_t>{0});
}

TEST_F(DragDropTest, AFailedPictureFallsBackToText) {
    // Bytes of no format the engine knows: the picture import fails.
    DropOnDocument(
        {{{kBMP, std::string("\x00\xFF\x13\x80\x00\x01\x02", 7)}, {kTEXT, "dropped words"}}}, 30,
        30);
    // The text flavor of the same item is tried after the picture fails, and the drop then counts
    // as a success with code 0.
    EXPECT_NE(Document().GetMainText()->GetAllText().find("dropped words"), std::string::npos);
    EXPECT_EQ(codes, std::vector<uint16_t>{0});
}

// The first item's failure ends the drop: the media item behind it would import in other tests but
// leaves no child here. Event 300 still comes, carrying the factory's code instead of 0.
TEST_F(DragDropTest, ARefusedFileStopsTheDropWithTheFactoryCode) {
    dndtest::TempDir dir;
    const std::string path = dir.File("unknown.bin", std::string("\x01\x02\x03\x04garbage", 11));
    const std::string media = PictureMedia();
    DropOnDocument({{{kFILE, path}}, {{kXRTf, media}}}, 30, 30);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(codes, std::vector<uint16_t>{0x6484});
}

// 'PICT' is in no table entry, so only a receive handler that asks for the flavor itself
// meets it: one stands in for the document's during the drop.
struct PictureReceive {
    VqDocDragDrop* target;
    // Stays -1 when the handler is never called, which differs from every answer the test accepts.
    int answer = -1;
};
// The reference constant carries the address of the test's PictureReceive. The drag manager always
// gets 0; the answer of ReceiveFlavor is kept aside for the test to check.
int32_t __cdecl ReceivePicture(HWND, UINT_PTR refcon, uint32_t drag) {
    auto* receive = reinterpret_cast<PictureReceive*>(refcon);
    receive->answer = receive->target->ReceiveFlavor(drag, 1, kPICT, VqPoint(30, 30));
    return 0;
}

TEST_F(DragDropTest, APictureFlavorGainsItsHeader) {
    auto* probe = Place(Document(), new ImportProbe(), VqRect(0, 0, 10, 10));
    // The import goes to the selected item, so the probe has to be the selection before the drop.
    Select({probe});
    PictureReceive receive{&Target()};
    ASSERT_EQ(
        InstallReceiveHandler(ReceivePicture, host.Window(), reinterpret_cast<UINT_PTR>(&receive)),
        0);
    const std::string data = "PICTURE-BYTES";
    DropOnDocument({{{kPICT, data}}}, 30, 30);
    // The document's own handler again.
    Target().EnableDrop(0);
    Target().EnableDrop(1);
    EXPECT_EQ(receive.answer, 1);
    ASSERT_EQ(probe->received.size(), 1u);
    // 512 zero bytes come before the 13 bytes of data, so the item receives 525 bytes.
    EXPECT_EQ(probe->received[0], std::string(512, '\0') + data);
}

// A drop with no flavor the engine reads reports code 0 just like one that inserts text, so the
// host hears of each drop exactly once.
TEST_F(DragDropTest, EveryDropEndsWithEvent300) {
    DropOnDocument({{{MakeFourCC("ABCD"), "nothing the engine reads"}}}, 30, 30);
    DropOnDocument({{{kTEXT, "words"}}}, 30, 30);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0, 0}));
}

TEST_F(DragDropTest, ADropScrollsTheFirstSelectedItemIntoView) {
    Document().SetDocumentSize(2000, 1000);
    // The negative distance moves the view right: the origin goes from 0 to 100.
    Document().ScrollTo(3, -100, 0);
    VqWindow* window = Document().GetWindow(1);
    ASSERT_EQ(window->GetOrigin().x, 100);
    // Its centre lies 30 pixels left of the view and inside it vertically.
    VqFrameContainer* left = AddTextFrame({50, 100, 90, 140}, "left");
    VqFrameContainer* shown = AddTextFrame({200, 100, 240, 140}, "shown");
    Select({shown});
    DropOnDocument({{{MakeFourCC("ABCD"), "x"}}}, 30, 30);
    // The centre of this item, 220, needs no scrolling, so the origin stays.
    EXPECT_EQ(window->GetOrigin(), VqPoint(100, 0));
    Select({left});
    DropOnDocument({{{MakeFourCC("ABCD"), "x"}}}, 30, 30);
    // The centre is (50 + 90) / 2 = 70, and the view moves just far enough to have it on its left
    // edge.
    EXPECT_EQ(window->GetOrigin(), VqPoint(70, 0));
    EXPECT_EQ(codes.size(), 2u);
}

} // namespace
