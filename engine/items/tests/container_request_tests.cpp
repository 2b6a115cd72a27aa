// Property requests over containers: class 103 styles by the agreement rule, the side rule,
// caption removal as one undo step, class 2 and class 3 (locks, arrange, clearing).
#include "container_fixture.h"

#include "vq_command_stack.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_list.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"

namespace {

// Adds helpers to the container fixture. A test usually selects items, fills a block whose mask
// names the wanted fields, wraps it in a request and lets the document dispatch it to the
// selection; some tests call an item's HandleRequest directly to leave the selection out of it.
class ContainerRequests : public ContainerTest {
protected:
    // Selects the items, the first one last so it heads the selection.
    void SelectAll(std::initializer_list<VqItem*> items) {
        // The list needs at least one item, because its last element is taken without a check.
        std::vector<VqItem*> order(items);
        document->GetSelection().Select(order.back(), 0);
        // Starts one past the reversed beginning, as the last item is already selected. For {a, b}
        // the order is b, then a.
        for (auto it = order.rbegin() + 1; it != order.rend(); ++it)
            document->GetSelection().Select(*it, 1);
    }
    // The request keeps only a pointer to the block, so the block must outlive the dispatch. With
    // get at 1 the block is filled from the items, with 0 it is applied to them.
    PropertyRequest Request(int32_t kinds, int32_t requestClass, void* data, int32_t get,
                            uint16_t undoName = 0xFFFF) {
        PropertyRequest request;
        request.fieldMask = kinds;
        request.requestClass = requestClass;
        request.data = data;
        request.get = get;
        request.undoName = undoName;
        return request;
    }
    void Thickness(VqFrameContainer* frame, int32_t points) {
        dynamic_cast<VqBorderStyleAttribute*>(frame->FindAttribute(VqBorderStyleAttribute::kId))
            ->thickness = points;
    }
};

// The two masks answer different questions: answeredMask says that some item supplied the field,
// uniformMask that the items agree on it. A dialog can thus show a mixed value as mixed instead of
// as missing.
TEST_F(ContainerRequests, DifferentThicknessesAreAnsweredButNotUniform) {
    VqFrameContainer* a = AddFrame({0, 0, 100, 100}, 1, 1);
    VqFrameContainer* b = AddFrame({0, 200, 100, 300}, 1, 2);
    SelectAll({a, b});
    ContainerStyle block;
    block.requestMask = ContainerStyle::kThickness | ContainerStyle::kBorderKind;
    PropertyRequest request = Request(kKindFrame, kRequestContainerStyle, &block, 1);
    document->DispatchPropertyRequest(request);
    EXPECT_EQ(request.answered, 2);
    EXPECT_TRUE(block.answeredMask & ContainerStyle::kThickness);
    EXPECT_FALSE(block.uniformMask & ContainerStyle::kThickness);
    EXPECT_TRUE(block.uniformMask & ContainerStyle::kBorderKind);
    // On disagreement the block keeps the value of a, the head of the selection, and not b's 2.
    EXPECT_EQ(block.thickness, 1);
}

TEST_F(ContainerRequests, SidesAgreePerNibble) {
    VqFrameContainer* a = AddFrame({0, 0, 100, 100}, 1, 1, 0x1111);
    VqFrameContainer* b = AddFrame({0, 200, 100, 300}, 1, 1, 0x0101);
    SelectAll({a, b});
    ContainerStyle block;
    block.requestMask = ContainerStyle::kBorderSides;
    PropertyRequest request = Request(kKindFrame, kRequestContainerStyle, &block, 1);
    document->DispatchPropertyRequest(request);
    // Each nibble is compared by itself: 1 and 0 differ, 1 and 1 agree, which gives 0x0101 from
    // the top nibble down. That this equals b's sides is a result of the numbers chosen.
    EXPECT_EQ(block.sideUniformity, 0x0101);
    // The single uniform bit needs all four sides to agree, so callers wanting detail must read
    // sideUniformity.
    EXPECT_FALSE(block.uniformMask & ContainerStyle::kBorderSides);
    EXPECT_TRUE(block.answeredMask & ContainerStyle::kBorderSides);
    EXPECT_EQ(block.borderSides, 0x1111);
}

TEST_F(ContainerRequests, RemovingACaptionWithTextIsOneUndoStep) {
    AddMainText();
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    ContainerStyle caption;
    caption.requestMask = ContainerStyle::kCaptionPosition;
    caption.captionPosition = 1;
    frame->ApplyStyle(caption);
    VqKitText* text = frame->GetText();
    ASSERT_NE(text, nullptr);
    text->SetText("hello", 5);
    const int texts = VqKitText::LiveCount();
    document->GetSelection().Select(frame, 0);
    // Forgets whatever the setup recorded, so the counts below cover the removal alone.
    commands.made.clear();
    VqCommandStack& stack = document->GetCommandStack();

    ContainerStyle block;
    block.requestMask = ContainerStyle::kCaptionPosition;
    // Position 3 means no caption, so applying it to a frame that has one removes the text.
    block.captionPosition = 3;
    PropertyRequest request = Request(kKindFrame, kRequestContainerStyle, &block, 0, 16);
    document->DispatchPropertyRequest(request);
    ASSERT_EQ(commands.made.size(), 2u);
    // The words are deleted first and the style changes after, while the caption still exists.
    // Undo has to take them back in reverse, so that the caption is there again before its words
    // return.
    EXPECT_EQ(commands.made[0].kind, "textDeletion");
    EXPECT_EQ(commands.made[1].kind, "frameStyle");
    EXPECT_EQ(frame->GetText(), nullptr);
    EXPECT_EQ(VqKitText::LiveCount(), texts); // kept by the command for undo

    ASSERT_NE(stack.GetTopCommand(VqCommandStack::kUndo), nullptr);
    // Two commands were made but they form one entry, so a single Undo brings back both the
    // caption and its words.
    EXPECT_EQ(stack.UndoStack().GetCount(), 1u);
    stack.Undo();
    VqKitText* restored = frame->GetText();
    // The same object comes back and not a copy, so pointers held by others are good again after
    // Undo.
    ASSERT_EQ(restored, text);
    EXPECT_EQ(TextOf(*restored), "hello");
    EXPECT_EQ(StyleOf(*frame).captionPosition, 1);
    // Nothing is left to undo, which shows that neither command stood on the stack alone.
    EXPECT_EQ(stack.GetTopCommand(VqCommandStack::kUndo), nullptr);
    stack.Redo();
    EXPECT_EQ(frame->GetText(), nullptr);
}

// With no words to save, the removal needs only the style command. The caller's context list still
// names the caption, so the request has to report that it went.
TEST_F(ContainerRequests, AnEmptyCaptionGoesWithoutADeletionAndTheContextLearnsOfIt) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    ContainerStyle caption;
    caption.requestMask = ContainerStyle::kCaptionPosition;
    caption.captionPosition = 2;
    frame->ApplyStyle(caption);
    VqKitText* text = frame->GetText();
    ASSERT_NE(text, nullptr);
    commands.made.clear();
    VqItemList context;
    context.AddTail(text);
    ContainerStyle block;
    block.requestMask = ContainerStyle::kCaptionPosition;
    block.captionPosition = 3;
    PropertyRequest request = Request(kKindFrame, kRequestContainerStyle, &block, 0, 16);
    request.context = &context;
    context.RemoveAll();
    context.AddTail(text);
    // Handed to the frame itself, so the outcome does not depend on what the document has
    // selected.
    EXPECT_TRUE(frame->HandleRequest(request));
    // The caption in the context was removed, and extra tells the caller so.
    EXPECT_EQ(request.extra, 1);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "frameStyle");
    EXPECT_EQ(frame->GetText(), nullptr);
}

