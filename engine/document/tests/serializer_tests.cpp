// Unknown documents and the object serializer: documents of unregistered classes, the object
// lists written as documents, and damaged streams.
#include "archive_bytes.h"
#include "document_bytes.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "test_object.h"
#include "vq_archive.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_object_serializer.h"
#include "vq_unknown_document.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// FakeDocument's identifier 0x1F81 (+16: 0x91 0x3F) with another class version (0x1F85).
constexpr size_t kDocumentIdAt = 16;
// Only the low byte is replaced: going from 0x91 to 0x95 adds 4, the step from 0x1F81 to 0x1F85,
// and the second byte 0x3F stays.
constexpr uint8_t kUnknownIdLow = 0x95;

class Serialized : public ::testing::Test {
protected:
    // The rectangle is the same for each item, so tests tell items apart by tag alone.
    RecordingItem* Add(VqItem& parent, int32_t tag) {
        auto* item = new RecordingItem();
        item->tag = tag;
        return AddPlaced(parent, item, VqRect(0, 0, 10, 10));
    }
    // The caller owns the result. The stream is a local and is gone on return, so the object has
    // to stand without it. A null result also passes through the callers' dynamic_cast as null and
    // is caught by their assertion.
    std::unique_ptr<VqObject> ReadObject(const Bytes& bytes) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        return std::unique_ptr<VqObject>(instance.ReadFromStream(stream, nullptr));
    }
    // The leading :: is needed: inside the class the plain name finds this member, which would
    // then call itself without end.
    static Bytes Contents(VqMemoryStream& stream) { return ::Contents(stream); }

    FakeEngineServices services;
    VqDocInstance instance;
};

TEST_F(Serialized, AnUnregisteredDocumentClassReadsAsAnUnknownDocument) {
    FakeDocument document;
    Add(document, 1);
    Add(document, 2);
    Bytes bytes = WriteDocumentBytes(instance, document);
    // Guards the fixed offset. If the header before the identifier changes size, the test stops
    // here instead of patching some other byte.
    ASSERT_EQ(bytes[kDocumentIdAt], 0x91);
    bytes[kDocumentIdAt] = kUnknownIdLow;
    std::unique_ptr<VqObject> read = ReadObject(bytes);
    auto* unknown = dynamic_cast<VqUnknownDocument*>(read.get());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetStoredClassKey().id, 0x1F85);
    EXPECT_EQ(unknown->GetChildCount(), 2); // the common part and the records after it

    // Written back, it reads again as an unknown document with the same items.
    VqMemoryStream out;
    instance.WriteDocument(*unknown, out, 0);
    std::unique_ptr<VqObject> again = ReadObject(Contents(out));
    auto* back = dynamic_cast<VqUnknownDocument*>(again.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetChildCount(), 2);
}

// The numbers listed below are stored as themselves plus 16, in groups of seven bits with the low
// group first: 133 + 16 = 149, which gives 0x95 0x01, and the terminator 0 becomes 0x10. The
// archives are built with 0 to write and 1 to read.
TEST_F(Serialized, UnknownMembersAreSkippedToTheTerminatorAndTruncationsRaise) {
    VqUnknownDocument source;
    VqMemoryStream written;
    {
        // The archive ends with this block, before the bytes are taken, so whatever it does on
        // destruction is already in the stream.
        VqArchive archive(&written, 0, VqArchive::kDocument);
        source.SerializeMembers(archive, 0);
    }
    Bytes members = Contents(written);
    // The unknown class's own members: 5, 133 (two bytes) and 18, then the terminator 0.
    for (uint8_t extra : {0x15, 0x95, 0x01, 0x22, 0x10})
        members.push_back(extra);
    {
        VqMemoryStream stream;
        Fill(stream, members);
        VqArchive archive(&stream, 1, VqArchive::kDocument);
        VqUnknownDocument reader;
        reader.SerializeMembers(archive, 0);
        EXPECT_EQ(stream.Tell(), members.size() - 1); // the terminator is left
    }
    // Cuts run from 0 to size - 2, so even the longest prefix lacks the last member, 0x22, as well
    // as the terminator. The reader has to raise on each, whether the cut falls in the common part
    // or among the unknown members.
    for (size_t cut = 0; cut + 1 < members.size(); ++cut) {
        VqMemoryStream stream;
        Fill(stream, Bytes(members.begin(), members.begin() + cut));
        VqArchive archive(&stream, 1, VqArchive::kDocument);
        VqUnknownDocument reader;
        EXPECT_THROW(reader.SerializeMembers(archive, 0), VqException) << cut;
    }
}

