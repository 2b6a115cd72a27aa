// Item lists: moves, copies, bounds, broadcasts and the archive body.
#include "archive_bytes.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "test_document.h"
#include "test_object.h"
#include "vq_class_info.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_instance.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Walks the list from head to tail and returns the items in that order. The walk ends at the first
// null, so an empty list gives an empty vector. The pointers are borrowed, and comparing two
// results compares item identity, not content.
std::vector<VqItem*> ItemsOf(const VqItemList& list) {
    std::vector<VqItem*> out;
    VqItemListIterator it(&list);
    for (VqItem* item = it.First(); item; item = it.Next())
        out.push_back(item);
    return out;
}

// The fixture owns four items through unique_ptr, and the lists under test only point at them. A
// test that deletes through a list must therefore put its own heap items in, or an item would be
// freed twice.
class ItemListTest : public ::testing::Test {
protected:
    ItemListTest() {
        for (int i = 0; i < 4; ++i) {
            // Names I0 to I3 show up in the log, while tags 1 to 4 are stored with the item. The
            // archive tests recognise the items they read by tag.
            items.push_back(
                std::make_unique<RecordingItem>(("I" + std::to_string(i)).c_str(), &log));
            items.back()->tag = i + 1;
        }
    }
    // Hands out a borrowed pointer. It stays the same for the whole test because the vector holds
    // the items by pointer.
    VqItem* At(int i) { return items[static_cast<size_t>(i)].get(); }
    FakeEngineServices services;
    RecordingItem::Log log;
    // Declared after the log and so destroyed before it; the items write to the log through the
    // address given to them.
    std::vector<std::unique_ptr<RecordingItem>> items;
};

TEST_F(ItemListTest, EdgeMovesAndLookups) {
    VqItemList list;
    list.AddTail(At(0));
    list.AddTail(At(1));
    list.AddTail(At(2));
    // The head cannot go further up and the tail cannot go further down. Both calls leave the
    // order alone and do not throw.
    list.MoveTowardHead(At(0));
    EXPECT_EQ(ItemsOf(list), (std::vector<VqItem*>{At(0), At(1), At(2)}));
    list.MoveTowardTail(At(2));
    EXPECT_EQ(ItemsOf(list), (std::vector<VqItem*>{At(0), At(1), At(2)}));
    // I3 is not in the list. The two-item moves ignore a missing item, whether it is the one to
    // move or the one to move next to, while the single-item moves below throw for it.
    list.MoveAfter(At(3), At(0));
    list.MoveAfter(At(0), At(3));
    list.MoveBefore(At(3), At(0));
    EXPECT_EQ(ItemsOf(list), (std::vector<VqItem*>{At(0), At(1), At(2)}));
    EXPECT_THROW(list.MoveToHead(At(3)), VqException);
    EXPECT_THROW(list.MoveToTail(At(3)), VqException);
    EXPECT_THROW(list.MoveTowardHead(At(3)), VqException);
    EXPECT_THROW(list.MoveTowardTail(At(3)), VqException);
    // The first argument is the item that moves: I0 goes behind I2, turning 0,1,2 into 1,2,0. The
    // next move puts it in front of I1 and restores 0,1,2.
    list.MoveAfter(At(0), At(2));
    EXPECT_EQ(ItemsOf(list), (std::vector<VqItem*>{At(1), At(2), At(0)}));
    list.MoveBefore(At(0), At(1));
    EXPECT_EQ(ItemsOf(list), (std::vector<VqItem*>{At(0), At(1), At(2)}));
    // Every move invalidates the moved item.
    log.clear();
    list.MoveToTail(At(0));
    // The log was emptied just before, so this is one invalidation for the move, and none for the
    // neighbours.
    EXPECT_EQ(log, (std::vector<std::string>{"I0.Invalidate"}));
    EXPECT_EQ(list.Contains(At(3)), 0);
    EXPECT_EQ(list.Find(At(1)), At(1));
    // Remove answers the item it took out, or null when the item was not there. Only I1 leaves, so
    // three items become two.
    EXPECT_EQ(list.Remove(At(3)), nullptr);
    EXPECT_EQ(list.Remove(At(1)), At(1));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.CheckInvariants(), nullptr);
}