TEST_F(ContainerRequests, ASeparatorFillsTheBlockWithoutCounting) {
    VqSeparator* separator = AddSeparator(*document, {0, 0, 100, 20});
    document->GetSelection().Select(separator, 0);
    ContainerStyle block;
    block.requestMask = ContainerStyle::kThickness | ContainerStyle::kLineKind |
                        ContainerStyle::kLineStandoff | ContainerStyle::kBackColor;
    PropertyRequest request = Request(kKindSeparator, kRequestContainerStyle, &block, 1);
    document->DispatchPropertyRequest(request);
    // A separator leaves the count at 0 even though it filled fields, so callers must judge by
    // answeredMask and not by answered.
    EXPECT_EQ(request.answered, 0);
    // The back colour was asked for too, but the separator does not answer it and its bit stays
    // clear.
    EXPECT_EQ(block.answeredMask, ContainerStyle::kThickness | ContainerStyle::kLineKind |
                                      ContainerStyle::kLineStandoff);
    EXPECT_EQ(block.thickness, 2);
    EXPECT_EQ(block.lineStandoff[0], 8);
    // A frame request never reaches it.
    ContainerStyle frames;
    frames.requestMask = ContainerStyle::kThickness;
    PropertyRequest frameRequest = Request(kKindFrame, kRequestContainerStyle, &frames, 1);
    document->DispatchPropertyRequest(frameRequest);
    EXPECT_EQ(frames.answeredMask, 0u);
    // A set runs the separator's style change.
    block.requestMask = ContainerStyle::kThickness;
    // The block still holds the line kind and standoff read above; narrowing the mask to the
    // thickness keeps them from being applied as well.
    block.thickness = 4;
    PropertyRequest set = Request(kKindSeparator, kRequestContainerStyle, &block, 0, 31);
    document->DispatchPropertyRequest(set);
    EXPECT_EQ(StyleOf(*separator).thickness, 4);
    ASSERT_EQ(commands.made.size(), 1u);
    // The undo name given in the request travels on to the command it causes.
    EXPECT_EQ(commands.made[0].undoNameId, 31);
}

