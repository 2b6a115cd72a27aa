// The item's layout operations: moving, resizing and constraining, the relayout from the rule,
// size requests up the tree and the layout of children inside a resized parent.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_layout_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using H = VqGeometryHint;

class ItemLayout : public ::testing::Test {
protected:
    // Gives the item a name and the shared log, so that entries of several items can be told apart
    // by name.
    RecordingItem* Add(VqItem& parent, const char* name, VqRect bounds) {
        return AddPlaced(parent, new RecordingItem(name, &log), bounds);
    }
    size_t Invalidations(const std::string& name) {
        // The temporary item is there just to reach EntriesOf, which picks the entries of one name
        // out of the shared log.
        std::vector<std::string> entries = RecordingItem(name.c_str(), &log).EntriesOf(name);
        return static_cast<size_t>(std::count(entries.begin(), entries.end(), "Invalidate"));
    }
    static VqRect Bounds(const VqItem& item) {
        VqRect r;
        item.GetBounds(r);
        return r;
    }

    FakeEngineServices services;
    RecordingItem::Log log;
};

TEST_F(ItemLayout, MoveByNothingChangesNothing) {
    RecordingItem item("A", &log);
    // Sets the size without a log entry; the check for an empty log after the move by zero relies
    // on that.
    item.SetSizeField({10, 10});
    item.MoveBy({0, 0}, 1, 1);
    EXPECT_TRUE(log.empty());
    item.MoveBy({5, -3}, 0, 0);
    EXPECT_EQ(Bounds(item), VqRect(5, -3, 15, 7));
}

TEST_F(ItemLayout, SetBoundsWithTheCurrentRectangle) {
    RecordingItem item("A", &log);
    item.SetSizeField({10, 10});
    // Without constrain the location still goes to MoveAndResize, which invalidates.
    item.SetBounds({0, 0, 10, 10}, 1, 0);
    EXPECT_EQ(Invalidations("A"), 2u);
    // With constrain neither part changes: only the rule is derived again from the bounds.
    item.AdoptGeometry(new VqGeometry(H(1, 77), H(1, 66), H(3, 10), H(3, 10)));
    log.clear();
    // The rule's 77 and 66 contradict the actual position 0,0 on purpose. Finding H(1, 0)
    // afterwards shows that the rule was derived from the bounds, not the bounds from the rule.
    item.SetBounds({0, 0, 10, 10}, 0, 1);
    EXPECT_EQ(Invalidations("A"), 0u);
    EXPECT_EQ(item.GetGeometry()->Left(), H(1, 0));
    EXPECT_EQ(item.GetGeometry()->Top(), H(1, 0));
}

TEST_F(ItemLayout, ConstrainLocationKeepsAChildInsideAParentThatDoesNotGrow) {
    FakeDocument parent;
    parent.SetSizeField({120, 100});
    RecordingItem* child = Add(parent, "C", {50, 0, 150, 10});
    VqPoint location(50, 0);
    child->ConstrainLocation(location, {100, 10});
    // The parent is 120 wide and the child 100, so the left edge can be at most 20.
    EXPECT_EQ(location, VqPoint(20, 0));
    parent.SetAutoGrow(1, 0);
    location = VqPoint(50, 0);
    child->ConstrainLocation(location, {100, 10});
    EXPECT_EQ(location, VqPoint(50, 0));
    location = VqPoint(8100, 0);
    child->ConstrainLocation(location, {100, 10});
    EXPECT_EQ(location, VqPoint(8088, 0)); // the size limit of a growing parent
    // Growing works towards the far edges, so negative coordinates are still raised to 0.
    location = VqPoint(-5, -5);
    child->ConstrainLocation(location, {10, 10});
    EXPECT_EQ(location, VqPoint(0, 0));
}

TEST_F(ItemLayout, ConstrainSizeRaisesToTheMinimumAndCutsToTheParent) {
    RecordingItem parent("P", &log);
    parent.SetSizeField({100, 100});
    RecordingItem* child = Add(parent, "C", {0, 0, 10, 10});
    Add(*child, "G", {0, 0, 60, 150});
    VqPoint size(0, 0);
    // The last argument decides whether children count towards the minimum. With 0 the floor is 1
    // by 1; with 1 it is the space that the 60 by 150 grandchild needs.
    child->ConstrainSize(size, {0, 0}, 0);
    EXPECT_EQ(size, VqPoint(1, 1));
    size = VqPoint(0, 0);
    child->ConstrainSize(size, {0, 0}, 1);
    EXPECT_EQ(size, VqPoint(60, 100)); // the grandchild's height, cut by the parent
    size = VqPoint(200, 50);
    child->ConstrainSize(size, {30, 0}, 0);
    // At left 30, a parent 100 wide leaves 70, so 200 is cut to 70. The height of 50 fits and
    // stays.
    EXPECT_EQ(size, VqPoint(70, 50));
}

