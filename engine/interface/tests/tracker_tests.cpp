// Mouse trackers over a real document window, the pointer, the button and the clock played by a
// script through the engine's seams; and one move on the real input of the desktop.
#include "property_fixture.h"
#undef GetClassInfo

#include "engine_cursors.h"
#include "engine_input.h"
#include "fo_item_move_tracker.h"
#include "test_support.h"
#include "vq_clock.h"
#include "vq_exception.h"
#include "vq_item_aspect_resize_tracker.h"
#include "vq_item_edit_commands.h"
#include "vq_key_state.h"
#include "vq_layout_attributes.h"
#undef GetClassInfo

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One poll of the tracker loop as the script answers it: the pointer (client coordinates of the
// document window), the button, the tick count and the window reported under the pointer (null:
// the document's).
struct Poll {
    VqPoint point;
    bool down = true;
    uint32_t tick = 0;
    HWND over = nullptr;
};

// Plays a press through EngineInput, VqKeyStateSeam and VqClock: every cursor read of the loop
// takes the next step; once the steps run out the button is up, so no loop can hang.
class PointerScript {
public:
    explicit PointerScript(HWND window) : window_(window), clock_(VqClock::Current()) {
        current_ = this;
        clock_.tickCount = &Tick;
        EngineInput::Install(&kInput);
        SetKeyStateSeam(&kKeys);
        VqClock::Install(&clock_);
    }
    PointerScript(const PointerScript&) = delete;
    PointerScript& operator=(const PointerScript&) = delete;
    ~PointerScript() {
        VqClock::Install(nullptr);
        SetKeyStateSeam(nullptr);
        EngineInput::Install(nullptr);
        current_ = nullptr;
    }

    void Move(VqPoint point, uint32_t tick, HWND over = nullptr) {
        steps_.push_back({point, true, tick, over});
    }
    // The pointer stays at point from tick from to tick to, one poll every step milliseconds.
    void Rest(VqPoint point, uint32_t from, uint32_t to, uint32_t step) {
        for (uint32_t tick = from; tick <= to; tick += step)
            Move(point, tick);
    }
    void Release(VqPoint point, uint32_t tick, HWND over = nullptr) {
        steps_.push_back({point, false, tick, over});
    }
    // Runs after each step was taken, before the loop acts on it.
    std::function<void(const Poll&)> probe;
    const Poll& Now() const { return now_; }

private:
    static int CursorPos(tagPOINT* point) {
        PointerScript& self = *current_;
        if (self.next_ < self.steps_.size())
            self.now_ = self.steps_[self.next_++];
        else
            self.now_.down = false;
        POINT screen{self.now_.point.x, self.now_.point.y};
        ClientToScreen(self.window_, &screen);
        *point = screen;
        if (self.probe)
            self.probe(self.now_);
        return 1;
    }
    static HWND WindowAt(int32_t, int32_t) {
        return current_->now_.over ? current_->now_.over : current_->window_;
    }
    static uint32_t DoubleClick() { return 500; }
    static int16_t KeyState(int key) {
        return key == VK_LBUTTON && current_->now_.down ? static_cast<int16_t>(0x8000) : 0;
    }
    static int Metrics(int) { return 0; }
    static uint32_t Tick() { return current_->now_.tick; }

    static inline PointerScript* current_ = nullptr;
    static constexpr EngineInput kInput{&CursorPos, &WindowAt, &DoubleClick};
    static constexpr VqKeyStateSeam kKeys{&KeyState, &Metrics};
    HWND window_;
    VqClock clock_;
    std::vector<Poll> steps_;
    size_t next_ = 0;
    Poll now_;
};

// The document's move tracker, recording when it shows and hides its outline.
class ProbedMoveTracker : public foItemMoveTracker {
public:
    using foItemMoveTracker::foItemMoveTracker;
    void ShowFrame(int show) override {
        shows.push_back(show);
        foItemMoveTracker::ShowFrame(show);
    }
    std::vector<int> shows;
};

// The press on a handle of the item: the centre of the handle's rectangle in the tracker's copy.
VqPoint HandleCentre(VqItemResizeTracker& tracker, int32_t handle) {
    VqSelectionHandles copy = tracker.GetHandles();
    const VqRect r = copy.GetHandleRect(handle);
    return VqPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class TrackerTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        // A hand-over runs the drag manager: an empty script ends every such drag at once.
        dnd::SetSeam(&dragSeam);
    }
    void TearDown() override {
        dnd::SetSeam(nullptr);
        PropertyTest::TearDown();
    }

    VqWindow& View() { return *Document().GetWindow(1); }
    VqRect Bounds(VqItem* item) {
        VqRect bounds;
        item->GetBounds(bounds);
        return bounds;
    }
    // A selected frame of the document.
    VqFrameContainer* SelectedFrame(const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        Select({frame});
        return frame;
    }
    VqCommand* TopUndo() { return Document().GetCommandStack().UndoStack().GetTop(); }

    dndtest::ScriptSeam dragSeam;
};

