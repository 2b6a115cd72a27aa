// A text's list of hyperlinks: the range and caret rules of the search, the link under a point,
// restyling after format changes, flags asked of the host (which may delete things meanwhile),
// and links kept through the text's RTF: archives, copies, leaving and joining a parent.
#include "text_item_fixture.h"

#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "rtf_kit_fixture.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_archive.h"
#include "vq_memory_stream.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"
#include "vq_text_hyper_link.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests give ranges as offsets into this string: "home page" is [10, 19), "help page" is [28,
// 37) and the whole text is 59 characters. Rewording it moves the characters those numbers name.
const char kContent[] = "Visit the home page, or the help page, or ask us today. Bye";

// What a link points at, with optional colours. The two flags are separate from the values because
// 0 is itself a colour (black), so it cannot stand for "no own colour".
struct Target {
    uint16_t kind = 5;
    std::string data1;
    std::string data2;
    bool hasColor = false;
    uint32_t color = 0;
    bool hasVisited = false;
    uint32_t visited = 0;
};

// Fixture with one main text holding kContent. The static helpers take the text as an argument, so
// the same checks serve copies, nested texts and texts read back from a stream.
class TextLinks : public TextItemTest {
protected:
    void SetUp() override {
        TextItemTest::SetUp();
        text = AddMainText(kContent);
        // The helpers hand this handle straight to the pg calls, so a text without one must stop
        // the test here.
        ASSERT_NE(text->GetKitObject(), 0u);
    }

    // A link over [start, end) of into, added to its list.
    static VqTextHyperLink* AddLink(VqKitText& into, int32_t start, int32_t end,
                                    const Target& target = Target()) {
        // The unique_ptr keeps the link until AddHyperlink has returned, so an exception on the
        // way frees it. After release() the caller holds a plain pointer to a link that is in the
        // list of the text.
        auto link = std::make_unique<VqTextHyperLink>(&into);
        link->Info().Get().kind = target.kind;
        // Data goes in with its length and not as a C string, so bytes such as 01 and FF in the
        // help link arrive unchanged.
        link->Info().SetData1(target.data1.data(), static_cast<uint32_t>(target.data1.size()));
        link->Info().SetData2(target.data2.data(), static_cast<uint32_t>(target.data2.size()));
        if (target.hasColor)
            link->SetOwnColor(target.color);
        if (target.hasVisited)
            link->SetOwnVisitedColor(target.visited);
        link->SetRange(start, end);
        into.AddHyperlink(link.get());
        return link.release();
    }
    // Takes the link out of its text and deletes it.
    static void DropLink(VqTextHyperLink* link) {
        // Declared before the removal so that the link is still alive while RemoveHyperlink works
        // on it; it is deleted on return, once the list no longer names it.
        std::unique_ptr<VqTextHyperLink> owned(link);
        link->GetText()->RemoveHyperlink(link);
    }
    // Copies the result into a vector so that tests can compare order and content with ==. The
    // pointers are borrowed: they are good only while the links themselves live.
    static std::vector<VqTextHyperLink*> Found(VqKitText& in, int32_t start, int32_t end) {
        VqTList<VqTextHyperLink> out;
        in.FindHyperlinksInRange(out, start, end);
        std::vector<VqTextHyperLink*> links;
        VqTListIterator<VqTextHyperLink> it(out);
        for (VqTextHyperLink* link = it.First(); link; link = it.Next())
            links.push_back(link);
        return links;
    }
    // Every link of the text in list order: range, kind, blocks and own colours.
    static std::string Links(VqKitText& in) {
        std::ostringstream out;
        // A text that has not had a link has no list at all, which gives an empty string here, the
        // same as an empty list.
        if (!in.hyperlinks)
            return out.str();
        VqTListIterator<VqTextHyperLink> it(in.hyperlinks);
        for (VqTextHyperLink* link = it.First(); link; link = it.Next()) {
            int32_t a = 0;
            int32_t b = 0;
            // The range is asked of the link on every call, so two of these strings compare equal
            // only if the links also lie over the same characters.
            link->GetRange(a, b);
            const HyperlinkInfo& info = link->Info().Peek();
            out << a << "-" << b << " kind " << info.kind << " ["
                << std::string(reinterpret_cast<const char*>(info.data1), info.length1) << "]["
                << std::string(reinterpret_cast<const char*>(info.data2), info.length2) << "]";
            // std::hex stays set on a stream, so std::dec must follow each colour; otherwise the
            // offsets of the next link would print in hex, 28 as 1c.
            if (link->HasOwnColor())
                out << " own " << std::hex << link->GetColor() << std::dec;
            if (link->HasOwnVisitedColor())
                out << " visited " << std::hex << link->GetVisitedColor() << std::dec;
            out << (link->IsAttached() ? " attached" : " loose") << ";";
        }
        return out.str();
    }
    // Starts a style walk at the offset, takes one step and keeps the style found there, so the
    // answer comes from the runs in the kit and not from a link's own data.
    static KitStyle StyleAt(VqKitText& in, int32_t offset) {
        KitStyleWalk walk{};
        pgPrepareStyleWalk(in.GetKitObject(), offset, &walk, 0);
        pgWalkNextStyle(&walk);
        // Copied before the next call, which is given a null walk to end this one.
        const KitStyle style = walk.style;
        pgPrepareStyleWalk(in.GetKitObject(), 0, nullptr, 0);
        return style;
    }
    static uint32_t ColorAt(VqKitText& in, int32_t offset) {
        const KitStyle style = StyleAt(in, offset);
        return pgColorToOS(&style.foreColor);
    }
    static uint32_t BitsAt(VqKitText& in, int32_t offset) {
        const KitStyle style = StyleAt(in, offset);
        return KitToQDStyle(&style);
    }
    // The window point in the middle of character offset.
    static VqPoint MiddleOf(VqKitText& in, int32_t offset) {
        // The middle of the character's rectangle is clear of the edges it shares with its
        // neighbours, so a hit there belongs to this character alone.
        KitRect box{};
        pgCharacterRect(in.GetKitObject(), offset, 0, 0, &box);
        return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    // The text's content as the writer makes it with the text's own adaptor (links included).
    static std::string LinkedRtf(VqKitText& in) {
        VqMemoryStream stream;
        PgRtfWriter writer(new PgRtfKitText(in), std::nullopt, FixedFontLookup);
        writer.Write(stream);
        // The bytes are copied with their length, since the stream that holds them goes away on
        // return.
        return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length());
    }
    // Steps on by one character after each hit, so overlapping hits count too: "aa" is found twice
    // in "aaa".
    static size_t Count(const std::string& haystack, const std::string& needle) {
        size_t n = 0;
        for (size_t at = haystack.find(needle); at != std::string::npos;
             at = haystack.find(needle, at + 1))
            ++n;
        return n;
    }
    // Two links with different targets, one with own colours.
    void AddTwoLinks() {
        // The pair differs in everything a link stores: kind, printable against binary data, with
        // and without a second string, with and without own colours. A mix-up between the two, or
        // a lost field, therefore shows in Links().
        Target home;
        home.kind = 5;
        home.data1 = "http://example.org/home";
        home.data2 = "Home";
        Target help;
        help.kind = 3;
        // The length 6 counts the bytes 01, FF, h, e, l, p. The FF escape ends by itself because h
        // is not a hex digit.
        help.data1 = std::string("\x01\xFFhelp", 6);
        help.hasColor = true;
        help.color = 0x0000C0;
        help.hasVisited = true;
        help.visited = 0x112233;
        AddLink(*text, 10, 19, home);
        AddLink(*text, 28, 37, help);
    }

