// Item commands: bounds, location, size, stratum, moves, insertion and removal, geometry and the
// document's limits, the anchor records, and commands whose items are gone.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterators.h"
#include "vq_layout_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using H = VqGeometryHint;
using Entries = std::vector<std::string>;

// The fixture gives each test a 400 by 300 document and items that write to one shared log.
// Commands go through the document's own stack unless a test calls Do and Undo itself, and the
// checks read bounds, child order, attributes or the log afterwards.
class ItemCommands : public ::testing::Test {
protected:
    ItemCommands() { document.SetSizeField({400, 300}); }
    RecordingItem* Add(VqItem& parent, const char* name, VqRect bounds) {
        return AddPlaced(parent, new RecordingItem(name, &log), bounds);
    }
    static VqRect Bounds(VqItem& item) {
        VqRect r;
        item.GetBounds(r);
        return r;
    }
    // Gives the children as the iterator walks them, head first, so two results compare equal only
    // when the order matches as well as the members.
    static std::vector<VqItem*> Children(VqItem& parent) {
        std::vector<VqItem*> out;
        VqItem::ChildIterator it(&parent);
        for (VqItem* child = it.First(); child; child = it.Next())
            out.push_back(child);
        return out;
    }
    VqCommandStack& Stack() { return document.GetCommandStack(); }
    // Matches by substring and keeps log order, so a short text also picks up entries of items
    // whose names end the same way.
    Entries Filter(const std::string& what) const {
        Entries out;
        for (const std::string& e : log)
            if (e.find(what) != std::string::npos)
                out.push_back(e);
        return out;
    }
    // An item whose top follows its text anchor 7 at offset 5.
    RecordingItem* AddAnchored(const char* name) {
        RecordingItem* item = Add(document, name, {10, 10, 40, 30});
        // The top hint is 5 while the bounds start at 10, so a test can tell the recorded anchor
        // offset from the item's real top. The right and bottom hints, 30 and 20, equal the width
        // and height of the bounds.
        item->AdoptGeometry(new VqGeometry(H(1, 10), H(4, 5), H(3, 30), H(3, 20)));
        item->SetAttribute(new VqVerticalPositionAttribute(7));
        return item;
    }
    // Null when the item has no such attribute. The tests use the result unchecked, so pass only
    // items made by AddAnchored.
    static VqVerticalPositionAttribute* Position(VqItem* item) {
        return dynamic_cast<VqVerticalPositionAttribute*>(
            item->FindAttribute(VqVerticalPositionAttribute::kId));
    }

    // Members are destroyed in reverse order: the document goes first, while the log its items
    // write to and the services still exist.
    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
};

TEST_F(ItemCommands, BoundsUnchangedDoNothingButUndoStillSetsTheOldBounds) {
    RecordingItem* item = Add(document, "A", {10, 10, 40, 30});
    auto* command = new VqSetItemBoundsCommand(item, {10, 10, 40, 30}, 16, 0);
    document.ExecuteCommand(command);
    // The direct change makes the undo visible: the command's Do had nothing to change, yet its
    // Undo must put back the bounds it recorded instead of skipping the work.
    item->SetBounds({0, 0, 20, 20}, 0, 1); // moved behind the command's back
    Stack().Undo();
    EXPECT_EQ(Bounds(*item), VqRect(10, 10, 40, 30));
    Stack().Redo();
    EXPECT_EQ(Bounds(*item), VqRect(10, 10, 40, 30)); // equal bounds: nothing
    document.ExecuteCommand(new VqSetItemBoundsCommand(item, {50, 60, 90, 90}, 16, 0));
    EXPECT_EQ(Bounds(*item), VqRect(50, 60, 90, 90));
    Stack().Undo();
    EXPECT_EQ(Bounds(*item), VqRect(10, 10, 40, 30));
}

// One record is restored twice. Each pass first spoils the anchor (99) and the top value (50), so
// finding 7 and 5 again can only come from the record. The keep argument must not affect those
// two; it shows up only in reanchorPending and anchorOnLoad.
TEST_F(ItemCommands, AnchorRecordsRestoreWithKeepZeroAndOne) {
    RecordingItem* item = AddAnchored("A");
    const VqAnchorInfo info = RecordAnchorInfo(item);
    EXPECT_EQ(info.anchored, 1);
    EXPECT_EQ(info.anchorOffset, 7);
    EXPECT_EQ(info.topOffset, 5);
    for (int32_t keep : {0, 1}) {
        Position(item)->anchor = 99;
        item->SetGeometryHintValues(1, 10, 50, 30, 20, 0, 0);
        item->AdoptGeometry(new VqGeometry(H(1, 10), H(4, 50), H(3, 30), H(3, 20)));
        RestoreAnchorInfo(item, info, keep);
        H l, t, r, b;
        item->GetGeometryHints(l, t, r, b);
        EXPECT_EQ(t.value, 5) << keep;
        EXPECT_EQ(Position(item)->anchor, 7) << keep;
        EXPECT_EQ(Position(item)->reanchorPending, keep);
        EXPECT_EQ(Position(item)->anchorOnLoad, keep);
    }
    RecordingItem* plain = Add(document, "P", {0, 0, 5, 5});
    EXPECT_EQ(RecordAnchorInfo(plain).anchored, 0);
    // Without a position attribute the offset is -1, which keeps "no anchor" apart from a real
    // anchor at 0.
    EXPECT_EQ(RecordAnchorInfo(plain).anchorOffset, -1);
}