// ---- The outline tracker ----

TEST_F(TrackerTest, TheOutlineFollowsEveryMoveOfThePointer) {
    VqFrameTracker tracker;
    tracker.AddRect({10, 10, 40, 30});
    tracker.AddRect({50, 10, 60, 20});
    tracker.SubtractRect({50, 10, 60, 20});
    PointerScript script(host.Window());
    std::vector<VqRect> outlines;
    script.probe = [&](const Poll&) { outlines.push_back(tracker.GetFrameRegion().GetBox()); };
    script.Move({25, 25}, 10);
    script.Move({12, 30}, 20);
    script.Release({12, 30}, 30);

    EXPECT_EQ(tracker.Track(&View(), {20, 20}), 1);

    EXPECT_EQ(outlines, (std::vector<VqRect>{{10, 10, 40, 30}, {15, 15, 45, 35}, {2, 20, 32, 40}}));
    tracker.ClearFrame();
    EXPECT_TRUE(tracker.GetFrameRegion().IsEmpty());
}

// ---- Move trackers ----

TEST_F(TrackerTest, AMoveBecomesAMoveOnceThePointerWentSevenPixels) {
    struct Case {
        const char* name;
        VqPoint move;
        bool moves;
    };
    const Case cases[] = {
        {"six both ways", {6, 6}, false},     {"six back both ways", {-6, -6}, false},
        {"no move at all", {0, 0}, false},    {"seven right", {7, 0}, true},
        {"seven up", {0, -7}, true},          {"seven left, six down", {-7, 6}, true},
        {"twenty both ways", {20, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqFrameContainer* frame = SelectedFrame({100, 100, 160, 150});
        const VqPoint press(120, 120);
        const VqPoint to = press + c.move;
        const uint32_t steps = UndoSteps();
        ProbedMoveTracker tracker(Selection().GetItemList());
        PointerScript script(host.Window());
        script.Move(to, 10);
        script.Release(to, 20);

        EXPECT_EQ(tracker.Track(&View(), press), c.moves ? 1 : 0);

        EXPECT_EQ(tracker.shows, c.moves ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(UndoSteps(), steps + (c.moves ? 1 : 0));
        EXPECT_EQ(Bounds(frame), VqRect(100, 100, 160, 150) + (c.moves ? c.move : VqPoint()));
        if (c.moves) {
            auto* command = dynamic_cast<VqItemMoveCommand*>(TopUndo());
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->GetUndoNameId(), 2004);
        }
    }
}

TEST_F(TrackerTest, TheOutlineStaysAtALimitEdgeWhileThePointerGoesOn) {
    VqFrameContainer* frame = SelectedFrame({50, 50, 100, 100});
    ProbedMoveTracker tracker(Selection().GetItemList());
    PointerScript script(host.Window());
    std::vector<VqRect> outlines;
    script.probe = [&](const Poll&) { outlines.push_back(tracker.GetFrameRect()); };
    // Pressed 40 pixels right of the frame's left edge; the pointer ends 5 pixels from the
    // window's left edge, where the unclamped outline would begin 35 pixels beyond it.
    script.Move({60, 60}, 10);
    script.Move({10, 60}, 20);
    script.Move({5, 64}, 30);
    script.Release({5, 64}, 40);

    EXPECT_EQ(tracker.Track(&View(), {90, 60}), 1);

    const VqRect limits = tracker.GetLimits();
    EXPECT_EQ(limits.left, 0) << "the document's placement area starts at the view's edge";
    ASSERT_EQ(outlines.size(), 4u);
    EXPECT_EQ(outlines[0], VqRect(50, 50, 100, 100));
    EXPECT_EQ(outlines[1], VqRect(20, 50, 70, 100)) << "followed the pointer";
    EXPECT_EQ(outlines[2], VqRect(0, 50, 50, 100)) << "stopped at the edge";
    EXPECT_EQ(outlines[3], VqRect(0, 54, 50, 104)) << "still at the edge, moved down";
    EXPECT_EQ(Bounds(frame), VqRect(0, 54, 50, 104));
}

TEST_F(TrackerTest, RestingNearTheRightEdgeScrollsByPixelsThenByLines) {
    struct Case {
        const char* name;
        int32_t inside; // pixels between the pointer and the view's right edge
        int32_t step;   // the scroll of each repeat
    };
    const Case cases[] = {{"fifteen inside: pixels", 15, 1}, {"five inside: lines", 5, 20}};
    const int32_t size[2] = {2000, 1000};
    ASSERT_EQ(foSetDocumentSize(handle, size), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Document().SetScrollOrigin(VqPoint()), VqPoint());
        VqFrameContainer* frame = SelectedFrame({100, 100, 150, 150});
        const VqRect view = View().Bounds();
        const VqPoint rest(view.right - c.inside, 120);
        const uint32_t steps = UndoSteps();
        ProbedMoveTracker tracker(Selection().GetItemList());
        PointerScript script(host.Window());
        std::vector<std::pair<uint32_t, int32_t>> scrolls; // tick, origin
        int32_t last = 0;
        script.probe = [&](const Poll&) {
            // The scroll a poll made shows at the next poll.
            const int32_t origin = View().GetOrigin().x;
            if (origin != last)
                scrolls.push_back({script.Now().tick - 10, origin});
            last = origin;
        };
        script.Move(rest, 1000);
        script.Rest(rest, 1010, 1400, 10);
        script.Release(rest, 1410);

        EXPECT_EQ(tracker.Track(&View(), {120, 120}), 1);

        const std::vector<std::pair<uint32_t, int32_t>> expected = {
            {1250, c.step}, {1300, 2 * c.step}, {1350, 3 * c.step}, {1400, 4 * c.step}};
        EXPECT_EQ(scrolls, expected);
        // The outline moved with the pointer, clamped to the limits that scrolled along; the
        // command adds the scroll to the outline's move.
        const VqPoint outlineMove =
            tracker.GetFrameRect().TopLeft() - tracker.GetInitialRect().TopLeft();
        EXPECT_EQ(Bounds(frame), VqRect(100, 100, 150, 150) + outlineMove + VqPoint(4 * c.step, 0));
        EXPECT_EQ(outlineMove, rest - VqPoint(120, 120));
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_NE(dynamic_cast<VqItemMoveCommand*>(TopUndo()), nullptr);
    }
}

TEST_F(TrackerTest, AReleaseWhileTheOutlineIsHiddenMovesNothing) {
    VqFrameContainer* frame = SelectedFrame({100, 100, 150, 150});
    dndtest::TestWindow other;
    ProbedMoveTracker tracker(Selection().GetItemList());
    PointerScript script(host.Window());
    script.Move({140, 140}, 10);
    script.Move({160, 160}, 20, other.hwnd());
    script.Release({160, 160}, 30, other.hwnd());
    const uint32_t steps = UndoSteps();

    EXPECT_EQ(tracker.Track(&View(), {120, 120}), 0);

    EXPECT_EQ(tracker.shows, (std::vector<int>{1, 0}));
    EXPECT_EQ(tracker.IsHidden(), 1);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(Bounds(frame), VqRect(100, 100, 150, 150));
}

TEST_F(TrackerTest, TheCursorSaysWhetherTheItemsMayMove) {
    struct Case {
        const char* name;
        bool readOnly;
        int16_t cursor;
        int32_t result;
    };
    const Case cases[] = {{"editable: move", false, 3, 1}, {"read-only: not allowed", true, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqFrameContainer* frame = SelectedFrame({100, 100, 150, 150});
        SetReadOnly(c.readOnly);
        const uint32_t steps = UndoSteps();
        HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_ARROW));
        HCURSOR shown = nullptr;
        {
            ProbedMoveTracker tracker(Selection().GetItemList());
            PointerScript script(host.Window());
            script.probe = [&](const Poll&) { shown = GetCursor(); };
            script.Move({140, 130}, 10);
            script.Release({140, 130}, 20);
            EXPECT_EQ(tracker.Track(&View(), {120, 120}), c.result);
        }
        EXPECT_EQ(shown, GetEngineServices().GetEngineCursor(c.cursor));
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW)) << "restored with the tracker";
        EXPECT_EQ(UndoSteps(), steps + c.result);
        EXPECT_EQ(Bounds(frame),
                  VqRect(100, 100, 150, 150) + (c.result ? VqPoint(20, 10) : VqPoint()));
        SetReadOnly(false);
        SetCursor(before);
    }
}

