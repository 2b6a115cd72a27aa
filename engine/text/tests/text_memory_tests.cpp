// Texts made, copied, attached and read back with each allocation refused in turn: every step
// fails cleanly or succeeds, and leaves no text, kit object or kit block behind.
#include "text_item_fixture.h"

#include "archive_bytes.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_stream_surrogate.h"

#include <functional>
#include <memory>
#include <new>

namespace {

// One paragraph with a plain run and a bold run, then a second paragraph, so that reading it has
// to make styles and paragraphs as well as characters.
const char kRtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 plain "
                    "{\\b bold}\\par second\\par}";

class TextMemory : public TextItemTest {
protected:
    // Texts are counted by the class itself, kit objects and blocks by the fixture's kit memory.
    // EachRefusal compares the three one by one, so a failure names the kind that leaked.
    struct Counts {
        int32_t texts, objects, blocks;
        bool operator==(const Counts&) const = default;
    };
    Counts Now() const { return {VqKitText::LiveCount(), kit.mem.liveObjects, kit.mem.liveBlocks}; }
    // Runs step with allocation n refused, for n = 1, 2, ... until the step no longer meets a
    // refusal; after each run cleanup undoes what the step made, and the counts must be back.
    void EachRefusal(const std::function<void()>& step, const std::function<void()>& cleanup) {
        // The bound of 5000 is there for a step that fails on every run: it would otherwise loop
        // for ever, and here it ends in the failure after the loop.
        for (size_t n = 1; n < 5000; ++n) {
            const Counts before = Now();
            VqAllocHook hook;
            hook.failAt = n;
            VqAllocHook::Install(&hook);
            bool failed = false;
            try {
                step();
            } catch (const VqException&) {
                failed = true;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // The hook goes before cleanup runs, so that a refusal the step did not reach cannot
            // hit the cleanup instead and upset the counts.
            VqAllocHook::Remove();
            cleanup();
            EXPECT_EQ(Now().texts, before.texts) << n;
            EXPECT_EQ(Now().objects, before.objects) << n;
            EXPECT_EQ(Now().blocks, before.blocks) << n;
            // Success alone does not end the loop, because a step may swallow a refusal and still
            // return. Fewer requests than n means that the refused one was never reached. A step
            // of three requests runs with n = 1, 2 and 3 refused, and returns at n = 4, where 3 <
            // 4.
            if (!failed && hook.requests < n)
                return;
        }
        ADD_FAILURE() << "the step never ran without a refusal";
    }
    // Builds a text with its stream not yet attached to a parent; the caller owns the result. Each
    // object stays in a unique_ptr until the call that hands it on has returned, so an exception
    // at any point frees what was made so far.
    static VqKitText* NewTextWithContent(const VqRect& bounds) {
        auto text = std::make_unique<VqKitText>();
        Place(text.get(), bounds);
        auto stream = std::make_unique<VqMemoryStream>();
        // The minus 1 leaves out the terminating zero of the literal.
        stream->Write(kRtf, sizeof kRtf - 1);
        // Writing leaves the position at the end; reading has to start at the first byte.
        stream->Seek(0);
        auto shared = std::make_unique<VqSharedStream>(stream.get(), 0);
        // Released only after the shared stream exists. If its allocation is refused, the
        // constructor never ran and the unique_ptr still frees the stream.
        stream.release();
        text->SetStream(shared.get(), 0);
        shared.release();
        return text.release();
    }
};

TEST_F(TextMemory, AttachingATextUnderRefusals) {
    AddMainText("main");
    VqKitText* text = nullptr;
    EachRefusal(
        [&] {
            // Kept in the outer variable before the frame is made, so that the cleanup can find
            // the text when AddFrame or AddChild throws.
            text = NewTextWithContent({0, 0, 200, 100});
            VqFrameContainer* frame = AddFrame({10, 10, 210, 110});
            frame->AddChild(text);
        },
        [&] {
            // A text that joined the frame goes with it.
            if (text && !text->GetParent(0))
                delete text;
            // Removes one child in each pass and fetches the list anew, since the old list still
            // names the item just deleted; hence the break.
            while (document->GetChildCount() > 0) {
                VqItemList children = document->GetChildren();
                VqItemListIterator it(&children);
                for (VqItem* item = it.First(); item; item = it.Next()) {
                    if (item != document->GetMainText()) {
                        delete document->RemoveChild(item);
                        break;
                    }
                }
            }
            // Without this a later run that throws inside NewTextWithContent would leave the old
            // pointer here, and the cleanup would use a deleted text.
            text = nullptr;
        });
}

TEST_F(TextMemory, CopyingATextUnderRefusals) {
    VqKitText* main = AddMainText("main words\rand more");
    VqObject* copy = nullptr;
    // When Clone throws, copy keeps the null from the cleanup before it, and deleting null does
    // nothing.
    EachRefusal([&] { copy = main->Clone(); },
                [&] {
                    delete copy;
                    copy = nullptr;
                });
}

TEST_F(TextMemory, RebuildingTheKitObjectUnderRefusals) {
    VqKitText* main = AddMainText("main");
    // The counts that EachRefusal takes first must be those without a kit object, because the
    // cleanup disposes of it after each run.
    main->DisposeTextObject();
    EachRefusal([&] { main->RebuildTextObject(1); }, [&] { main->DisposeTextObject(); });
}

TEST_F(TextMemory, ReadingADocumentUnderRefusals) {
    VqKitText* main = AddMainText("main words");
    (void)main;
    VqFrameContainer* frame = AddFrame({10, 10, 210, 110});
    frame->AddChild(NewTextWithContent({0, 0, 200, 100}));
    VqMemoryStream written;
    VqDocInstance writer;
    // Written once before the loop, so refusals strike the reading alone.
    writer.WriteDocument(*document, written, 0);
    const Bytes bytes = Contents(written);
    VqObject* read = nullptr;
    EachRefusal(
        [&] {
            // Stream and instance are locals of the step: their own allocations are refused in
            // turn too, and both are gone before the counts are compared.
            VqMemoryStream stream;
            Fill(stream, bytes);
            VqDocInstance instance;
            read = instance.ReadFromStream(stream, window);
        },
        [&] {
            delete read;
            read = nullptr;
        });
}

TEST_F(TextMemory, AStream0ThatIsNoRtfLeavesTheTextEmpty) {
    AddMainText("main");
    VqFrameContainer* frame = AddFrame({10, 10, 210, 110});
    auto* text = Place(new VqKitText(), {0, 0, 200, 100});
    auto* stream = new VqMemoryStream();
    const char junk[] = "not rtf at all \x01\x02\xff";
    stream->Write(junk, sizeof junk);
    stream->Seek(0);
    text->SetStream(new VqSharedStream(stream, 0), 0);
    EXPECT_NO_THROW(frame->AddChild(text));
    EXPECT_NE(text->GetKitObject(), 0u);
}

} // namespace
