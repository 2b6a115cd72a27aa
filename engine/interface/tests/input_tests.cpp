// Input, idle and view exports on a document of a shown host window: the click count, the
// read-only key filter, mouse points, hover events, view sizes, scrolling and display.
#include "document_handles.h"
#include "engine_fixture.h"
#include "engine_frame.h"
#include "engine_input.h"
#include "fo_document.h"
#include "test_host.h"
#include "vq_clock.h"
#include "vq_document_defaults.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"
#include "pgkit.h"
#include "vq_item_event.h"
#include "vq_key_state.h"
#include "vq_kit_text.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_stream_player.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The right and bottom edges are excluded, so of two rectangles that meet at x = 50 only the right
// one contains that point.
bool Inside(const VqRect& r, VqPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A document that records the events it is handed and answers hit tests from a table: the
// placed links first, then the left half of the window is item A, the right half item B.
class InputDocument : public foDocument {
public:
    explicit InputDocument(HWND window) : foDocument(VqWindow(window), 96, 96) {
        GetWindow(0)->SetBounds(VqRect(0, 0, 400, 300));
    }
    // Events are recorded and go no further. The result 1 is what the key exports pass back when a
    // key got through, which lets the tests tell it from a filtered key's 0.
    void HandleMouseMessage(VqItemEvent& event) override {
        events.push_back({event.message, event.wParam, event.GetPoint()});
        event.SetResult(1);
    }
    // The links are searched in the order they were placed and the first match wins. Points left
    // of x = 200 that hit no link, negative ones included, belong to itemA.
    VqItem* HitTest(const VqPoint& point) override {
        for (auto& [rect, link] : links)
            if (Inside(rect, point))
                return link;
        return point.x < 200 ? &itemA : &itemB;
    }
    void Repaint(VqWindow&) override { ++repaints; }
    // A hotspot link child answering hit tests inside rect.
    VqHotspotHyperLink* PlaceLink(const VqRect& rect) {
        // The link is both a child of the document and an entry in the table, because the HitTest
        // above looks only at the table.
        auto* link = new VqHotspotHyperLink();
        link->SetTranslation(rect.TopLeft());
        link->SetSizeField({rect.Width(), rect.Height()});
        link->AdoptGeometry(new VqGeometry(rect));
        AddChild(link);
        links.push_back({rect, link});
        return link;
    }

    struct Seen {
        uint32_t message;
        uintptr_t wParam;
        VqPoint point;
    };
    std::vector<Seen> events;
    std::vector<std::pair<VqRect, VqItem*>> links;
    VqSeparator itemA, itemB;
    int repaints = 0;
};

// The pinned clock, cursor and double-click time of a test.
struct Pinned {
    // The seams take plain function pointers, which cannot carry an object, so the pinned values
    // are static. They outlive a single test, and SetUp therefore sets the ticks and the window
    // anew.
    static inline uint32_t ticks = 0;
    static inline POINT cursor{0, 0};
    static inline HWND window = nullptr; // under the cursor while it is inside 400 x 300
    static uint32_t Ticks() { return ticks; }
    static int CursorPos(POINT* p) {
        *p = cursor;
        return 1;
    }
    static HWND WindowAt(int32_t x, int32_t y) {
        // Null outside the client area makes an idle pass see a cursor that is over no document.
        return x >= 0 && y >= 0 && x < 400 && y < 300 ? window : nullptr;
    }
    static uint32_t DoubleClickTime() { return 500; }
};

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
        host.InstallCallback();
        // The current clock is copied and only its tick source replaced, so its other functions
        // keep working. The clock and the input seam are installed by address, so both are members
        // that last until TearDown uninstalls them.
        clock_ = VqClock::Current();
        clock_.tickCount = &Pinned::Ticks;
        VqClock::Install(&clock_);
        EngineInput::Install(&input_);
        Pinned::window = host.Window();
        Pinned::ticks = 100000;
        DocumentInitParams params{host.Window(), nullptr, 96, 96};
        ASSERT_EQ(foInitDocument(&handle, &params), 0);
        // The engine's own document is replaced by the recording one while the handle stays the
        // same, so the exports called with the handle reach the recorder.
        document = new InputDocument(host.Window());
        AttachDocumentToWindow(host.Window(), document);
        // The replacement's main text gets its kit object here; the drag test measures characters
        // through it.
        document->GetMainText()->CreateTextObject(reinterpret_cast<intptr_t>(host.Window()), 0, 1,
                                                  0, 0, 0);
    }
    void TearDown() override {
        // The document is disposed while the pinned clock and input are still installed, and the
        // base fixture is torn down last.
        if (handle) {
            EXPECT_EQ(foDisposeDocument(&handle), 0);
        }
        EngineInput::Install(nullptr);
        VqClock::Install(nullptr);
        EngineTest::TearDown();
    }
    // A press at a client point (the host window sits at the screen's origin).
    std::vector<uint32_t> Press(std::initializer_list<std::pair<uint32_t, VqPoint>> presses) {
        std::vector<uint32_t> messages;
        for (const auto& [ticks, point] : presses) {
            Pinned::ticks = ticks;
            // The event count before the press tells a dropped press, reported as 0, from a
            // delivered one. Without it the previous event's message would be read again.
            const size_t before = document->events.size();
            EXPECT_EQ(foMouseDown(handle, point.x, point.y), 0);
            messages.push_back(document->events.size() > before ? document->events.back().message
                                                                : 0);
        }
        return messages;
    }

    TestHost host{400, 300, &foSetCallbackFunction};
    foDocumentDefaults* handle = nullptr;
    InputDocument* document = nullptr;

