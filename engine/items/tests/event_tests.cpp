// Event records, routing kinds and the selection hooks.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_item_event.h"
#include "vq_key_state.h"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

// The Ctrl and Shift keys of a click, through the key seam.
int16_t gKeys[256];
// Codes outside 0 to 255 read as key up, so an odd virtual key cannot index past the table.
int16_t FakeAsyncKeyState(int key) {
    return key >= 0 && key < 256 ? gKeys[key] : 0;
}
int FakeMetrics(int) {
    return 0;
}
const VqKeyStateSeam kSeam{FakeAsyncKeyState, FakeMetrics};
// Puts the fake keyboard in place for one scope. Every key starts up, so a key left down by an
// earlier test cannot leak in.
struct KeySeam {
    KeySeam() {
        std::fill(std::begin(gKeys), std::end(gKeys), int16_t(0));
        SetKeyStateSeam(&kSeam);
    }
    // Passing null takes the fake out again, even when an assertion leaves the test early.
    ~KeySeam() { SetKeyStateSeam(nullptr); }
};

// Keeps the log entries that contain the text at any position, in logged order. The match is a
// plain substring, so "R." picks an item by its name and "1025" picks a message number.
Entries Filter(const RecordingItem::Log& log, const std::string& what) {
    Entries out;
    for (const std::string& e : log)
        if (e.find(what) != std::string::npos)
            out.push_back(e);
    return out;
}

TEST(ItemEvent, PointComesFromLParamOnlyWhenUnset) {
    // The low 16 bits hold x and the next 16 hold y: (200 << 16) | 100 gives (100, 200).
    VqItemEvent unset(512, nullptr, 0, (200 << 16) | 100);
    EXPECT_EQ(unset.GetPoint(), VqPoint(100, 200));
    // The low half 0x8000 reads as -32768 and the high half 0xFFFF as -1, so both halves must be
    // sign-extended.
    VqItemEvent high(512, nullptr, 0, static_cast<intptr_t>(0xFFFF8000u));
    EXPECT_EQ(high.GetPoint(), VqPoint(-0x8000, -1)); // signed halves
    // An x of -1234 beside a y of 0 still counts as a given point, so the (100, 200) in lParam is
    // ignored.
    VqItemEvent halfSet(512, nullptr, 0, (200 << 16) | 100, VqPoint(-1234, 0));
    EXPECT_EQ(halfSet.GetPoint(), VqPoint(-1234, 0));
    VqItemEvent set(512, nullptr, 0, 0, VqPoint(7, 8));
    EXPECT_EQ(set.GetPoint(), VqPoint(7, 8));
}

TEST(ItemEvent, TargetIsSetOnceAndResultMarksHandled) {
    RecordingItem a, b;
    VqItemEvent event(kEventSelectRequest, nullptr, 0, 0);
    EXPECT_EQ(event.handled, 0);
    event.SetTarget(&a);
    // The refused second call must leave the first target in place, which the next line checks.
    EXPECT_THROW(event.SetTarget(&b), VqException);
    EXPECT_EQ(event.GetTarget(), &a);
    EXPECT_EQ(event.SetResult(42), 42);
    EXPECT_EQ(event.handled, 1);
    EXPECT_EQ(event.result, 42);
    // wParam and lParam keep a full pointer.
    VqItemEvent carrier(1281, nullptr, 0, reinterpret_cast<intptr_t>(&a));
    EXPECT_EQ(reinterpret_cast<RecordingItem*>(carrier.lParam), &a);
}

// Builds R > M > {O > S, L}. Children join at the head, so O, added after L, comes before it in
// the walks over children.
class RoutingTest : public ::testing::Test {
protected:
    RoutingTest() {
        root = new RecordingItem("R", &log);
        mid = new RecordingItem("M", &log);
        leaf = new RecordingItem("L", &log);
        other = new RecordingItem("O", &log);
        sub = new RecordingItem("S", &log);
        root->AddChild(mid);
        mid->AddChild(leaf);
        mid->AddChild(other);
        other->AddChild(sub);
        // Drops whatever building the tree logged, so the expected lists hold only the calls of
        // the test itself.
        log.clear();
    }
    // The destructor body runs before the members are destroyed, so the log is still alive while
    // the items go.
    ~RoutingTest() override { delete root; }
    RecordingItem::Log log;
    RecordingItem* root;
    RecordingItem* mid;
    RecordingItem* leaf;
    RecordingItem* other;
    RecordingItem* sub;
};