// Assignment adds to what the target already holds, unlike the copy constructor and Clone, which
// start from an empty list.
TEST_F(ItemListTest, CopiesAndAppendingAssignment) {
    VqItemList three;
    VqItemList two;
    for (int i = 0; i < 3; ++i)
        three.AddTail(At(i));
    two.AddTail(At(3));
    two.AddTail(At(0));
    // 0,1,2 followed by 3,0 gives five entries. I0 is then in the list twice, so duplicates are
    // kept.
    three = two;
    EXPECT_EQ(ItemsOf(three), (std::vector<VqItem*>{At(0), At(1), At(2), At(3), At(0)}));
    VqItemList& self = two;
    // Appending a list to itself would double it to four, or never end if the walk kept meeting
    // its own new entries. Self-assignment has to leave the two items as they are.
    two = self;
    EXPECT_EQ(two.GetCount(), 2u);
    std::unique_ptr<VqObject> clone(two.Clone());
    // The clone holds the same item pointers; the items themselves are not cloned.
    EXPECT_EQ(ItemsOf(*static_cast<VqItemList*>(clone.get())), ItemsOf(two));
    VqItemList copy(two);
    EXPECT_EQ(ItemsOf(copy), ItemsOf(two));
    // The cast picks the constructor that takes a list pointer; null there means an empty list.
    VqItemList fromNull(static_cast<const VqItemList*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    EXPECT_EQ(two.GetClassInfo().Id(), 0x540);
}

TEST_F(ItemListTest, BoundsAreTheUnionOfTheItems) {
    VqItemList list;
    // Starts from a non-zero rectangle so that the check shows an empty list overwrites the result
    // with zeros and does not leave it untouched.
    VqRect bounds(1, 1, 1, 1);
    list.GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 0, 0, 0));
    items[0]->SetTranslation({10, 10});
    items[0]->SetSizeField({10, 10});
    list.AddTail(At(0));
    list.GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(10, 10, 20, 20));
    items[1]->SetTranslation({-5, 15});
    items[1]->SetSizeField({5, 30});
    list.AddTail(At(1));
    list.GetBounds(bounds);
    // I1 covers (-5,15) to (0,45) and I0 covers (10,10) to (20,20). The union takes the smallest
    // left and top, -5 and 10, and the largest right and bottom, 20 and 45.
    EXPECT_EQ(bounds, VqRect(-5, 10, 20, 45));
}

TEST_F(ItemListTest, DeletingOperationsDeleteTheirItems) {
    VqItemList list;
    // Allocated here and not taken from the fixture, because the list deletes them. The log
    // outlives them, so it can still be read after their Destroy entries.
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    list.AddTail(a);
    list.AddTail(b);
    list.DeleteChild(a);
    EXPECT_EQ(log.back(), "A.Destroy");
    list.DeleteChild(At(0)); // absent: nothing
    list.DeleteAllItems();
    EXPECT_EQ(log.back(), "B.Destroy");
    EXPECT_TRUE(list.IsEmpty());
}

// An item removes and destroys itself inside the call the broadcast makes to it. The broadcast
// must have its next position before each call, since the current node and item may be gone
// afterwards.
TEST_F(ItemListTest, AnItemMayLeaveWhileTheBroadcastCallsIt) {
    RecordingItem parent("P", &log);
    auto* a = new RecordingItem("A", &log);
    auto* b = new RecordingItem("B", &log);
    auto* c = new RecordingItem("C", &log);
    parent.AddChild(a);
    parent.AddChild(b);
    parent.AddChild(c);
    b->removeSelfOnInvalidate = true;
    // Drops the entries made by adding the children, so the log holds the broadcast alone.
    log.clear();
    parent.GetChildList()->InvalidateAll(1);
    // The child added last is called first. B's removal runs completely, down to B.Destroy, within
    // its own turn, and A is still reached after it. The further B.Invalidate entries come from
    // the removal and do not start a second one.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "C.Invalidate", "B.Invalidate", "P.RemoveChild", "B.Invalidate",
                       "B.OnDetachedFromParent", "B.DetachFromWindow", "B.Invalidate",
                       "B.SetParent null", "P.HandleEvent 1026/1", "B.Destroy", "A.Invalidate"}));
    EXPECT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(parent.CheckTree(), nullptr);
}