TEST_F(TrackerTest, TheDocumentAndTheMediaItemMakeTheirMoveTrackers) {
    VqFrameContainer* frame = SelectedFrame({100, 100, 150, 150});
    std::unique_ptr<VqTracker> move(Document().NewResizeTracker(&View(), {120, 120}));
    EXPECT_NE(dynamic_cast<foItemMoveTracker*>(move.get()), nullptr);
    EXPECT_EQ(dynamic_cast<foWackyInvalidateMoveTracker*>(move.get()), nullptr);
    std::unique_ptr<VqTracker> resize(frame->NewResizeTracker(&View(), {150, 150}));
    EXPECT_NE(dynamic_cast<VqItemResizeTracker*>(resize.get()), nullptr);

    FoXrtItem* picture = AddPicture({200, 50, 300, 150});
    VqHotspotHyperLink* hotspot = Place(*picture, new VqHotspotHyperLink(), {10, 10, 40, 40});
    Select({hotspot});
    const VqPoint onHotspot =
        hotspot->RectToWindow(Bounds(hotspot), View()).TopLeft() + VqPoint(5, 5);
    std::unique_ptr<VqTracker> hotspots(picture->NewResizeTracker(&View(), onHotspot));
    EXPECT_NE(dynamic_cast<foWackyInvalidateMoveTracker*>(hotspots.get()), nullptr);
    Select({frame});
    std::unique_ptr<VqTracker> unselected(picture->NewResizeTracker(&View(), onHotspot));
    EXPECT_EQ(unselected, nullptr);

    // The hotspot tracker moves the hotspot and redraws it.
    Select({hotspot});
    const VqRect before = Bounds(hotspot);
    PointerScript script(host.Window());
    script.Move(onHotspot + VqPoint(10, 8), 10);
    script.Release(onHotspot + VqPoint(10, 8), 20);
    EXPECT_EQ(hotspots->Track(&View(), onHotspot), 1);
    EXPECT_EQ(Bounds(hotspot), before + VqPoint(10, 8));
}

