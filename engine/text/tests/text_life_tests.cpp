// The text item's kit object as it enters and leaves parents and documents, copies, documents
// written and read back, and content that streams in.
#include "text_item_fixture.h"

#include "archive_bytes.h"
#include "rtf_kit_fixture.h"
#include "vq_archive.h"
#include "vq_container_attributes.h"
#include "vq_container_style.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"

#include <random>

namespace {

// Plain, bold and italic runs and two paragraphs, so that a lost run shows in KitRuns and a lost
// break in the text.
const char kRtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 plain "
                    "{\\b bold} {\\i italic}\\par second line\\par}";

// Makes bytes the item's stream 0. Writing leaves the position at the end, so the stream is
// rewound for whoever reads it next.
void GiveStream(VqItem& item, const std::string& bytes) {
    auto* stream = new VqMemoryStream();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    item.SetStream(new VqSharedStream(stream, 0), 0);
}

// A text with kRtf read in as its content, in parent.
VqKitText* TextWithRtf(VqItem& parent, const VqRect& bounds) {
    // The stream goes in before AddChild, because joining the parent is what builds the kit object
    // and reads stream 0 into it. AddText works the other way round: it adds an empty text and
    // then sets the characters.
    auto* text = new VqKitText();
    text->SetTranslation(bounds.TopLeft());
    text->SetSizeField({bounds.Width(), bounds.Height()});
    text->AdoptGeometry(new VqGeometry(bounds));
    GiveStream(*text, kRtf);
    parent.AddChild(text);
    return text;
}

using TextLife = TextItemTest;

TEST_F(TextLife, AMainTextGetsItsKitObjectAndContent) {
    // A text whose parent is the document is a main text.
    VqKitText* main = TextWithRtf(*document, {0, 0, 600, 800});
    ASSERT_NE(main->GetKitObject(), 0u);
    EXPECT_TRUE(main->IsMainText());
    EXPECT_TRUE(main->IsAttached());
    // Each \par becomes one '\r', the last one too, so the text ends with a break.
    EXPECT_EQ(TextOf(*main), "plain bold italic\rsecond line\r");
    EXPECT_EQ(main->VqItem::GetStream(0, 0), nullptr); // the kit object holds the content now
    VqKitText::RtfUser user(*main);
    EXPECT_EQ(user->scrollUnitX, 16);
    EXPECT_EQ(user->scrollUnitY, 24);
    EXPECT_EQ(user->editDrawMode, 1);
    EXPECT_EQ(user->columnGap, 4);
    EXPECT_EQ(user->window, reinterpret_cast<intptr_t>(window));
    VqKitText::PgRecUser head(user->kitObject, 1);
    EXPECT_EQ(head->userItem, reinterpret_cast<intptr_t>(main));
    // Two resolutions packed in one number, 96 in the high half and 96 in the low: 96 * 65536 + 96
    // = 6291552.
    EXPECT_EQ(head->resolution, (96 << 16) | 96);
}

// The main text must be there before the inner text joins the frame, because the inner text takes
// the main text's record as its shared one. Without it no kit object is made, as the next test
// shows.
TEST_F(TextLife, AFrameTextSharesTheMainTextsReferences) {
    VqKitText* main = AddMainText();
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    VqKitText* inner = TextWithRtf(*frame, {0, 0, 200, 100});
    ASSERT_NE(inner->GetKitObject(), 0u);
    EXPECT_EQ(inner->sharedTextRecord, main->textRecord);
    EXPECT_FALSE(inner->IsMainText());
    EXPECT_EQ(inner->autoGrow, 0);
    EXPECT_EQ(inner->GetOwnerContainer(1), frame);
    VqKitText::RtfUser user(*inner);
    // The main text has 16 here; a text in a frame gets no scroll unit of its own.
    EXPECT_EQ(user->scrollUnitX, 0);
    EXPECT_EQ(user->creationA, 1);
    EXPECT_EQ(TextOf(*inner), "plain bold italic\rsecond line\r");
}

// With the main text dropped there is no record to share, so the inner text joins its frame
// without a kit object and keeps its RTF. Calls that need the kit object then throw, while the hit
// test answers 0 and IsEmpty answers true, although stream 0 still holds characters.
TEST_F(TextLife, AContainerTextWithoutHostTextKeepsItsStream) {
    DropMainText(*document);
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    VqKitText* inner = TextWithRtf(*frame, {0, 0, 200, 100});
    EXPECT_EQ(inner->GetKitObject(), 0u);
    EXPECT_FALSE(inner->IsAttached());
    EXPECT_EQ(Stream0(*inner), kRtf);
    EXPECT_THROW(inner->GetTextSize(), VqNullObject);
    EXPECT_THROW(inner->SetText("x", 1), VqNullObject);
    EXPECT_EQ(inner->CharOffsetAtPoint({10, 10}), 0);
    EXPECT_TRUE(inner->IsEmpty());
}

// OnStreamChanged is called directly with a null notice, so the two halves differ only in whether
// the text has a kit object.
TEST_F(TextLife, AStreamChangeWithoutReaderRaisesOnlyWhereAKitObjectWaitsForIt) {
    // With a kit object the content belongs in it, and a change no reader takes would be lost.
    VqKitText* main = TextWithRtf(*document, {0, 0, 600, 800});
    ASSERT_NE(main->GetKitObject(), 0u);
    EXPECT_THROW(main->OnStreamChanged(nullptr), VqNullObject);
    // Without one (no window to make it on) the stream is the content, and stays as it came.
    VqKitText loose;
    GiveStream(loose, kRtf);
    EXPECT_NO_THROW(loose.OnStreamChanged(nullptr));
    EXPECT_EQ(Stream0(loose), kRtf);
}

// A copy takes the column and layout settings but not what ties a text to its place: autoGrow and
// sharedTextRecord are set to 1 and 77 in the source so that a zero in the copy proves they were
// left behind. The 77 is no real record and is only compared.
TEST_F(TextLife, ACopyWithoutKitObjectTakesTheSettingsAndSharesItsContent) {
    VqKitText text;
    text.columnCount = 3;
    text.columnGap = 12;
    text.growDirection = 1;
    text.isContainerText = 1;
    text.ruleLength = 500;
    text.columnStyle.ruleKind = 4;
    text.autoGrow = 1;
    text.sharedTextRecord = 77;
    GiveStream(text, kRtf);
    std::unique_ptr<VqKitText> copy(dynamic_cast<VqKitText*>(text.Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->columnCount, 3);
    EXPECT_EQ(copy->columnGap, 12);
    EXPECT_EQ(copy->growDirection, 1);
    EXPECT_EQ(copy->isContainerText, 1);
    EXPECT_EQ(copy->ruleLength, 500);
    EXPECT_EQ(copy->columnStyle.ruleKind, 4);
    EXPECT_EQ(copy->autoGrow, 0);
    EXPECT_EQ(copy->sharedTextRecord, 0u);
    EXPECT_EQ(copy->textRecord, 0u);
    // A copy of a copy still holds the text.
    EXPECT_EQ(Stream0(*copy), kRtf);
    std::unique_ptr<VqKitText> again(dynamic_cast<VqKitText*>(copy->Clone()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Stream0(*again), kRtf);
}

// Once the content is in the kit object stream 0 is gone, so Clone has to write the content out as
// RTF for the copy. The copy is compared with RtfOf and not with kRtf, because the writer need not
// spell the same content as the source did. It has no parent, and so no kit object yet.
TEST_F(TextLife, ACopyWithKitObjectCarriesTheWritersOutput) {
    VqKitText* main = TextWithRtf(*document, {0, 0, 600, 800});
    const int32_t live = VqKitText::LiveCount();
    std::unique_ptr<VqKitText> copy(dynamic_cast<VqKitText*>(main->Clone()));
    EXPECT_EQ(VqKitText::LiveCount(), live + 1);
    EXPECT_EQ(Stream0(*copy), RtfOf(*main));
    EXPECT_EQ(copy->GetKitObject(), 0u);
    copy.reset();
    EXPECT_EQ(VqKitText::LiveCount(), live);
}

TEST_F(TextLife, LeavingAndJoiningAParentKeepsTextRunsAndColumns) {
    AddMainText();
    VqFrameContainer* frame = AddFrame({20, 20, 320, 220});
    VqKitText* inner = TextWithRtf(*frame, {0, 0, 300, 200});
    inner->SetColumns(2, 10, 0);
    // Text, runs and RTF are taken now, because removal disposes of the kit object they are read
    // from.
    const std::string text = TextOf(*inner);
    const std::string runs = KitRuns(inner->GetKitObject());
    const std::string rtf = RtfOf(*inner);

    // RemoveChild hands the item to the caller. The raw pointer inner stays valid as long as
    // taken, and later the frame, holds it.
    std::unique_ptr<VqItem> taken(frame->RemoveChild(inner));
    EXPECT_EQ(inner->GetKitObject(), 0u);
    EXPECT_EQ(inner->textRecord, 0u);
    EXPECT_EQ(Stream0(*inner), rtf);

    // The RTF written on leaving is read back in here, and stream 0 is given up again. The columns
    // are not in that comparison of text and runs, so they are checked on their own.
    frame->AddChild(taken.release());
    ASSERT_NE(inner->GetKitObject(), 0u);
    EXPECT_EQ(TextOf(*inner), text);
    EXPECT_EQ(KitRuns(inner->GetKitObject()), runs);
    EXPECT_EQ(inner->GetColumns(), 2);
    EXPECT_EQ(inner->VqItem::GetStream(0, 0), nullptr);
}

TEST_F(TextLife, DisposingTellsTheDocumentAndFreesEverything) {
    VqKitText* main = TextWithRtf(*document, {0, 0, 600, 800});
    // Counted with the text built. Disposal must free exactly one kit object, while the number of
    // memory blocks behind it is left open, hence the looser check on blocks.
    const int32_t blocks = kit.mem.liveBlocks;
    const int32_t objects = kit.mem.liveObjects;
    // Building the text may have left notices already; only those of the disposal are to count.
    document->notices.clear();
    main->DisposeTextObject();
    EXPECT_EQ(main->textRecord, 0u);
    EXPECT_EQ(kit.mem.liveObjects, objects - 1);
    EXPECT_LT(kit.mem.liveBlocks, blocks);
    ASSERT_EQ(document->NoticesOf(6).size(), 1u);
    EXPECT_EQ(document->NoticesOf(6)[0].item, main);
    main->DisposeTextObject(); // a second time: nothing
    EXPECT_EQ(document->NoticesOf(6).size(), 1u);
    // Disposal leaves the item in its parent, and a new kit object can be built for it there.
    main->RebuildTextObject(0);
    EXPECT_NE(main->GetKitObject(), 0u);
}

TEST_F(TextLife, SelectionNotifiesTheAncestorsOnly) {
    VqKitText* main = AddMainText();
    ShowView();
    // Cleared after ShowView, so that whatever showing the window reports is not taken for an
    // effect of the selection calls.
    ClearHostLog();
    // Called directly, not through the document's selection. Nothing awaited painting before, so
    // an empty update box means that neither call invalidated anything.
    main->OnSelected();
    main->OnDeselected();
    EXPECT_EQ(TakeUpdate(), VqRect()) << "the view is not redrawn";
    EXPECT_EQ(services.CountHostEvents(602), 0u);
}

// ---- Documents ----

class TextDocuments : public TextItemTest {
protected:
    Bytes Write(foDocument& doc) {
        VqMemoryStream stream;
        ShownDocInstance instance(window);
        instance.WriteDocument(doc, stream, 0);
        return Contents(stream);
    }
    // Reads a document back from the bytes, on the same window as the one that was written. An
    // object of another type is deleted here and the result is null, as it is when nothing was
    // read; callers check for that.
    std::unique_ptr<foDocument> Read(const Bytes& bytes) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        ShownDocInstance instance(window);
        VqObject* object = instance.ReadFromStream(stream, window);
        auto* doc = dynamic_cast<foDocument*>(object);
        if (!doc)
            delete object;
        return std::unique_ptr<foDocument>(doc);
    }
    // The first direct child of type T in list order, or null; it does not look inside the
    // children.
    template <class T> static T* Find(VqItem& parent) {
        VqItemList children = parent.GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* item = it.First(); item; item = it.Next())
            if (auto* found = dynamic_cast<T*>(item))
                return found;
        return nullptr;
    }
    // Puts all that must survive a round trip in one string, so that one comparison covers it: the
    // text, its runs, the column count and gap, the rule style and the grow mode. With 3 columns,
    // a gap of 12, rule kind 3 and width 1, the part after the second bar starts "3 12 3 1". The
    // kit object must exist, since text and runs come from it.
    static std::string Dump(VqKitText& text) {
        std::string out = TextOf(text) + "|" + KitRuns(text.GetKitObject()) + "|";
        int32_t count = 0;
        int32_t gap = 0;
        text.GetColumns(count, gap);
        const ColumnStyleRecord& s = text.columnStyle;
        // Kind 0 reads back as 1; a record without grow mode reads back as mode 0.
        out += std::to_string(count) + " " + std::to_string(gap) + " " +
               std::to_string(s.ruleKind == 0 ? 1 : s.ruleKind) + " " +
               std::to_string(s.ruleWidth) + " " + std::to_string(s.penStyle) + " " +
               std::to_string(s.lineCount) + " " + std::to_string(s.color1) + " " +
               std::to_string(s.color2) + " " + std::to_string(s.color3) + " " +
               std::to_string(s.color4);
        auto* grow = dynamic_cast<VqGrowTextAttribute*>(text.FindAttribute(59));
        out += " grow " + std::to_string(grow ? grow->GetMode() : 0);
        return out;
    }
};

TEST_F(TextDocuments, ADocumentRoundTripKeepsEveryText) {
    VqKitText* main = AddMainText("main\rtext");
    VqKitText* styled = TextWithRtf(*document, {0, 0, 600, 280});
    VqFrameContainer* frame = AddFrame({20, 300, 420, 500});
    VqKitText* free = TextWithRtf(*frame, {0, 0, 400, 200});
    free->SetColumns(3, 12, 0);
    // The style is written straight into the record, with a kind other than 0 so that Dump's
    // mapping of 0 to 1 plays no part here.
    free->columnStyle.ruleKind = 3;
    free->columnStyle.ruleWidth = 1;
    free->columnStyle.lineCount = 1;
    // RGB keeps red in the lowest byte, so Dump shows this as 10 + 20 * 256 + 30 * 65536 =
    // 1971210.
    free->columnStyle.color1 = RGB(10, 20, 30);
    free->columnStyle.color4 = NO_COLOR;
    free->SetAttribute(new VqGrowTextAttribute(1));
    VqFrameContainer* captioned = AddFrame({20, 520, 220, 620});
    ContainerStyle style;
    style.requestMask = ContainerStyle::kCaptionPosition;
    style.captionPosition = 1;
    // AddFrame makes frames without a caption; applying this style is what gives the frame its
    // caption text.
    captioned->ApplyStyle(style);
    VqKitText* caption = captioned->GetText();
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->GetKitObject(), 0u);
    caption->SetText("A caption", -1);

