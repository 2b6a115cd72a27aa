// The item tree: children, z-order, hidden flag, stratum, attributes and copies.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_screen_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>

namespace {

using Entries = std::vector<std::string>;

// The walk goes from the head of the child list, the frontmost item, to its tail, so expected
// vectors name the newest child first.
std::vector<VqItem*> ChildrenOf(const VqItem& item) {
    std::vector<VqItem*> out;
    VqItem::ChildIterator it(&item);
    for (VqItem* child = it.First(); child; child = it.Next())
        out.push_back(child);
    return out;
}

// The log with the calls of no interest for step order left out.
Entries Steps(const RecordingItem::Log& log) {
    Entries out;
    for (const std::string& e : log) {
        // Only the Destroy entries are dropped. Whatever else is logged stays and has to match the
        // expected steps exactly and in order.
        if (e.find(".Destroy") == std::string::npos)
            out.push_back(e);
    }
    return out;
}

// Items given the log write to it even while they are destroyed. It belongs to the fixture, so it
// outlives the items a test body has on its stack.
class TreeTest : public ::testing::Test {
protected:
    FakeEngineServices services;
    RecordingItem::Log log;
};

// An archive fills a reference without asking what the object is; a damaged one can name a
// stream where an item belongs, which its owner may free at any time after.
TEST(ItemReferences, AReferenceToAnObjectThatIsNoItemLetsGoOfIt) {
    auto stream = std::make_unique<VqMemoryStream>();
    VqItem::VqItemRef ref;
    // The cast reaches the base class's SetObject, which takes the object without asking for an
    // item, as an archive would.
    static_cast<VqReference&>(ref).SetObject(stream.get());
    ASSERT_TRUE(ref.IsSet());
    // Get finds that the object is no item, answers null and clears the reference. That is why the
    // stream can be freed below and Get called again without reaching freed memory.
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref.IsSet()) << "the reference kept the stream's address";
    stream.reset();
    EXPECT_EQ(ref.Get(), nullptr);
    // An item is followed through its liveness: gone, it answers null.
    auto item = std::make_unique<RecordingItem>();
    static_cast<VqReference&>(ref).SetObject(item.get());
    EXPECT_EQ(ref.Get(), item.get());
    item.reset();
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(TreeTest, NewItemHasDocumentedDefaults) {
    RecordingItem item;
    // Starting from -1 shows that the zeros really come from the item and are not left over from
    // the variables.
    VqPoint size{-1, -1}, location{-1, -1};
    item.GetSize(size);
    item.GetLocation(location);
    EXPECT_EQ(size, VqPoint(0, 0));
    EXPECT_EQ(location, VqPoint(0, 0));
    double sx = 0, sy = 0;
    item.GetTransform().GetScale(sx, sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    VqGeometryHint l, t, r, b;
    item.GetGeometryHints(l, t, r, b);
    EXPECT_EQ(l, VqGeometryHint(1, 0));
    EXPECT_EQ(t, VqGeometryHint(1, 0));
    EXPECT_EQ(r, VqGeometryHint(3, 0));
    EXPECT_EQ(b, VqGeometryHint(3, 0));
    EXPECT_EQ(item.GetChildList(), nullptr);
    EXPECT_EQ(item.GetParent(0), nullptr);
    // The argument says whether an answer is required: 0 gives null when there is none, 1 raises.
    EXPECT_THROW(item.GetParent(1), VqNullObject);
    EXPECT_THROW(item.GetDocument(1), VqNullObject);
    EXPECT_EQ(item.GetPlayState(), 0);
    EXPECT_EQ(item.IsHidden(), 0);
    EXPECT_EQ(item.GetStratum(), 0);
}

TEST_F(TreeTest, AddChildPutsTheNewestInFrontAndCopiesKeepTheOrder) {
    auto* parent = new RecordingItem("P", &log);
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    auto* c = new RecordingItem("C", &log);
    parent->AddChild(a);
    parent->AddChild(b);
    parent->AddChild(c);
    // Each child goes in at the head, so adding A, B, C gives the order C, B, A.
    EXPECT_EQ(ChildrenOf(*parent), (std::vector<VqItem*>{c, b, a}));
    EXPECT_EQ(parent->CheckTree(), nullptr);

    // Copying has to keep this order. Adding the copies one by one at the head while walking C, B,
    // A would turn them round to A, B, C.
    auto* copy = static_cast<RecordingItem*>(parent->Clone());
    std::vector<std::string> names;
    for (VqItem* child : ChildrenOf(*copy)) {
        names.push_back(static_cast<RecordingItem*>(child)->name);
        EXPECT_EQ(child->GetParent(0), copy);
    }
    // A copied RecordingItem carries the original's name with an apostrophe, which tells the
    // copies apart from their originals.
    EXPECT_EQ(names, (std::vector<std::string>{"C'", "B'", "A'"}));
    EXPECT_EQ(copy->CheckTree(), nullptr);

    // The copied list is new but names the same children. The caller deletes the list, and the
    // parent keeps all three.
    VqItemList* list = parent->CopyChildList();
    EXPECT_EQ(list->GetHead(), c);
    EXPECT_EQ(list->GetTail(), a);
    delete list;
    EXPECT_EQ(parent->GetChildren().GetCount(), 3u);
    EXPECT_EQ(parent->GetChildCount(), 3);

    delete copy;
    // The copy's deletions are already logged. Clearing them leaves only the original's: the
    // parent and three children, four in all.
    log.clear();
    delete parent;
    // Deleting the parent deletes every child.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.ends_with(".Destroy"); }),
              4);
}

TEST_F(TreeTest, AddAndRemoveFollowTheDocumentedSteps) {
    FakeDocument document;
    auto* grand = new RecordingItem("G", &log);
    auto* parent = new RecordingItem("P", &log);
    document.AddChild(grand);
    // The parent is already in a document when the child joins, so the document hooks run as part
    // of the add and the removal.
    grand->AddChild(parent);
    auto* child = new RecordingItem("C", &log);
    log.clear();

    parent->AddChild(child);
    // The child has its parent before either hook runs, and the parent hook comes before the
    // document hook. Event 1026 then reaches the grandparent with 0, the parent with 1 and the
    // grandparent again with 2; the child does not get it.
    EXPECT_EQ(Steps(log), (Entries{"P.AddChild", "C.SetParent", "C.OnAttachedToParent",
                                   "C.OnAttachedToDocument", "C.Invalidate", "G.HandleEvent 1026/0",
                                   "P.HandleEvent 1026/1", "G.HandleEvent 1026/2"}));
    log.clear();

    VqItem* removed = parent->RemoveChild(child);
    EXPECT_EQ(removed, child);
    // The way out mirrors the way in: the document hook comes before the parent hook. The parent
    // pointer is cleared after both hooks and both repaints, so they can still reach the parent.
    // The event goes out last, once the child is off the tree.
    EXPECT_EQ(Steps(log), (Entries{"P.RemoveChild", "C.Invalidate", "C.OnDetachedFromDocument",
                                   "C.OnDetachedFromParent", "C.DetachFromWindow", "C.Invalidate",
                                   "C.SetParent null", "G.HandleEvent 1026/0",
                                   "P.HandleEvent 1026/1", "G.HandleEvent 1026/2"}));
    EXPECT_EQ(child->GetParent(0), nullptr);
    EXPECT_EQ(parent->GetChildList(), nullptr);
    // RemoveChild hands the child back, and with no parent left to delete it the caller has to.
    delete child;
}

TEST_F(TreeTest, RemovingANonChildRaisesAndChangesNothing) {
    RecordingItem parent("P", &log);
    auto* a = new RecordingItem("A", &log);
    parent.AddChild(a);
    RecordingItem stranger("S", &log);
    RecordingItem other("O", &log);
    auto* b = new RecordingItem("B", &log);
    other.AddChild(b);
    log.clear();
    // Three ways not to be a child: an item without a parent, another parent's child, and null.
    for (VqItem* notChild : {static_cast<VqItem*>(&stranger), static_cast<VqItem*>(b),
                             static_cast<VqItem*>(nullptr)}) {
        try {
            parent.RemoveChild(notChild);
            ADD_FAILURE() << "no exception";
        } catch (const VqItemException& e) {
            // The exception names the parent that refused the call, not the item that was passed
            // in.
            EXPECT_EQ(e.item, &parent);
        }
    }
    // A refused call logs nothing beyond its own entry: no repaint, no hook and no event, so the
    // check comes before any change.
    EXPECT_EQ(log, (Entries{"P.RemoveChild", "P.RemoveChild", "P.RemoveChild"}));
    EXPECT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(other.GetChildCount(), 1);
    EXPECT_EQ(b->GetParent(0), &other);
    EXPECT_EQ(parent.CheckTree(), nullptr);
    EXPECT_EQ(other.CheckTree(), nullptr);
}

TEST_F(TreeTest, LastRemovalDeletesTheChildListThenMovesRaise) {
    RecordingItem parent("P", &log);
    auto* a = new RecordingItem("A", &log);
    // The parent has no child list at all yet, and the move must raise instead of following a null
    // list.
    EXPECT_THROW(parent.MoveChildToHead(a), VqItemException);
    parent.AddChild(a);
    delete parent.RemoveChild(a);
    EXPECT_EQ(parent.GetChildCount(), 0);
    // The list goes with its last child, so an emptied parent is back in the state it had before
    // the first add.
    EXPECT_EQ(parent.GetChildList(), nullptr);
    RecordingItem x("X", &log);
    EXPECT_THROW(parent.MoveChildToHead(&x), VqItemException);
    EXPECT_THROW(parent.MoveChildToTail(&x), VqItemException);
    EXPECT_THROW(parent.MoveChildTowardHead(&x), VqItemException);
    EXPECT_THROW(parent.MoveChildTowardTail(&x), VqItemException);
    // Naming the same item twice does not help: the item being moved has to be a child. The next
    // test shows that the item it is placed beside does not.
    EXPECT_THROW(parent.MoveChildAfter(&x, &x), VqItemException);
    EXPECT_THROW(parent.MoveChildBefore(&x, &x), VqItemException);
}

// Random moves are made on the real children and on a plain deque side by side, and the two orders
// are compared after each step.
TEST_F(TreeTest, ZOrderMovesMatchASimpleModel) {
    RecordingItem parent("P", &log);
    std::vector<VqItem*> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(new RecordingItem(("K" + std::to_string(i)).c_str(), &log));
        parent.AddChild(items.back());
    }
    // The front of the deque stands for the head of the child list. The last child added is at the
    // head, hence the reversed copy.
    std::deque<VqItem*> model(items.rbegin(), items.rend());
    RecordingItem stranger("S", &log);
    // The fixed seed gives the same moves on each run, so a failing step number can be reproduced.
    std::mt19937 random(1234);
    for (int step = 0; step < 400; ++step) {
        VqItem* item = items[random() % items.size()];
        // About one draw in eight names an item that is no child. The others may hit the moved
        // item itself, which tests both odd cases of the relative moves.
        VqItem* other = random() % 8 == 0 ? &stranger : items[random() % items.size()];
        auto at = [&](VqItem* x) { return std::find(model.begin(), model.end(), x); };
        switch (random() % 6) {
        case 0:
            parent.MoveChildToHead(item);
            model.erase(at(item));
            model.push_front(item);
            break;
        case 1:
            parent.MoveChildToTail(item);
            model.erase(at(item));
            model.push_back(item);
            break;
        case 2: {
            parent.MoveChildTowardHead(item);
            auto pos = at(item);
            // A child already at the head stays there, and the call does not raise; the same holds
            // at the tail below.
            if (pos != model.begin())
                std::iter_swap(pos, pos - 1);
            break;
        }
        case 3: {
            parent.MoveChildTowardTail(item);
            auto pos = at(item);
            if (pos + 1 != model.end())
                std::iter_swap(pos, pos + 1);
            break;
        }
        case 4:
            parent.MoveChildAfter(item, other);
            // A stranger or the item itself as the neighbour leaves the order alone without
            // raising, so the model skips the step too.
            if (other != &stranger && other != item) {
                // The erase comes first and the neighbour is looked up afterwards, since erasing
                // from a deque can invalidate iterators. After means one place nearer the tail.
                model.erase(at(item));
                model.insert(at(other) + 1, item);
            }
            break;
        default:
            parent.MoveChildBefore(item, other);
            if (other != &stranger && other != item) {
                model.erase(at(item));
                model.insert(at(other), item);
            }
            break;
        }
        ASSERT_EQ(ChildrenOf(parent), std::vector<VqItem*>(model.begin(), model.end()))
            << "step " << step;
        ASSERT_EQ(parent.CheckTree(), nullptr);
    }
    // Unlike a strange neighbour, a strange item to move raises.
    EXPECT_THROW(parent.MoveChildToHead(&stranger), VqException);
    EXPECT_THROW(parent.MoveChildTowardTail(&stranger), VqException);
}

