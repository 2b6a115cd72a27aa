// Items, lists and attributes against the heap: each block comes from the engine's allocation
// (so a refusal is the engine's own exception and changes nothing), and tearing them down asks
// for no memory and raises nothing.
#include "document_bytes.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "vq_alloc.h"
#include "vq_attribute_list.h"
#include "vq_container_attributes.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

VqMemoryStream* StreamOf(uint32_t bytes) {
    auto* stream = new VqMemoryStream();
    for (uint32_t i = 0; i < bytes; ++i)
        stream->Write("s", 1);
    return stream;
}

// An item with everything an item can own: children (with their own), attributes, streams at
// scattered indexes and a layout rule.
std::unique_ptr<RecordingItem> FullItem(int depth) {
    auto item = std::make_unique<RecordingItem>();
    for (int32_t i = 0; i < 5; ++i)
        item->SetAttribute(new VqHyperLinkStyleAttribute(i));
    for (int32_t index : {0, 3, 7})
        item->SetStream(StreamOf(16), index);
    item->SetGeometry(new VqGeometry(VqRect(0, 0, 40, 30)));
    if (depth > 0)
        for (int i = 0; i < 3; ++i)
            item->AddChild(FullItem(depth - 1).release());
    return item;
}

class ItemAllocation : public ::testing::Test {
protected:
    FakeEngineServices services;
};

