// A text's data for drags and the clipboard: its formats and streams, the Windows text formats
// it renders through the real clipboard, and the copy of its selection onto the engine
// clipboard.
#include "clipboard_owner.h"
#include "text_item_fixture.h"

#include "fake_clipboard.h"
#include "vq_clipboard_header_item.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "vq_alloc.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_temp_stream_attacher.h"
#include "vq_text.h"
#include "vq_text_hyper_link.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The bytes of a stream handed out by a text, held as its callers hold it.
std::string HeldBytes(VqStream* stream) {
    // A missing stream gets a text of its own, so it cannot be mistaken for an empty one.
    if (!stream)
        return "<none>";
    // Stays in scope until the bytes have been copied, so the stream is held for the whole
    // reading.
    const VqTempStreamAttacher hold(stream);
    std::string bytes(stream->Length(), '\0');
    // The stream may stand anywhere when it is handed out, so reading starts from the front after
    // the length is taken.
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Reads like HeldBytes but takes no hold of the stream. That suits streams whose owner keeps them,
// such as those of the clipboard's items or a local one.
std::string BytesOf(VqStream* stream) {
    if (!stream)
        return "<none>";
    std::string bytes(stream->Length(), '\0');
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

class TextData : public TextItemTest {};

TEST_F(TextData, FormatsAreNoneForAnEmptyTextElsePlainThenRtf) {
    VqKitText* main = AddMainText("");
    EXPECT_EQ(main->GetDataFormats(), nullptr);
    VqKitText loose;
    EXPECT_EQ(loose.GetDataFormats(), nullptr);
    main->SetText("words", -1);
    VqTList<uint16_t>* formats = main->GetDataFormats();
    ASSERT_NE(formats, nullptr);
    std::vector<uint16_t> codes;
    VqTListIterator<uint16_t> it(formats);
    // The list stores pointers to the codes, so a null pointer ends the loop, not a code of 0.
    for (uint16_t* code = it.First(); code; code = it.Next())
        codes.push_back(*code);
    // The caller owns both the codes and the list: FreeAll releases the elements, the delete after
    // it the list itself.
    formats->FreeAll();
    delete formats;
    // The order counts as well as the content: 8, plain text, comes before 28, RTF.
    EXPECT_EQ(codes, (std::vector<uint16_t>{8, 28}));
}

TEST_F(TextData, StreamsOfPlainTextAndRtf) {
    VqKitText* main = AddMainText("a\rb c");
    // The data stream holds the characters alone, without the terminating zero that GetStream adds
    // below.
    EXPECT_EQ(HeldBytes(main->GetDataStream(8)), "a\rb c");
    EXPECT_EQ(HeldBytes(main->GetDataStream(28)), RtfOf(*main));
    EXPECT_EQ(main->GetDataStream(3), nullptr);
    EXPECT_EQ(main->GetDataStream(1), nullptr);
    // The item's stream is a new one of the whole text and a terminating zero, each time.
    EXPECT_EQ(HeldBytes(main->GetStream(0, 1)), std::string("a\rb c\0", 6));
    // The length 6 is given so that the zero byte counts in the comparison. Index 5 yields the
    // same bytes as index 0.
    EXPECT_EQ(HeldBytes(main->GetStream(5, 0)), std::string("a\rb c\0", 6));
    VqKitText loose;
    // For a text without content the second argument decides the outcome: with 0 the answer is
    // null, with 1 it raises.
    EXPECT_EQ(loose.GetStream(0, 0), nullptr);
    EXPECT_THROW(loose.GetStream(0, 1), VqNullObject);
    EXPECT_EQ(loose.GetDataStream(8), nullptr);
}

TEST_F(TextData, ClipboardFormatsAppendPlainAndOemText) {
    VqKitText* main = AddMainText("x");
    VqDWordArray formats;
    main->GetClipboardFormats(formats);
    ASSERT_EQ(formats.GetSize(), 3u);
    // The text's own two formats are appended, so the private format that was there first keeps
    // its place at the front.
    EXPECT_EQ(formats.GetAt(0), services.privateFormat);
    EXPECT_EQ(formats.GetAt(1), static_cast<uint32_t>(CF_TEXT));
    EXPECT_EQ(formats.GetAt(2), static_cast<uint32_t>(CF_OEMTEXT));
}

// The real clipboard, owned by a hidden window of this thread.
class TextOnClipboard : public TextItemTest {
protected:
    int Render(VqKitText& text, UINT format) { return clipboard.Render(text, format); }
    std::string Read(UINT format) { return clipboard.ReadBlock(format); }

    ClipboardOwner clipboard;
};

TEST_F(TextOnClipboard, PlainTextHasLineFeedsAndOneTerminator) {
    VqKitText* main = AddMainText("a\rb");
    // Inside the text a return alone ends a paragraph; on the clipboard a line feed follows it.
    // "a\rb" thus becomes four characters and a zero, five bytes.
    EXPECT_EQ(Render(*main, CF_TEXT), 1);
    EXPECT_EQ(Read(CF_TEXT), std::string("a\r\nb\0", 5));
    main->SetText("hello", -1);
    EXPECT_EQ(Render(*main, CF_TEXT), 1);
    EXPECT_EQ(Read(CF_TEXT), std::string("hello\0", 6));
    // Even an empty text puts a block on the clipboard, made up of the terminator alone.
    main->SetText("", -1);
    EXPECT_EQ(Render(*main, CF_TEXT), 1);
    EXPECT_EQ(Read(CF_TEXT), std::string("\0", 1));
}

TEST_F(TextOnClipboard, OemTextIsConvertedFromTheAnsiBytes) {
    VqKitText* main = AddMainText("\xE9");
    EXPECT_EQ(Render(*main, CF_OEMTEXT), 1);
    // The expected byte comes from Windows itself, since it depends on the machine's OEM code
    // page. The conversion works in place, on the one character and not on the terminator.
    char oem[2] = {'\xE9', 0};
    CharToOemBuffA(oem, oem, 1);
    // Only with code page 437 is the result known beforehand, so the fixed value is checked there
    // alone.
    if (GetOEMCP() == 437) {
        EXPECT_EQ(static_cast<uint8_t>(oem[0]), 0x82);
    }
    EXPECT_EQ(Read(CF_OEMTEXT), std::string(oem, 2));
}

TEST_F(TextOnClipboard, OtherFormatsAreNotRenderedAndATextWithoutContentRaises) {
    VqKitText* main = AddMainText("x");
    EXPECT_EQ(Render(*main, CF_BITMAP), 0);
    // 28 names RTF for GetDataStream, but as a clipboard format it is not rendered.
    EXPECT_EQ(Render(*main, 28), 0);
    VqKitText loose;
    EXPECT_THROW(Render(loose, CF_TEXT), VqNullObject);
}

TEST_F(TextOnClipboard, ARefusedClipboardRaises) {
    VqKitText* main = AddMainText("x");
    // Not opened by this program: SetClipboardData refuses.
    EXPECT_THROW(main->RenderClipboardFormat(CF_TEXT), VqException);
}

class TextCopy : public TextItemTest {
protected:
    // The clipboard's items: the header and the plain text item.
    void ExpectCopied(int32_t allSelected, const std::string& characters, VqKitText& source,
                      int32_t start, int32_t end) {
        VqItemList& items = services.clipboard.Items();
        // The casts below rely on two items being there, the header at the head and the text at
        // the tail, so a wrong count ends the check here.
        ASSERT_EQ(items.GetCount(), 2u);
        auto* header = dynamic_cast<VqClipboardHeaderItem*>(items.GetHead());
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->GetFlag(), allSelected);
        auto* text = dynamic_cast<VqText*>(items.GetTail());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetContentKind(), VqText::kPlainAndRtf);
        EXPECT_EQ(BytesOf(text->GetStream(0, 0)), characters);
        VqMemoryStream rtf;
        // The expected RTF is written afresh from the same range of the source, so formatting is
        // compared too. The source must therefore be unchanged since the copy.
        PgRtfWriter writer(new PgRtfKitText(source), select_pair{start, end});
        writer.Write(rtf);
        EXPECT_EQ(BytesOf(text->GetStream(1, 0)), BytesOf(&rtf));
    }
};

