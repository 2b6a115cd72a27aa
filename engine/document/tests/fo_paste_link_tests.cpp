// Pastes next to, into and out of text links, and link removals undone over pasted text: pasted
// characters never join or copy a link by accident, undo gives every run back as it was, and
// a saved text does not keep what an undone paste brought into the kit.
#include "fo_text_command_fixture.h"

#include "fo_link_commands.h"
#include "hyperlink_info.h"
#include "pg_rtf_writer.h"
#include "vq_memory_stream.h"
#include "vq_text_hyper_link.h"

#include <cstring>
#include <vector>

namespace {

class PasteAndLinks : public TextCommandTest {
protected:
    // One style run: where it lies, the link it names and whether it is underlined.
    struct Run {
        int32_t start, end;
        int32_t tag;
        intptr_t link;
        uint16_t underline;
        bool operator==(const Run&) const = default;
    };
    static std::vector<Run> RunsOf(VqKitText& text) {
        std::vector<Run> runs;
        const KitRef object = text.GetKitObject();
        KitStyleWalk walk{};
        pgPrepareStyleWalk(object, 0, &walk, 0);
        const int32_t length = pgTextSize(object);
        while (pgWalkNextStyle(&walk) >= 0 && walk.offset < length && walk.runEnd > walk.offset)
            runs.push_back({walk.offset, walk.runEnd, walk.style.linkTag, walk.style.linkValue,
                            walk.style.styles[2]});
        pgPrepareStyleWalk(object, 0, nullptr, 0);
        return runs;
    }
    // The run that holds offset.
    static Run RunAt(VqKitText& text, int32_t offset) {
        for (const Run& run : RunsOf(text))
            if (run.start <= offset && offset < run.end)
                return run;
        return {};
    }
    static std::vector<VqTextHyperLink*> LinksOf(VqKitText& text) {
        std::vector<VqTextHyperLink*> links;
        if (text.hyperlinks) {
            VqTListIterator<VqTextHyperLink> it(text.hyperlinks);
            for (VqTextHyperLink* link = it.First(); link; link = it.Next())
                links.push_back(link);
        }
        return links;
    }
    static std::pair<int32_t, int32_t> RangeOf(VqTextHyperLink& link) {
        int32_t start = 0;
        int32_t end = 0;
        link.GetRange(start, end);
        return {start, end};
    }

    // A link over start..end of the text, made by its command.
    VqTextHyperLink* Link(VqKitText& text, int32_t start, int32_t end) {
        std::string address = "http://example.com/" + std::to_string(start);
        HyperlinkInfo info{};
        info.kind = 1;
        info.length1 = static_cast<uint32_t>(address.size());
        info.data1 = reinterpret_cast<uint8_t*>(address.data());
        document->ExecuteCommand(
            GetTextCommands().NewCreateAndInsertTextHyperlinkInRange(&text, info, start, end));
        return LinksOf(text).back();
    }
    void PasteStream(VqKitText& text, const std::string& bytes, int32_t plain, int32_t start,
                     int32_t end) {
        text.SetSelection(start, end, 0);
        VqMemoryStream source;
        source.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(&text, source, plain, 5));
    }
    void PasteCopy(VqKitText& from, int32_t start, int32_t end, VqKitText& to, int32_t at) {
        const select_pair range{start, end};
        const KitRef scrap = pgCopy(from.GetKitObject(), &range);
        ASSERT_NE(scrap, 0u);
        to.SetSelection(at, at, 0);
        document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(&to, scrap, 13));
    }
    static std::string RtfOf(VqKitText& text) {
        VqMemoryStream out;
        PgRtfWriter(new PgRtfKitText(text)).Write(out);
        std::string bytes(out.Length(), '\0');
        out.Seek(0);
        out.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
};

