// Text links over the real text kit: the runs that carry them, ranges recomputed after edits,
// the look applied and taken off, hit tests from the kit's character boxes, the selection rule,
// their requests and commands, and a text or document that goes away under them.
#include "link_fixture.h"

#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"

#include <utility>

namespace {

// Each test starts from one text in the fixture's document and compares what a link reports with
// the styles the kit really stores. The kit's runs carry the link's tag and address, and the
// link's range is worked out again from them.
class TextLinks : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // Seventeen characters; offsets 6 to 10, the range most tests link, cover "wide", with 10
        // being the space after it.
        text = AddText("hello wide world!");
    }
    // Both ends come back as one pair, so a single comparison checks them together.
    std::pair<int32_t, int32_t> Range(VqTextHyperLink& link) {
        int32_t start = 0;
        int32_t end = 0;
        link.GetRange(start, end);
        return {start, end};
    }
    // Sets the style bits and colour of [start, end) directly in the kit.
    void Format(int32_t start, int32_t end, uint32_t bits, uint32_t color) {
        KitStyle style{};
        KitStyle mask{};
        QDStyleToKit(bits, &style);
        // A set mask entry tells the kit to take that field from the style. With every entry set,
        // bits missing from the argument are switched off rather than left as they were.
        for (uint16_t& entry : mask.styles)
            entry = 1;
        // The low byte carries red: 0x0000FF is red in these tests.
        pgOSToPgColor(color, &style.foreColor);
        mask.foreColor = color_value{1, 1, 1, 0};
        const select_pair range{start, end};
        pgSetStyleInfo(Kit(*text), &range, &style, &mask, 0);
    }
    // The document holds the text as a child, so this pointer does not own it. It dangles once a
    // test deletes the text or the document.
    VqKitText* text = nullptr;
};

TEST_F(TextLinks, RunsCarryTheTagAndTheLinksFullAddress) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    EXPECT_EQ(link->IsAttached(), 1);
    EXPECT_EQ(Range(*link), std::make_pair(6, 10));
    // Going over the whole text also checks the neighbours: 5 and 10 must stay plain, since the
    // end is exclusive.
    for (int32_t offset = 0; offset < 17; ++offset) {
        const KitStyle style = StyleAt(*text, offset);
        const bool inside = offset >= 6 && offset < 10;
        EXPECT_EQ(style.linkTag, inside ? 2 : 0) << offset;
        // The run stores the link's address as a pointer-wide integer, so a run leads straight
        // back to its link object.
        EXPECT_EQ(style.linkValue, inside ? reinterpret_cast<intptr_t>(link) : 0) << offset;
        EXPECT_EQ(ColorAt(*text, offset), inside ? 0xFF0000u : 0u) << offset;
        EXPECT_EQ(BitsAt(*text, offset) & 4, inside ? 4u : 0u) << offset;
    }
    // The list exists only after a first link has joined; a text that never took one keeps a null
    // pointer here.
    ASSERT_NE(text->hyperlinks, nullptr);
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
    EXPECT_GT(services.CountHostEvents(500), 0u) << "adding reports the text's settings";
}

TEST_F(TextLinks, TextInsertedInTheMiddleSplitsItAndTheFirstStretchStays) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    // Typing in its middle with a plain style.
    text->SetSelection(8, 8, 0);
    // The style is all zero and the mask names just the two link fields, so the caret drops the
    // link while its other settings stay.
    KitStyle plain{};
    KitStyle mask{};
    mask.linkTag = 1;
    mask.linkValue = 1;
    // A null range means the current selection, which is why the caret has to be at 8 before this
    // call.
    ASSERT_TRUE(pgSetStyleInfo(Kit(*text), nullptr, &plain, &mask, 0));
    // Position -1 inserts at the caret, here 8, with the caret's pending style.
    ASSERT_TRUE(pgInsert(Kit(*text), "XX", 2, -1, 0, 0, 0));
    EXPECT_EQ(TextOf(*text), "hello wiXXde world!");
    EXPECT_EQ(StyleAt(*text, 8).linkTag, 0);
    EXPECT_EQ(StyleAt(*text, 10).linkValue, reinterpret_cast<intptr_t>(link));
    // The link's characters now lie at 6..8 and 10..12. The second stretch still carries the
    // address, but the range stops at the first gap.
    EXPECT_EQ(Range(*link), std::make_pair(6, 8));
}