TEST_F(TextCopy, ASelectionGoesOnTheClipboardWithAHeaderAndAKitCopy) {
    VqKitText* main = AddMainText("copy these words");
    main->SetSelection(5, 10, 0);
    KitRef scrap = 0;
    EXPECT_EQ(main->CopySelection(0, &scrap), 1);
    EXPECT_EQ(services.clipboard.putCount, 1);
    ExpectCopied(0, "these", *main, 5, 10);
    // Besides filling the engine's clipboard, the copy hands out a kit object with just the
    // selected characters.
    ASSERT_NE(scrap, 0u);
    EXPECT_EQ(pgTextSize(scrap), 5);
    EXPECT_EQ(main->CanPasteText(), 0);
    // Pasting depends on this private kit text and not on the items already on the engine
    // clipboard: the answer is 0 before it is set, 1 while it is there, and 0 again once it is
    // taken away.
    services.SetPrivateClipboardText(scrap);
    EXPECT_EQ(main->CanPasteText(), 1);
    VqKitText loose;
    EXPECT_EQ(loose.CanPasteText(), 0);
    services.SetPrivateClipboardText(0);
    EXPECT_EQ(main->CanPasteText(), 0);
}

TEST_F(TextCopy, TheHeaderSaysWhetherTheDocumentHasEverythingSelected) {
    VqKitText* main = AddMainText("all of it");
    // The header's flag needs both: the text selected in the document and all of its characters
    // selected within it.
    document->GetSelection().Select(main, 0);
    main->SelectAll(0);
    KitRef scrap = 0;
    EXPECT_EQ(main->CopySelection(0, &scrap), 1);
    ExpectCopied(1, "all of it", *main, 0, 9);
    services.SetPrivateClipboardText(scrap);
    // A free text beside the main text, not selected: not everything is.
    AddText(*document, {10, 500, 200, 540}, "beside");
    document->GetSelection().Select(main, 0);
    // The same characters are copied as before, so the flag, now 0, is what has to differ.
    EXPECT_EQ(main->CopySelection(0, &scrap), 1);
    ExpectCopied(0, "all of it", *main, 0, 9);
    services.SetPrivateClipboardText(scrap);
}

