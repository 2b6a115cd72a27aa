// Containers in archives: the own fields byte for byte, documents written and read back with
// captions, anchors and columns, the caption's lifetime, and damaged documents.
#include "container_fixture.h"

#include "fo_exclusion_manager.h"

#include "archive_bytes.h"
#include "refused_heap.h"
#include "vq_archive.h"
#include "vq_color_attributes.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"

namespace {

using H = VqGeometryHint;

class ContainerArchive : public ContainerTest {
protected:
    Bytes Write(foDocument& doc) {
        VqMemoryStream stream;
        instance.WriteDocument(doc, stream, 0);
        return Contents(stream);
    }
    std::unique_ptr<foDocument> Read(const Bytes& bytes) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        ShownDocInstance shown(kit.windows.at(0));
        VqObject* object = shown.ReadFromStream(stream, kit.windows.at(0));
        auto* doc = dynamic_cast<foDocument*>(object);
        if (!doc)
            delete object;
        return std::unique_ptr<foDocument>(doc);
    }
    static VqItem* Child(VqItem& parent, int32_t index) {
        VqItemList children = parent.GetChildren();
        VqItemListIterator it(&children);
        VqItem* item = it.First();
        for (int32_t i = 0; item && i < index; ++i)
            item = it.Next();
        return item;
    }
    template <class T> static T* Find(VqItem& parent) {
        VqItemList children = parent.GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* item = it.First(); item; item = it.Next())
            if (auto* found = dynamic_cast<T*>(item))
                return found;
        return nullptr;
    }
    static uint32_t Color(const VqItem& item, int16_t id) {
        auto* c = dynamic_cast<VqColorAttribute*>(item.FindAttribute(id));
        return c ? c->GetColorRef() : NO_COLOR;
    }
    void Caption(VqFrameContainer* frame, int16_t position) { SetCaptionPosition(frame, position); }

    VqDocInstance instance;
};

TEST_F(ContainerArchive, FrameOwnFieldsBytes) {
    VqFrameContainer frame;
    frame.SetAttribute(new VqBorderStyleAttribute(1, 1, 1, 1, 0x1111));
    frame.SetInnerMargins({4, 4, 4, 4});
    const Bytes base = WriteBytes([&](VqArchive& a) { frame.VqItem::SerializeFields(a, 0); });
    const Bytes all = WriteBytes([&](VqArchive& a) { frame.SerializeFields(a, 0); });
    Bytes expected = base;
    for (uint8_t b : Hex("B0 18 D0 44 34 58"))
        expected.push_back(b);
    EXPECT_EQ(all, expected);

    VqFrameContainer read;
    ReadBytes(all, [&](VqArchive& a) { read.SerializeFields(a, 0); });
    EXPECT_EQ(read.GetInnerMargins(), (foContainer::Quad{4, 4, 4, 4}));
    EXPECT_EQ(read.GetTextStandoff(), (foContainer::Quad{8, 8, 8, 8}));
    EXPECT_EQ(StyleOf(read).borderSides, 0x1111);
    EXPECT_EQ(StyleOf(read).captionPosition, 1); // a caption position attribute of code 0
}

TEST_F(ContainerArchive, SeparatorOwnFieldsBytes) {
    VqSeparator separator;
    auto* position = new VqVerticalPositionAttribute(12);
    position->savedLocation = VqPoint(0, 40);
    separator.SetAttribute(position);
    const Bytes base = WriteBytes([&](VqArchive& a) { separator.VqItem::SerializeFields(a, 0); });
    const Bytes all = WriteBytes([&](VqArchive& a) { separator.SerializeFields(a, 0); });
    Bytes expected = base;
    for (uint8_t b : Hex("90 06 58 1C 10 F8 02"))
        expected.push_back(b);
    EXPECT_EQ(all, expected);

    VqSeparator read;
    ReadBytes(all, [&](VqArchive& a) { read.SerializeFields(a, 0); });
    auto* readPosition = dynamic_cast<VqVerticalPositionAttribute*>(
        read.FindAttribute(VqVerticalPositionAttribute::kId));
    ASSERT_NE(readPosition, nullptr);
    EXPECT_EQ(readPosition->anchor, 12);
    EXPECT_EQ(readPosition->savedLocation, VqPoint(0, 40));
    EXPECT_EQ(read.GetTextStandoff().bottom, 8);
}