TEST_F(TrackerTest, AHostThatClosesTheDocumentWhileItemsAreDraggedEndsTheTracking) {
    struct Case {
        const char* name;
        size_t closeAt; // the event 604 during which the host closes the document
        bool resize;
    };
    const Case cases[] = {
        {"move: at the start", 1, false},
        {"move: while scrolling", 2, false},
        {"resize: at the start", 1, true},
    };
    const int32_t size[2] = {2000, 1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!handle) {
            DocumentInitParams params{host.Window(), nullptr, 96, 96};
            ASSERT_EQ(foInitDocument(&handle, &params), 0);
        }
        ASSERT_EQ(foSetDocumentSize(handle, size), 0);
        VqFrameContainer* frame = SelectedFrame({100, 100, 150, 150});
        size_t dragged = 0;
        host.onEvent = [&](foDocumentDefaults*, uint32_t event, void*) {
            if (event == 604 && ++dragged == c.closeAt)
                foDisposeDocument(&handle);
        };
        std::unique_ptr<VqTracker> tracker;
        VqPoint press(120, 120);
        if (c.resize) {
            auto* resize = new VqItemResizeTracker(frame);
            tracker.reset(resize);
            press = HandleCentre(*resize, 5);
        } else {
            tracker.reset(new foItemMoveTracker(Selection().GetItemList()));
        }
        VqWindow* view = &View();
        PointerScript script(host.Window());
        const VqPoint rest(View().Bounds().right - 15, 120);
        script.Move(rest, 1000);
        script.Rest(rest, 1010, 1400, 10);
        script.Release(rest, 1410);

        EXPECT_EQ(tracker->Track(view, press), 0);

        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(dragged, c.closeAt) << "no notice after the document went";
        host.onEvent = nullptr;
    }
}