// An empty list must come back as a list with no entries, not as null, because null is how
// DeserializeObjects reports a failed read.
TEST_F(Serialized, AnEmptyListRoundTrips) {
    VqTList<VqObject> none;
    std::unique_ptr<VqMemoryStream> stream(SerializeObjects(none));
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<VqTList<VqObject>> back(DeserializeObjects(*stream));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 0u);
}

// The same pointer is listed twice, so one record has to serve both entries: the live count rises
// by one, not two, and head and tail hold the same address.
TEST_F(Serialized, TwoReferencesToOneObjectStoreOneRecord) {
    TestObject object;
    object.text = VqString("shared");
    VqTList<VqObject> list;
    list.Append(&object);
    list.Append(&object);
    std::unique_ptr<VqMemoryStream> stream(SerializeObjects(list));
    list.RemoveAll();
    // Counted after the source object exists, so that the difference covers only what the read
    // creates.
    const int before = TestObject::liveCount;
    std::unique_ptr<VqTList<VqObject>> back(DeserializeObjects(*stream));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_EQ(TestObject::liveCount, before + 1);
    VqObject* first = VqTList<VqObject>::DataOf(back->GetHead());
    EXPECT_EQ(first, VqTList<VqObject>::DataOf(back->GetTail()));
    EXPECT_EQ(static_cast<TestObject*>(first)->text, VqString("shared"));
    // One delete serves both entries; deleting once per entry would free the object twice.
    delete first;
}

TEST_F(Serialized, AnOrdinaryDocumentGivesAnEmptyList) {
    FakeDocument document;
    Add(document, 1);
    const Bytes bytes = WriteDocumentBytes(instance, document);
    VqMemoryStream stream;
    Fill(stream, bytes);
    // The source document is still alive and is part of this count, so an equal count afterwards
    // means the copy made while reading is gone.
    const int documents = FakeDocument::liveCount;
    std::unique_ptr<VqTList<VqObject>> back(DeserializeObjects(stream));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 0u);
    EXPECT_EQ(FakeDocument::liveCount, documents); // the document read was deleted
}

TEST_F(Serialized, AHundredItemsWithSharedStreamsRoundTripAndEveryCutGivesNull) {
    VqTList<VqObject> list;
    std::vector<std::unique_ptr<RecordingItem>> items;
    for (int i = 0; i < 100; ++i) {
        items.push_back(std::make_unique<RecordingItem>());
        items.back()->tag = i;
        list.Append(items.back().get());
    }
    // Stream s goes to items s, s + 10, s + 20 and so on: item 37 shares stream 7 with nine
    // others. Each text, such as "stream 7", is 8 bytes long, which is the length checked after
    // reading.
    for (int s = 0; s < 10; ++s) {
        auto* stream = new VqMemoryStream();
        const std::string text = "stream " + std::to_string(s);
        stream->Write(text.data(), static_cast<uint32_t>(text.size()));
        for (int i = s; i < 100; i += 10)
            items[i]->SetStream(stream, 0);
    }
    std::unique_ptr<VqMemoryStream> stream(SerializeObjects(list));
    list.RemoveAll();
    // The bytes are copied while the stream is whole; the cuts below are made from this copy.
    const Bytes bytes = Contents(*stream);

    std::unique_ptr<VqTList<VqObject>> back(DeserializeObjects(*stream));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetCount(), 100u);
    // The pointers are gathered first, because the checks compare items by index and the objects
    // have to be deleted one by one afterwards.
    std::vector<RecordingItem*> read;
    VqTListIterator<VqObject> it(*back);
    for (VqObject* object = it.First(); object; object = it.Next())
        read.push_back(dynamic_cast<RecordingItem*>(object));
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(read[i], nullptr);
        EXPECT_EQ(read[i]->tag, i);
        // Items 0 to 9 are the first holders of the ten streams, so item 37 must give the same
        // stream object as item 7. Equal contents in separate copies would fail.
        EXPECT_EQ(read[i]->GetStream(0, 0), read[i % 10]->GetStream(0, 0)) << i;
        EXPECT_EQ(read[i]->GetStream(0, 0)->Length(), 8u);
    }
    for (RecordingItem* item : read)
        delete item;

    // The read items are deleted by now, but the hundred originals still live in items, so the
    // baseline is not zero.
    const int liveItems = RecordingItem::liveCount;
    // The first 64 bytes are cut one at a time, then the step is 37: 63, 64, 101, 138. This covers
    // the start closely without reading the whole stream once per byte. An unchanged live count
    // shows that items read before the cut were deleted again.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 64 ? 1 : 37)) {
        VqMemoryStream damaged;
        Fill(damaged, Bytes(bytes.begin(), bytes.begin() + cut));
        std::unique_ptr<VqTList<VqObject>> none(DeserializeObjects(damaged));
        EXPECT_EQ(none, nullptr) << cut;
        ASSERT_EQ(RecordingItem::liveCount, liveItems) << cut;
    }
}