TEST_F(ItemCommands, MovingAnAnchoredItemAndUndoingKeepsItsTextPlace) {
    RecordingItem* item = AddAnchored("A");
    document.ExecuteCommand(new VqItemMoveCommand(item, {0, 20}, 2004));
    // The anchor changes after the move, so Undo has to write back the recorded 7 and can't pass
    // by leaving the attribute alone. The pending flag of 1 is what RestoreAnchorInfo leaves when
    // keep is 1.
    Position(item)->anchor = 12; // a new layout re-anchored it
    Stack().Undo();
    EXPECT_EQ(Position(item)->anchor, 7);
    EXPECT_EQ(Position(item)->reanchorPending, 1);
    H l, t, r, b;
    item->GetGeometryHints(l, t, r, b);
    EXPECT_EQ(t.kind, 4);
}

TEST_F(ItemCommands, AMoveOverNoItemsDoesNothing) {
    VqItemList none;
    // The command lives on the stack and is called directly, so an exception would reach the test
    // without passing through the document.
    VqItemMoveCommand command(&none, {5, 5}, 2004);
    EXPECT_NO_THROW(command.Do());
    EXPECT_NO_THROW(command.Undo());
}

TEST_F(ItemCommands, OrphanedItemsLiveInTheHistoryUntilTheyFallOff) {
    RecordingItem* item = Add(document, "A", {10, 10, 40, 30});
    auto* orphan = new VqOrphanItemCommand(&document, item, 2002);
    EXPECT_EQ(orphan->GetSize(), 16u); // nothing held before its Do
    document.ExecuteCommand(orphan);
    EXPECT_EQ(document.GetChildCount(), 0);
    EXPECT_TRUE(Filter("A.Destroy").empty());
    // With room for one entry, the bounds command for B pushes the orphan command out. Dropping
    // that command is what destroys A, exactly once, because the command owned it from its Do
    // onwards.
    Stack().UndoStack().countLimit = 1;
    document.ExecuteCommand(
        new VqSetItemBoundsCommand(Add(document, "B", {0, 0, 5, 5}), {0, 0, 9, 9}, 16, 0));
    EXPECT_EQ(Filter("A.Destroy").size(), 1u);

    // An adopt undone and then dropped destroys the item it took back.
    auto* c = new RecordingItem("C", &log);
    document.ExecuteCommand(new VqAdoptItemCommand(&document, c, 21));
    Stack().Undo();
    EXPECT_TRUE(Filter("C.Destroy").empty());
    // After the undo the adopt command sits on the redo stack and owns C. Clearing with 3 empties
    // that stack too, so C is destroyed there and not at the undo.
    Stack().Clear(3);
    EXPECT_EQ(Filter("C.Destroy").size(), 1u);
}

TEST_F(ItemCommands, UndoingAnOrphanOfTheMiddleRestoresTheOrder) {
    std::vector<RecordingItem*> items;
    for (const char* name : {"1", "2", "3", "4", "5"})
        items.push_back(Add(document, name, {0, 0, 10, 10}));
    const std::vector<VqItem*> before = Children(document);
    VqItemList middle;
    // The list names places 3, 1 and 2, out of child order. Putting the items back in list order
    // would therefore give a wrong sequence; each has to return to its own place. The second undo
    // shows that a redo leaves those places usable.
    middle.AddTail(before[3]);
    middle.AddTail(before[1]);
    middle.AddTail(before[2]);
    document.ExecuteCommand(new VqOrphanItemCommand(&document, &middle, 2002));
    EXPECT_EQ(Children(document), (std::vector<VqItem*>{before[0], before[4]}));
    Stack().Undo();
    EXPECT_EQ(Children(document), before);
    Stack().Redo();
    Stack().Undo();
    EXPECT_EQ(Children(document), before);
}

TEST_F(ItemCommands, StrataSetAndRestore) {
    RecordingItem* item = Add(document, "A", {0, 0, 10, 10});
    item->SetStratum(3);
    document.ExecuteCommand(new VqItemStrataCommand(item, 9, 42));
    EXPECT_EQ(item->GetStratum(), 9);
    Stack().Undo();
    EXPECT_EQ(item->GetStratum(), 3);
}