TEST_F(TextLinks, TheRangeFollowsEditsBeforeIt) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    text->SetSelection(0, 0, 0);
    // Three characters ahead of the link move its runs, and with them the recomputed range, from
    // 6..10 to 9..13.
    InsertText(*text, 0, ">>>");
    EXPECT_EQ(Range(*link), std::make_pair(9, 13));
}

TEST_F(TextLinks, ALinkJoinsOnlyItsOwnTextAndOnlyOnce) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    EXPECT_THROW(text->AddHyperlink(link), VqException);
    VqKitText* other = AddText("another text", {0, 300, 300, 400});
    // The link was built for the first text, so another text refuses it.
    EXPECT_THROW(other->AddHyperlink(link), VqException);
    // The reverse case: a link built for the other text. It is refused below, so the test keeps
    // ownership and frees it itself.
    auto stranger = std::make_unique<VqTextHyperLink>(other);
    stranger->SetRange(0, 3);
    EXPECT_THROW(text->AddHyperlink(stranger.get()), VqException);
    // The refused calls must leave no trace: no second entry, no list created in the other text
    // and no tag in its runs.
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
    EXPECT_EQ(other->hyperlinks, nullptr);
    EXPECT_EQ(StyleAt(*other, 0).linkTag, 0);
}

TEST_F(TextLinks, SetRangeWhileAttachedChangesNothing) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    // Once attached, the range comes from the runs in the text, so a value set by hand has no
    // effect.
    link->SetRange(0, 3);
    EXPECT_EQ(Range(*link), std::make_pair(6, 10));
    VqTextHyperLink loose(text);
    loose.SetRange(1, 2);
    loose.RecomputeRange(0);
    int32_t start = 0;
    int32_t end = 0;
    loose.RecomputeRange(0); // no run carries it: the stored values stay
    EXPECT_EQ(loose.IsAttached(), 0);
    loose.GetRange(start, end);
    // With no run carrying it, the link reports -1..-1 and not the 1..2 set above.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(-1, -1));
}

TEST_F(TextLinks, AClickOnePixelRightOfTheLastCharacterHits) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    KitRect last{};
    // The end is exclusive, so 9 is the last character of 6..10.
    pgCharacterRect(Kit(*text), 9, 0, 0, &last);
    ASSERT_GT(last.right, last.left);
    const int32_t middle = (last.top + last.bottom) / 2;
    // KitPoint takes the vertical position first. This point lies in the right half of the last
    // character, where the kit rounds to offset 10. A hit test that merely compared this offset
    // with 6..10 would miss, so the character's box has to decide.
    const KitPoint edge{middle, last.right - 1};
    EXPECT_EQ(pgPtToChar(Kit(*text), &edge, 0), 10) << "the point rounds to the link's end";
    EXPECT_EQ(link->HitTest(edge), 1);

    KitRect first{};
    pgCharacterRect(Kit(*text), 6, 0, 0, &first);
    EXPECT_EQ(link->HitTest(KitPoint{middle, first.left + 1}), 1);
    KitRect before{};
    pgCharacterRect(Kit(*text), 1, 0, 0, &before);
    // Character 1 lies before the link and 13 after it, both on the same line, so only the
    // horizontal position can rule them out.
    EXPECT_EQ(link->HitTest(KitPoint{middle, before.left + 1}), 0);
    KitRect beyond{};
    pgCharacterRect(Kit(*text), 13, 0, 0, &beyond);
    EXPECT_EQ(link->HitTest(KitPoint{middle, beyond.left + 1}), 0);
    // Here the horizontal position is the one that hit before, so the vertical one must rule it
    // out.
    EXPECT_EQ(link->HitTest(KitPoint{last.bottom + 50, last.right - 1}), 0) << "below the line";
}