TEST_F(ItemAllocation, TearingDownAsksForNoMemory) {
    std::vector<std::unique_ptr<RecordingItem>> listed; // outlive the list under test
    const struct {
        const char* what;
        std::function<std::unique_ptr<VqExceptionAware>()> make;
    } cases[] = {
        {"an item tree", [] { return std::unique_ptr<VqExceptionAware>(FullItem(2)); }},
        {"an item list",
         [&listed] {
             auto list = std::make_unique<VqItemList>();
             for (int i = 0; i < 25; ++i) {
                 listed.push_back(std::make_unique<RecordingItem>());
                 list->AddTail(listed.back().get());
             }
             return std::unique_ptr<VqExceptionAware>(std::move(list));
         }},
        {"an attribute list",
         [] {
             auto list = std::make_unique<VqAttributeList>();
             for (int32_t i = 0; i < 40; ++i)
                 list->Add(new VqHyperLinkStyleAttribute(i), 0);
             return std::unique_ptr<VqExceptionAware>(std::move(list));
         }},
        {"a layout rule",
         [] { return std::unique_ptr<VqExceptionAware>(new VqGeometry(VqRect(1, 2, 3, 4))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VqExceptionAware> object = c.make();
        EXPECT_EQ(0u, RequestsWhileRefused([&] { object.reset(); }));
    }
    // The clean-up operations of a live item as well.
    std::unique_ptr<RecordingItem> item = FullItem(1);
    EXPECT_EQ(0u, RequestsWhileRefused([&] {
                  item->RemoveStream(3);
                  item->DeleteChildren();
              }));
    EXPECT_EQ(0, item->GetChildCount());
    EXPECT_EQ(nullptr, item->CheckTree());
}

// Attributes are made by the hundred thousand as documents load; each one still comes from the
// engine's heap, so the hook sees it and a refusal leaves the list as it was.
TEST_F(ItemAllocation, AttributesComeFromTheEngineHeap) {
    VqAttributeList list;
    list.Add(new VqHyperLinkStyleAttribute(1), 0);
    VqAllocHook hook;
    hook.failAt = 1;
    VqAllocHook::Install(&hook);
    VqAttribute* made = nullptr;
    try {
        made = new VqHyperLinkStyleAttribute(2);
    } catch (const VqAllocationException&) {
    }
    VqAllocHook::Remove();
    EXPECT_EQ(nullptr, made);
    EXPECT_EQ(1u, hook.requests);
    EXPECT_EQ(1u, list.GetCount());

    // Each attribute is a request of its own that the hook sees: no pool keeps blocks aside.
    VqAllocHook counting;
    VqAllocHook::Install(&counting);
    for (int32_t i = 0; i < 1000; ++i)
        list.Add(new VqHyperLinkStyleAttribute(i), 0);
    VqAllocHook::Remove();
    EXPECT_GE(counting.requests, 1000u);
    EXPECT_EQ(1001u, list.GetCount());
}

int32_t CountTree(const VqItem& item) {
    int32_t count = 1;
    VqItemListIterator it(item.GetChildList());
    for (VqItem* child = it.First(); child; child = it.Next())
        count += CountTree(*child);
    return count;
}

// An item tree cloned while the heap refuses one request after another: each refusal fails the
// clone with a no-memory error and leaves nothing behind, or the clone is whole.
TEST_F(ItemAllocation, ACloneUnderEveryRefusalFailsOrIsWhole) {
    const std::unique_ptr<RecordingItem> tree = FullItem(2);
    ASSERT_EQ(CountTree(*tree), 13);
    const int live = RecordingItem::liveCount;
    size_t n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 5000u) << "the clone never ends asking for memory";
        std::unique_ptr<VqObject> copy;
        const RefusedRun run = RunRefusing(n, [&] { copy.reset(tree->Clone()); });
        if (run.outOfMemory) {
            ASSERT_TRUE(run.reached) << n;
            ASSERT_EQ(copy, nullptr) << n;
            ASSERT_EQ(RecordingItem::liveCount, live) << n;
            continue;
        }
        auto* item = dynamic_cast<RecordingItem*>(copy.get());
        ASSERT_NE(item, nullptr) << n;
        EXPECT_EQ(item->CheckTree(), nullptr) << n;
        EXPECT_EQ(CountTree(*item), 13) << n;
        copy.reset();
        ASSERT_EQ(RecordingItem::liveCount, live) << n;
        if (!run.reached)
            break;
    }
    EXPECT_GT(n, 26u);
}

// A document read while the heap refuses one request after another, from the first until the
// read needs no more: each refusal fails the read with a no-memory error and frees everything
// read so far, or the read gets past it and the document is whole. Never a crash, never a
// document that lacks what could not be read.
TEST_F(ItemAllocation, ADocumentReadUnderEveryRefusalFailsOrIsWhole) {
    VqDocInstance instance;
    Bytes bytes;
    {
        FakeDocument document;
        document.SetSizeField({100, 100});
        for (int32_t i = 0; i < 3; ++i) {
            auto* item = new RecordingItem();
            item->tag = i;
            AddPlaced(document, item, VqRect(0, 10 * i, 10, 10 * i + 10));
            auto* child = new RecordingItem();
            child->tag = 10 + i;
            item->AddChild(child);
        }
        bytes = WriteDocumentBytes(instance, document);
    }
    const int items = RecordingItem::liveCount;
    const int documents = FakeDocument::liveCount;
    size_t n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 5000u) << "the read never ends asking for memory";
        std::unique_ptr<FakeDocument> read;
        const RefusedRun run = RunRefusing(n, [&] { read = ReadDocumentBytes(instance, bytes); });
        if (run.outOfMemory) {
            ASSERT_TRUE(run.reached) << n;
            ASSERT_EQ(RecordingItem::liveCount, items) << n;
            ASSERT_EQ(FakeDocument::liveCount, documents) << n;
            continue;
        }
        ASSERT_NE(read, nullptr) << n;
        ASSERT_EQ(read->CheckTree(), nullptr) << n;
        ASSERT_EQ(read->GetChildCount(), 3) << n;
        int32_t tag = 2; // each was added at the head
        VqItemListIterator it(read->GetChildList());
        for (VqItem* item = it.First(); item; item = it.Next()) {
            auto* recorded = dynamic_cast<RecordingItem*>(item);
            ASSERT_NE(recorded, nullptr) << n;
            EXPECT_EQ(recorded->tag, tag) << n;
            ASSERT_EQ(recorded->GetChildCount(), 1) << n;
            auto* child = dynamic_cast<RecordingItem*>(recorded->GetChildList()->GetHead());
            ASSERT_NE(child, nullptr) << n;
            EXPECT_EQ(child->tag, 10 + tag) << n;
            --tag;
        }
        read.reset();
        ASSERT_EQ(RecordingItem::liveCount, items) << n;
        if (!run.reached)
            break;
    }
    EXPECT_GT(n, 20u);
}

TEST_F(ItemAllocation, AReplacedStreamStaysUntilItsSuccessorIsIn) {
    RecordingItem item;
    item.SetStream(StreamOf(16), 2);
    for (size_t n = 1;; ++n) {
        ASSERT_LT(n, 100u) << "the replacement never ends asking for memory";
        VqMemoryStream* next = StreamOf(8);
        const RefusedRun run = RunRefusing(n, [&] { item.SetStream(next, 2); });
        if (run.outOfMemory) {
            // The old stream is still in place, and the new one is still the caller's.
            ASSERT_EQ(item.GetStream(2, 0)->Length(), 16u) << n;
            ASSERT_EQ(next->GetAttachCount(), 0) << n;
            delete next;
            continue;
        }
        ASSERT_EQ(item.GetStream(2, 0), next);
        break;
    }
}

} // namespace