private:
    VqClock clock_;
    EngineInput input_{&Pinned::CursorPos, &Pinned::WindowAt, &Pinned::DoubleClickTime};
};

// The messages are 0x201 for a press and 0x203 for a double click, with a limit of 500 ms. The
// press at 5300 counts as double because it comes 200 ms after the one on itemB, despite the
// dropped press between them. Across the counter's wrap, 0x40 minus 0xFFFFFF00 is 0x140 in
// unsigned arithmetic, or 320 ms, so that pair is a double click too.
TEST_F(InputTest, ThePressCountFollowsTimeAndItem) {
    using P = VqPoint;
    // The points differ by 10 pixels and still count together, since the item matters and not the
    // distance. The third press gives 0x203 again rather than starting over.
    EXPECT_EQ(Press({{1000, P(50, 50)}, {1100, P(60, 60)}, {1200, P(70, 60)}}),
              (std::vector<uint32_t>{0x201, 0x203, 0x203}));
    // 5000 is 3800 ms after the last press and starts a new count. The next press is in time but
    // lands on itemB, so it starts over as well.
    EXPECT_EQ(Press({{5000, P(50, 50)}, {5100, P(300, 50)}}),
              (std::vector<uint32_t>{0x201, 0x201})); // another item
    // A press outside the bounds is dropped and keeps the count.
    EXPECT_EQ(Press({{5200, P(-50, 50)}, {5300, P(310, 60)}}), (std::vector<uint32_t>{0, 0x203}));
    // 6000 is 700 ms after the press at 5300, beyond the limit of 500.
    EXPECT_EQ(Press({{6000, P(310, 60)}}), (std::vector<uint32_t>{0x201})); // too late
    // The tick counter wraps.
    EXPECT_EQ(Press({{0xFFFFFF00u, P(50, 50)}, {0x40, P(50, 50)}}),
              (std::vector<uint32_t>{0x201, 0x203}));
}

TEST_F(InputTest, MousePointsKeepTheirSign) {
    // A mouse message carries each coordinate in 16 bits, where -6 is 0xFFFA. Read without its
    // sign it would come back as 65530. Unlike a press, a move or release outside the bounds is
    // still delivered.
    ASSERT_EQ(foMouseMove(handle, -6, 10), 0);
    ASSERT_FALSE(document->events.empty());
    EXPECT_EQ(document->events.back().message, 0x200u);
    EXPECT_EQ(document->events.back().point, VqPoint(-6, 10));
    ASSERT_EQ(foMouseUp(handle, 20, -3), 0);
    EXPECT_EQ(document->events.back().message, 0x202u);
    EXPECT_EQ(document->events.back().point, VqPoint(20, -3));
}

TEST_F(InputTest, AReadOnlyDocumentTakesOnlyNavigationKeys) {
    EXPECT_EQ(foKeyDown(handle, 0x41), 1);
    EXPECT_EQ(foChar(handle, 0x141), 1); // the low byte
    EXPECT_EQ(document->events.back().wParam, 0x41u);
    handle->editingOff = 1;
    // Clearing the list makes the later checks cover only what arrives while editing is off.
    document->events.clear();
    EXPECT_EQ(foKeyDown(handle, 0x41), 0);
    EXPECT_EQ(foChar(handle, 0x41), 0);
    // The same number means different things to the two exports: 0x24 is the Home key in a
    // key-down but the dollar sign as a character. So foChar refuses it and foKeyDown lets it
    // through, as it does 0x21, Page Up.
    EXPECT_EQ(foChar(handle, 0x24), 0);
    EXPECT_TRUE(document->events.empty());
    EXPECT_EQ(foKeyDown(handle, 0x24), 1);
    EXPECT_EQ(foKeyDown(handle, 0x21), 1);
    ASSERT_EQ(document->events.size(), 2u);
    EXPECT_EQ(document->events[0].message, 0x100u);
}