TEST_F(TextLinks, DetachingLeavesBlackWithoutTheLinkBits) {
    Format(6, 10, 1 | 4, 0x0000FF); // bold and underline in red
    auto* link = new VqTextHyperLink(text);
    link->SetRange(6, 10);
    text->AddHyperlink(link);
    // Removal does not bring back what was there before the link: the red turns black, and the
    // underline goes although the text had it first, because the link uses the same bit.
    text->RemoveHyperlink(link);
    for (int32_t offset = 6; offset < 10; ++offset) {
        EXPECT_EQ(ColorAt(*text, offset), 0u) << offset;
        EXPECT_EQ(BitsAt(*text, offset), 1u) << "bold stays, the link's underline goes";
        EXPECT_EQ(StyleAt(*text, offset).linkTag, 0);
        EXPECT_EQ(StyleAt(*text, offset).linkValue, 0);
    }
    EXPECT_EQ(text->hyperlinks->GetCount(), 0u);
    // RemoveHyperlink gives the link back to the caller, who has to delete it.
    delete link;
}

TEST_F(TextLinks, TheVisitedColourShowsOnlyWithEditingSwitchedOff) {
    // The engine-wide style has the bits 4 and 2, together 6. This differs from the plain
    // underline, 4, so the checks can tell which of the two was applied.
    services.browserInfo.linkStyle = 4 | 2;
    foDocumentDefaults* shown = services.windowHandle;
    // The window shows no open document: the services name none, nor does the document.
    services.windowHandle = nullptr;
    document->SetDocumentDefaults(nullptr);
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    EXPECT_EQ(BitsAt(*text, 6), 4u) << "outside an open document's window: underline";
    // Flag 1 marks the link visited, yet the ordinary link colour stays as long as editing is not
    // switched off.
    link->SetFlags(1);
    EXPECT_EQ(ColorAt(*text, 6), services.browserInfo.linkColor) << "editable: the link colour";

    // This handle lives on the stack, so the services must stop pointing at it before the test
    // returns; the last lines put the saved one back.
    foDocumentDefaults handle;
    handle.editingOff = 1;
    services.windowHandle = &handle;
    // The flag already has this value. Setting it again makes the link style its runs anew, now
    // under the new handle.
    link->SetFlags(1);
    EXPECT_EQ(ColorAt(*text, 6), services.browserInfo.visitedColor);
    EXPECT_EQ(BitsAt(*text, 6), 6u) << "the engine-wide link style";
    link->SetFlags(0);
    EXPECT_EQ(ColorAt(*text, 6), services.browserInfo.linkColor) << "not visited";
    services.windowHandle = shown;
    document->SetDocumentDefaults(shown);
}

TEST_F(TextLinks, OwnColoursAndSettingChangesRestyleTheRuns) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    link->SetOwnColor(0x00CC00);
    EXPECT_EQ(ColorAt(*text, 7), 0x00CC00u);
    // Dropping the own colour returns the link to the shared colours, which are changed next.
    link->ClearOwnColor();
    SetLinkColors(0x336699, 0x996633);
    // The link is already in the text, so the new shared colours have to be carried into its runs.
    // The first of the two, the unvisited colour, is expected.
    VqHyperLink::UpdateAllAppearances();
    EXPECT_EQ(ColorAt(*text, 7), 0x336699u);
}

TEST_F(TextLinks, ATextLinkCannotBeMadeByClassIdentifier) {
    // Touching the registry before the hook goes in keeps any block it takes on first use out of
    // the hook's counts. Such a block would stay allocated and upset the comparison of requests
    // and releases below.
    VqHyperLink::AllHyperlinks();
    const size_t links = VqHyperLink::CountAll();
    const int texts = VqKitText::LiveCount();
    const int documents = LiveDocuments();
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    EXPECT_THROW(ClassInfo::CreateObject(ClassKey(VqTextHyperLink::kClassId), nullptr),
                 VqException);
    VqAllocHook::Remove();
    EXPECT_EQ(VqHyperLink::CountAll(), links);
    EXPECT_EQ(VqKitText::LiveCount(), texts);
    EXPECT_EQ(LiveDocuments(), documents);
    EXPECT_EQ(VqHyperLink::AllHyperlinks().CheckInvariants(), nullptr);
    // At least one block must have been taken, or the equal counts below would prove nothing.
    EXPECT_GT(hook.requests, 0u);
    EXPECT_EQ(hook.releases, hook.requests) << "every block it took went back";
}