    // Set by SetUp. A test whose host deletes this text sets the pointer to null in the callback,
    // which also keeps a second event from deleting it again.
    VqKitText* text = nullptr;
};

// ---- Searches ----

TEST_F(TextLinks, RangesOverlapByTheThreeRules) {
    // Ranges are half-open. Link 20..30 against query 10..20 fails all rules: 20 <= 10 is false,
    // 20 < 20 is false, and 30 < 20 is false. A caret (s == e) must lie strictly between the ends,
    // so 21 and 29 hit while 20 and 30 do not. The rows with the integer limits would expose a
    // search that adds to or subtracts from the query's offsets.
    const struct {
        int32_t a, b; // the link
        int32_t s, e; // the query
        bool found;
    } cases[] = {
        {20, 30, 10, 20, false}, // touching at the query's end is not enough
        {5, 10, 10, 20, false},  // touching at its start neither
        {12, 15, 10, 20, true},  // the link lies strictly inside
        {10, 20, 10, 20, true},  // the query begins inside (a <= s < b)
        {5, 15, 10, 20, true},   // begins inside
        {15, 25, 10, 20, true},  // ends inside (a < e <= b)
        {10, 15, 10, 20, true},  // begins at its start
        {15, 20, 10, 20, true},  // ends at its end
        {0, 59, 0, 59, true},    // the whole text
        {12, 15, 20, 10, false}, // a reversed query finds nothing
        {20, 30, 21, 21, true},  // a caret strictly inside
        {20, 30, 29, 29, true},
        {20, 30, 20, 20, false}, // a caret at the first offset
        {20, 30, 30, 30, false}, // or at the end
        {20, 30, 5, 5, false},
        {20, 30, INT32_MIN, INT32_MAX, true}, // offsets at their limits
        {20, 30, INT32_MAX, INT32_MAX, false},
        {20, 30, INT32_MIN, INT32_MIN, false},
    };
    for (const auto& c : cases) {
        VqTextHyperLink* link = AddLink(*text, c.a, c.b);
        const std::vector<VqTextHyperLink*> found = Found(*text, c.s, c.e);
        EXPECT_EQ(found.size(), c.found ? 1u : 0u)
            << "link " << c.a << ".." << c.b << " query " << c.s << ".." << c.e;
        // The size check above does not stop the test, so an empty result must not be indexed.
        if (!found.empty()) {
            EXPECT_EQ(found[0], link);
        }
        // Each row starts with an empty list; a link left behind would be counted in the rows
        // after it.
        DropLink(link);
    }
}