TEST_F(TreeTest, SetHiddenWithTheSameValueInvalidatesNothing) {
    RecordingItem parent("P", &log);
    auto* a = new RecordingItem("A", &log);
    parent.AddChild(a);
    log.clear();
    EXPECT_EQ(a->SetHidden(0), 0);
    // The log holds the call itself and no Invalidate, so setting the value already held costs no
    // repaint.
    EXPECT_EQ(log, (Entries{"A.SetHidden 0"}));
    // SetHidden returns the previous value: 0 for this change, then 1 when the same value is set
    // again.
    EXPECT_EQ(a->SetHidden(1), 0);
    EXPECT_EQ(a->SetHidden(1), 1);
    EXPECT_EQ(a->IsHidden(), 1);
    EXPECT_TRUE(a->IsHiddenInTree());
    EXPECT_EQ(parent.HasHiddenDescendants(), 1);
}

TEST_F(TreeTest, HidingOrShowingASelectedChildSelectsTheParentsProxy) {
    FakeDocument document;
    auto* parent = new RecordingItem("P", &log);
    auto* proxy = new RecordingItem("X", &log);
    auto* child = new RecordingItem("C", &log);
    document.AddChild(parent);
    document.AddChild(proxy);
    parent->AddChild(child);
    // The proxy is an ordinary item elsewhere in the document; the parent names it as the one to
    // select in place of its child.
    parent->proxy = proxy;
    document.GetSelection().Select(child, 0);

    child->SetHidden(1);
    // Hiding takes the child out of the selection and puts the proxy in, so the count stays at
    // one.
    EXPECT_EQ(document.GetSelection().GetFirst(), proxy);
    EXPECT_EQ(document.GetSelection().GetCount(), 1u);

    // Not selected any more: nothing is selected on showing.
    log.clear();
    child->SetHidden(0);
    EXPECT_EQ(document.GetSelection().GetFirst(), proxy);
    EXPECT_EQ(document.GetSelection().GetCount(), 1u);
    // The search looks at the entries of all the logged items, so a selection passing to the
    // parent or the child would show up as well.
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("OnSelected"), std::string::npos) << entry;
}