TEST_F(RoutingTest, EveryKindWalksItsItems) {
    // Each expected entry reads as item name, method, then message/kind. Kinds 0 to 2 reach
    // HandleEvent and the higher ones HandleNotification.
    struct Case {
        int kind;
        Entries expected;
    } cases[] = {
        {0, {"R.HandleEvent 600/0", "M.HandleEvent 600/0", "L.HandleEvent 600/0"}},
        {1, {"L.HandleEvent 600/1"}},
        {2, {"L.HandleEvent 600/2", "M.HandleEvent 600/2", "R.HandleEvent 600/2"}},
        {3, {"L.HandleNotification 600/3"}},
        {4,
         {"L.HandleNotification 600/4", "M.HandleNotification 600/4",
          "R.HandleNotification 600/4"}},
        {5, {"L.HandleNotification 600/5"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // A fresh event for each kind keeps a handled mark from carrying over into the next walk.
        VqItemEvent event(600, nullptr, 0, 0);
        leaf->Route(event, c.kind);
        EXPECT_EQ(log, c.expected) << "kind " << c.kind;
    }
    log.clear();
    VqItemEvent event(600, nullptr, 0, 0);
    mid->Route(event, 6);
    // The item, then every descendant depth first, head (front-most) child first.
    EXPECT_EQ(log, (Entries{"M.HandleNotification 600/6", "O.HandleNotification 600/6",
                            "S.HandleNotification 600/6", "L.HandleNotification 600/6"}));
}

TEST_F(RoutingTest, HandledStopsCaptureTargetAndBubbleButNotNotifications) {
    // M, the middle of the path, handles the message. Kind 0 then logs R and M but not L, while
    // kind 2 logs L and M but not R.
    mid->handleMessage = 600;
    for (int kind : {0, 2}) {
        log.clear();
        VqItemEvent event(600, nullptr, 0, 0);
        leaf->Route(event, kind);
        EXPECT_EQ(event.handled, 1);
        EXPECT_EQ(Filter(log, "R.").size(), kind == 0 ? 1u : 0u) << kind;
        EXPECT_EQ(Filter(log, "L.").size(), kind == 0 ? 0u : 1u) << kind;
    }
    log.clear();
    VqItemEvent handled(600, nullptr, 0, 0);
    // A result of 0 still marks the event handled, because the mark does not depend on the value.
    handled.SetResult(0);
    leaf->Route(handled, 1);
    EXPECT_TRUE(log.empty());
    leaf->Route(handled, 4);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(RoutingTest, DispatchRunsTheThreePhasesAndStopsWhenHandled) {
    VqItemEvent event(600, nullptr, 0, 0);
    // Ancestors see kind 0 from the root down, the target sees kind 1 once, then the ancestors see
    // kind 2 upwards. Unlike Route with kind 0, the first phase leaves out the target.
    VqItem::DispatchEvent(leaf, event);
    EXPECT_EQ(log, (Entries{"R.HandleEvent 600/0", "M.HandleEvent 600/0", "L.HandleEvent 600/1",
                            "M.HandleEvent 600/2", "R.HandleEvent 600/2"}));
    log.clear();
    leaf->handleMessage = 600;
    // The target handles the event in its own phase, so the two kind 2 calls to M and R drop out.
    leaf->handleKind = 1;
    VqItemEvent second(600, nullptr, 0, 0);
    VqItem::DispatchEvent(leaf, second);
    EXPECT_EQ(log, (Entries{"R.HandleEvent 600/0", "M.HandleEvent 600/0", "L.HandleEvent 600/1"}));
    log.clear();
    VqItemEvent lone(600, nullptr, 0, 0);
    // A target without a parent has no ancestors to visit, which leaves the single kind 1 call.
    VqItem::DispatchEvent(root, lone);
    EXPECT_EQ(log, (Entries{"R.HandleEvent 600/1"}));
}

TEST_F(RoutingTest, NotifyParentAndChildren) {
    VqItemEvent event(600, nullptr, 0, 0);
    // The second argument picks the reach: 0 notifies the direct parent with kind 3, 1 notifies
    // the whole chain upwards with kind 4.
    leaf->NotifyParent(event, 0);
    EXPECT_EQ(log, (Entries{"M.HandleNotification 600/3"}));
    log.clear();
    leaf->NotifyParent(event, 1);
    EXPECT_EQ(log, (Entries{"M.HandleNotification 600/4", "R.HandleNotification 600/4"}));
    log.clear();
    root->NotifyParent(event, 1);
    EXPECT_TRUE(log.empty());
    // Downwards, 0 stops at the direct children with kind 5 and 1 goes on to all descendants with
    // kind 6, which adds S.
    mid->NotifyChildren(event, 0);
    EXPECT_EQ(log, (Entries{"O.HandleNotification 600/5", "L.HandleNotification 600/5"}));
    log.clear();
    mid->NotifyChildren(event, 1);
    EXPECT_EQ(log, (Entries{"O.HandleNotification 600/6", "S.HandleNotification 600/6",
                            "L.HandleNotification 600/6"}));
}

TEST(SelectRequest, SelectsThroughTheDocumentSelection) {
    // Services and log are declared before the document, so they are destroyed after it and
    // outlive its items.
    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    document.AddChild(a);
    document.AddChild(b);
    VqItemEvent event(kEventSelectRequest, nullptr, 0, 0);
    VqItem::DispatchEvent(a, event);
    EXPECT_EQ(event.handled, 1);
    EXPECT_EQ(event.result, 1);
    EXPECT_EQ(document.GetSelection().GetFirst(), a);
    EXPECT_EQ(document.GetSelection().GetCount(), 1u);

    // Shift on a selected item keeps the others and makes it first; Ctrl takes it out of a
    // selection of two; no key replaces the selection.
    const KeySeam keys;
    // The 1 adds b beside a, so the Shift request starts from two selected items.
    document.GetSelection().Select(b, 1);
    // -0x8000 sets just the top bit of the 16-bit state, which is how Windows reports a key that
    // is down.
    gKeys[0x10] = -0x8000; // Shift
    VqItemEvent shift(kEventSelectRequest, nullptr, 0, 0);
    VqItem::DispatchEvent(a, shift);
    EXPECT_EQ(document.GetSelection().GetFirst(), a);
    EXPECT_EQ(document.GetSelection().GetItems().GetCount(), 2u);
    // Shift goes up first, so the next request sees Ctrl alone.
    gKeys[0x10] = 0;
    gKeys[0x11] = -0x8000; // Ctrl
    VqItemEvent ctrl(kEventSelectRequest, nullptr, 0, 0);
    VqItem::DispatchEvent(a, ctrl);
    EXPECT_FALSE(document.GetSelection().Contains(a));
    // The log has not been cleared since the start, so a count of one also proves that the Shift
    // request did not deselect a on the way.
    EXPECT_EQ(Filter(log, "A.OnDeselected").size(), 1u);

    // Outside a document the request has nowhere to go.
    RecordingItem loose("X", &log);
    VqItemEvent orphan(kEventSelectRequest, nullptr, 0, 0);
    EXPECT_THROW(VqItem::DispatchEvent(&loose, orphan), VqNullObject);
}

TEST(SelectionHooks, SelectedAndDeselectedNotifyEveryAncestor) {
    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    auto* parent = new RecordingItem("P", &log);
    auto* child = new RecordingItem("C", &log);
    document.AddChild(parent);
    parent->AddChild(child);
    log.clear();
    document.GetSelection().Select(child, 0);
    // The single kind 4 entry shows that the notice goes up from the parent and that the child
    // does not receive it itself.
    EXPECT_EQ(Filter(log, "1025"), (Entries{"P.HandleNotification 1025/4"}));
    EXPECT_EQ(Filter(log, "C.On"), (Entries{"C.OnSelected", "C.OnActivate", "C.OnBecomePrimary"}));
    log.clear();
    // Selecting the parent with 0 replaces the selection, so the child leaves through its hooks in
    // the reverse of the order it came in.
    document.GetSelection().Select(parent, 0);
    EXPECT_EQ(Filter(log, "C.On"),
              (Entries{"C.OnLosePrimary", "C.OnDeactivate", "C.OnDeselected"}));
    // The prefix "C.On" above does not match this query, so it is counted on its own.
    EXPECT_EQ(Filter(log, "C.CanDeselect").size(), 1u);
    EXPECT_EQ(Filter(log, "1028").size(), 1u);
}

TEST(SelectionHooks, DetachingTheOnlySelectedItemSelectsTheParentsProxy) {
    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    auto* parent = new RecordingItem("P", &log);
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    document.AddChild(parent);
    parent->AddChild(a);
    parent->AddChild(b);
    document.GetSelection().Select(a, 0);
    // RemoveChild hands the item back to the caller, who must delete it. With a gone the selection
    // would be empty, so the parent takes its place.
    delete parent->RemoveChild(a);
    EXPECT_EQ(document.GetSelection().GetFirst(), parent);
    EXPECT_FALSE(document.GetSelection().Contains(a));

    document.GetSelection().Select(b, 0);
    document.GetSelection().AddFirst(parent); // parent and b selected
    // The parent is already selected this time, so b just drops out and the parent stays.
    delete parent->RemoveChild(b);
    EXPECT_FALSE(document.GetSelection().Contains(b));
    EXPECT_TRUE(document.GetSelection().Contains(parent));
}

} // namespace