// ---- Resize trackers ----

class ResizeTest : public TrackerTest {
protected:
    // Drags the handle of a new tracker of the kind by each of the moves in turn, then releases;
    // answers Track's result.
    template <class Tracker>
    int32_t Drag(VqItem* item, int32_t handle, std::initializer_list<VqPoint> moves) {
        Tracker tracker(item);
        const VqPoint press = HandleCentre(tracker, handle);
        PointerScript script(host.Window());
        uint32_t tick = 10;
        VqPoint at = press;
        for (const VqPoint& move : moves) {
            at = press + move;
            script.Move(at, tick += 10);
        }
        script.Release(at, tick + 10);
        return tracker.Track(&View(), press);
    }
};

TEST_F(ResizeTest, EdgeHandlesChangeOnlyTheirOwnDimension) {
    const VqRect start(100, 100, 200, 180);
    for (int32_t handle : {2, 6, 4, 8}) {
        SCOPED_TRACE(handle);
        VqFrameContainer* frame = SelectedFrame(start);
        EXPECT_EQ(Drag<VqItemResizeTracker>(frame, handle, {{30, 25}, {-40, -35}, {12, 9}}), 1);
        const VqRect after = Bounds(frame);
        if (handle == 2 || handle == 6) {
            EXPECT_EQ(after.left, start.left);
            EXPECT_EQ(after.right, start.right);
            EXPECT_EQ(handle == 2 ? after.top : after.bottom,
                      (handle == 2 ? start.top : start.bottom) + 9);
        } else {
            EXPECT_EQ(after.top, start.top);
            EXPECT_EQ(after.bottom, start.bottom);
            EXPECT_EQ(handle == 4 ? after.right : after.left,
                      (handle == 4 ? start.right : start.left) + 12);
        }
    }
}

TEST_F(ResizeTest, ACornerDraggedPastTheOppositeOneStopsAtTheMinimumSize) {
    VqFrameContainer* frame = SelectedFrame({100, 100, 200, 180});
    VqSelectionHandles handles = *frame->MakeSelectionHandles(View());
    VqPoint own;
    frame->ConstrainSize(own, VqPoint(100, 100), 1);
    const VqPoint minimum(std::max(handles.MinimumSize().x, own.x),
                          std::max(handles.MinimumSize().y, own.y));
    ASSERT_GT(minimum.x, 0);

    EXPECT_EQ(Drag<VqItemResizeTracker>(frame, 1, {{50, 40}, {150, 130}, {250, 200}}), 1);

    EXPECT_EQ(Bounds(frame), VqRect(200 - minimum.x, 180 - minimum.y, 200, 180));
}