TEST_F(TextCopy, NothingIsCopiedWithoutASelectedCharacter) {
    VqKitText* main = AddMainText("caret only");
    main->SetSelection(3, 3, 0);
    // An arbitrary value other than 0, to show that a copy that does not happen leaves the
    // caller's variable alone.
    KitRef scrap = 77;
    EXPECT_EQ(main->CopySelection(0, &scrap), 0);
    EXPECT_EQ(scrap, 77u);
    VqKitText loose;
    EXPECT_EQ(loose.CopySelection(0, &scrap), 0);
    EXPECT_EQ(services.clipboard.putCount, 0);
    // No header was asked for either, so the selection is checked before any part of the copy is
    // made.
    EXPECT_TRUE(services.headerFlags.empty());
}

TEST_F(TextCopy, ARefusedKitCopyLeavesTheClipboardAlone) {
    VqKitText* main = AddMainText("copy these words");
    main->SetSelection(5, 10, 0);
    KitMemGlobals* mem = services.GetKitMemGlobals();
    // Caps the kit's memory at what it already uses, so the next block it asks for is refused.
    mem->limit = mem->allocatedBytes;
    KitRef scrap = 0;
    EXPECT_THROW(main->CopySelection(0, &scrap), VqAllocationException);
    // Set back as soon as the call is over, so the cap covers the copy and not the checks or the
    // teardown.
    mem->limit = 0;
    EXPECT_EQ(scrap, 0u);
    EXPECT_EQ(services.clipboard.putCount, 0);
}

} // namespace

