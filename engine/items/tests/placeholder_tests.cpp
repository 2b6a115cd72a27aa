// Placeholders for items whose class is not registered or not available.
#include "archive_bytes.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_class_info.h"
#include "document_bytes.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_unavailable_item.h"
#include "vq_unknown_item.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// RecordingItem's identifier (0x1F41, +16 = D1 3E) with another class version: D5 3E, 0x1F45,
// which nothing registers.
constexpr uint8_t kRecordingIdLow = 0xD1;
// Differs from the registered byte by 4, as 0x1F45 does from 0x1F41, and the second byte stays 3E,
// so overwriting one byte swaps the class without changing the record's length.
constexpr uint8_t kUnknownIdLow = 0xD5;

class Placeholders : public ::testing::Test {
protected:
    // A newly added item becomes the head of the child list, so items are written in the reverse
    // of the order they were added.
    RecordingItem* Add(VqItem& parent, int32_t tag) {
        auto* item = new RecordingItem();
        item->tag = tag;
        return AddPlaced(parent, item, VqRect(0, 0, 10, 10));
    }
    Bytes Write(FakeDocument& document) { return WriteDocumentBytes(instance, document); }
    std::unique_ptr<FakeDocument> Read(const Bytes& bytes) {
        return ReadDocumentBytes(instance, bytes);
    }

    FakeEngineServices services;
    VqDocInstance instance;
};

TEST_F(Placeholders, AnUnregisteredItemClassLoadsAsAnUnknownItem) {
    FakeDocument document;
    document.SetSizeField({100, 100});
    Add(document, 1);
    Add(document, 2); // the head: written first
    Bytes bytes = Write(document);
    // Three records: the document's own, then the two items. starts[1] is therefore the item
    // tagged 2, with its class id 4 bytes into the record; the asserts stop the test if that
    // layout moves.
    const std::vector<size_t> starts = RecordStarts(bytes);
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(bytes[starts[1] + 4], kRecordingIdLow);
    bytes[starts[1] + 4] = kUnknownIdLow;
    std::unique_ptr<FakeDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetChildCount(), 2);
    auto* unknown = dynamic_cast<VqUnknownItem*>(read->GetChildList()->GetHead());
    ASSERT_NE(unknown, nullptr);
    // The key's id leaves out the low six bits: 0x1F45 is 8005, and 8005 >> 6 is 125.
    // RecordingItem's 0x1F41 gives 125 as well, so the two differ only in those low bits.
    EXPECT_EQ(unknown->GetStoredClassKey().id, 0x1F45 >> 6);
    auto* next = dynamic_cast<RecordingItem*>(read->GetChildList()->GetTail());
    ASSERT_NE(next, nullptr); // the rest of the document loads
    EXPECT_EQ(next->tag, 1);
    // A clone is still a placeholder but does not take over the stored class key, whose id is 0 in
    // the copy.
    std::unique_ptr<VqObject> clone(unknown->Clone());
    EXPECT_EQ(dynamic_cast<VqUnknownItem*>(clone.get())->GetStoredClassKey().id, 0);

    // Written again, it is a record of its own class with the common item part.
    std::unique_ptr<FakeDocument> again = Read(Write(*read));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(dynamic_cast<VqUnknownItem*>(again->GetChildList()->GetHead()), nullptr);
}

TEST_F(Placeholders, TheUnknownClassesMemberDataIsSkipped) {
    FakeDocument document;
    document.SetSizeField({100, 100});
    Add(document, 1);
    Add(document, 2);
    Bytes bytes = Write(document);
    const size_t record = RecordStarts(bytes)[1];
    bytes[record + 4] = kUnknownIdLow;
    // After the class id: own id, persist mode, parent id, the -2 of the stream references,
    // then the terminator 0; three nonzero numbers go before it and the length grows by 3.
    const size_t terminator = record + 4 + 2 + 4;
    // Small numbers appear here with 16 added: -2 is 0x0E and the terminator 0 is 0x10. The offset
    // is 4 bytes up to the class id, 2 for the id and four one-byte numbers, so record + 10. The
    // inserted 0x11, 0x12 and 0x13 are 1, 2 and 3, so none can be taken for the terminator.
    ASSERT_EQ(bytes[terminator - 1], 0x0E);
    ASSERT_EQ(bytes[terminator], 0x10);
    bytes.insert(bytes.begin() + static_cast<long>(terminator), {0x11, 0x12, 0x13});
    // The length sits at the start of the record, ahead of the insertion, so its index is still
    // good. Left unchanged, it would place the record's end three bytes too early.
    bytes[record] = static_cast<uint8_t>(bytes[record] + 3); // a one-byte length here
    std::unique_ptr<FakeDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetChildCount(), 2);
    EXPECT_NE(dynamic_cast<VqUnknownItem*>(read->GetChildList()->GetHead()), nullptr);
    EXPECT_EQ(dynamic_cast<RecordingItem*>(read->GetChildList()->GetTail())->tag, 1);
}