// The link at 28 is added before the one at 10, so list order and text order differ and the result
// shows which of them is used. Query 15..30 begins inside the first word pair and ends inside the
// second; the link at 45 is out of reach.
TEST_F(TextLinks, EveryOverlappingLinkIsReportedInListOrderAndAppended) {
    VqTextHyperLink* late = AddLink(*text, 28, 37);
    VqTextHyperLink* early = AddLink(*text, 10, 19);
    AddLink(*text, 45, 50);
    VqTList<VqTextHyperLink> out;
    // This one is put only into the result list and not into the text's list, so its place at the
    // front shows that the search leaves earlier entries alone.
    VqTextHyperLink keep(text);
    out.Append(&keep);
    text->FindHyperlinksInRange(out, 15, 30);
    ASSERT_EQ(out.GetCount(), 3u) << "appended after what the list held";
    EXPECT_EQ(VqTList<VqTextHyperLink>::DataOf(out.NodeAtIndex(0)), &keep);
    EXPECT_EQ(VqTList<VqTextHyperLink>::DataOf(out.NodeAtIndex(1)), late);
    EXPECT_EQ(VqTList<VqTextHyperLink>::DataOf(out.NodeAtIndex(2)), early);
    // Emptying the result must not touch the links, because both lists only point at the same
    // objects.
    out.RemoveAll();
    EXPECT_EQ(text->hyperlinks->GetCount(), 3u) << "the text keeps its links";
}

TEST_F(TextLinks, RangesFollowTheRunsNotTheCachedOffsets) {
    AddLink(*text, 10, 19);
    text->SetSelection(0, 0, 0);
    // Goes straight to the kit, past the text's own methods, so nothing tells the link that it
    // moved. Five characters at offset 0 shift it from 10..19 to 15..24: query 14..15 now only
    // touches it, 14..16 overlaps by one character, and caret 23 is the last one strictly inside.
    ASSERT_NE(pgInsert(text->GetKitObject(), ">>>>>", 5, 0, 2, 0, 0), 0);
    EXPECT_TRUE(Found(*text, 10, 14).empty());
    EXPECT_TRUE(Found(*text, 14, 15).empty());
    EXPECT_EQ(Found(*text, 14, 16).size(), 1u);
    EXPECT_EQ(Found(*text, 23, 23).size(), 1u);
}

TEST_F(TextLinks, APointFindsTheLinkUnderIt) {
    VqTextHyperLink* home = AddLink(*text, 10, 19);
    VqTextHyperLink* help = AddLink(*text, 28, 37);
    // Offsets 10 and 18 are the first and last characters of the link; 19, the comma, is already
    // outside because the end is exclusive.
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 10)), home);
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 18)), home);
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 30)), help);
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 9)), nullptr);
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 19)), nullptr);
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 24)), nullptr);
    EXPECT_EQ(text->FindHyperlinkAtPoint({-5000, -5000}), nullptr);
    // Points at the integer limits must simply miss; sums with such coordinates would overflow.
    EXPECT_EQ(text->FindHyperlinkAtPoint({INT32_MIN, INT32_MAX}), nullptr);
    EXPECT_EQ(text->FindHyperlinkAtPoint({INT32_MAX, INT32_MIN}), nullptr);
}

// The searches walk the runs once for all links; each link's own range (the first unbroken
// stretch of its runs) is the model they must agree with, for every query and every character.
TEST_F(TextLinks, SearchesAgreeWithEachLinksOwnRange) {
    // The fourth link starts at 37, exactly where the second ends, and is added last although it
    // lies before the third. Shared borders and list order are thus both put to the test.
    std::vector<VqTextHyperLink*> links = {AddLink(*text, 10, 19), AddLink(*text, 28, 37),
                                           AddLink(*text, 45, 50), AddLink(*text, 37, 40)};
    // Plain characters typed into the first link cut it in two: its range is the first part.
    KitStyle plain{};
    // The mask selects only the two link fields, and plain holds zeros for them, so the next typed
    // characters lose the link but keep the rest of their look.
    KitStyle mask{};
    mask.linkTag = 1;
    mask.linkValue = 1;
    pgSetSelection(text->GetKitObject(), 13, 13, 0, 0);
    ASSERT_NE(pgSetStyleInfo(text->GetKitObject(), nullptr, &plain, &mask, 0), 0);
    // Position -1 means the caret, set to 13 above. The first link is now 10..13, "XX" is 13..15,
    // and the remainder 15..21 still carries the link's address, as the next line checks. The
    // other links move up by two.
    ASSERT_NE(pgInsert(text->GetKitObject(), "XX", 2, -1, 2, 0, 0), 0);
    ASSERT_EQ(StyleAt(*text, 16).linkValue, reinterpret_cast<intptr_t>(links[0]));
    const int32_t size = text->GetTextSize();
    // The expected answer worked out link by link from GetRange, slow but simple. A link that
    // reports a negative start has no characters and is left out.
    const auto model = [&](int32_t s, int32_t e) {
        std::vector<VqTextHyperLink*> expected;
        for (VqTextHyperLink* link : links) {
            int32_t a = 0;
            int32_t b = 0;
            link->GetRange(a, b);
            if (a < 0)
                continue;
            // The three cases are: the query begins inside the link, the query ends inside it, or
            // the link lies strictly inside the query. The caret rule is separate and applies only
            // when s == e.
            const bool overlaps =
                s < e && ((a <= s && s < b) || (a < e && e <= b) || (s < a && b < e));
            if (overlaps || (s == e && a < s && s < b))
                expected.push_back(link);
        }
        return expected;
    };
    // One offset beyond either end is included. With 61 characters s takes 64 values, which makes
    // 2080 queries with s <= e.
    for (int32_t s = -1; s <= size + 1; ++s)
        for (int32_t e = s; e <= size + 1; ++e)
            ASSERT_EQ(Found(*text, s, e), model(s, e)) << s << ".." << e;
    EXPECT_TRUE(Found(*text, 15, 18).empty()) << "the second part is no part of the link";

    for (int32_t offset = 0; offset < size; ++offset) {
        KitRect box{};
        pgCharacterRect(text->GetKitObject(), offset, 0, 0, &box);
        // box.right is the first pixel past the character, where the next one may begin, so this x
        // checks that both ways of searching settle a shared edge alike.
        for (const int32_t x : {box.left, (box.left + box.right) / 2, box.right - 1, box.right}) {
            const VqPoint point{x, (box.top + box.bottom) / 2};
            VqTextHyperLink* expected = nullptr;
            // KitPoint takes the vertical coordinate first, the reverse of VqPoint. The first link
            // that is hit wins, and the vector has the same order as the text's list.
            for (VqTextHyperLink* link : links)
                if (!expected && link->HitTest(KitPoint{point.y, point.x}))
                    expected = link;
            ASSERT_EQ(text->FindHyperlinkAtPoint(point), expected) << offset << " " << x;
        }
    }
}

