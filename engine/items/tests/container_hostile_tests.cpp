// Containers under attack: children that delete their siblings while the container walks them,
// and every allocation of a container's work refused in turn.
#include "container_fixture.h"

#include "archive_bytes.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"

#include <new>

namespace {

// A child that, asked to render, deletes another child of its parent.
class SiblingEater : public RecordingItem {
public:
    int RenderClipboardFormat(uint32_t) override {
        if (victim) {
            delete GetParent(1)->RemoveChild(victim);
            victim = nullptr;
        }
        return 0;
    }
    VqItem* victim = nullptr;
};

// A text that, cleared, deletes another text of its parent.
class EatingText : public VqKitText {
public:
    void ClearText(int32_t redraw) override {
        VqKitText::ClearText(redraw);
        if (victim) {
            delete GetParent(1)->RemoveChild(victim);
            victim = nullptr;
        }
    }
    VqItem* victim = nullptr;
};

TEST_F(ContainerTest, ChildrenDeletedDuringAWalkAreSkipped) {
    VqFrameContainer* frame = AddFrame({0, 0, 200, 200});
    auto* last = Place(new RecordingItem(), {0, 0, 10, 10});
    frame->AddChild(last);
    auto* eater = Place(new SiblingEater(), {0, 0, 10, 10});
    frame->AddChild(eater); // the head: asked first
    eater->victim = last;
    EXPECT_EQ(frame->RenderClipboardFormat(1), 0);
    EXPECT_EQ(frame->GetChildCount(), 1);

    AddMainText();
    VqKitText* second = AddText(*frame, {0, 50, 100, 90}, "second");
    auto* first = AddText(*frame, {0, 0, 100, 40}, "first", 1, new EatingText());
    ASSERT_EQ(TextOf(*first), "first");
    first->victim = second;
    frame->ClearContents();
    EXPECT_EQ(TextOf(*first), "");
    EXPECT_EQ(frame->GetChildCount(), 2); // the eater and the first text
    // The first text was cleared through one deletion; nothing was orphaned.
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "textDeletion");
}

// Runs step with the n-th allocation refused; answers whether any allocation was refused.
template <class Step> bool RefusingRequest(size_t n, Step step) {
    VqAllocHook hook;
    hook.failAt = n;
    VqAllocHook::Install(&hook);
    try {
        step();
    } catch (const VqException&) {
    } catch (const std::bad_alloc&) {
    }
    VqAllocHook::Remove();
    return hook.requests >= n;
}

TEST_F(ContainerTest, EveryRefusedAllocationFailsCleanly) {
    const int texts = VqKitText::LiveCount();
    const int documents = LiveDocuments();
    const int tools = FakeDrawTool::liveCount;
    bool refused = true;
    size_t n = 1;
    for (; refused && n < 5000; ++n) {
        auto page = std::make_unique<foDocument>(*document->GetWindow(0), 96, 96);
        page->SetAutoGrow(0, 0);
        page->SetSizeField({400, 600});
        AttachMainText(*page);
        page->GetMainText()->SetText("main words", -1);
        VqDocInstance instance;
        refused = RefusingRequest(n, [&] {
            auto* frame = Place(new VqFrameContainer(), {20, 20, 220, 120});
            frame->SetAttribute(new VqBorderStyleAttribute(1, 1, 7, 1, 0x1111));
            page->AddChild(frame);
            ContainerStyle style;
            style.requestMask = ContainerStyle::kCaptionPosition | ContainerStyle::kThickness |
                                ContainerStyle::kBackColor;
            style.captionPosition = 1;
            style.thickness = 2;
            style.backColor = 0x00FF00;
            frame->ApplyStyle(style);
            frame->SetColor(foContainer::kFore, 0x0000FF);
            frame->GetDrawTool(1);
            auto* separator = new VqSeparator();
            page->AddChild(separator);
            separator->SetColor(foContainer::kShadow, 0x00FF00);
            VqMemoryStream stream;
            instance.WriteDocument(*page, stream, 0);
            style.captionPosition = 3;
            frame->ApplyStyle(style);
        });
        page.reset();
        ASSERT_EQ(VqKitText::LiveCount(), texts) << n;
        ASSERT_EQ(LiveDocuments(), documents) << n;
        ASSERT_EQ(FakeDrawTool::liveCount, tools) << n;
    }
    EXPECT_FALSE(refused) << "the work asked for more than " << n << " blocks";
    EXPECT_GT(n, 20u);
}

} // namespace