TEST_F(TreeTest, ShowChildrenListsOnlyTheHiddenOnesInChildOrder) {
    RecordingItem parent("P", &log);
    std::vector<RecordingItem*> kids;
    for (int i = 0; i < 5; ++i) {
        kids.push_back(new RecordingItem(("K" + std::to_string(i)).c_str(), &log));
        parent.AddChild(kids.back());
    }
    // Child order: K4 K3 K2 K1 K0.
    kids[1]->SetHidden(1);
    kids[3]->SetHidden(1);
    auto* grandchild = new RecordingItem("G", &log);
    kids[0]->AddChild(grandchild);
    // This one is hidden too, but one level further down, where ShowChildren must not reach.
    grandchild->SetHidden(1);

    VqItemList shown;
    parent.ShowChildren(&shown);
    ASSERT_EQ(shown.GetCount(), 2u);
    // The list follows the child order, K3 before K1, and not the order in which they were hidden.
    // K0, K2 and K4 were visible already and are not listed.
    EXPECT_EQ(shown.GetHead(), kids[3]);
    EXPECT_EQ(shown.GetTail(), kids[1]);
    EXPECT_EQ(grandchild->IsHidden(), 1);
    // The grandchild is still hidden, so the answer stays 1 although no direct child is.
    EXPECT_EQ(parent.HasHiddenDescendants(), 1);

    VqItemList all;
    parent.ShowDescendants(&all);
    // The two children are visible by now, so the grandchild is the only item that changes and the
    // only one listed.
    EXPECT_EQ(all.GetCount(), 1u);
    EXPECT_EQ(all.GetHead(), grandchild);
    EXPECT_EQ(parent.HasHiddenDescendants(), 0);
    // The list is optional: a caller that does not want to know which items were shown passes
    // null.
    parent.ShowChildren(nullptr);
}