TEST_F(ContainerArchive, ASeparatorWithoutALineStoresNoForeColour) {
    VqSeparator separator;
    ContainerStyle style;
    style.requestMask = ContainerStyle::kLineKind | ContainerStyle::kForeColor;
    style.lineKind = 1;
    style.foreColor = 0x00FF00;
    separator.ApplyStyle(style);
    const Bytes bytes = WriteBytes([&](VqArchive& a) { separator.SerializeFields(a, 0); });
    EXPECT_EQ(Color(separator, VqForeColorAttribute::kId), 0x00FF00u); // put back
    VqSeparator read;
    ReadBytes(bytes, [&](VqArchive& a) { read.SerializeFields(a, 0); });
    EXPECT_EQ(read.FindAttribute(VqForeColorAttribute::kId), nullptr);
}

TEST_F(ContainerArchive, AFrameWithoutSidesStoresNoColoursNorBorder) {
    VqFrameContainer* frame = AddFrame({10, 10, 110, 110}, 2, 3, 0);
    ContainerStyle style;
    style.requestMask = ContainerStyle::kForeColor | ContainerStyle::kFaceColor |
                        ContainerStyle::kShadowColor | ContainerStyle::kHighlightColor;
    style.foreColor = 0x000001;
    style.faceColor = 0x000002;
    style.shadowColor = 0x000003;
    style.highlightColor = 0x000004;
    frame->ApplyStyle(style);
    const Bytes bytes = Write(*document);
    EXPECT_EQ(Color(*frame, VqForeColorAttribute::kId), 0x000001u);
    std::unique_ptr<foDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    auto* back = Find<VqFrameContainer>(*read);
    ASSERT_NE(back, nullptr);
    const ContainerStyle got = StyleOf(*back);
    const ContainerStyle& defaults = GetCannedCreationInfo().frame;
    EXPECT_EQ(got.borderSides, 0);
    EXPECT_EQ(got.borderKind, 1); // the border payload was not stored
    EXPECT_EQ(got.foreColor, defaults.foreColor);
    EXPECT_EQ(got.shadowColor, defaults.shadowColor);
    EXPECT_EQ(got.highlightColor, defaults.highlightColor);
    EXPECT_EQ(got.faceColor, NO_COLOR);
}

TEST_F(ContainerArchive, ACaptionFollowsItsFrameAndIsLaidOutAgain) {
    AddMainText();
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    auto* content = AddText(*frame, {0, 0, 100, 50}, "inside");
    ASSERT_NE(content->GetKitObject(), 0u);
    Caption(frame, 1);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    caption->SetText("Caption words", 13);
    const VqRect captionBounds = Bounds(*caption);
    const int texts = VqKitText::LiveCount();
    std::unique_ptr<foDocument> read = Read(Write(*document));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(VqKitText::LiveCount(), texts + 3);
    auto* back = Find<VqFrameContainer>(*read);
    ASSERT_NE(back, nullptr);
    VqKitText* backCaption = back->GetText();
    ASSERT_NE(backCaption, nullptr);
    EXPECT_EQ(TextOf(*backCaption), "Caption words");
    EXPECT_EQ(backCaption->ownerContainer, back);
    EXPECT_EQ(backCaption->GetParent(0), read.get());
    EXPECT_EQ(read->GetChildCount(), 1); // the frame: no caption (the main text is no child)
    EXPECT_EQ(Bounds(*backCaption), captionBounds);
    auto* backContent = Find<VqKitText>(*back);
    ASSERT_NE(backContent, nullptr);
    EXPECT_EQ(TextOf(*backContent), "inside");
    read.reset();
    EXPECT_EQ(VqKitText::LiveCount(), texts);
}