namespace {

// Links travel in the clipboard's RTF: copied from one text, read into another.
class TextCopyLinks : public TextCopy {
protected:
    // Builds a link over a range and hands it to the text. Until AddHyperlink has returned, the
    // unique_ptr owns it, so an exception frees it.
    static void AddLink(VqKitText& into, int32_t start, int32_t end, uint16_t kind,
                        const std::string& target) {
        auto link = std::make_unique<VqTextHyperLink>(&into);
        link->Info().Get().kind = kind;
        link->Info().SetData1(target.data(), static_cast<uint32_t>(target.size()));
        link->SetRange(start, end);
        into.AddHyperlink(link.get());
        // The text has the link in its list by now. Keeping ownership here as well would delete it
        // when this function ends.
        link.release();
    }
    // Every link of the text in list order: range, kind and target.
    static std::string Links(VqKitText& in) {
        std::string out;
        // A text without links may have no list at all, which reads as an empty string.
        if (!in.hyperlinks)
            return out;
        VqTListIterator<VqTextHyperLink> it(in.hyperlinks);
        for (VqTextHyperLink* link = it.First(); link; link = it.Next()) {
            int32_t a = 0;
            int32_t b = 0;
            link->GetRange(a, b);
            const HyperlinkInfo& info = link->Info().Peek();
            out += std::to_string(a) + "-" + std::to_string(b) + " " + std::to_string(info.kind) +
                   " " + std::string(reinterpret_cast<const char*>(info.data1), info.length1) +
                   (link->GetText() == &in ? ";" : " of another text;");
        }
        return out;
    }
    // The RTF of the clipboard's text item read into a new free text.
    VqKitText* Paste() {
        auto* copied = dynamic_cast<VqText*>(services.clipboard.Items().GetTail());
        EXPECT_NE(copied, nullptr);
        VqKitText* other = AddText(*document, {10, 500, 590, 700}, "");
        // The check above only records a failure and goes on, so a missing item must not be used
        // below.
        if (!copied)
            return other;
        // The reader is destroyed as the function returns, so a link still waiting for the end of
        // the reading is attached before the caller looks.
        PgRtfReader reader(new PgRtfKitText(*other), 0);
        // Stream 1 of the text item is the RTF; stream 0 holds the plain characters and would
        // bring no links.
        reader.Read(*copied->GetStream(1, 1));
        return other;
    }
};

TEST_F(TextCopyLinks, TwoLinksKeepTheirTargetsThroughTheClipboard) {
    VqKitText* main = AddMainText("Visit the home page, or the help page, or ask us today.");
    // "home page" covers offsets 10 to 19 and "help page" 28 to 37; changing the sentence means
    // changing these ranges.
    AddLink(*main, 10, 19, 5, "http://example.org/home");
    AddLink(*main, 28, 37, 3, "help");
    main->SelectAll(0);
    KitRef scrap = 0;
    ASSERT_EQ(main->CopySelection(0, &scrap), 1);
    services.SetPrivateClipboardText(scrap);
    VqKitText* other = Paste();
    EXPECT_EQ(TextOf(*other), TextOf(*main));
    EXPECT_EQ(Links(*other), "10-19 5 http://example.org/home;28-37 3 help;");
    // The source is listed again because copying must neither move nor use up its links.
    EXPECT_EQ(Links(*main), "10-19 5 http://example.org/home;28-37 3 help;");
}

TEST_F(TextCopyLinks, APartOfTheTextTakesItsLinksAlong) {
    VqKitText* main = AddMainText("Visit the home page, or the help page, or ask us today.");
    AddLink(*main, 10, 19, 5, "http://example.org/home");
    AddLink(*main, 28, 37, 3, "help");
    // Offsets 6 to 41 run from "the home" up to the last "or", so both links lie completely
    // inside.
    main->SetSelection(6, 41, 0);
    KitRef scrap = 0;
    ASSERT_EQ(main->CopySelection(0, &scrap), 1);
    services.SetPrivateClipboardText(scrap);
    VqKitText* other = Paste();
    EXPECT_EQ(TextOf(*other), "the home page, or the help page, or");
    // Ranges count from the start of the copied part, so both move back by 6: 10 to 19 becomes 4
    // to 13, and 28 to 37 becomes 22 to 31.
    EXPECT_EQ(Links(*other), "4-13 5 http://example.org/home;22-31 3 help;");
}

} // namespace