// RTF pasted at the caret after a link's last character (whose mark the caret carries) keeps
// its own formatting and stays out of the link.
TEST_F(PasteAndLinks, RtfPastedAfterALinkStaysOutOfIt) {
    VqKitText* main = AddMainText("abcdef");
    VqTextHyperLink* link = Link(*main, 2, 4);
    PasteStream(*main, "{\\rtf1\\ansi XY}", 0, 4, 4);
    ASSERT_EQ(TextOf(*main), "abcdXYef");
    EXPECT_EQ(RangeOf(*link), std::make_pair(2, 4));
    for (int32_t offset : {4, 5}) {
        const Run run = RunAt(*main, offset);
        EXPECT_EQ(run.tag, 0) << offset;
        EXPECT_EQ(run.underline, 0) << offset;
    }
}

// A copy of a link's characters pasted elsewhere, in its own text or another, is plain text:
// no run names the link twice or a link of another text, and none keeps the link's look.
TEST_F(PasteAndLinks, ACopyOfALinksCharactersIsPastedWithoutTheLink) {
    VqKitText* main = AddMainText("abcdef");
    VqKitText* other = AddText("0123", {0, 300, 200, 400});
    VqTextHyperLink* link = Link(*main, 1, 3);
    const std::vector<Run> linked = RunsOf(*main);
    PasteCopy(*main, 1, 3, *main, 6);
    PasteCopy(*main, 1, 3, *other, 2);
    ASSERT_EQ(TextOf(*main), "abcdefbc");
    ASSERT_EQ(TextOf(*other), "01bc23");
    EXPECT_EQ(RangeOf(*link), std::make_pair(1, 3));
    for (VqKitText* text : {main, other}) {
        const int32_t pasted = text == main ? 6 : 2;
        for (int32_t offset : {pasted, pasted + 1}) {
            const Run run = RunAt(*text, offset);
            EXPECT_EQ(run.tag, 0) << offset;
            EXPECT_EQ(run.link, 0) << offset;
            EXPECT_EQ(run.underline, 0) << offset;
        }
    }
    Stack().Undo();
    Stack().Undo();
    EXPECT_EQ(RunsOf(*main), linked);
}

// A link split by a paste into it, or restyled in part, and then removed: undo gives every run
// its mark and look back as before, and the link its place among the text's links.
TEST_F(PasteAndLinks, UndoingALinkRemovalGivesTheRunsAndTheOrderBack) {
    struct Case {
        const char* name;
        std::string bytes; // pasted at 2, inside the first link; empty: no paste
        int32_t plain;
    };
    const Case cases[] = {
        {"plain", "XY", 1},
        {"rtf", "{\\rtf1\\ansi XY}", 0},
        {"no paste", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqKitText* main = AddText("abcdefghij", {0, 0, 300, 200});
        VqTextHyperLink* first = Link(*main, 0, 4);
        VqTextHyperLink* second = Link(*main, 6, 8);
        if (!c.bytes.empty())
            PasteStream(*main, c.bytes, c.plain, 2, 2);
        const std::vector<Run> before = RunsOf(*main);
        document->ExecuteCommand(new RemoveTextHyperlink(first));
        Stack().Undo();
        EXPECT_EQ(RunsOf(*main), before);
        EXPECT_EQ(LinksOf(*main), (std::vector<VqTextHyperLink*>{first, second}));
        Stack().Redo();
        EXPECT_EQ(LinksOf(*main), std::vector<VqTextHyperLink*>{second});
        Stack().Undo();
        EXPECT_EQ(RunsOf(*main), before);
        Stack().Reset();
        delete document->RemoveChild(main);
    }
}

// The fonts an undone RTF paste brought into the kit stay in its list, but no saved text names
// them: the text's RTF after the undo is the RTF before the paste.
TEST_F(PasteAndLinks, AnUndoneRtfPasteLeavesNoFontInTheSavedText) {
    VqKitText* main = AddMainText("abcdef");
    const std::string before = RtfOf(*main);
    PasteStream(*main, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0 XY}", 0, 2, 4);
    const std::string pasted = RtfOf(*main);
    EXPECT_NE(pasted.find("Courier New"), std::string::npos);
    Stack().Undo();
    EXPECT_EQ(RtfOf(*main), before);
    Stack().Redo();
    EXPECT_EQ(RtfOf(*main), pasted);
}

} // namespace