TEST_F(Placeholders, AnItemListReadsAnUnknownClassAsAnItem) {
    VqItemList list;
    std::vector<std::unique_ptr<RecordingItem>> items;
    for (int32_t tag = 1; tag <= 3; ++tag) {
        items.push_back(std::make_unique<RecordingItem>());
        items.back()->tag = tag;
        list.AddTail(items.back().get());
    }
    VqMemoryStream stream;
    {
        VqArchive archive(&stream, 0, VqArchive::kDocument);
        archive.WriteObject(&list);
    }
    Bytes bytes = Contents(stream);
    // The list's record, then its count and the three item records, each with its length.
    size_t second = 0;
    // Looks for the second D1 3E pair, which belongs to the item tagged 2; && lets the count go up
    // only on a full match. A second match cannot lie at index 0, so 0 can mean not found.
    int seen = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == kRecordingIdLow && bytes[i + 1] == 0x3E && ++seen == 2) {
            second = i;
            break;
        }
    }
    ASSERT_NE(second, 0u);
    bytes[second] = kUnknownIdLow;
    Fill(stream, bytes);
    VqArchive reader(&stream, 1, VqArchive::kDocument);
    std::unique_ptr<VqObject> object(reader.ReadObject(1));
    auto* read = dynamic_cast<VqItemList*>(object.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetCount(), 3u);
    VqPtrList::Node* node = read->Elements().GetHead();
    EXPECT_NE(dynamic_cast<RecordingItem*>(static_cast<VqObject*>(node->data)), nullptr);
    EXPECT_NE(dynamic_cast<VqUnknownItem*>(static_cast<VqObject*>(node->next->data)), nullptr);
    EXPECT_NE(dynamic_cast<RecordingItem*>(static_cast<VqObject*>(node->next->next->data)),
              nullptr);
    // The items read from the stream are deleted through the list before it goes. The first list
    // gets no such call because its items belong to the vector.
    read->DeleteAllItems();
}

TEST_F(Placeholders, AnUnavailableItemKeepsItsKeyButNotItsBytes) {
    VqMemoryStream source;
    source.Write("0123456789", 10);
    ClassKey key(0x2345);
    // Takes 5 bytes from offset 2 of the ten, which is 23456. The pointer is raw because the
    // document below takes the item over.
    auto* unavailable = new VqUnavailableItem(key, source, 2, 5);
    EXPECT_EQ(unavailable->GetRecordBytes().Length(), 5u);
    std::unique_ptr<VqObject> clone(unavailable->Clone());
    auto* copy = dynamic_cast<VqUnavailableItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRecordBytes().Length(), 5u);
    EXPECT_EQ(std::memcmp(copy->GetRecordBytes().Data(), "23456", 5), 0);
    EXPECT_EQ(copy->GetKey().id, 0x2345);

    FakeDocument document;
    document.SetSizeField({100, 100});
    document.AddChild(unavailable);
    std::unique_ptr<FakeDocument> read = Read(Write(document));
    ASSERT_NE(read, nullptr);
    auto* back = dynamic_cast<VqUnavailableItem*>(read->GetChildList()->GetHead());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetKey().id, 0x2345);
    // Unlike cloning, saving and loading carries only the key; the captured bytes come back empty.
    EXPECT_EQ(back->GetRecordBytes().Length(), 0u);
}

TEST_F(Placeholders, ReadStoredObjectReadsTheCapturedRecord) {
    RecordingItem original;
    original.tag = 41;
    VqMemoryStream captured;
    {
        VqArchive archive(&captured, 0, VqArchive::kDocument);
        archive.WriteObject(&original);
    }
    VqUnavailableItem unavailable;
    unavailable.SetRecordBytes(captured);
    EXPECT_EQ(unavailable.GetRecordBytes().Length(), captured.Length());
    std::unique_ptr<VqObject> object(unavailable.ReadStoredObject());
    auto* item = dynamic_cast<RecordingItem*>(object.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->tag, 41);
    VqMemoryStream junk;
    junk.Write("\xFF\xFF\xFF", 3);
    unavailable.SetRecordBytes(junk);
    // The delete matters only if no exception comes: the returned object is then freed and not
    // leaked, and the test still fails.
    EXPECT_THROW(delete unavailable.ReadStoredObject(), VqException);
}

} // namespace