namespace {

TEST_F(TextCopy, EachRefusedAllocationLeavesTheClipboardAndTheKitAsTheyWere) {
    VqKitText* main = AddMainText("copy these words");
    main->SetSelection(5, 10, 0);
    // Each round refuses the allocation with the number n, so the copy is broken off one step
    // later every time. The loop ends when a copy needs fewer than n allocations and no refusal
    // took place.
    for (size_t n = 1; n < 5000; ++n) {
        const int puts = services.clipboard.putCount;
        const int32_t objects = kit.mem.liveObjects;
        const int32_t blocks = kit.mem.liveBlocks;
        VqAllocHook hook;
        hook.failAt = n;
        // Installed right before the copy and removed right after it, so the checks and the test
        // framework are not refused memory.
        VqAllocHook::Install(&hook);
        KitRef scrap = 0;
        int32_t answer = 0;
        bool failed = false;
        try {
            answer = main->CopySelection(0, &scrap);
        } catch (const VqException&) {
            // A refusal may surface as the engine's exception or as bad_alloc. Both count as a
            // failed copy, and what must hold afterwards is the same.
            failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        VqAllocHook::Remove();
        if (failed) {
            EXPECT_EQ(scrap, 0u) << n;
            EXPECT_EQ(services.clipboard.putCount, puts) << n;
        } else {
            // A copy may also succeed although one request was refused; then it has to be
            // complete.
            EXPECT_EQ(answer, 1) << n;
            EXPECT_EQ(services.clipboard.putCount, puts + 1) << n;
            ExpectCopied(0, "these", *main, 5, 10);
            // The kit copy belongs to the caller. It is freed before the counts below, which would
            // otherwise be higher than at the start.
            DisposeMemory(scrap);
        }
        // Holds for both outcomes: a broken-off copy has released its kit memory, and a finished
        // one leaves nothing beyond the object just freed.
        EXPECT_EQ(kit.mem.liveObjects, objects) << n;
        EXPECT_EQ(kit.mem.liveBlocks, blocks) << n;
        // Success alone does not end the loop, since a refusal may have been absorbed. Fewer
        // requests than n prove that none was refused.
        if (!failed && hook.requests < n)
            return;
    }
    // Reached only if 5000 is too low a bound or the number of requests keeps growing, so the test
    // cannot pass without a full run.
    ADD_FAILURE() << "the copy never ran without a refusal";
}

} // namespace

namespace {

// Engine services without a clipboard or a header maker.
class BareServices : public FakeEngineServices {
public:
    // The qualified call skips the fake's override and gives the base class's answer, for services
    // that were given no clipboard.
    VqClipboard& GetClipboard() override { return VqEngineServices::GetClipboard(); }
};

TEST_F(TextCopy, WithoutAnEngineClipboardACopyRaisesAndKeepsNoKitCopy) {
    VqKitText* main = AddMainText("copy these words");
    main->SetSelection(5, 10, 0);
    BareServices bare; // installed over the fixture's for its lifetime
    // Counted after the selection is set, so a difference can come only from the copy.
    const int32_t objects = kit.mem.liveObjects;
    const int32_t blocks = kit.mem.liveBlocks;
    KitRef scrap = 0;
    EXPECT_THROW(main->CopySelection(0, &scrap), VqNullObject);
    EXPECT_EQ(scrap, 0u);
    // The copy raises, and any kit object it had made by then must be released again.
    EXPECT_EQ(kit.mem.liveObjects, objects);
    EXPECT_EQ(kit.mem.liveBlocks, blocks);
}

} // namespace