TEST_F(ItemCommands, DocumentLimitsAndGrowthWithTheLayoutNotice) {
    document.minimumSize = {10, 20};
    document.maximumSize = {500, 600};
    // The flag picks the limit: false sets the minimum size, true the maximum.
    document.ExecuteCommand(new VqSetItemGeometryCommand(&document, VqPoint(30, 40), false, 30));
    EXPECT_EQ(document.minimumSize, VqPoint(30, 40));
    document.ExecuteCommand(new VqSetItemGeometryCommand(&document, VqPoint(700, 800), true, 30));
    EXPECT_EQ(document.maximumSize, VqPoint(700, 800));
    // The child is added directly, not by a command, so the three undos below meet just the three
    // geometry commands, newest first: growth, maximum, minimum.
    RecordingItem* child = Add(document, "A", {0, 0, 10, 10});
    log.clear();
    document.ExecuteCommand(new VqSetItemGeometryCommand(&document, 1, 0, 30));
    EXPECT_EQ(document.GrowsHorizontally(), 1);
    EXPECT_EQ(document.GrowsVertically(), 0);
    (void)child;
    Stack().Undo();
    EXPECT_EQ(document.GrowsHorizontally(), 0);
    Stack().Undo();
    EXPECT_EQ(document.maximumSize, VqPoint(500, 600));
    Stack().Undo();
    EXPECT_EQ(document.minimumSize, VqPoint(10, 20));
}

// Geometry commands of kinds 2 to 4 on a document that logs its layout notices.
class LoggingDocument : public FakeDocument {
public:
    // Records the message before passing the event on, so a notice is counted even if the base
    // handler throws.
    void HandleEvent(VqItemEvent& event, int32_t kind) override {
        notices.push_back(std::to_string(event.message));
        FakeDocument::HandleEvent(event, kind);
    }
    Entries notices;
};

TEST(GeometryKinds, GrowthChangesSendTheLayoutNotice) {
    FakeEngineServices services;
    LoggingDocument document;
    document.ExecuteCommand(new VqSetItemGeometryCommand(&document, 1, 1, 30));
    EXPECT_EQ(std::count(document.notices.begin(), document.notices.end(), "1026"), 1);
    document.GetCommandStack().Undo();
    // The count is cumulative: one notice from Do and a second from Undo.
    EXPECT_EQ(std::count(document.notices.begin(), document.notices.end(), "1026"), 2);
}

TEST_F(ItemCommands, GeometryKindZeroWithAnAnchorOffsetOfZeroLeavesTheAttribute) {
    RecordingItem* item = AddAnchored("A");
    // An anchor of 0 is the case where undo restores the hints but not the attribute. The top kind
    // goes from 4 to 1 and back to 4, while the 33 written in between stays.
    Position(item)->anchor = 0;
    VqGeometryProp request;
    request.asked = VqGeometryProp::kTopKind | VqGeometryProp::kTopValue;
    request.top = H(1, 15);
    document.ExecuteCommand(new VqSetItemGeometryCommand(&document, item, request, 35));
    H l, t, r, b;
    item->GetGeometryHints(l, t, r, b);
    EXPECT_EQ(t.kind, 1);
    Position(item)->anchor = 33;
    Stack().Undo();
    item->GetGeometryHints(l, t, r, b);
    EXPECT_EQ(t.kind, 4);
    EXPECT_EQ(Position(item)->anchor, 33); // the recorded 0 is not restored
}

TEST_F(ItemCommands, AnUnknownGeometryKindRaisesSix) {
    // The constructor sets up a valid growth command; only the SetKind call afterwards gives it a
    // kind that Do and Undo don't know.
    class Odd : public VqSetItemGeometryCommand {
    public:
        explicit Odd(VqDocument* document) : VqSetItemGeometryCommand(document, 1, 1, 30) {
            SetKind(7);
        }
    };
    Odd odd(&document);
    try {
        odd.Do();
        FAIL();
    } catch (const VqCommandException& e) {
        EXPECT_EQ(e.code, 6);
    }
    EXPECT_THROW(odd.Undo(), VqCommandException);
}

