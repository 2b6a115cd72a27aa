// The base item's keys through the key-state seam and the command makers, hit testing in a real
// window, and resize tracking through the engine services' trackers.
#include "fake_document.h"
#include "vq_command_stack.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_key_state.h"
#include "vq_layout_attributes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

using H = VqGeometryHint;

// The key states the fake answers, indexed by virtual key code. Being global, it keeps its values
// between tests until the fixture clears it.
int16_t gKeys[256];
// Codes outside the table count as not pressed.
int16_t FakeAsyncKeyState(int key) {
    return key >= 0 && key < 256 ? gKeys[key] : 0;
}
int FakeMetrics(int) {
    return 0;
}
// Static, because SetKeyStateSeam is given its address and the seam stays installed for a whole
// test.
const VqKeyStateSeam kSeam{FakeAsyncKeyState, FakeMetrics};

constexpr uintptr_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46;

class Keys : public ::testing::Test {
protected:
    // Clears the keys and installs the fake before any key is sent, so the real keyboard has no
    // influence. The item is 30 by 20 at (10,10), away from the document's edges.
    Keys() {
        std::memset(gKeys, 0, sizeof gKeys);
        SetKeyStateSeam(&kSeam);
        document.SetSizeField({400, 300});
        item = Add(document, {10, 10, 40, 30});
    }
    // Takes the fake out again so that it does not stay in place for other tests.
    ~Keys() override { SetKeyStateSeam(nullptr); }

    RecordingItem* Add(VqItem& parent, VqRect bounds) {
        return AddPlaced(parent, new RecordingItem(), bounds);
    }
    // Sends one key-down straight to the target and returns whether it was handled. Both modifiers
    // are written on each call, so none is left over from the previous press. 0x8000 is the high
    // bit, which Windows uses to report a key as down.
    int Press(VqItem& target, uintptr_t key, bool ctrl = false, bool shift = false) {
        gKeys[VK_CONTROL] = ctrl ? static_cast<int16_t>(0x8000) : 0;
        gKeys[VK_SHIFT] = shift ? static_cast<int16_t>(0x8000) : 0;
        VqItemEvent event(kEventKeyDown, nullptr, key, 0);
        target.HandleEvent(event, kRouteTarget);
        return event.handled;
    }
    static VqRect Bounds(const VqItem& i) {
        VqRect r;
        i.GetBounds(r);
        return r;
    }

    // Declared before the document, so the services and the command recorder are still there while
    // the document is destroyed.
    FakeEngineServices services;
    FakeItemCommands commands;
    FakeDocument document;
    RecordingItem* item;
};

// Ctrl makes the step 10 instead of 1. Shift keeps the top left corner and moves the right or
// bottom edge: with both, Right turns a right edge of 40 into 50.
TEST_F(Keys, ArrowsMoveOrResizeByOneOrTen) {
    struct Case {
        uintptr_t key;
        bool ctrl, shift;
        const char* kind;
        VqRect after;
    } cases[] = {
        {kRight, false, false, "move", {11, 10, 41, 30}},
        {kRight, true, false, "move", {20, 10, 50, 30}},
        {kRight, true, true, "bounds", {10, 10, 50, 30}},
        {kLeft, false, true, "bounds", {10, 10, 39, 30}},
        {kUp, false, false, "move", {10, 9, 40, 29}},
        {kDown, false, true, "bounds", {10, 10, 40, 31}},
        {kLeft, true, false, "move", {0, 10, 30, 30}},
    };
    for (const Case& c : cases) {
        // Puts the item back directly, without a command, so each case starts from the same place.
        item->SetBounds({10, 10, 40, 30}, 0, 1);
        commands.made.clear();
        EXPECT_EQ(Press(*item, c.key, c.ctrl, c.shift), 1);
        ASSERT_EQ(commands.made.size(), 1u) << c.key << c.ctrl << c.shift;
        EXPECT_EQ(commands.made[0].kind, c.kind);
        // Moves and resizes carry different undo name ids, 2004 and 2005.
        EXPECT_EQ(commands.made[0].undoNameId, std::string(c.kind) == "move" ? 2004 : 2005);
        EXPECT_EQ(commands.made[0].item, item);
        EXPECT_EQ(Bounds(*item), c.after) << c.key << c.ctrl << c.shift;
    }
    // From the last case, Ctrl+Left. It takes the left edge from 10 to exactly 0, which is still
    // allowed.
    EXPECT_EQ(commands.made[0].offset, VqPoint(-10, 0));
    // The move command's undo puts the item back.
    EXPECT_NO_THROW(document.GetCommandStack().Undo());
    EXPECT_EQ(Bounds(*item), VqRect(10, 10, 40, 30));
}