TEST_F(ItemLayout, GetContentRectOfAScaledItemIsItsSizeOverTheScale) {
    RecordingItem item("A", &log);
    Add(item, "C", {10, 10, 20, 20});
    item.SetTranslation({40, 40});
    item.SetSizeField({100, 60});
    item.SetScale(2.0, 3.0, 0);
    VqRect content;
    item.GetContentRect(Bounds(item), content);
    // The size divided by the scale: 100 / 2 = 50 and 60 / 3 = 20. GetOuterRect must lead from
    // there back to the item's bounds.
    EXPECT_EQ(content, VqRect(0, 0, 50, 20));
    EXPECT_EQ(Bounds(*item.GetChildList()->GetHead()), VqRect(10, 10, 20, 20)); // not laid out
    VqRect outer;
    item.GetOuterRect(content, outer);
    EXPECT_EQ(outer, Bounds(item));
    item.GetContentRect({30, 35, 60, 60}, content); // the overhang moves the far edge
    EXPECT_EQ(content, VqRect(0, 0, 15, 7));
}

TEST_F(ItemLayout, APercentHintSurvivesRelayout) {
    RecordingItem parent("P", &log);
    parent.SetSizeField({300, 100});
    RecordingItem* child = Add(parent, "C", {0, 0, 30, 10});
    child->SetGeometryHints(H(2, 3333), H(1, 0), H(3, 30), H(3, 10), 0, 1);
    // The rule has to remain a percentage; deriving it from the new bounds as a fixed distance
    // would give H(1, 85), and the child would no longer follow the parent's width.
    EXPECT_EQ(child->GetGeometry()->Left(), H(2, 3333));
    EXPECT_EQ(Bounds(*child).left, 85); // 33.33% of 300 places the centre at 100
    auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
        child->FindAttribute(VqVerticalPositionAttribute::kId));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->anchor, -1);
    EXPECT_EQ(position->anchorOnLoad, 1);
}

TEST_F(ItemLayout, MoveAndResizeLaysChildrenOutFromTheirRules) {
    RecordingItem parent("P", &log);
    parent.SetSizeField({100, 100});
    RecordingItem* a = Add(parent, "A", {0, 0, 10, 10});
    RecordingItem* b = Add(parent, "B", {0, 0, 10, 10});
    // Hints of kind 1 are distances from the parent's edges, kind 3 is a fixed size and kind 2
    // places the centre in hundredths of a percent. At width 200, A reaches from 5 to 200 - 5 =
    // 195, and B's centre at 100 gives 90 to 110.
    a->AdoptGeometry(new VqGeometry(H(1, 5), H(1, 5), H(1, 5), H(3, 10)));
    b->AdoptGeometry(new VqGeometry(H(2, 5000), H(1, 0), H(3, 20), H(3, 20)));
    a->SetAttribute(new VqVerticalPositionAttribute(-1));
    const VqPoint size(200, 80);
    // A null location leaves the position as it is. The last argument asks for the rule update,
    // which is what sets skipOnce on the child in the second call.
    parent.MoveAndResize(nullptr, &size, 0, 0);
    EXPECT_EQ(Bounds(*a), VqRect(5, 5, 195, 15));
    EXPECT_EQ(Bounds(*b), VqRect(90, 0, 110, 20));
    auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
        a->FindAttribute(VqVerticalPositionAttribute::kId));
    EXPECT_EQ(position->skipOnce, 0);
    parent.MoveAndResize(nullptr, &size, 0, 1);
    EXPECT_EQ(position->skipOnce, 1); // with the rule update
}

TEST_F(ItemLayout, GetLayoutBoundsOfAGrowingItemReachesItsLimit) {
    FakeDocument document;
    document.SetSizeField({300, 200});
    VqRect layout;
    document.GetLayoutBounds(layout);
    EXPECT_EQ(layout, VqRect(0, 0, 300, 200));
    document.SetAutoGrow(1, 0);
    document.GetLayoutBounds(layout);
    // Only the direction that may grow gets the limit of 8188; the height keeps its 200. Below,
    // the scale multiplies the limit: 8188 * 2 = 16376 across, and 8188 * 1 down.
    EXPECT_EQ(layout, VqRect(0, 0, 8188, 200));
    document.SetAutoGrow(1, 1);
    document.SetScale(2.0, 1.0, 0);
    document.GetLayoutBounds(layout);
    EXPECT_EQ(layout, VqRect(0, 0, 16376, 8188));
}