TEST_F(TreeTest, StratumIgnoresNegativeValues) {
    RecordingItem item;
    item.SetStratum(5);
    // A negative value is dropped without an error and the old 5 stays; 0 is not negative and is
    // taken.
    item.SetStratum(-1);
    EXPECT_EQ(item.GetStratum(), 5);
    item.SetStratum(127);
    EXPECT_EQ(item.GetStratum(), 127);
    item.SetStratum(0);
    EXPECT_EQ(item.GetStratum(), 0);
}

TEST_F(TreeTest, DocumentIsFoundThroughAncestorsAndDropsOwnResolution) {
    FakeDocument document(120, 120);
    // A document is its own document, which ends the search up the ancestors.
    EXPECT_EQ(document.GetDocument(1), &document);
    auto* parent = new RecordingItem("P", &log);
    auto* child = new RecordingItem("C", &log);
    parent->AddChild(child);
    child->SetAttribute(new VqScreenResolutionAttribute(72, 72, 8));
    parent->SetAttribute(new VqScreenResolutionAttribute(72, 72, 8));
    EXPECT_EQ(child->GetDocument(0), nullptr);
    // Outside a document the item's own attribute gives the resolution, 72.
    EXPECT_EQ(child->ScreenResolutionX(), 72);
    // Joining the document removes attribute 17 from the whole subtree, not just from the item
    // added. Were it left on the child, the child would go on answering 72 instead of the
    // document's 120.
    document.AddChild(parent);
    EXPECT_EQ(child->GetDocument(1), &document);
    EXPECT_EQ(child->FindAttribute(17), nullptr);
    EXPECT_EQ(parent->FindAttribute(17), nullptr);
    EXPECT_EQ(child->ScreenResolutionX(), 120);
}