TEST_F(ItemCommands, UndoAfterTheItemWasDeletedIsRefused) {
    RecordingItem* item = Add(document, "A", {10, 10, 40, 30});
    document.ExecuteCommand(new VqSetItemBoundsCommand(item, {20, 20, 60, 60}, 16, 0));
    delete document.RemoveChild(item); // behind the history's back
    // Drops the entries made by adding, changing and deleting the item, so an empty log after the
    // refused undo means that no logging call was made. The refused command also stays on the undo
    // stack.
    log.clear();
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Stack().UndoStack().GetCount(), 1u);

    // Kinds 0 and 1 act on the deleted item and are refused. Kind 2 acts on the document, which
    // still lives, so its undo runs. Refused entries stay on the stack, but each pass pushes a new
    // command on top, so Undo meets the one just executed.
    for (int kind = 0; kind < 3; ++kind) {
        RecordingItem* victim = Add(document, "V", {10, 10, 40, 30});
        VqGeometryProp request;
        request.asked = VqGeometryProp::kLeftValue;
        request.left = H(1, 20);
        if (kind == 0)
            document.ExecuteCommand(new VqSetItemGeometryCommand(&document, victim, request, 35));
        else if (kind == 1)
            document.ExecuteCommand(new VqItemStrataCommand(victim, 4, 42));
        else
            document.ExecuteCommand(new VqZOrderCommand(&document, nullptr, 1, 17));
        delete document.RemoveChild(victim);
        if (kind < 2)
            EXPECT_THROW(Stack().Undo(), VqCommandStackException) << kind;
        else
            EXPECT_NO_THROW(Stack().Undo()); // the parent lives; the gone child keeps no place
    }
}

TEST_F(ItemCommands, AMoveOverAGoneItemThrowsFromTheWalk) {
    RecordingItem* item = Add(document, "A", {10, 10, 40, 30});
    document.ExecuteCommand(new VqItemMoveCommand(item, {5, 5}, 2004));
    delete document.RemoveChild(item);
    // Unlike the bounds, geometry and strata commands, the move isn't refused beforehand: it
    // starts, throws while walking its items, and the history ends up empty on both sides.
    EXPECT_THROW(Stack().Undo(), VqNullObject);
    EXPECT_EQ(Stack().UndoStack().GetCount() + Stack().RedoStack().GetCount(), 0u);
}

class ZOrder : public ItemCommands {
protected:
    // Children N1, A, B, N2 (head first) or A, N1, B, N2.
    void Build(bool movedFirst) {
        // The array runs tail to head because each new child goes in front of the earlier ones.
        // Swapping the last two names turns N1 A B N2 into A N1 B N2.
        const char* names[4] = {"N2", "B", "A", "N1"};
        if (movedFirst)
            std::swap(names[2], names[3]);
        for (const char* name : names) // AddChild puts each at the head
            byName[name] = Add(document, name, {0, 0, 10, 10});
    }
    // Every name is followed by a space, the last one too, so the expected texts in the table end
    // with a space.
    std::string Order() {
        std::string out;
        for (VqItem* child : Children(document))
            out += static_cast<RecordingItem*>(child)->name + " ";
        return out;
    }
    std::map<std::string, RecordingItem*> byName;
};

TEST_F(ZOrder, KindsOneToFour) {
    struct Case {
        bool movedFirst;
        int32_t kind;
        const char* after;
    };
    // Kinds 1 and 2 take A and B to the head or the tail, keeping A before B. Kinds 3 and 4 shift
    // them one step: from A N1 B N2, kind 3 leaves A at the head and lets B pass N1, and kind 4
    // lets A pass N1 and B pass N2, giving N1 A N2 B.
    const Case cases[] = {
        {false, 1, "A B N1 N2 "}, {false, 2, "N1 N2 A B "}, {false, 3, "A B N1 N2 "},
        {false, 4, "N1 N2 A B "}, {true, 1, "A B N1 N2 "},  {true, 2, "N1 N2 A B "},
        {true, 3, "A B N1 N2 "},  {true, 4, "N1 A N2 B "},
    };
    for (const Case& c : cases) {
        document.DeleteChildren();
        Build(c.movedFirst);
        const std::string before = Order();
        VqItemList moved;
        moved.AddTail(byName["A"]);
        moved.AddTail(byName["B"]);
        document.ExecuteCommand(new VqZOrderCommand(&document, &moved, c.kind, 17));
        EXPECT_EQ(Order(), c.after) << before << c.kind;
        Stack().Undo();
        EXPECT_EQ(Order(), before) << c.kind;
        // A redo reuses the first order, whatever the children are now.
        document.MoveChildToHead(byName["N2"]);
        Stack().Redo();
        EXPECT_EQ(Order(), c.after) << before << c.kind;
        // Empties both stacks before the next pass deletes the children, so no command outlives
        // the items it refers to.
        Stack().Clear(3);
    }
}

// Kinds stop at 4; the next one is reported as a PgCmdException, a different type from the one
// geometry commands raise for an unknown kind.
TEST_F(ZOrder, KindFiveRaises103) {
    Build(false);
    VqZOrderCommand command(&document, nullptr, 5, 17);
    try {
        command.Do();
        FAIL();
    } catch (const PgCmdException& e) {
        EXPECT_EQ(e.code, 103);
    }
}

} // namespace