TEST_F(ContainerRequests, ChoreoBit40AndArrange) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    VqSeparator* separator = AddSeparator(*document, {0, 200, 100, 210});
    // The document's selection never holds a separator beside a frame: each is asked alone.
    SelectAll({frame});
    VqChoreoProp choreo;
    choreo.asked = 0x40;
    PropertyRequest request = Request(kKindFrame, kRequestChoreo, &choreo, 1);
    document->DispatchPropertyRequest(request);
    EXPECT_EQ(request.answered, 1);

    VqMiscProp arrange;
    arrange.asked = VqMiscProp::kCanArrange;
    PropertyRequest frameOnly = Request(kKindFrame, kRequestMisc, &arrange, 1);
    document->DispatchPropertyRequest(frameOnly);
    EXPECT_EQ(arrange.canArrange, 1);
    // Replaces the selection, so the next request meets the separator alone.
    SelectAll({separator});
    VqMiscProp lone;
    lone.asked = VqMiscProp::kCanArrange;
    PropertyRequest all = Request(kKindAll, kRequestMisc, &lone, 1);
    document->DispatchPropertyRequest(all);
    // The seen bit separates a real no from a field that no item answered; canArrange at 0 could
    // otherwise mean either.
    EXPECT_TRUE(lone.seen & VqMiscProp::kCanArrange);
    EXPECT_EQ(lone.canArrange, 0); // the separator cannot be arranged
}

TEST_F(ContainerRequests, ASizeLockSetThroughARequestRemovesTheTracker) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    document->GetSelection().Select(frame, 0);
    VqMiscProp lock;
    // The mask decides which fields are applied, so each lock needs both its bit here and its
    // value below.
    lock.asked = VqMiscProp::kSizeLocked | VqMiscProp::kLocationLocked;
    lock.sizeLocked = 1;
    lock.locationLocked = 1;
    PropertyRequest set = Request(kKindFrame, kRequestMisc, &lock, 0, 2);
    document->DispatchPropertyRequest(set);
    EXPECT_EQ(frame->IsSizeLocked(), 1);
    EXPECT_EQ(frame->IsLocationLocked(), 1);
    // A frame locked in size offers no tracker, and callers must be ready for null.
    EXPECT_EQ(frame->NewResizeTracker(nullptr, {0, 0}), nullptr);
    VqMiscProp get;
    // A fresh block, so the 1 read back comes from the frame and is not left over from the set.
    get.asked = VqMiscProp::kSizeLocked;
    PropertyRequest read = Request(kKindFrame, kRequestMisc, &get, 1);
    document->DispatchPropertyRequest(read);
    EXPECT_EQ(get.sizeLocked, 1);
}

// What clearing does depends on the content. A picture is taken out of its frame whole, in a
// command that can put it back; a text stays in place and loses only its words.
TEST_F(ContainerRequests, ClearingRemovesAPictureAsOneCommandAndEmptiesAFreeText) {
    VqFrameContainer* pictureFrame = AddFrame({0, 0, 100, 100});
    RecordingItem* picture = Place(new RecordingItem(), {5, 5, 50, 50});
    pictureFrame->AddChild(picture);
    document->GetSelection().Select(pictureFrame, 0);
    VqMiscProp clear;
    clear.asked = VqMiscProp::kClearContent;
    PropertyRequest request = Request(kKindFrame, kRequestMisc, &clear, 0, 3);
    document->DispatchPropertyRequest(request);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "orphan");
    EXPECT_EQ(commands.made[0].undoNameId, 3);
    // The picture has left the frame but still exists, since the Undo below returns it.
    EXPECT_EQ(pictureFrame->GetChildCount(), 0);
    document->GetCommandStack().Undo();
    EXPECT_EQ(pictureFrame->GetChildCount(), 1);

    commands.made.clear();
    AddMainText();
    VqFrameContainer* textFrame = AddFrame({0, 200, 100, 300});
    VqKitText* text = AddText(*textFrame, {5, 5, 90, 90}, "free text");
    ASSERT_EQ(TextOf(*text), "free text");
    textFrame->ClearContents();
    ASSERT_EQ(commands.made.size(), 1u) << "the text is cleared, not orphaned";
    EXPECT_EQ(commands.made[0].kind, "textDeletion");
    EXPECT_EQ(TextOf(*text), "");
    // The emptied text is still the frame's child, ready to be typed into again.
    EXPECT_EQ(text->GetParent(0), textFrame);
}

// Each request class reads its own kind of block through the data pointer, so both items must
// refuse a null one before touching it, and report the request as not handled.
TEST_F(ContainerRequests, RequestsWithoutABlockAreIgnored) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    VqSeparator* separator = AddSeparator(*document, {0, 200, 100, 210});
    for (int32_t requestClass : {kRequestChoreo, kRequestMisc, kRequestContainerStyle}) {
        // A kind mask of -1 has every bit set, so a refusal cannot come from the kind filter.
        PropertyRequest request = Request(-1, requestClass, nullptr, 0);
        EXPECT_FALSE(frame->HandleRequest(request));
        EXPECT_FALSE(separator->HandleRequest(request));
    }
    // The requests were sets, so this also shows that none left a command behind.
    EXPECT_TRUE(commands.made.empty());
}

} // namespace