TEST_F(TextLinks, ATextWithoutLinksFindsNothingAndStillReportsARemoval) {
    ASSERT_EQ(text->hyperlinks, nullptr);
    EXPECT_TRUE(Found(*text, 0, 59).empty());
    EXPECT_TRUE(Found(*text, 5, 5).empty());
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 3)), nullptr);
    const std::string runs = KitRuns(text->GetKitObject());
    services.styleReports.clear();
    // Built for this text but not added, so the removal has nothing to find.
    VqTextHyperLink stranger(text);
    text->RemoveHyperlink(&stranger);
    text->RemoveHyperlink(nullptr);
    EXPECT_EQ(text->hyperlinks, nullptr);
    EXPECT_EQ(KitRuns(text->GetKitObject()), runs);
    // Each of the two calls leaves one report, for the unknown link and for null alike, while the
    // runs stay unchanged and no list is created.
    EXPECT_EQ(services.styleReports, (std::vector<uint16_t>{500, 500}));
    services.styleReports.clear();
    services.hostEvents.clear();
    text->ReapplyHyperlinkStyles();
    text->RefreshHyperlinkFlags();
    EXPECT_TRUE(services.styleReports.empty()) << "without a list nothing is reported";
    EXPECT_TRUE(services.hostEvents.empty());
}

// ---- Looks ----

TEST_F(TextLinks, AStyleChangeOverALinkKeepsItsUnderlineAndColour) {
    AddLink(*text, 10, 19);
    const uint32_t linkColor = ColorAt(*text, 12);
    // Bit 4 is underline in the QuickDraw style bits.
    ASSERT_EQ(BitsAt(*text, 12) & 4, 4u);
    // The selection reaches past the link on both sides, so offset 6 can show that the new style
    // and colour did take effect on plain text next to it.
    text->SetSelection(5, 25, 0);
    text->SetTextStyles(0x80000000u, 0xFFFFFFFFu, 0, 0, 0); // plain
    text->SetTextColor(0x00FF00, 0, 0);
    for (int32_t offset = 10; offset < 19; ++offset) {
        EXPECT_EQ(BitsAt(*text, offset) & 4, 4u) << offset;
        EXPECT_EQ(ColorAt(*text, offset), linkColor) << offset;
    }
    EXPECT_EQ(ColorAt(*text, 6), 0x00FF00u);
    EXPECT_EQ(BitsAt(*text, 6) & 4, 0u);
}

// A link whose characters were all deleted keeps its old offsets in its cache; restyling must
// not hand them to characters typed there since.
TEST_F(TextLinks, RestylingLeavesALinkWithoutCharactersAlone) {
    AddLink(*text, 10, 19);
    // Deletes 5..25, which holds all of 10..19, so no run names the link any more.
    const select_pair gone{5, 25};
    ASSERT_NE(pgDelete(text->GetKitObject(), &gone, 0), 0);
    KitStyle plain{};
    KitStyle mask{};
    mask.linkTag = 1;
    mask.linkValue = 1;
    // An empty range at the caret: the style is meant for what is typed next, and without it the
    // new words might take over link fields from their surroundings.
    const select_pair at{5, 5};
    pgSetSelection(text->GetKitObject(), 5, 5, 0, 0);
    ASSERT_NE(pgSetStyleInfo(text->GetKitObject(), &at, &plain, &mask, 0), 0);
    // The 15 new characters cover 5..20 and so lie over the old offsets 10..19. A restyling that
    // trusted those offsets would mark them as a link, which the loop below would see.
    ASSERT_NE(pgInsert(text->GetKitObject(), "new words typed", 15, 5, 2, 0, 0), 0);
    text->ReapplyHyperlinkStyles();
    for (int32_t offset = 0; offset < pgTextSize(text->GetKitObject()); ++offset)
        EXPECT_EQ(StyleAt(*text, offset).linkTag, 0) << offset;
    EXPECT_TRUE(Found(*text, 0, 100).empty());
    // The link has lost its characters but not its place in the list; only a removal takes it out.
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
}

// ---- Flags from the host ----