TEST_F(ContainerArchive, AnchoredContainersReanchorFromTheirSavedLocations) {
    // The containers come before the main text in the document's children, so they resolve
    // their loaded layout before the main text has its kit object and content.
    AddMainText("one\rtwo\rthree\rfour\r");
    VqFrameContainer* frame = AddFrame({10, 40, 60, 80});
    frame->SetGeometryHints(H(1, 10), H(4, 0), H(3, 50), H(3, 40), 0, 0);
    frame->SetAttribute(new VqVerticalPositionAttribute(4));
    VqSeparator* separator = AddSeparator(*document, {0, 100, 400, 110});
    separator->SetAttribute(new VqVerticalPositionAttribute(8));
    const Bytes bytes = Write(*document);
    std::unique_ptr<foDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetMainText(), nullptr);
    auto* backFrame = Find<VqFrameContainer>(*read);
    auto* backSeparator = Find<VqSeparator>(*read);
    ASSERT_NE(backFrame, nullptr);
    ASSERT_NE(backSeparator, nullptr);
    EXPECT_EQ(Bounds(*backFrame).TopLeft(), VqPoint(10, 40));
    EXPECT_EQ(Bounds(*backSeparator).top, 100);
    auto anchor = [](VqItem& item) {
        return dynamic_cast<VqVerticalPositionAttribute*>(
                   item.FindAttribute(VqVerticalPositionAttribute::kId))
            ->anchor;
    };
    // The anchors are taken again at the saved locations (the wrap rectangles' corners).
    VqKitText* backMain = read->GetMainText();
    EXPECT_EQ(anchor(*backFrame), backMain->CharOffsetAtPoint({10 - 8, 40 - 8}));
    EXPECT_EQ(anchor(*backSeparator), backMain->CharOffsetAtPoint({0 - 8, 100 - 8}));
    EXPECT_GT(anchor(*backSeparator), anchor(*backFrame));
    // Re-anchored, each has its area in the read document's main text again.
    FoExclusionManager* manager = read->GetExclusionManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->AreasOfItem(backFrame).empty());
    EXPECT_FALSE(manager->AreasOfItem(backSeparator).empty());
}

TEST_F(ContainerArchive, ASeparatorInATwoColumnHostIsPlacedInItsColumn) {
    // The host's children end their load before the host gets its kit object and columns.
    VqKitText* host = AddText(*document, {0, 0, 400, 600}, "columns", 2);
    VqSeparator* separator = AddSeparator(*host, {0, 100, 400, 110});
    (void)separator;
    std::unique_ptr<foDocument> read = Read(Write(*document));
    ASSERT_NE(read, nullptr);
    auto* backHost = Find<VqKitText>(*read);
    ASSERT_NE(backHost, nullptr);
    ASSERT_NE(backHost->GetKitObject(), 0u);
    EXPECT_EQ(backHost->GetColumns(), 2);
    auto* backSeparator = Find<VqSeparator>(*backHost);
    ASSERT_NE(backSeparator, nullptr);
    int32_t width = 0;
    int32_t gap = 0;
    ASSERT_EQ(backHost->GetColumnLayout(width, gap), 2);
    EXPECT_LT(width, 200);
    EXPECT_EQ(Bounds(*backSeparator).left, 0);
    EXPECT_EQ(Bounds(*backSeparator).Width(), width);
}

// A frame anchored in a later paragraph of the main text and a separator in a two-column text,
// written and read back into a document shown in a window, and into one shown only after the
// read: anchors and placement come back either way, and are kept while no text can be asked.
class AnchoredRoundTrip : public ContainerArchive, public ::testing::WithParamInterface<bool> {
protected:
    static int32_t AnchorOf(VqItem& item) {
        auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
            item.FindAttribute(VqVerticalPositionAttribute::kId));
        return position ? position->anchor : -2;
    }
};