TEST_F(TextLinks, TypingAtACaretInsideTheRangeTakesTheLinksStyle) {
    text->SetSelection(8, 8, 0); // placed before the link exists
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    // The caret keeps a pending style apart from the runs. If adding the link left that style
    // alone, Z would come in plain and split the link at 8.
    ASSERT_TRUE(pgInsert(Kit(*text), "Z", 1, -1, 0, 0, 0));
    EXPECT_EQ(TextOf(*text), "hello wiZde world!");
    EXPECT_EQ(StyleAt(*text, 8).linkTag, 2);
    EXPECT_EQ(StyleAt(*text, 8).linkValue, reinterpret_cast<intptr_t>(link));
    EXPECT_EQ(ColorAt(*text, 8), 0xFF0000u);
    // The typed character joins the link, so the range grows by one at its end.
    EXPECT_EQ(Range(*link), std::make_pair(6, 11));
}

TEST_F(TextLinks, TheSelectionRule) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    const struct {
        int32_t start, end;
        int in;
    } cases[] = {
        {0, 0, 0},   {0, 5, 0},  {6, 6, 1},  {10, 10, 1},
        {11, 12, 0}, {2, 15, 1}, {8, 12, 1}, {3, 7, 1},
    };
    // A caret counts at both ends, 6 and 10, although 10 is outside the linked characters. A
    // partial overlap such as 3..7 or 8..12 counts, as does a selection around the whole link.
    // 0..5 and 11..12 each stop one short of it.
    for (const auto& c : cases) {
        text->SetSelection(c.start, c.end, 0);
        EXPECT_EQ(link->IsInSelection(), c.in) << c.start << ".." << c.end;
    }
}

TEST_F(TextLinks, ColourSetsActOnlyOnALinkInTheSelection) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kNormalColor;
    block.seen = foHyperlinkProp::kNormalColor;
    block.normalColor = 0x0080FF;
    PropertyRequest request = Request(block, 0, 44);
    text->SetSelection(0, 2, 0);
    // Outside the selection the request must change nothing: no command is made and the link gets
    // no colour of its own.
    link->HandleRequest(request);
    EXPECT_TRUE(commands.made.empty());
    EXPECT_FALSE(link->HasOwnColor());
    text->SetSelection(7, 7, 0);
    // The same request acts now that the caret at 7 is inside 6..10, and the colour arrives
    // through a command.
    EXPECT_TRUE(link->HandleRequest(request));
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "hyperlinkStyle");
    EXPECT_EQ(commands.made[0].linkKind, 0);
    EXPECT_EQ(ColorAt(*text, 6), 0x0080FFu);
}

TEST_F(TextLinks, RemovalGoesThroughARemoveCommandThatOwnsWhatItHolds) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    const size_t links = VqHyperLink::CountAll();
    auto list = std::make_unique<VqCommandList>();
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kRemove;
    // The command made for the request goes into this list, which lets the test run it, undo it
    // and finally destroy it.
    block.commandList = list.get();
    PropertyRequest request = Request(block, 0);
    EXPECT_TRUE(link->HandleRequest(request));
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "removeTextHyperlink");
    list->Do();
    EXPECT_EQ(text->hyperlinks->GetCount(), 0u);
    EXPECT_EQ(StyleAt(*text, 6).linkTag, 0);
    list->Undo();
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
    // Undo puts the same link object back, not a new one: the run carries the old address.
    EXPECT_EQ(StyleAt(*text, 6).linkValue, reinterpret_cast<intptr_t>(link));
    // Done again, the command holds the detached link. Destroying the list in this state deletes
    // the link too, so the pointer to it must not be used afterwards.
    list->Do();
    list.reset();
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1) << "the command deleted the link it held";

    foHyperlinkProp get;
    get.asked = foHyperlinkProp::kRemove;
    VqTextHyperLink* other = AddTextLink(text, 0, 5);
    // With 1 as its second argument the request asks instead of setting: the link fills in whether
    // it can be removed and marks that in seen.
    PropertyRequest asking = Request(get, 1);
    EXPECT_TRUE(other->HandleRequest(asking));
    EXPECT_EQ(get.removable, 1);
    EXPECT_EQ(get.seen, foHyperlinkProp::kRemove);
}