TEST_F(TreeTest, AttributesOfTheItem) {
    RecordingItem item;
    auto* lock = new VqLockSizeAttribute(1, 1);
    item.SetAttribute(lock);
    item.SetAttribute(lock); // the held attribute stays alive
    EXPECT_EQ(item.FindAttribute(52), lock);
    EXPECT_EQ(item.IsSizeLocked(), 1);
    EXPECT_EQ(item.IsLocationLocked(), 0);
    // The first argument is the lock itself: with 0 the location stays free although the item has
    // the attribute.
    item.SetAttribute(new VqLockLocationAttribute(0, 1));
    EXPECT_EQ(item.IsLocationLocked(), 0);
    item.SetAttribute(nullptr);
    // Setting null added nothing, and setting the same lock twice added it once: one size lock and
    // one location lock.
    EXPECT_EQ(item.GetAttributes().GetCount(), 2u);
    // The probe only says which kind of attribute is meant. The object that comes back is the one
    // the item held, and it now belongs to the caller.
    VqLockSizeAttribute probe;
    VqAttribute* removed = item.RemoveAttribute(probe);
    EXPECT_EQ(removed, lock);
    delete removed;
    EXPECT_EQ(item.RemoveAttribute(probe), nullptr);
    // Removal by number deletes the attribute, here the location lock, and hands nothing back.
    item.DeleteAttribute(51);
    EXPECT_EQ(item.GetAttributes().GetCount(), 0u);
}