TEST_F(TextLinks, FlagsComeFromTheHostForEveryLinkInOrder) {
    AddTwoLinks();
    // Cut to 16 bits, 0x10001 becomes 1, the value that the loop at the end expects of both links.
    services.hostAnswers[201] = 0x10001; // stored as 16 bits
    services.hostEvents.clear();
    text->RefreshHyperlinkFlags();
    ASSERT_EQ(services.hostEvents.size(), 2u);
    EXPECT_EQ(services.hostEvents[0].event, 201);
    EXPECT_EQ(services.hostEvents[0].data1, "http://example.org/home");
    EXPECT_EQ(services.hostEvents[1].kind, 3);
    VqTListIterator<VqTextHyperLink> it(text->hyperlinks);
    for (VqTextHyperLink* link = it.First(); link; link = it.Next())
        EXPECT_EQ(link->GetFlags(), 1);
}

TEST_F(TextLinks, AHostThatDeletesALinkWhileAskedIsSurvived) {
    AddTwoLinks();
    VqTextHyperLink* second = VqTList<VqTextHyperLink>::DataOf(text->hyperlinks->GetTail());
    services.hostAnswers[201] = 1;
    int calls = 0;
    // The counter moves only on event 201, because && stops before calls++ for other events. The
    // second link is thus deleted while the first is being asked about, and must not be asked
    // about itself.
    services.onHost = [&](int16_t event, void*) {
        if (event == 201 && calls++ == 0)
            DropLink(second);
    };
    text->RefreshHyperlinkFlags();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(text->hyperlinks->GetCount(), 1u);
    EXPECT_EQ(VqTList<VqTextHyperLink>::DataOf(text->hyperlinks->GetHead())->GetFlags(), 1);
}

TEST_F(TextLinks, AHostThatDeletesTheAskedLinkOrTheTextIsSurvived) {
    AddTwoLinks();
    services.hostAnswers[201] = 1;
    // Deletes the head of the list on each question. The first question is about the first link;
    // once that is gone the second is the head and goes the same way, so the list ends up empty
    // but still exists.
    services.onHost = [&](int16_t event, void*) {
        if (event == 201 && text->hyperlinks->GetHead())
            DropLink(VqTList<VqTextHyperLink>::DataOf(text->hyperlinks->GetHead()));
    };
    text->RefreshHyperlinkFlags();
    EXPECT_EQ(text->hyperlinks->GetCount(), 0u);

    AddTwoLinks();
    const int32_t live = VqKitText::LiveCount();
    services.onHost = [&](int16_t event, void*) {
        if (event == 201 && text) {
            // The document must let go of the text before the delete, or it would keep a pointer
            // to a dead object.
            document->SetMainText(nullptr);
            delete text;
            text = nullptr;
        }
    };
    // The callback clears the member during the call, so the call is made through a local copy.
    // That copy dangles afterwards, hence only the live count is checked.
    VqKitText* asked = text;
    asked->RefreshHyperlinkFlags();
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(VqKitText::LiveCount(), live - 1);
}

TEST_F(TextLinks, AHostThatDeletesTheDocumentWhileAskedIsSurvived) {
    AddTwoLinks();
    const int32_t live = VqKitText::LiveCount();
    services.hostAnswers[201] = 1;
    int calls = 0;
    services.onHost = [&](int16_t event, void*) {
        // Takes the main text down together with its document, which the live count confirms. The
        // member text still holds the old address here and must not be used after the call.
        if (event == 201 && calls++ == 0)
            document.reset();
    };
    text->RefreshHyperlinkFlags();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(VqKitText::LiveCount(), live - 1);
}

// Content that streamed in through the kept reader holds its links when the archive pass ends;
// rebuilding then asks the host about them, and the host may delete the text.
TEST_F(TextLinks, AHostThatDeletesALoadedTextWhileAskedIsSurvived) {
    // The same load runs twice: first with a host that only answers, to show what the content
    // becomes, then with one that deletes the text in the middle of the question.
    for (const bool deletes : {false, true}) {
        VqKitText* loaded = AddText(*document, {0, 600, 300, 700}, "");
        {
            VqMemoryStream empty;
            VqArchive archive(&empty, 1, VqArchive::kDocument);
            // This pass leaves the text with a reader waiting for content, as the check after it
            // requires; the bytes written below are then fed to that reader by OnStreamChanged.
            loaded->ResolveAfterLoad(archive);
        }
        ASSERT_NE(loaded->rtfReader, nullptr);
        auto* stream = new VqMemoryStream();
        loaded->SetStream(new VqSharedStream(stream, 0), 0);
        const std::string rtf = "{\\rtf1 a{\\vqlink4 bc{\\*\\vqlinkinfotxt t}}d}";
        stream->Write(rtf.data(), static_cast<uint32_t>(rtf.size()));
        VqStreamNotice notice{stream, 1};
        loaded->OnStreamChanged(&notice);
        const int32_t live = VqKitText::LiveCount();
        // Cleared after the content has arrived, so the count of 201 events below covers only what
        // EndArchive causes.
        services.hostEvents.clear();
        services.hostAnswers[201] = 1;
        services.onHost = [&](int16_t event, void*) {
            if (event == 201 && deletes && loaded) {
                delete document->RemoveChild(loaded);
                loaded = nullptr;
            }
        };
        {
            VqMemoryStream empty;
            VqArchive archive(&empty, 1, VqArchive::kDocument);
            loaded->EndArchive(archive);
        }
        // The callback refers to loaded and deletes, which end with this round of the loop, so it
        // must not outlive it.
        services.onHost = nullptr;
        if (deletes) {
            EXPECT_EQ(loaded, nullptr);
            EXPECT_EQ(VqKitText::LiveCount(), live - 1);
            EXPECT_EQ(services.CountHostEvents(201), 1u);
        } else {
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(TextOf(*loaded), "abcd");
            // The content is a, bc, d, and the link covers the middle group: offsets 1 up to 3.
            EXPECT_EQ(Links(*loaded), "1-3 kind 4 [t][] attached;");
            EXPECT_FALSE(services.hostEvents.empty());
            VqTListIterator<VqTextHyperLink> it(loaded->hyperlinks);
            EXPECT_EQ(it.First()->GetFlags(), 1) << "the host's answer is the link's flags";
            delete document->RemoveChild(loaded);
        }
    }
}

