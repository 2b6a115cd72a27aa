// The clipboard's header item and the routines that turn item lists into archived bytes and
// back, as the clipboard and drags use them.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "test_object.h"
#include "vq_class_info.h"
#include "vq_clipboard_header_item.h"
#include "vq_clipboard_routines.h"
#include "vq_doc_instance.h"
#include "vq_dword_array.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_object_serializer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the way from lists of objects to archived bytes and back. A list goes in through
// SerializeObjects, or a document through WriteDocument, and DeserializeItemList must answer the
// items in their order, or null when there are none, deleting whatever else it read. Live counts
// of TestObject and RecordingItem, taken before a read and compared after it, show what a read
// leaves behind. Two further tests cover the flag of the clipboard header item and the geometry
// that containers get from their bounds.
class ClipboardRoutines : public ::testing::Test {
protected:
    FakeEngineServices services;
    VqDocInstance instance;
};

TEST_F(ClipboardRoutines, TheHeaderItemTellsAFactoryMadeOneFromACopiedOne) {
    uint16_t version = 7;
    std::unique_ptr<VqObject> made(ClassInfo::CreateObject(ClassKey(0xF01), &version));
    auto* read = dynamic_cast<VqClipboardHeaderItem*>(made.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetFlag(), 1);

    VqClipboardHeaderItem copied(0);
    std::unique_ptr<VqObject> clone(copied.Clone());
    auto* header = dynamic_cast<VqClipboardHeaderItem*>(clone.get());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetFlag(), 0);
    // A flag other than 0 and 1 shows that Clone carries the value over and does not fall back to
    // a default.
    copied.SetFlag(5);
    clone.reset(copied.Clone());
    EXPECT_EQ(static_cast<VqClipboardHeaderItem*>(clone.get())->GetFlag(), 5);

    VqDWordArray formats;
    copied.GetClipboardFormats(formats);
    ASSERT_EQ(formats.GetSize(), 1);
    EXPECT_EQ(formats.GetAt(0), services.privateFormat);

    // The services make the real header.
    std::unique_ptr<VqItem> fromServices(services.NewClipboardHeaderItem(1));
    EXPECT_NE(dynamic_cast<VqClipboardHeaderItem*>(fromServices.get()), nullptr);
    EXPECT_EQ(services.headerFlags, std::vector<int32_t>{1});
}

TEST_F(ClipboardRoutines, ContainersKeepTheirPlaceAndOtherItemsTheirRules) {
    auto frame = std::make_unique<VqFrameContainer>();
    frame->SetTranslation({30, 40});
    frame->SetSizeField({100, 50});
    RecordingItem item;
    item.SetTranslation({5, 6});
    item.SetSizeField({7, 8});
    // Comparing this pointer after the call shows that an item which is no container keeps the
    // very geometry object it had, not an equal new one.
    VqGeometry* before = item.GetGeometry();
    VqItemList list;
    list.AddTail(frame.get());
    list.AddTail(&item);
    SetContainerGeometryFromBounds(list);
    // The near edges are held as positions and the far ones as sizes: 30 and 40 stay absolute, and
    // with the size 100 x 50 the bounds still end at 130 and 90.
    VqGeometryHint left, top, right, bottom;
    frame->GetGeometryHints(left, top, right, bottom);
    EXPECT_EQ(left.kind, VqGeometryHint::kAbsolute);
    EXPECT_EQ(top.kind, VqGeometryHint::kAbsolute);
    EXPECT_EQ(right.kind, VqGeometryHint::kSize);
    EXPECT_EQ(bottom.kind, VqGeometryHint::kSize);
    VqRect bounds;
    frame->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(30, 40, 130, 90)); // nothing moved
    EXPECT_EQ(item.GetGeometry(), before);
    // The frame belongs to its unique_ptr and the item to the stack, so the list only lets go of
    // them.
    list.RemoveAll();
}

TEST_F(ClipboardRoutines, WhatHoldsNoItemReadsAsNothingAndLeavesNothingAlive) {
    // An empty stream, and a stream of bytes that is no archive.
    VqMemoryStream empty;
    EXPECT_EQ(DeserializeItemList(empty), nullptr);
    VqMemoryStream junk;
    junk.Write("not an archive", 14);
    EXPECT_EQ(DeserializeItemList(junk), nullptr);

    // A list of objects that are not items: read and deleted again.
    const int objects = TestObject::liveCount;
    {
        TestObject a;
        TestObject b;
        VqTList<VqObject> list(10);
        list.Append(&a);
        list.Append(&b);
        std::unique_ptr<VqMemoryStream> stream(SerializeObjects(list));
        list.RemoveAll();
        EXPECT_EQ(DeserializeItemList(*stream), nullptr);
    }
    EXPECT_EQ(TestObject::liveCount, objects);

    // Another kind of document: no items of a list.
    FakeDocument document;
    VqMemoryStream written;
    instance.WriteDocument(document, written, 0);
    EXPECT_EQ(DeserializeItemList(written), nullptr);
}

TEST_F(ClipboardRoutines, ItemsAmongOtherObjectsComeBackInOrderAndTheOthersGo) {
    RecordingItem first;
    first.tag = 1;
    TestObject other;
    RecordingItem second;
    second.tag = 2;
    VqTList<VqObject> list(10);
    list.Append(&first);
    list.Append(&other);
    list.Append(&second);
    list.Append(&first); // named twice: stored once, read once
    std::unique_ptr<VqMemoryStream> stream(SerializeObjects(list));
    list.RemoveAll();

    // The originals are still alive here and part of both counts, so a later match means that just
    // the objects made by the read are gone.
    const int objects = TestObject::liveCount;
    const int items = RecordingItem::liveCount;
    std::unique_ptr<VqItemList> read(DeserializeItemList(*stream));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetCount(), 2u);
    VqItemListIterator it(read.get());
    EXPECT_EQ(static_cast<RecordingItem*>(it.First())->tag, 1);
    EXPECT_EQ(static_cast<RecordingItem*>(it.Next())->tag, 2);
    // Checked before DeleteAllItems: the object that is no item must already be deleted when
    // DeserializeItemList returns, since the caller gets no pointer to it.
    EXPECT_EQ(TestObject::liveCount, objects);
    read->DeleteAllItems();
    EXPECT_EQ(RecordingItem::liveCount, items);
}

} // namespace