TEST_P(AnchoredRoundTrip, AnchorsAndColumnPlacementSurvive) {
    const bool shownWhileRead = GetParam();
    VqKitText* main = AddMainText("first\rsecond\rthird paragraph\rfourth\rfifth\r");
    VqFrameContainer* frame = AddFrame({20, 60, 120, 100});
    frame->SetGeometryHints(H(1, 20), H(4, 0), H(3, 100), H(3, 40), 0, 0);
    frame->MoveAndResize(nullptr, nullptr, 0, 1); // anchors it where it stands
    const int32_t frameAnchor = AnchorOf(*frame);
    ASSERT_EQ(frameAnchor, ParagraphStart(*main, main->CharOffsetAtPoint({20 - 8, 60 - 8})));
    ASSERT_GT(frameAnchor, 0); // a later paragraph, not the first
    VqKitText* host = AddText(*document, {0, 200, 400, 500}, "two columns", 2);
    VqSeparator* separator = AddSeparator(*host, {300, 100, 400, 110});
    const VqRect separatorBounds = Bounds(*separator);
    const Bytes bytes = Write(*document);

    std::unique_ptr<foDocument> read;
    if (shownWhileRead) {
        read = Read(bytes);
    } else {
        VqMemoryStream stream;
        Fill(stream, bytes);
        read.reset(dynamic_cast<foDocument*>(instance.ReadFromStream(stream, nullptr)));
    }
    ASSERT_NE(read, nullptr);
    VqKitText* backMain = read->GetMainText();
    ASSERT_NE(backMain, nullptr);
    auto* backFrame = Find<VqFrameContainer>(*read);
    VqKitText* backHost = nullptr;
    for (int32_t i = 0; VqItem* child = Child(*read, i); ++i)
        if (child != backMain && dynamic_cast<VqKitText*>(child))
            backHost = static_cast<VqKitText*>(child);
    ASSERT_NE(backFrame, nullptr);
    ASSERT_NE(backHost, nullptr);
    auto* backSeparator = Find<VqSeparator>(*backHost);
    ASSERT_NE(backSeparator, nullptr);

    if (!shownWhileRead) {
        // No text can be asked: the saved offset stays, and both wait for their hosts.
        EXPECT_EQ(backMain->GetKitObject(), 0u);
        EXPECT_EQ(AnchorOf(*backFrame), frameAnchor);
        EXPECT_TRUE(backFrame->WaitsForHost());
        EXPECT_TRUE(backSeparator->WaitsForHost());
        // Shown: the document joins its window and its items are told they are in it.
        VqWindow view(kit.windows.at(0));
        view.SetBounds({0, 0, 400, 600});
        read->AttachToWindow(view);
        backMain->OnAttachedToParent(); // its kit object, with the content read
        read->OnAttachedToDocument();
    }
    ASSERT_NE(backMain->GetKitObject(), 0u);
    ASSERT_NE(backHost->GetKitObject(), 0u);
    EXPECT_EQ(TextOf(*backMain), "first\rsecond\rthird paragraph\rfourth\rfifth\r");
    EXPECT_FALSE(backFrame->WaitsForHost());
    EXPECT_FALSE(backSeparator->WaitsForHost());
    EXPECT_EQ(Bounds(*backFrame).TopLeft(), VqPoint(20, 60));
    EXPECT_EQ(AnchorOf(*backFrame), frameAnchor);
    EXPECT_EQ(AnchorOf(*backFrame),
              ParagraphStart(*backMain, backMain->CharOffsetAtPoint({20 - 8, 60 - 8})));

    int32_t width = 0;
    int32_t gap = 0;
    ASSERT_EQ(backHost->GetColumnLayout(width, gap), 2);
    const VqRect placed = Bounds(*backSeparator);
    EXPECT_EQ(placed.Width(), width);
    // Narrowed to the column under its left edge, at its saved height.
    EXPECT_EQ(placed.left, separatorBounds.left);
    EXPECT_EQ(placed.top, separatorBounds.top);
}