// ---- Links through the text's RTF ----

TEST_F(TextLinks, TheWriterDescribesOnlyTheTextsOwnLinks) {
    AddTwoLinks();
    const std::string rtf = LinkedRtf(*text);
    EXPECT_NE(rtf.find("{\\vqlink5 home page{\\*\\vqlinkinfotxt http://example.org/home}"
                       "{\\*\\vqlinkdesctxt Home}}"),
              std::string::npos)
        << rtf;
    // The help data holds bytes 01 and FF, so it is written as hex in an infobin group, where
    // 68656c70 is "help". Colours keep red in the lowest byte: 0x0000C0 gives red 192, and
    // 0x112233 gives red 0x33 = 51, green 0x22 = 34, blue 0x11 = 17. With an empty second string
    // there is no description group.
    EXPECT_NE(rtf.find("{\\vqlink3 help page{\\*\\vqlinkinfobin 01ff68656c70}"
                       "\\vqlinkcred192\\vqlinkcgreen0\\vqlinkcblue0"
                       "\\vqlinkvred51\\vqlinkvgreen34\\vqlinkvblue17}"),
              std::string::npos)
        << rtf;

    // Runs that name no link of this text (a stale address, another text's link) are text.
    auto other = std::make_unique<VqTextHyperLink>(text);
    KitStyle style{};
    KitStyle mask{};
    style.linkTag = VqTextHyperLink::kLinkTag;
    mask.linkTag = 1;
    mask.linkValue = 1;
    // Values with the link tag that match no entry of the list: a live link that was not added,
    // and two numbers that are no object's address. The writer has to look the value up in the
    // list and must not follow it as a pointer.
    const intptr_t values[] = {reinterpret_cast<intptr_t>(other.get()), 0x1234, -1};
    for (const intptr_t value : values) {
        style.linkValue = value;
        const select_pair range{45, 50};
        ASSERT_NE(pgSetStyleInfo(text->GetKitObject(), &range, &style, &mask, 0), 0);
        EXPECT_EQ(Count(LinkedRtf(*text), "\\vqlink5"), 1u) << value;
        EXPECT_EQ(Count(LinkedRtf(*text), "\\vqlink3"), 1u) << value;
    }
}

TEST_F(TextLinks, TwoLinksSurviveACopy) {
    AddTwoLinks();
    const std::string links = Links(*text);
    ASSERT_EQ(links, "10-19 kind 5 [http://example.org/home][Home] attached;"
                     "28-37 kind 3 [" +
                         std::string("\x01\xFFhelp", 6) + "][] own c0 visited 112233 attached;");
    const std::string runs = KitRuns(text->GetKitObject(), false);
    auto* copy = dynamic_cast<VqKitText*>(text->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hyperlinks, nullptr) << "a copy has links only once it reads its content";
    document->AddChild(copy);
    // Joining a document gives the copy its handle, and with it the content and links, so this has
    // to come before the comparisons.
    ASSERT_NE(copy->GetKitObject(), 0u);
    EXPECT_EQ(TextOf(*copy), kContent);
    EXPECT_EQ(Links(*copy), links);
    EXPECT_EQ(KitRuns(copy->GetKitObject(), false), runs);
    // The copy's links are its own.
    VqTListIterator<VqTextHyperLink> it(copy->hyperlinks);
    // Offset 12 lies in the home link and 30 in the help link. The runs there must carry the
    // addresses of the copy's own link objects; addresses of the source's links would be left
    // dangling once the source is deleted.
    for (VqTextHyperLink* link = it.First(); link; link = it.Next()) {
        EXPECT_EQ(link->GetText(), copy);
        EXPECT_EQ(StyleAt(*copy, 12).linkValue == reinterpret_cast<intptr_t>(link) ||
                      StyleAt(*copy, 30).linkValue == reinterpret_cast<intptr_t>(link),
                  true);
    }
    EXPECT_EQ(text->FindHyperlinkAtPoint(MiddleOf(*text, 12))->GetText(), text);
}

TEST_F(TextLinks, TwoLinksSurviveLeavingAndJoiningAParent) {
    VqFrameContainer* frame = AddFrame({20, 20, 420, 320});
    VqKitText* inner = AddText(*frame, {0, 0, 400, 300}, kContent);
    ASSERT_NE(inner->GetKitObject(), 0u);
    AddLink(*inner, 0, 5);
    AddLink(*inner, 50, 55);
    const std::string links = Links(*inner);
    // RemoveChild hands the item over, and the unique_ptr keeps it from leaking if a check ends
    // the test before it is added again.
    std::unique_ptr<VqItem> taken(frame->RemoveChild(inner));
    EXPECT_EQ(inner->GetKitObject(), 0u);
    // Without a parent the text has no handle, and its links exist as groups in its stored RTF,
    // one for each link.
    EXPECT_EQ(Count(Stream0(*inner), "\\vqlink5"), 2u);
    frame->AddChild(taken.release());
    ASSERT_NE(inner->GetKitObject(), 0u);
    EXPECT_EQ(Links(*inner), links);
}