TEST_F(Keys, AMoveThatWouldLeaveTheDocumentIsRefused) {
    // With the left edge at 0, one step left would be outside the document. The key counts as
    // handled, but no command is made, so there is nothing to undo.
    item->SetBounds({0, 0, 30, 20}, 0, 1);
    EXPECT_EQ(Press(*item, kLeft), 1); // still the item's key
    EXPECT_TRUE(commands.made.empty());
    EXPECT_EQ(Bounds(*item), VqRect(0, 0, 30, 20));
}

TEST_F(Keys, DeleteRemovesTheItemUndoably) {
    EXPECT_EQ(Press(*item, kDelete), 1);
    ASSERT_EQ(commands.made.size(), 1u);
    // Deleting goes through a command that takes the item out of its parent, so the undo can put
    // it back.
    EXPECT_EQ(commands.made[0].kind, "orphan");
    EXPECT_EQ(commands.made[0].undoNameId, 2002);
    EXPECT_EQ(document.GetChildCount(), 0);
    EXPECT_NO_THROW(document.GetCommandStack().Undo());
    EXPECT_EQ(document.GetChildCount(), 1);
}

TEST_F(Keys, UpAndDownMoveTheAnchoredOffsetNeverBelowZero) {
    // The top hint is of kind 4 with the value 1. For such an item, Up and Down change this number
    // by a geometry command instead of moving the item.
    item->AdoptGeometry(new VqGeometry(H(1, 10), H(4, 1), H(3, 30), H(3, 20)));
    EXPECT_EQ(Press(*item, kUp), 1);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "geometry");
    EXPECT_EQ(commands.made[0].undoNameId, 2005);
    EXPECT_EQ(commands.made[0].block.asked, 8);
    EXPECT_EQ(commands.made[0].block.top, H(4, 0));
    EXPECT_EQ(commands.made[0].block.left, H(1, 10));
    EXPECT_EQ(item->GetGeometry()->Top(), H(4, 0));
    // The offset is already 0. The key still makes a command, whose top stays at 0.
    EXPECT_EQ(Press(*item, kUp), 1);
    EXPECT_EQ(commands.made[1].block.top, H(4, 0)); // not below 0
    // Ctrl also means ten here: 0 + 10 = 10.
    EXPECT_EQ(Press(*item, kDown, true), 1);
    EXPECT_EQ(commands.made[2].block.top, H(4, 10));
    EXPECT_EQ(item->GetGeometry()->Top(), H(4, 10));
    EXPECT_EQ(Bounds(*item).top, 10); // the item stays where its anchor leaves it

    // Sideways the anchored item moves, and its position is to be anchored again.
    auto* position = new VqVerticalPositionAttribute(-1);
    // The pointer is kept because the flags are read from this same object after the key press.
    item->SetAttribute(position);
    EXPECT_EQ(Press(*item, kRight), 1);
    EXPECT_EQ(commands.made.back().kind, "move");
    EXPECT_EQ(position->reanchorPending, 1);
    EXPECT_EQ(position->anchorOnLoad, 1);
}