// The exports do not agree on a null handle. The key exports and foRightMouseDown return 0,
// foActivateWindow returns 0x8480 and the others 0x747E. A valid handle with a null size array
// gives 0x4481.
TEST_F(InputTest, ANullHandle) {
    EXPECT_EQ(foKeyDown(nullptr, 0x41), 0);
    EXPECT_EQ(foChar(nullptr, 0x41), 0);
    EXPECT_EQ(foMouseDown(nullptr, 1, 1), 0x747E);
    EXPECT_EQ(foMouseMove(nullptr, 1, 1), 0x747E);
    EXPECT_EQ(foMouseUp(nullptr, 1, 1), 0x747E);
    EXPECT_EQ(foDisplay(nullptr), 0x747E);
    EXPECT_EQ(foActivateWindow(nullptr), 0x8480);
    EXPECT_EQ(foRightMouseDown(nullptr, 1, 1), 0);
    int32_t size[2] = {};
    EXPECT_EQ(foSetViewSize(nullptr, size), 0x747E);
    EXPECT_EQ(foSetViewSize(handle, nullptr), 0x4481);
    EXPECT_EQ(foGetViewSize(handle, nullptr), 0x4481);
}

TEST_F(InputTest, HoverEvents) {
    // The two links touch at x = 50, so the cursor can pass from one to the other without an idle
    // pass over neither.
    document->PlaceLink(VqRect(10, 10, 50, 50));
    document->PlaceLink(VqRect(50, 10, 90, 50));
    auto idleAt = [](int32_t x, int32_t y) {
        Pinned::cursor = POINT{x, y};
        return foIdle();
    };
    ASSERT_EQ(idleAt(20, 20), 0);
    ASSERT_EQ(host.Count(3), 1u);
    EXPECT_EQ(host.events.back().handle, handle);
    host.events.clear();
    ASSERT_EQ(idleAt(60, 20), 0); // straight onto the other link
    // Leaving the old link (event 4, with a null handle) must be reported before entering the new
    // one (event 3).
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].event, 4u);
    EXPECT_EQ(host.events[0].handle, nullptr);
    EXPECT_EQ(host.events[1].event, 3u);
    host.events.clear();
    ASSERT_EQ(idleAt(60, 20), 0); // still there: nothing
    EXPECT_TRUE(host.events.empty());
    ASSERT_EQ(idleAt(1000, 1000), 0); // off every document
    ASSERT_EQ(idleAt(1001, 1000), 0);
    // Two idle passes off the document give one leave event: the first sends it and the second has
    // no link left to leave.
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].event, 4u);
}

TEST_F(InputTest, IdleIsNotReentered) {
    document->PlaceLink(VqRect(10, 10, 50, 50));
    uint16_t nested = 0;
    // The callback runs inside the outer idle pass and calls foIdle again. As nested starts at 0,
    // the value 0x8480 proves both that the callback ran and that the inner call was refused.
    host.onEvent = [&](foDocumentDefaults*, uint32_t event, void*) {
        if (event == 3)
            nested = foIdle();
    };
    Pinned::cursor = POINT{20, 20};
    EXPECT_EQ(foIdle(), 0);
    EXPECT_EQ(nested, 0x8480);
    host.onEvent = nullptr;
    EXPECT_EQ(foIdle(), 0); // the flag is clear again
}

TEST_F(InputTest, IdleMakesNoStreamPlayerAndPumpsOneThatExists) {
    // FindStreamPlayer only looks, while GetStreamPlayer makes the player when there is none. The
    // test needs to start without one to show that an idle pass does not create it.
    ASSERT_EQ(FindStreamPlayer(), nullptr);
    EXPECT_EQ(foIdle(), 0);
    EXPECT_EQ(FindStreamPlayer(), nullptr) << "an idle pass made a stream player";
    VqStreamPlayer& player = GetStreamPlayer();
    EXPECT_EQ(foIdle(), 0);
    EXPECT_EQ(FindStreamPlayer(), &player);
}