TEST_F(ResizeTest, AReleaseWithoutMovementStillSetsTheBounds) {
    VqFrameContainer* frame = SelectedFrame({100, 100, 200, 180});
    const uint32_t steps = UndoSteps();

    EXPECT_EQ(Drag<VqItemResizeTracker>(frame, 5, {}), 1);

    EXPECT_EQ(UndoSteps(), steps + 1);
    auto* command = dynamic_cast<VqSetItemBoundsCommand*>(TopUndo());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetUndoNameId(), 2005);
    EXPECT_EQ(Bounds(frame), VqRect(100, 100, 200, 180));
}

TEST_F(ResizeTest, KeepingTheRatioTheLargerRequestLeads) {
    struct Case {
        const char* name;
        int32_t handle;
        VqPoint move;
        VqRect expected;
    };
    // k = 100 / 50 = 2.
    const Case cases[] = {
        // W = 160, H = 55: the width leads, the height is half of it.
        {"corner 5 sideways", 5, {60, 5}, {100, 100, 260, 180}},
        // W = 105, H = 110: the height leads, the width is twice it.
        {"corner 5 downwards", 5, {5, 60}, {100, 100, 320, 210}},
        // W = 140, H = 60 from the opposite corner (200, 150): the width leads.
        {"corner 1 sideways", 1, {-40, -10}, {60, 80, 200, 150}},
        // Edge 4: W = 140, H = 70 centred on y = 125.
        {"edge 4", 4, {40, 3}, {100, 90, 240, 160}},
        // Edge 6: H = 70, W = 140 centred on x = 150.
        {"edge 6", 6, {-2, 20}, {80, 100, 220, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqFrameContainer* frame = SelectedFrame({100, 100, 200, 150});
        EXPECT_EQ(Drag<VqItemAspectResizeTracker>(frame, c.handle, {c.move}), 1);
        EXPECT_EQ(Bounds(frame), c.expected);
    }
}

TEST_F(ResizeTest, AnEdgeNearTheLimitCapsTheWidthAtTwiceTheDistanceToIt) {
    // k = 2, centre line x = 60, 60 pixels from the limit: handle 2 pulled 60 up asks for a
    // height of 100 and a width of 200; the width stops at 120, the height follows at 60.
    VqFrameContainer* frame = SelectedFrame({20, 150, 100, 190});
    VqItemAspectResizeTracker probe(frame);
    VqRect limits;
    probe.GetLimits(limits);
    ASSERT_EQ(limits.left, 0);

    EXPECT_EQ(Drag<VqItemAspectResizeTracker>(frame, 2, {{0, -60}}), 1);

    EXPECT_EQ(Bounds(frame), VqRect(0, 130, 120, 190));
}

TEST_F(ResizeTest, ANaturalSizeWithOneZeroSideResizesFreely) {
    const VqPoint moves[] = {{37, 11}, {-23, 41}};
    for (const VqPoint& move : moves) {
        VqFrameContainer* plain = SelectedFrame({100, 100, 200, 150});
        EXPECT_EQ(Drag<VqItemResizeTracker>(plain, 5, {move}), 1);
        VqFrameContainer* flat = SelectedFrame({100, 100, 200, 150});
        flat->SetAttribute(new VqKeepAspectRatioAttribute(1, VqPoint(50, 0)));
        EXPECT_EQ(Drag<VqItemAspectResizeTracker>(flat, 5, {move}), 1);
        EXPECT_EQ(Bounds(flat), Bounds(plain));
        EXPECT_EQ(Bounds(flat), VqRect(100, 100, 200 + move.x, 150 + move.y));
    }
}

TEST_F(ResizeTest, ANaturalSizeOfNothingCannotBeKept) {
    VqFrameContainer* empty = SelectedFrame({100, 100, 100, 100});
    // Placing gives an item at least a pixel each way; the field itself may hold nothing.
    empty->SetSizeField({0, 0});
    EXPECT_THROW(VqItemAspectResizeTracker tracker(empty), VqException);
}

// ---- Real input ----

// Sends one mouse event at a screen point.
void SendMouse(POINT screen, DWORD flags) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65536, width) + 1;
    input.mi.dy = MulDiv(screen.y, 65536, height) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &input, sizeof(input));
}