// Objects read back while the heap refuses one request after another: each refusal gives null
// and keeps nothing that was read, or the read gets past it and every object comes back whole.
TEST_F(Serialized, ObjectsReadUnderEveryRefusalComeBackWholeOrNotAtAll) {
    VqTList<VqObject> list;
    std::vector<std::unique_ptr<RecordingItem>> items;
    auto* shared = new VqMemoryStream();
    shared->Write("shared", 6);
    // Each item carries a child tagged 10 + i and the one shared stream, so a refusal can strike
    // between an item, its child and its stream.
    for (int32_t i = 0; i < 3; ++i) {
        items.push_back(std::make_unique<RecordingItem>());
        items.back()->tag = i;
        Add(*items.back(), 10 + i);
        items.back()->SetStream(shared, 0);
        list.Append(items.back().get());
    }
    std::unique_ptr<VqMemoryStream> stream(SerializeObjects(list));
    // The list is emptied before the items are destroyed, so it is not left with dangling
    // pointers. With the originals gone, the live count below rises only through objects that were
    // read.
    list.RemoveAll();
    items.clear();
    const int live = RecordingItem::liveCount;
    size_t n = 1;
    // n selects the request to refuse. A null result must come from a refusal that was reached,
    // and must leave no item alive. A full result with the refusal reached means the read coped
    // without that memory, and the loop goes on. A full result with it not reached means n has
    // passed the last request, which ends the loop.
    for (;; ++n) {
        ASSERT_LT(n, 5000u) << "the read never ends asking for memory";
        std::unique_ptr<VqTList<VqObject>> back;
        // The same stream serves every round and is not rewound here, so DeserializeObjects has to
        // find the start by itself.
        const RefusedRun run = RunRefusing(n, [&] { back.reset(DeserializeObjects(*stream)); });
        ASSERT_FALSE(run.outOfMemory) << n; // the boundary catches it
        if (!back) {
            ASSERT_TRUE(run.reached) << n;
            ASSERT_EQ(RecordingItem::liveCount, live) << n;
            continue;
        }
        ASSERT_EQ(back->GetCount(), 3u) << n;
        int32_t tag = 0;
        VqTListIterator<VqObject> it(*back);
        for (VqObject* object = it.First(); object; object = it.Next(), ++tag) {
            auto* item = dynamic_cast<RecordingItem*>(object);
            ASSERT_NE(item, nullptr) << n;
            EXPECT_EQ(item->tag, tag) << n;
            ASSERT_EQ(item->GetChildCount(), 1) << n;
            EXPECT_EQ(static_cast<RecordingItem*>(item->GetChildList()->GetHead())->tag, 10 + tag)
                << n;
            ASSERT_NE(item->GetStream(0, 0), nullptr) << n;
            EXPECT_EQ(item->GetStream(0, 0)->Length(), 6u) << n;
        }
        // The list is walked again because deleting it does not delete the objects; the live count
        // after back.reset() would otherwise stay too high.
        for (VqObject* object = it.First(); object; object = it.Next())
            delete object;
        back.reset();
        ASSERT_EQ(RecordingItem::liveCount, live) << n;
        if (!run.reached)
            break;
    }
    // Guards against a loop that ends at once: a low n would mean that hardly any refusal was
    // tried.
    EXPECT_GT(n, 20u);
}

} // namespace