TEST_F(ItemListTest, ThreeItemsRoundTripThroughAnArchive) {
    VqInstance instance;
    VqItemList list;
    for (int i = 0; i < 3; ++i)
        list.AddTail(At(i));
    VqMemoryStream stream;
    {
        // The second argument is 0 for writing and 1 for reading. The inner scope ends the writing
        // archive before the stream is rewound and read.
        VqArchive archive(&stream, 0, VqArchive::kDocument);
        archive.WriteObject(&list);
    }
    stream.Seek(0);
    VqArchive reader(&stream, 1, VqArchive::kDocument);
    std::unique_ptr<VqObject> object(reader.ReadObject(1));
    auto* read = dynamic_cast<VqItemList*>(object.get());
    ASSERT_NE(read, nullptr);
    // The tags are compared because the read makes new items; their addresses cannot match those
    // of the fixture.
    std::vector<int32_t> tags;
    for (VqItem* item : ItemsOf(*read)) {
        auto* recorded = dynamic_cast<RecordingItem*>(item);
        ASSERT_NE(recorded, nullptr);
        tags.push_back(recorded->tag);
    }
    EXPECT_EQ(tags, (std::vector<int32_t>{1, 2, 3}));
    // The read must use up exactly what was written. A body that read too little or too much would
    // upset whatever follows it in a larger archive.
    EXPECT_EQ(stream.Tell(), stream.Length());
    // The items made by the read have no other owner, and the list object going away does not free
    // them.
    read->DeleteAllItems();
}

// A list read from a plain archive while the heap refuses one request after another: each
// refusal fails the read with a no-memory error and frees the items read so far, or the read
// gets past it and the list is whole.
TEST_F(ItemListTest, AListReadUnderEveryRefusalFailsOrIsWhole) {
    VqInstance instance;
    VqItemList list;
    for (int i = 0; i < 4; ++i)
        list.AddTail(At(i));
    VqMemoryStream stream;
    {
        VqArchive archive(&stream, 0, VqArchive::kDocument);
        archive.WriteObject(&list);
    }
    // The baseline counts the fixture's own four items, so later checks compare against it and not
    // against zero.
    const int live = RecordingItem::liveCount;
    size_t n = 1;
    // Each pass refuses the n-th memory request of a fresh read, so every request the read makes
    // gets its turn to fail.
    for (;; ++n) {
        ASSERT_LT(n, 5000u) << "the read never ends asking for memory";
        stream.Seek(0);
        // Declared outside the lambda so that its state can be checked after a run that was cut
        // short.
        std::unique_ptr<VqObject> object;
        const RefusedRun run = RunRefusing(n, [&] {
            VqArchive reader(&stream, 1, VqArchive::kDocument);
            object.reset(reader.ReadObject(0)); // even a read that may pass damage over
        });
        // A no-memory failure must come from the refusal, hand out no object and leave no item
        // behind.
        if (run.outOfMemory) {
            ASSERT_TRUE(run.reached) << n;
            ASSERT_EQ(object, nullptr) << n;
            ASSERT_EQ(RecordingItem::liveCount, live) << n;
            continue;
        }
        // Reaching this point means the read got through, possibly after a refusal it could do
        // without. The list must then be complete, since a shortened one would hide the failure.
        auto* read = dynamic_cast<VqItemList*>(object.get());
        ASSERT_NE(read, nullptr) << n;
        std::vector<int32_t> tags;
        for (VqItem* item : ItemsOf(*read))
            tags.push_back(dynamic_cast<RecordingItem&>(*item).tag);
        EXPECT_EQ(tags, (std::vector<int32_t>{1, 2, 3, 4})) << n;
        read->DeleteAllItems();
        ASSERT_EQ(RecordingItem::liveCount, live) << n;
        // The n-th request was never made, so the read needs fewer than n and every one of them
        // has been refused once.
        if (!run.reached)
            break;
    }
    // Guards against a loop that ends too early: at least the first eight requests must have been
    // refused.
    EXPECT_GT(n, 8u);
}