// The idle pass continues a drag selection of the active text at the cursor the input seam
// reports, in the text window's client coordinates.
TEST_F(InputTest, IdleDragsTheActiveTextsSelectionToTheSeamsCursor) {
    // Both key queries answer 0, so a key or button really held on the test machine cannot affect
    // the drag.
    static constexpr VqKeyStateSeam kNoKeys{[](int) -> int16_t { return 0; },
                                            [](int) { return 0; }};
    SetKeyStateSeam(&kNoKeys);
    // A failed assertion returns from the test at once, so the key seam is restored by a
    // destructor instead of a last statement.
    struct Restore {
        ~Restore() { SetKeyStateSeam(nullptr); }
    } restore;
    VqKitText* main = document->GetMainText();
    main->SetBounds(VqRect(0, 0, 400, 300), 0, 0);
    const std::string text = "one two three four five";
    main->SetText(text.data(), static_cast<int32_t>(text.size()));
    document->GetSelection().Select(main, 0);
    ASSERT_EQ(document->GetActiveText(), main);
    // Gives the middle of a character's box, well away from the edges where a small rounding
    // difference could select a neighbour.
    auto at = [&](int32_t offset) {
        KitRect box{};
        pgCharacterRect(main->GetKitObject(), offset, 0, 0, &box);
        return VqPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    };
    const VqPoint press = at(4);
    // The press goes straight to the text, because the recording document would only note a mouse
    // message and start no selection.
    VqItemEvent down(WM_LBUTTONDOWN, main->GetWindow(0), 0, PackMousePoint(press.x, press.y));
    main->HandleEvent(down, kRouteTarget);
    // The host window sits at the screen's origin: screen and client points agree.
    const VqPoint drag = at(13);
    // No mouse move is sent; the idle pass has to read the cursor itself. Offset 4 is the start of
    // "two" and 13 the end of "three", so the selection covers "two three".
    Pinned::cursor = POINT{drag.x, drag.y};
    ASSERT_EQ(foIdle(), 0);
    int32_t start = -1, end = -1;
    main->GetSelection(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 13));
}

TEST_F(InputTest, ViewSize) {
    // The width of 5000 is cut to 4000, while 300 is kept as it is.
    int32_t size[2] = {5000, 300};
    ASSERT_EQ(foSetViewSize(handle, size), 0);
    int32_t read[2] = {};
    ASSERT_EQ(foGetViewSize(handle, read), 0);
    EXPECT_EQ(read[0], 4000);
    EXPECT_EQ(read[1], 300);
    // A zero height makes the whole call a no-op that still returns 0, so the width of 300 is not
    // taken either and 4000 remains.
    int32_t ignored[2] = {300, 0};
    ASSERT_EQ(foSetViewSize(handle, ignored), 0);
    ASSERT_EQ(foGetViewSize(handle, read), 0);
    EXPECT_EQ(read[0], 4000);
}

TEST_F(InputTest, ScrollingToTheCurrentOriginChangesNothing) {
    VqWindow* window = document->GetWindow(0);
    const VqPoint origin = window->GetOrigin();
    // The update region is emptied first, so anything found in it afterwards would come from the
    // scroll.
    window->Validate();
    ASSERT_EQ(foScrollTo(handle, origin.x, origin.y), 0);
    EXPECT_EQ(window->GetOrigin(), origin);
    EXPECT_FALSE(GetUpdateRect(host.Window(), nullptr, FALSE));
    EXPECT_EQ(foScrollTo(nullptr, 0, 0), 0x747E);
}

TEST_F(InputTest, DisplayDrawsTheUpdateRegionOnce) {
    // With nothing to update, foDisplay must not repaint. After the whole client area is
    // invalidated it repaints once and leaves the region empty, so the same area is not drawn
    // again.
    ValidateRect(host.Window(), nullptr);
    ASSERT_EQ(foDisplay(handle), 0);
    EXPECT_EQ(document->repaints, 0);
    InvalidateRect(host.Window(), nullptr, FALSE);
    ASSERT_EQ(foDisplay(handle), 0);
    EXPECT_EQ(document->repaints, 1);
    EXPECT_FALSE(GetUpdateRect(host.Window(), nullptr, FALSE));
}

TEST_F(InputTest, ActivationTakesTheExclusiveState) {
    ASSERT_EQ(foActivateWindow(handle), 0);
    EXPECT_TRUE(document->IsExclusive());
    ASSERT_EQ(foDeactivateWindow(handle), 0);
    EXPECT_FALSE(document->IsExclusive());
}

} // namespace