// Reads a document into the window and, as the engine's stream reader does, gives it its
// handle before its pass ends, so that its host events reach the callback.
class WindowDocInstance : public ShownDocInstance {
public:
    // With a null handle the loaded document is left as it is; the writing side uses it that way.
    explicit WindowDocInstance(HWND window, foDocumentDefaults* handle = nullptr)
        : ShownDocInstance(window), handle_(handle) {}
    void AttachLoadedDocument(VqObject* loaded, VqWindowLink link) override {
        // Comes before the base class call, since questions to the host raised from there on must
        // already carry this handle.
        if (auto* document = dynamic_cast<foDocument*>(loaded); document && handle_)
            document->SetDocumentDefaults(handle_);
        ShownDocInstance::AttachLoadedDocument(loaded, link);
    }

private:
    foDocumentDefaults* handle_;
};

TEST_F(TextLinks, TwoLinksSurviveADocumentRoundTrip) {
    AddTwoLinks();
    VqFrameContainer* frame = AddFrame({20, 400, 420, 600});
    VqKitText* inner = AddText(*frame, {0, 0, 400, 200}, "caption link here");
    // Offsets 8..12 are the word "link" in the caption. Its kind and strings differ from those of
    // the main text's links, so links that landed in the wrong text would be noticed.
    AddLink(*inner, 8, 12, Target{7, "x", "y"});
    const std::string mainLinks = Links(*text);
    const std::string innerLinks = Links(*inner);
    const std::string mainRuns = KitRuns(text->GetKitObject(), false);

    VqMemoryStream bytes;
    WindowDocInstance(window).WriteDocument(*document, bytes, 0);
    bytes.Seek(0);
    // Declared before the object that is read, so it is destroyed after the document that refers
    // to it. Its address also tells the loaded document's events from those of the source.
    foDocumentDefaults readHandle;
    std::unique_ptr<VqObject> object(
        WindowDocInstance(window, &readHandle).ReadFromStream(bytes, window));
    auto* read = dynamic_cast<foDocument*>(object.get());
    ASSERT_NE(read, nullptr);
    VqKitText* mainBack = read->GetMainText();
    ASSERT_NE(mainBack, nullptr);
    ASSERT_NE(mainBack->GetKitObject(), 0u);
    EXPECT_EQ(TextOf(*mainBack), kContent);
    EXPECT_EQ(Links(*mainBack), mainLinks);
    EXPECT_EQ(KitRuns(mainBack->GetKitObject(), false), mainRuns);

    VqKitText* innerBack = nullptr;
    VqItemList children = read->GetChildren();
    VqItemListIterator it(&children);
    // Goes one level deep, into the frames among the document's children; the test made one frame
    // with one text, so the text found is the one wanted.
    for (VqItem* item = it.First(); item; item = it.Next())
        if (auto* f = dynamic_cast<VqFrameContainer*>(item)) {
            VqItemList inside = f->GetChildren();
            VqItemListIterator in(&inside);
            for (VqItem* child = in.First(); child; child = in.Next())
                if (auto* t = dynamic_cast<VqKitText*>(child))
                    innerBack = t;
        }
    ASSERT_NE(innerBack, nullptr);
    ASSERT_NE(innerBack->GetKitObject(), 0u);
    EXPECT_EQ(Links(*innerBack), innerLinks);

    // Whether a link was followed is never stored: the loaded text asks the host once a link.
    std::vector<std::string> asked;
    for (const auto& notice : services.hostEvents)
        if (notice.handle == &readHandle && notice.event == 201)
            asked.push_back(notice.data1);
    // Sorted because the order in which the two texts are loaded is not part of the rule. The byte
    // 01 sorts before h, and h before x. A link asked about twice would make the list longer and
    // fail.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{std::string("\x01\xFFhelp", 6),
                                               "http://example.org/home", "x"}));
}

// The writer makes one group per style run; a link whose characters differ in size is cut
// into groups, which read back as the one link they were.
TEST_F(TextLinks, ALinkCutIntoRunsReadsBackAsOneLink) {
    AddTwoLinks();
    KitStyle big{};
    KitStyle mask{};
    // Point sizes are fixed-point with 16 fraction bits, so this is 20 points. The mask of -1 sets
    // all bits, and the zero fields of the mask leave the rest of the style alone.
    big.pointSize = 20 << 16;
    mask.pointSize = -1;
    // Splits the home link 10..19 into runs 10..13, 13..15 and 15..19, which is why three groups
    // are expected in the RTF.
    const select_pair middle{13, 15};
    ASSERT_NE(pgSetStyleInfo(text->GetKitObject(), &middle, &big, &mask, 0), 0);
    const std::string links = Links(*text);
    ASSERT_EQ(Count(LinkedRtf(*text), "\\vqlink5"), 3u);
    auto* copy = dynamic_cast<VqKitText*>(text->Clone());
    document->AddChild(copy);
    ASSERT_NE(copy->GetKitObject(), 0u);
    EXPECT_EQ(Links(*copy), links);
    EXPECT_EQ(KitRuns(copy->GetKitObject(), false), KitRuns(text->GetKitObject(), false));

    // Two links of equal targets that only touch are separate when their groups are not
    // neighbours in the RTF.
    auto* other = AddText(*document, {0, 600, 300, 700}, "");
    // The plain space takes offset 2, so "ab" is 0..2 and "cd" 3..5: equal targets, yet two links.
    // "ef" follows "cd" directly at 5..7 but has target u, so it is not joined either.
    const std::string rtf = "{\\rtf1{\\vqlink4 ab{\\*\\vqlinkinfotxt t}} {\\vqlink4 cd"
                            "{\\*\\vqlinkinfotxt t}}{\\vqlink4 ef{\\*\\vqlinkinfotxt u}}}";
    PgRtfReader(new PgRtfKitText(*other), 0).ReadBytes(rtf.data(), rtf.size());
    EXPECT_EQ(Links(*other), "0-2 kind 4 [t][] attached;3-5 kind 4 [t][] attached;"
                             "5-7 kind 4 [u][] attached;");
}