    // All dumps are taken before writing, so a change that writing made to the original could not
    // slip into the expected values.
    const std::string mainBefore = Dump(*main);
    const std::string styledBefore = Dump(*styled);
    const std::string freeBefore = Dump(*free);
    const std::string captionBefore = Dump(*caption);
    const int32_t live = VqKitText::LiveCount();

    std::unique_ptr<foDocument> read = Read(Write(*document));
    ASSERT_NE(read, nullptr);
    // The original document is still alive, so the count doubles when each text has come back
    // exactly once.
    EXPECT_EQ(VqKitText::LiveCount(), 2 * live);
    VqKitText* mainBack = read->GetMainText();
    ASSERT_NE(mainBack, nullptr);
    ASSERT_NE(mainBack->GetKitObject(), 0u);
    EXPECT_EQ(Dump(*mainBack), mainBefore);
    // Find is expected to give the styled text and not the main text, which is reached through
    // GetMainText.
    auto* styledBack = Find<VqKitText>(*read);
    ASSERT_NE(styledBack, nullptr);
    ASSERT_NE(styledBack->GetKitObject(), 0u);
    EXPECT_EQ(Dump(*styledBack), styledBefore);

    VqFrameContainer* frameBack = nullptr;
    VqFrameContainer* captionedBack = nullptr;
    VqItemList children = read->GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        // The two frames are told apart by their caption text, not by their order among the
        // children: GetText is null for the frame without a caption.
        if (auto* f = dynamic_cast<VqFrameContainer*>(item))
            (f->GetText() ? captionedBack : frameBack) = f;
    }
    ASSERT_NE(frameBack, nullptr);
    ASSERT_NE(captionedBack, nullptr);
    auto* freeBack = Find<VqKitText>(*frameBack);
    ASSERT_NE(freeBack, nullptr);
    ASSERT_NE(freeBack->GetKitObject(), 0u);
    EXPECT_EQ(Dump(*freeBack), freeBefore);
    VqKitText* captionBack = captionedBack->GetText();
    ASSERT_NE(captionBack->GetKitObject(), 0u);
    EXPECT_EQ(Dump(*captionBack), captionBefore);
    // Written again, the read document gives the same texts once more.
    std::unique_ptr<foDocument> again = Read(Write(*read));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetMainText(), nullptr);
    EXPECT_EQ(Dump(*again->GetMainText()), mainBefore);
    ASSERT_NE(Find<VqKitText>(*again), nullptr);
    EXPECT_EQ(Dump(*Find<VqKitText>(*again)), styledBefore);
    again.reset();
    read.reset();
    // With both read documents gone, only the original's texts may be left.
    EXPECT_EQ(VqKitText::LiveCount(), live);
}