INSTANTIATE_TEST_SUITE_P(ShownOrNot, AnchoredRoundTrip, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Shown" : "ShownLater"; });

TEST_F(ContainerArchive, TheCaptionLivesExactlyAsLongAsItsFrameHoldsIt) {
    AddMainText(); // a caption flows with the main text's styles
    const int start = VqKitText::LiveCount();
    int lowest = start;
    auto check = [&](int expected) {
        lowest = std::min(lowest, VqKitText::LiveCount());
        EXPECT_EQ(VqKitText::LiveCount(), start + expected);
    };
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    Caption(frame, 1);
    check(1);
    frame->SetText(new VqKitText());
    check(1);
    Caption(frame, 3);
    EXPECT_EQ(frame->GetText(), nullptr);
    check(0);
    Caption(frame, 2);
    check(1);
    delete document->RemoveChild(frame);
    check(0);
    // A load replaces the caption (a frame outside any document, so the record's parent id
    // leaves it as it is).
    {
        VqFrameContainer loose;
        const Bytes record = WriteBytes([&](VqArchive& a) { loose.SerializeMembers(a, 0); });
        loose.SetText(new VqKitText());
        check(1);
        ReadBytes(record, [&](VqArchive& a) { loose.SerializeMembers(a, 0); });
        EXPECT_EQ(loose.GetText(), nullptr);
        check(0);
        loose.SetText(new VqKitText());
        check(1);
    }
    check(0);
    EXPECT_EQ(lowest, start);
}

TEST_F(ContainerArchive, DamagedDocumentsFailCleanlyAndLeakNothing) {
    AddMainText("one\rtwo\r");
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120}, 2, 2);
    Caption(frame, 1);
    AddText(*frame, {0, 0, 50, 50}, "x");
    VqSeparator* separator = AddSeparator(*document, {0, 200, 400, 210});
    separator->SetAttribute(new VqVerticalPositionAttribute(3));
    const Bytes bytes = Write(*document);
    const int texts = VqKitText::LiveCount();
    const int documents = LiveDocuments();
    for (size_t i = 12; i < bytes.size(); ++i) {
        for (int variant = 0; variant < 5; ++variant) {
            Bytes damaged = bytes;
            if (variant == 0)
                damaged.resize(i);
            else if (variant == 1)
                damaged[i] ^= 0xFF;
            else
                damaged[i] = static_cast<uint8_t>(0x0F + variant); // ids 0 to 2
            VqMemoryStream input;
            Fill(input, damaged);
            try {
                ShownDocInstance shown(kit.windows.at(0));
                delete shown.ReadFromStream(input, kit.windows.at(0));
            } catch (const VqException&) {
            }
            ASSERT_EQ(VqKitText::LiveCount(), texts) << i << " " << variant;
            ASSERT_EQ(LiveDocuments(), documents) << i << " " << variant;
        }
    }
}

// Frames, their captions and children, and anchored separators read while the heap refuses one
// request after another: each refusal fails the read with a no-memory error and frees all that
// was read, or the read gets past it and the document is whole.
TEST_F(ContainerArchive, ADocumentReadUnderEveryRefusalFailsOrIsWhole) {
    AddMainText("one\rtwo\r");
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120}, 2, 2);
    Caption(frame, 1);
    frame->GetText()->SetText("Caption words", 13);
    AddText(*frame, {0, 0, 50, 50}, "inside");
    VqSeparator* separator = AddSeparator(*document, {0, 200, 400, 210});
    separator->SetAttribute(new VqVerticalPositionAttribute(3));
    const Bytes bytes = Write(*document);
    // The window shows only what is read from here on.
    document.reset();
    services.windowDocument = nullptr;
    services.windowHandle = nullptr;
    const int texts = VqKitText::LiveCount();
    const int documents = LiveDocuments();
    size_t n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 20000u) << "the read never ends asking for memory";
        std::unique_ptr<foDocument> read;
        RefusedRun run;
        try {
            run = RunRefusing(n, [&] { read = Read(bytes); });
        } catch (const VqNullObject&) {
            // A refusal met while a text of the shown document makes its kit object surfaces
            // as a missing object; the read still fails cleanly.
            run.outOfMemory = run.reached = true;
        }
        if (run.outOfMemory) {
            ASSERT_TRUE(run.reached) << n;
            ASSERT_EQ(VqKitText::LiveCount(), texts) << n;
            ASSERT_EQ(LiveDocuments(), documents) << n;
            continue;
        }
        ASSERT_NE(read, nullptr) << n;
        ASSERT_EQ(read->CheckTree(), nullptr) << n;
        ASSERT_EQ(read->GetChildCount(), 2) << n; // the main text is no child
        ASSERT_NE(read->GetMainText(), nullptr) << n;
        EXPECT_EQ(TextOf(*read->GetMainText()), "one\rtwo\r") << n;
        auto* backFrame = Find<VqFrameContainer>(*read);
        ASSERT_NE(backFrame, nullptr) << n;
        VqKitText* caption = backFrame->GetText();
        ASSERT_NE(caption, nullptr) << n;
        EXPECT_EQ(TextOf(*caption), "Caption words") << n;
        auto* inside = Find<VqKitText>(*backFrame);
        ASSERT_NE(inside, nullptr) << n;
        EXPECT_EQ(TextOf(*inside), "inside") << n;
        EXPECT_NE(Find<VqSeparator>(*read), nullptr) << n;
        EXPECT_EQ(VqKitText::LiveCount(), texts + 3) << n;
        read.reset();
        ASSERT_EQ(VqKitText::LiveCount(), texts) << n;
        if (!run.reached)
            break;
    }
    EXPECT_GT(n, 100u);
}

} // namespace