TEST_F(TextLinks, ATextGoneUnderItsLinkFailsCleanly) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    VqCommand* removal = commands.NewRemoveTextHyperlinkCommand(link);
    // Running the command takes the link out of the text and into the command's care, so deleting
    // the text below does not delete the link.
    removal->Do();
    document->RemoveChild(text);
    delete text;
    text = nullptr;
    // The link outlives its text and has to answer null here, not a stale address.
    EXPECT_EQ(link->GetText(), nullptr);
    EXPECT_EQ(link->GetDocument(0), nullptr);
    EXPECT_THROW(link->ApplyStyle(1), VqNullObject);
    EXPECT_THROW(link->IsInSelection(), VqNullObject);
    EXPECT_THROW(link->NotifyHost(2), VqNullObject);
    // Asking for the colour does not raise as the calls above do; a fixed colour stands in.
    EXPECT_EQ(link->GetColor(), VqHyperLink::kDetachedColor);
    // Undo has no text to put the link back into. It raises, and the command goes on owning the
    // link, which its deletion then frees.
    EXPECT_THROW(removal->Undo(), VqNullObject);
    const size_t links = VqHyperLink::CountAll();
    delete removal;
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1);
}

TEST_F(TextLinks, AHostThatDeletesTheDocumentDuringANoticeIsSurvived) {
    VqTextHyperLink* link = AddTextLink(text, 6, 10);
    services.hostAnswers[2] = 3;
    const size_t links = VqHyperLink::CountAll();
    // The callback runs inside NotifyHost and destroys the document, its text and the very link
    // whose method is still running. After the host returns, that method may not touch the link's
    // members, and the answer 3 has to survive without them.
    services.onHost = [&](int16_t, void*) { document.reset(); };
    EXPECT_EQ(link->NotifyHost(2), 3);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1) << "the text took its link along";
}

TEST_F(TextLinks, RefusedMemoryLeavesTheTextAndTheListWhole) {
    const size_t links = VqHyperLink::CountAll();
    // Each pass repeats the same three steps with a different allocation refused. Once failAt
    // passes the last allocation they make, the steps complete and added becomes true.
    for (size_t failAt = 1; failAt < 60; ++failAt) {
        VqTextHyperLink* link = nullptr;
        bool added = false;
        // A new hook for each pass starts its count from zero.
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        try {
            link = new VqTextHyperLink(text);
            link->SetRange(6, 10);
            text->AddHyperlink(link);
            // Set after the last step, so a failure anywhere before leaves it false.
            added = true;
        } catch (...) {
        }
        // The hook goes before the checks, so that their own allocations are neither counted nor
        // refused.
        VqAllocHook::Remove();
        if (added) {
            EXPECT_EQ(StyleAt(*text, 6).linkValue, reinterpret_cast<intptr_t>(link));
            // A completed pass takes the link out again, so the next pass starts from an unlinked
            // text.
            text->RemoveHyperlink(link);
        }
        // The failure may come before or after the list is created, so both a null and an empty
        // list are right.
        EXPECT_TRUE(!text->hyperlinks || text->hyperlinks->GetCount() == 0) << failAt;
        // The link is null if its construction failed, and deleting null does nothing. Otherwise
        // the text has let go of it and the test owns it.
        delete link;
        EXPECT_EQ(VqHyperLink::CountAll(), links) << failAt;
        EXPECT_EQ(StyleAt(*text, 6).linkTag, 0) << failAt;
    }
}

} // namespace