// The content arrives in pieces after the load pass: each change is fed to the kept reader.
TEST_F(TextDocuments, StreamedContentReadsAsOneFeed) {
    // Read in one go, this text sets the result that both ways of feeding must reach.
    VqKitText* whole = TextWithRtf(*document, {0, 0, 600, 400});
    const std::string expectedText = TextOf(*whole);
    const std::string expectedRuns = KitRuns(whole->GetKitObject());
    // A fixed seed, so that the piece lengths are the same in each run.
    std::mt19937 random(28);
    for (int pass = 0; pass < 2; ++pass) {
        VqKitText* text = AddText(*document, {0, 400, 600, 800}, "");
        {
            // Resolving against an archive over an empty stream leaves the text with a reader that
            // waits for content, as the check below makes sure.
            VqMemoryStream empty;
            VqArchive archive(&empty, 1, VqArchive::kDocument);
            text->ResolveAfterLoad(archive);
        }
        ASSERT_NE(text->rtfReader, nullptr);
        // Handed over while still empty; the raw pointer is kept to write the pieces into the
        // stream the text now has.
        auto* stream = new VqMemoryStream();
        text->SetStream(new VqSharedStream(stream, 0), 0);
        const std::string rtf = kRtf;
        size_t at = 0;
        while (at < rtf.size()) {
            // The first pass feeds single bytes, which splits every control word; the second feeds
            // 1 to 9 bytes, as random() % 9 gives 0 to 8. The next line cuts the last piece to
            // what is left.
            size_t n = pass == 0 ? 1 : 1 + random() % 9;
            n = std::min(n, rtf.size() - at);
            // Appends wherever the last feed left the position; writing there instead could
            // overwrite earlier pieces.
            stream->Seek(stream->Length());
            stream->Write(rtf.data() + at, static_cast<uint32_t>(n));
            at += n;
            // The second value is true only for the piece that completes the RTF, when at has
            // reached its size.
            VqStreamNotice notice{stream, at == rtf.size()};
            text->OnStreamChanged(&notice);
        }
        EXPECT_EQ(TextOf(*text), expectedText) << pass;
        EXPECT_EQ(KitRuns(text->GetKitObject()), expectedRuns) << pass;
        {
            VqMemoryStream empty;
            VqArchive archive(&empty, 1, VqArchive::kDocument);
            // Ending the archive closes the reader. The stream still holding the whole RTF must
            // not be read in a second time, which would double the text.
            text->EndArchive(archive);
        }
        EXPECT_EQ(TextOf(*text), expectedText) << "once only " << pass;
        EXPECT_EQ(text->rtfReader, nullptr);
        // Takes the text out and destroys it at the end of the pass, so the next pass starts with
        // a new text and a new reader.
        std::unique_ptr<VqItem> gone(document->RemoveChild(text));
    }
}

} // namespace