// Waits up to 20 seconds for the condition.
bool WaitFor(const std::function<bool()>& condition) {
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(1);
    }
    return true;
}

// The real input, with the pointer positions the loop read noted for the sending thread.
std::atomic<LONG> gReadX{0};
std::atomic<LONG> gReadY{0};
int ReadCursor(tagPOINT* point) {
    if (!GetCursorPos(point))
        return 0;
    gReadX = point->x;
    gReadY = point->y;
    return 1;
}
HWND RealWindowAt(int32_t x, int32_t y) {
    return WindowFromPoint(POINT{x, y});
}
uint32_t RealDoubleClick() {
    return GetDoubleClickTime();
}

// The test host's window is a static control, which lets the pointer through to what lies
// below (HTTRANSPARENT); the real pointer needs a window that takes it.
TEST_F(TrackerTest, AMoveOnTheRealInputMovesTheSelectedFrame) {
    dndtest::TestWindow window;
    ShowWindow(window.hwnd(), SW_SHOWNORMAL);
    SetWindowPos(window.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    foDocumentDefaults* own = nullptr;
    DocumentInitParams params{window.hwnd(), nullptr, 96, 96};
    ASSERT_EQ(foInitDocument(&own, &params), 0);
    struct Dispose {
        foDocumentDefaults*& handle;
        ~Dispose() { foDisposeDocument(&handle); }
    } dispose{own};
    foDocument& document = RequireDocument(own);
    VqFrameContainer* frame = Place(document, new VqFrameContainer(), {60, 40, 120, 90});
    document.GetSelection().AddFirst(frame);

    POINT press{80, 60};
    ClientToScreen(window.hwnd(), &press);
    const POINT to{press.x + 30, press.y + 20};
    static constexpr EngineInput kObserved{&ReadCursor, &RealWindowAt, &RealDoubleClick};
    EngineInput::Install(&kObserved);
    struct Restore {
        ~Restore() { EngineInput::Install(nullptr); }
    } restore;

    std::atomic<bool> tracking{false};
    std::atomic<bool> sent{false};
    std::thread user([&] {
        SendMouse(press, 0);
        SendMouse(press, MOUSEEVENTF_LEFTDOWN);
        if (WaitFor([&] { return tracking.load(); })) {
            for (int step = 1; step <= 10; ++step)
                SendMouse(POINT{press.x + 3 * step, press.y + 2 * step}, 0);
            // The loop has seen the end of the move before the button goes up.
            sent = WaitFor([&] { return gReadX == to.x && gReadY == to.y; });
        }
        SendMouse(to, MOUSEEVENTF_LEFTUP);
    });
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{user};

    ASSERT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_LBUTTON) < 0; })) << "the press arrived";
    POINT at{};
    GetCursorPos(&at);
    ASSERT_EQ(at.x, press.x);
    ASSERT_EQ(at.y, press.y);
    ASSERT_EQ(WindowFromPoint(press), window.hwnd());
    foItemMoveTracker tracker(document.GetSelection().GetItemList());
    tracking = true;
    EXPECT_EQ(tracker.Track(document.GetWindow(1), {80, 60}), 1);
    EXPECT_TRUE(sent.load());
    VqRect bounds;
    frame->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(90, 60, 150, 110));
}

} // namespace