TEST_F(TreeTest, MappingToTheDocumentGoesThroughTheAncestorsBelowTheRoot) {
    RecordingItem root("R", &log);
    auto* parent = new RecordingItem("P", &log);
    auto* child = new RecordingItem("C", &log);
    auto* grandchild = new RecordingItem("G", &log);
    root.AddChild(parent);
    parent->AddChild(child);
    child->AddChild(grandchild);
    root.SetTranslation({100, 200});
    parent->SetTranslation({10, 20});
    // The two factors differ from each other and from 1, so swapped axes or a scale left out would
    // change the results below.
    parent->SetScaleFactors(2.0, 3.0);
    child->SetTranslation({1, 2});

    // The root unmaps through its own transform; an item right below it is in document
    // coordinates already; deeper items go through each ancestor, nearest first.
    EXPECT_EQ(root.PointToDocument({103, 204}), VqPoint(3, 4));
    EXPECT_EQ(root.PointFromDocument({3, 4}), VqPoint(103, 204));
    EXPECT_EQ(root.RectToDocument({101, 202, 103, 204}), VqRect(1, 2, 3, 4));
    EXPECT_EQ(root.RectFromDocument({1, 2, 3, 4}), VqRect(101, 202, 103, 204));
    EXPECT_EQ(parent->PointToDocument({3, 4}), VqPoint(3, 4));
    EXPECT_EQ(parent->RectFromDocument({1, 2, 3, 4}), VqRect(1, 2, 3, 4));
    // The parent's scale comes first and its translation second: 3 * 2 + 10 = 16 and 4 * 3 + 20 =
    // 32. The child's own translation plays no part, since its points are already in its parent's
    // coordinates, and neither does the root's.
    EXPECT_EQ(child->PointToDocument({3, 4}), VqPoint(16, 32));
    EXPECT_EQ(child->PointFromDocument({16, 32}), VqPoint(3, 4));
    EXPECT_EQ(child->RectToDocument({1, 2, 3, 4}), VqRect(12, 26, 16, 32));
    EXPECT_EQ(child->RectFromDocument({12, 26, 16, 32}), VqRect(1, 2, 3, 4));
    // The child moves the point first, (3, 4) to (4, 6). The parent then gives 4 * 2 + 10 = 18 and
    // 6 * 3 + 20 = 38.
    EXPECT_EQ(grandchild->PointToDocument({3, 4}), VqPoint(18, 38));
    EXPECT_EQ(grandchild->RectToDocument({1, 2, 3, 4}), VqRect(14, 32, 18, 38));
    // Back from the document undoes the same steps in reverse, so the two directions invert
    // each other also below an ancestor that both scales and moves.
    EXPECT_EQ(grandchild->PointFromDocument({18, 38}), VqPoint(3, 4));
    EXPECT_EQ(grandchild->RectFromDocument({14, 32, 18, 38}), VqRect(1, 2, 3, 4));
}

TEST_F(TreeTest, CopyTakesValuesButNotParentPlayerOrWindow) {
    RecordingItem parent("P", &log);
    auto* item = new RecordingItem("A", &log);
    parent.AddChild(item);
    item->SetTranslation({5, 6});
    item->SetSizeField({30, 40});
    item->SetScaleFactors(2.0, 3.0);
    item->SetHidden(1);
    item->SetStratum(9);
    item->SetAttribute(new VqLockSizeAttribute(1, 0));
    auto* copy = static_cast<RecordingItem*>(item->Clone());
    VqRect bounds;
    copy->GetBounds(bounds);
    // The bounds are the translation plus the size, 5 + 30 and 6 + 40. The scale factors are
    // copied but do not enter here.
    EXPECT_EQ(bounds, VqRect(5, 6, 35, 46));
    double sx = 0, sy = 0;
    copy->GetTransform().GetScale(sx, sy);
    EXPECT_EQ(sx, 2.0);
    EXPECT_EQ(sy, 3.0);
    EXPECT_EQ(copy->IsHidden(), 1);
    EXPECT_EQ(copy->GetStratum(), 9);
    EXPECT_EQ(copy->GetParent(0), nullptr);
    // The copy has its own attribute object, so each item can delete its own without touching the
    // other's.
    EXPECT_NE(copy->FindAttribute(52), item->FindAttribute(52));
    EXPECT_EQ(copy->IsSizeLocked(), 1);
    // The copy has no parent to delete it, while the original goes with the parent on the stack.
    delete copy;
}

} // namespace

