// The item's streams: attach counts, replacement, data streams and formats.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_item_iterators.h"
#include "vq_memory_stream.h"
#include "vq_stream_surrogate.h"
#include "vq_temp_stream_attacher.h"

#include <gtest/gtest.h>

namespace {

// A stream is gone by the time a test wants to know about it, so its destructor reports here
// instead of in the object.
int gStreamsDeleted = 0;

// A memory stream that counts its deletions.
class CountedStream : public VqMemoryStream {
public:
    // Byte i holds i cut to a char, so the contents follow from the length alone. The default
    // length of 0 writes nothing and leaves the stream empty.
    explicit CountedStream(uint32_t length = 0) {
        for (uint32_t i = 0; i < length; ++i) {
            const char byte = static_cast<char>(i);
            Write(&byte, 1);
        }
    }
    ~CountedStream() override { ++gStreamsDeleted; }
};

class StreamTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, but the deletion counter is global
    // and would carry over without this reset.
    void SetUp() override { gStreamsDeleted = 0; }
    FakeEngineServices services;
    RecordingItem::Log log;
};

TEST_F(StreamTest, AttachCountsThroughSetReplaceAndRemoveAll) {
    RecordingItem item;
    auto* first = new CountedStream(10);
    item.SetStream(first, 0);
    // The second argument picks the answer for an item without a stream: 0 gives null and 1
    // raises, as the end of this test shows.
    VqSharedStream* shared = item.GetSharedStream(0, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetTarget(), first);
    // The item attaches its shared stream and the shared stream attaches the target, one count
    // each. The target's count falls to zero only when the shared stream lets go.
    EXPECT_EQ(first->GetAttachCount(), 1);
    EXPECT_EQ(shared->GetAttachCount(), 1);
    EXPECT_EQ(item.GetStream(0, 1), first);

    // The held stream, or its shared stream, set again: nothing is released.
    item.SetStream(first, 0);
    item.SetStream(shared, 0);
    EXPECT_EQ(gStreamsDeleted, 0);
    EXPECT_EQ(item.GetSharedStream(0, 1), shared);
    EXPECT_EQ(first->GetAttachCount(), 1);

    auto* second = new CountedStream(5);
    item.SetStream(second, 0);
    EXPECT_EQ(gStreamsDeleted, 1); // the first went with its shared stream
    EXPECT_EQ(item.GetStream(0, 1), second);
    auto* third = new CountedStream(7);
    // Nothing is held at 3 yet, so this adds a stream instead of replacing one: 5 + 7 = 12 bytes.
    item.SetStream(third, 3);
    EXPECT_EQ(item.GetStreamsLength(), 12u);
    // A null stream does not clear the place: the one held at 0 stays.
    item.SetStream(nullptr, 0);
    EXPECT_EQ(item.GetStream(0, 0), second);

    item.RemoveAllStreams();
    // One stream went at the replacement and two go here.
    EXPECT_EQ(gStreamsDeleted, 3);
    EXPECT_EQ(item.GetStream(0, 0), nullptr);
    EXPECT_THROW(item.GetStream(0, 1), VqStreamComplexException);
    EXPECT_THROW(item.GetSharedStream(0, 1), VqStreamComplexException);
}

TEST_F(StreamTest, CopiesShareTheTargetsAndDestructionReleases) {
    auto* item = new RecordingItem();
    auto* stream = new CountedStream(4);
    item->SetStream(stream, 0);
    auto* copy = static_cast<RecordingItem*>(item->Clone());
    EXPECT_EQ(copy->GetStream(0, 1), stream);
    // The copy gets a shared stream of its own around the same target, so the target's count rises
    // from 1 to 2 and the target outlives whichever item is deleted first.
    EXPECT_NE(copy->GetSharedStream(0, 1), item->GetSharedStream(0, 1));
    EXPECT_EQ(stream->GetAttachCount(), 2);
    delete item;
    EXPECT_EQ(gStreamsDeleted, 0);
    delete copy;
    EXPECT_EQ(gStreamsDeleted, 1);
}

TEST_F(StreamTest, DataStreamIsHeldThroughAnAttacherAndStaysTheItems) {
    RecordingItem item;
    EXPECT_EQ(item.GetDataFormats(), nullptr);
    EXPECT_EQ(item.GetDataStream(3), nullptr);
    auto* stream = new CountedStream(3);
    item.SetStream(stream, 0);
    // The format comes from the faked services, not from the stream's three bytes, so 10 is what
    // the item has to report.
    services.sniffedFormat = 10;
    VqTList<uint16_t>* formats = item.GetDataFormats();
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->GetCount(), 1u);
    EXPECT_EQ(*VqTList<uint16_t>::DataOf(formats->GetHead()), 10);
    // The caller owns both the list and its entries: FreeAll releases the entries and the delete
    // takes the list itself.
    formats->FreeAll();
    delete formats;

    EXPECT_EQ(item.GetDataStream(3), nullptr); // another format
    VqStream* data = item.GetDataStream(10);
    ASSERT_EQ(data, stream);
    {
        // The attacher lifts the count from 1 to 2 for this scope. Leaving it drops back to the
        // item's own 1, not to 0, so the stream is not deleted.
        VqTempStreamAttacher hold(data);
        EXPECT_EQ(stream->GetAttachCount(), 2);
    }
    EXPECT_EQ(gStreamsDeleted, 0);
    EXPECT_EQ(stream->GetAttachCount(), 1);
}

TEST_F(StreamTest, IteratorsAndDescendantLengths) {
    RecordingItem parent;
    auto* child = new RecordingItem();
    auto* grandchild = new RecordingItem();
    parent.AddChild(child);
    child->AddChild(grandchild);
    parent.SetStream(new CountedStream(100), 0);
    child->SetStream(new CountedStream(10), 0);
    grandchild->SetStream(new CountedStream(1), 2);
    grandchild->SetStream(new CountedStream(2), 5);
    // An item's own streams are left out: the parent gets 10 + 1 + 2 without its 100, and the
    // child gets 1 + 2 without its 10.
    EXPECT_EQ(parent.GetDescendantStreamsLength(), 13u);
    EXPECT_EQ(child->GetDescendantStreamsLength(), 3u);
    VqItem::SharedStreamIterator it(*grandchild);
    int count = 0;
    // The streams sit at 2 and 5; the walk yields the two that are held and nothing for the gaps.
    for (VqSharedStream* s = it.First(); s; s = it.Next())
        ++count;
    EXPECT_EQ(count, 2);
    VqItem::StreamIterator all(*grandchild);
    EXPECT_NE(all.First(), nullptr);
}

} // namespace