TEST_F(Keys, WithoutADocumentEveryKeyCountsAndNothingChanges) {
    // One item has no parent at all and the other has a parent but no document, and both cases
    // must behave alike.
    RecordingItem loose;
    loose.SetSizeField({30, 20});
    RecordingItem parent;
    parent.SetSizeField({300, 300});
    auto* child = Add(parent, {10, 10, 40, 30});
    for (uintptr_t key : {kLeft, kUp, kRight, kDown, kDelete}) {
        // Bit 0 of mods is Ctrl and bit 1 is Shift, so each key runs with all four combinations.
        for (int mods = 0; mods < 4; ++mods) {
            EXPECT_EQ(Press(*child, key, mods & 1, mods & 2), 1) << key;
            EXPECT_EQ(Press(loose, key, mods & 1, mods & 2), 1) << key;
        }
    }
    EXPECT_TRUE(commands.made.empty());
    EXPECT_EQ(Bounds(*child), VqRect(10, 10, 40, 30));
    EXPECT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(Press(*item, 'A'), 0);
    // 36 and 41 lie directly below and above the arrow codes 37 to 40, which checks both ends of
    // the range.
    EXPECT_EQ(Press(*item, 36), 0);
    EXPECT_EQ(Press(*item, 41), 0);
}

// Adds a real window to the Keys fixture, because hit testing needs the item to be attached to
// one.
class Hits : public Keys {
protected:
    Hits() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ItemsHitWindow";
        RegisterClassA(&wc);
        // A popup has no frame, so its client area is the full 400 by 300 and matches the
        // document. It is created without the visible style and does not appear on screen.
        hwnd = CreateWindowExA(0, "ItemsHitWindow", "hits", WS_POPUP, 0, 0, 400, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 400, 300});
        document.AttachToWindow(view);
    }
    // The document lets go of the window first, while the handle is still valid.
    ~Hits() override {
        document.DetachFromWindow();
        DestroyWindow(hwnd);
    }
    HWND hwnd;
};

TEST_F(Hits, TheRightEdgeHitsAndHiddenChildrenAreSkippedInEngineDocuments) {
    ASSERT_NE(item->GetWindow(0), nullptr);
    // The right edge at 40 belongs to the item, and one pixel further the document answers. Beyond
    // its own width of 400 the answer is null.
    EXPECT_EQ(document.HitTest({40, 20}), item); // on the right edge
    EXPECT_EQ(document.HitTest({41, 20}), &document);
    EXPECT_EQ(document.HitTest({401, 20}), nullptr);
    // Overlaps the first item between x = 30 and 40, so the point (35, 20) lies in both.
    RecordingItem* front = Add(document, {30, 15, 60, 25});
    EXPECT_EQ(document.HitTest({35, 20}), front); // the front child first
    front->SetHidden(1);
    EXPECT_EQ(document.HitTest({35, 20}), front); // a plain document does not skip it
    document.skipHidden = 1;
    // With skipping turned on, the search passes the hidden child and finds the item behind it.
    EXPECT_EQ(document.HitTest({35, 20}), item);
    RecordingItem loose;
    // An item that is attached to nothing throws; it does not answer null as for a miss.
    EXPECT_THROW(loose.HitTest({0, 0}), VqItemException);
}

TEST_F(Keys, TheResizeTrackerComesFromTheServicesAndIsAlwaysDeleted) {
    RecordingItem loose;
    // Without a document the answer is 0, and the services are not even asked for a tracker.
    EXPECT_EQ(loose.RunResizeTracker(nullptr, {0, 0}), 0);
    EXPECT_TRUE(services.trackerLog.empty());
    // The tracker's result is passed through unchanged. The log shows that one tracker was made
    // and then run.
    FakeTracker::result = 7;
    EXPECT_EQ(item->RunResizeTracker(nullptr, {1, 2}), 7);
    EXPECT_EQ(services.trackerLog,
              (std::vector<std::string>{"VqItemResizeTracker", "VqItemResizeTracker Track"}));
    FakeTracker::raise = 1;
    // The exception from Track must reach the caller, with the tracker deleted on the way out.
    EXPECT_THROW(item->RunResizeTracker(nullptr, {1, 2}), VqException);
    // The setting is static and would make trackers in later tests throw as well.
    FakeTracker::raise = 0;
    EXPECT_EQ(FakeTracker::liveCount, 0);
}

} // namespace