namespace {

TEST_F(TreeTest, AddingAnItemThatWouldBreakTheTreeRaises) {
    RecordingItem root("R", &log);
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    root.AddChild(a);
    a->AddChild(b);
    RecordingItem other("O", &log);
    EXPECT_THROW(other.AddChild(b), VqItemException);  // has a parent
    EXPECT_THROW(b->AddChild(&root), VqItemException); // an ancestor: a cycle
    EXPECT_THROW(b->AddChild(b), VqItemException);
    // The refused calls must leave both would-be parents without children and the item under its
    // first parent.
    EXPECT_EQ(other.GetChildCount(), 0);
    EXPECT_EQ(b->GetChildCount(), 0);
    EXPECT_EQ(b->GetParent(0), a);
    EXPECT_EQ(root.CheckTree(), nullptr);
}

TEST_F(TreeTest, VisualOrderIteratorsFollowTheDocument) {
    FakeDocument document;
    auto* parent = new RecordingItem("P", &log);
    document.AddChild(parent);
    std::vector<RecordingItem*> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(new RecordingItem(("K" + std::to_string(i)).c_str(), &log));
        parent->AddChild(kids.back());
    }
    kids[3]->SetHidden(1); // the head
    kids[1]->SetHidden(1);
    kids[0]->SetHidden(1); // the tail
    // The order is the document's to decide; the iterator finds the document through the item it
    // is given.
    VqItem::VisOrderIterator plain(parent);
    int count = 0;
    for (VqItem* item = plain.First(); item; item = plain.Next())
        ++count;
    EXPECT_EQ(count, 4); // the base document's order shows hidden children too
    // The children run K3, K2, K1, K0 and only K2 is visible. First has to skip a hidden head,
    // Last has to skip two hidden items from the tail, and one step from K2 in either direction
    // finds nothing.
    VqItem::NoHiddenVisOrderIterator visible(parent);
    EXPECT_EQ(visible.First(), kids[2]);
    EXPECT_EQ(visible.Next(), nullptr);
    EXPECT_EQ(visible.Last(), kids[2]);
    EXPECT_EQ(visible.Previous(), nullptr);
    EXPECT_EQ(visible.GetDocument(), &document);
    // Without a document there is no visual order to ask for, so both ends are null and nothing
    // raises.
    RecordingItem loose;
    VqItem::VisOrderIterator empty(&loose);
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
}

// A child whose attach hook raises is not left in its parent's list: the caller keeps it, and
// can delete it or add it elsewhere.
class RefusingChild : public RecordingItem {
public:
    // When this hook runs the child already has its parent, so raising here makes AddChild take
    // back work it has done.
    void OnAttachedToParent() override { throw VqException(); }
};

TEST(ItemTree, AChildThatRefusesToJoinIsNotLeftInTheList) {
    RecordingItem parent;
    // A child that is there already means the list existed before the refused add and has to
    // survive it with its one entry.
    parent.AddChild(new RecordingItem());
    auto* child = new RefusingChild();
    EXPECT_THROW(parent.AddChild(child), VqException);
    EXPECT_EQ(child->GetParent(0), nullptr);
    EXPECT_EQ(parent.GetChildCount(), 1);
    EXPECT_FALSE(parent.GetChildList()->Contains(child));
    // Here the refused child would have been the first. The parent must end with no list at all,
    // as if the add had not been tried.
    RecordingItem alone;
    EXPECT_THROW(alone.AddChild(child), VqException);
    EXPECT_EQ(alone.GetChildList(), nullptr);
    // Refused by both parents, the child still belongs to the test.
    delete child;
}

} // namespace