TEST_F(ItemListTest, AnotherVersionReadsNothingAndBadCountsAreCorrupt) {
    VqInstance instance;
    VqItemList list;
    // The same bytes start with a count of 3 (0x13 less 16), but version 1 is not this list's
    // format. The body must leave the stream position at 0.
    ReadBytes(Hex("13 10 10 10"), [&](VqArchive& a) {
        list.SerializeBody(a, 1);
        EXPECT_EQ(a.GetStream()->Tell(), 0u);
    });
    EXPECT_TRUE(list.IsEmpty());
    // Numbers are stored 7 bits to a byte, low bits first, with 16 added. FF 7F is 16383 - 16 =
    // 16367 items with no bytes behind them.
    EXPECT_THROW(ReadBytes(Hex("FF 7F"), [&](VqArchive& a) { list.SerializeBody(a, 0); }),
                 VqCorruptArchive);
    // 0F is 15 - 16 = -1, a negative count.
    EXPECT_THROW(ReadBytes(Hex("0F"), [&](VqArchive& a) { list.SerializeBody(a, 0); }),
                 VqCorruptArchive);
    // A record of something that is not an item does not enter the list.
    VqItemList holder;
    VqMemoryStream stream;
    {
        VqArchive archive(&stream, 0, VqArchive::kDocument);
        // A count of one followed by a well-formed object of the wrong class: only the type check
        // can refuse it.
        archive.WriteVarInt(1, 0);
        archive.WriteObject(&holder); // an item list, not an item
    }
    stream.Seek(0);
    VqArchive reader(&stream, 1, VqArchive::kDocument);
    EXPECT_THROW(list.SerializeBody(reader, 0), VqCorruptArchive);
    EXPECT_TRUE(list.IsEmpty());
}

// Stores itself as an item list (class 0x540) with whatever objects it is given, the way a
// damaged document would carry them.
class ListOfAnything : public VqItemList {
public:
    // Writes the list's layout, a count and then the objects, without requiring them to be items.
    // It calls the VqObject body directly, as the VqItemList body would write its own count. It
    // only writes and does not look at the archive's direction.
    void SerializeBody(VqArchive& archive, uint32_t version) override {
        VqObject::SerializeBody(archive, version);
        archive.WriteVarInt(static_cast<int32_t>(objects.size()), 0);
        for (VqObject* object : objects)
            archive.WriteObject(object);
    }
    // Borrowed; the test's local objects outlive the list's use of them.
    std::vector<VqObject*> objects;
};

// The document's container holds an object that a damaged list record carried; the list must
// not free it, or the document's own teardown (and any reference waiting on it) would reach
// freed memory.
TEST_F(ItemListTest, ANonItemInADocumentsListIsDroppedWithoutFreeingWhatTheDocumentHolds) {
    VqDocInstance instance;
    RecordingItem item;
    TestObject stranger;
    ListOfAnything list;
    // A proper item comes first, so the read has already accepted one entry when it meets the
    // stranger.
    list.objects = {&item, &stranger};
    TestDocument document;
    document.AddMember(&list);
    document.AddMember(&stranger); // a reference that waits for the stranger
    VqMemoryStream stream;
    instance.WriteDocument(document, stream, 0);

    // Taken after the originals were made, so the counts include them and any difference comes
    // from the read.
    const int objectsBefore = TestObject::liveCount;
    const int documentsBefore = TestDocument::liveCount;
    stream.Seek(0);
    // The read stops at the damaged list; what it answers (the document as far as it came, or
    // nothing) is torn down with everything its container holds.
    std::unique_ptr<VqObject> read;
    try {
        // Both a thrown error and a partial document are acceptable here. What counts is that the
        // teardown afterwards balances.
        read.reset(instance.ReadFromStream(stream, nullptr));
    } catch (const VqException&) {
    }
    // Must come before the counts are compared, because a document that was returned still keeps
    // its objects alive.
    read.reset();
    EXPECT_EQ(objectsBefore, TestObject::liveCount) << "the stranger was freed twice or leaked";
    EXPECT_EQ(documentsBefore, TestDocument::liveCount);
}

} // namespace