TEST_F(TextLinks, LinksReadThroughAWriteOnlyAdaptorAreDropped) {
    const std::string rtf = "{\\rtf1 ab{\\vqlink4 cd{\\*\\vqlinkinfotxt t}}ef}";
    // Seen through a const reference the text cannot be given links, so the characters are read
    // and the link is let go. The second read uses the same bytes on the non-const text and does
    // produce a link, which shows that the RTF is not the cause.
    const VqKitText& seen = *text;
    PgRtfReader(new PgRtfKitText(seen), 0).ReadBytes(rtf.data(), rtf.size());
    EXPECT_EQ(text->hyperlinks, nullptr);
    PgRtfReader(new PgRtfKitText(*text), 0).ReadBytes(rtf.data(), rtf.size());
    ASSERT_NE(text->hyperlinks, nullptr);
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
}

TEST_F(TextLinks, ALinkGroupWithoutCharactersIsDropped) {
    VqKitText* other = AddText(*document, {0, 600, 300, 700}, "");
    // The first link group has a target but no characters and the second has neither. Only the
    // third has one, d at offset 3, and it alone becomes a link.
    const std::string rtf = "{\\rtf1 a{\\vqlink4{\\*\\vqlinkinfotxt t}}b{\\vqlink4 }c"
                            "{\\vqlink6 d{\\*\\vqlinkinfotxt v}}}";
    PgRtfReader(new PgRtfKitText(*other), 0).ReadBytes(rtf.data(), rtf.size());
    EXPECT_EQ(TextOf(*other), "abcd");
    EXPECT_EQ(Links(*other), "3-4 kind 6 [v][] attached;");
}

// Reading links with each allocation refused in turn: a read that fails leaves the text with
// its characters, runs and links as they were, and no link object behind.
TEST_F(TextLinks, AReadRefusedAnyAllocationLeavesTheLinksAsTheyWere) {
    const std::string rtf = "{\\rtf1 one {\\vqlink5 home{\\*\\vqlinkinfotxt h}} two "
                            "{\\b{\\vqlink3 help{\\*\\vqlinkdesctxt d}}} three}";
    // Round n refuses the n-th allocation, starting each time from a new text with one link and
    // the caret at 20, so that a failure in one round cannot affect the next.
    for (size_t n = 1; n < 5000; ++n) {
        VqKitText* into = AddText(*document, {0, 600, 300, 700}, kContent);
        ASSERT_NE(into->GetKitObject(), 0u);
        AddLink(*into, 0, 5);
        pgSetSelection(into->GetKitObject(), 20, 20, 0, 0);
        const std::string runs = KitRuns(into->GetKitObject(), false);
        const std::string links = Links(*into);
        // Taken after the old link was added; a higher count after a failed read means that a link
        // object was left behind.
        const size_t allLinks = VqHyperLink::CountAll();
        VqAllocHook hook;
        hook.failAt = n;
        // Installed only around the read, so n counts the allocations of the reader and not those
        // of the setup or of the strings compared afterwards.
        VqAllocHook::Install(&hook);
        bool failed = false;
        try {
            PgRtfReader(new PgRtfKitText(*into), 0).ReadBytes(rtf.data(), rtf.size());
        } catch (const VqException&) {
            // A refusal may arrive as either exception type; both count as a failed read and must
            // leave the same state.
            failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        VqAllocHook::Remove();
        if (failed) {
            EXPECT_EQ(TextOf(*into), kContent) << n;
            EXPECT_EQ(KitRuns(into->GetKitObject(), false), runs) << n;
            EXPECT_EQ(Links(*into), links) << n;
            EXPECT_EQ(VqHyperLink::CountAll(), allLinks) << n;
        } else {
            // One old link and two from the RTF. This also holds when a refusal was absorbed and
            // the read went through all the same.
            EXPECT_EQ(Count(Links(*into), "attached"), 3u) << n;
        }
        delete document->RemoveChild(into);
        // Success alone is not enough to stop, since the refused request may have been absorbed.
        // Fewer requests than n means that the refusal was not reached: if a read makes 40
        // requests, round 41 is the first complete one and ends the test.
        if (!failed && hook.requests < n)
            return;
    }
    // Reached only if all 4999 rounds failed or hit their refusal; without this the test would
    // pass although no read had been seen to run undisturbed.
    ADD_FAILURE() << "the read never ran without a refusal";
}

} // namespace