TEST_F(ItemLayout, SetGeometryWithTheItemsOwnRule) {
    RecordingItem parent("P", &log);
    parent.SetSizeField({400, 300});
    RecordingItem* child = Add(parent, "C", {0, 0, 10, 10});
    child->AdoptGeometry(new VqGeometry(H(1, 30), H(1, 40), H(3, 50), H(3, 60)));
    // The argument is the rule the item already owns, so it must not be freed before its values
    // have been used.
    child->SetGeometry(child->GetGeometry());
    EXPECT_EQ(Bounds(*child), VqRect(30, 40, 80, 100));
    EXPECT_EQ(child->GetGeometry()->Left(), H(1, 30));
    const VqGeometry other(H(1, 1), H(1, 2), H(3, 3), H(3, 4));
    child->SetGeometry(&other);
    // A foreign rule is copied, which is why a local object may be passed. Null is accepted and
    // leaves the bounds alone.
    EXPECT_NE(child->GetGeometry(), &other);
    EXPECT_EQ(Bounds(*child), VqRect(1, 2, 4, 6));
    child->SetGeometry(nullptr);
    EXPECT_EQ(Bounds(*child), VqRect(1, 2, 4, 6));
}

TEST_F(ItemLayout, RequestSizeAsksUpToTheDocumentAndKeepsTheLock) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    RecordingItem* frame = Add(document, "F", {10, 10, 210, 110});
    RecordingItem* text = Add(*frame, "T", {0, 0, 200, 50});
    text->SetAttribute(new VqLockSizeAttribute(1, 0));
    // The request goes through although the size is locked, and the lock must be on again
    // afterwards. The 190 in the sum below is the space under the frame, 300 - 110.
    text->RequestSize({200, 90}, 0, 0, nullptr);
    // The frame needs 140 (90, plus the 50 below the text); the document 140 + 10 + 190.
    EXPECT_EQ(Bounds(document), VqRect(0, 0, 400, 340));
    EXPECT_EQ(text->IsSizeLocked(), 1);
    RecordingItem alone("A", &log);
    alone.SetSizeField({10, 10});
    alone.RequestSize({30, 40}, 0, 0, nullptr);
    EXPECT_EQ(Bounds(alone), VqRect(0, 0, 30, 40));
    auto* lock =
        dynamic_cast<VqGeometryLockAttribute*>(alone.FindAttribute(VqLockSizeAttribute::kId));
    ASSERT_NE(lock, nullptr); // an item without a lock ends with one that is off
    EXPECT_EQ(lock->IsLocked(), 0);
}

TEST_F(ItemLayout, ConstrainRectCentresTheKeptRatio) {
    RecordingItem item("A", &log);
    item.SetSizeField({100, 50});
    item.SetAttribute(new VqKeepAspectRatioAttribute(1, {100, 50}));
    VqRect out;
    item.ConstrainRect({0, 0, 100, 100}, out);
    // A ratio of 100:50 fits the square as 100 by 50, and the spare height of 50 is split evenly,
    // which puts the top at 25.
    EXPECT_EQ(out, VqRect(0, 25, 100, 75));
    VqPoint ratio;
    EXPECT_EQ(item.GetAspectRatio(&ratio), 1);
    EXPECT_EQ(ratio, VqPoint(100, 50));
    item.ResetAspectRatio();
    item.GetAspectRatio(&ratio);
    EXPECT_EQ(ratio, VqPoint(100, 50)); // 0:0 answers the size
    RecordingItem plain;
    EXPECT_EQ(plain.GetAspectRatio(nullptr), 0);
}

TEST_F(ItemLayout, RequiredSizeAddsTheFixedHintParts) {
    RecordingItem parent("P", &log);
    parent.SetSizeField({400, 300});
    RecordingItem* child = Add(parent, "C", {0, 0, 10, 10});
    Add(*child, "G", {0, 0, 70, 20});
    child->AdoptGeometry(new VqGeometry(H(1, 5), H(1, 6), H(1, 7), H(1, 8)));
    VqPoint required;
    child->GetRequiredSize(required);
    // Margins plus the grandchild's extent: 5 + 70 + 7 = 82 across and 6 + 20 + 8 = 34 down.
    EXPECT_EQ(required, VqPoint(82, 34));
    child->AdoptGeometry(new VqGeometry(H(1, 5), H(1, 6), H(3, 40), H(3, 10)));
    child->GetRequiredSize(required);
    // With fixed sizes in the rule the grandchild no longer counts: 5 + 40 = 45 and 6 + 10 = 16.
    EXPECT_EQ(required, VqPoint(45, 16));
    EXPECT_EQ(child->IsAnchoredToText(), 0);
}

} // namespace
