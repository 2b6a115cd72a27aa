// The hyperlink and separator commands: link colours and their undo, the range a new text link
// may take, making and removing text links, and separators inserted into the text flow. Each is
// one undo step, and none touches an object that is gone.
#include "fo_command_fixture.h"

#include "fo_link_commands.h"
#include "fo_separator_commands.h"
#include "hyperlink_info_holder.h"
#include "refused_heap.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_geometry_hint.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text_hyper_link.h"

#include <memory>
#include <string>

namespace {

// Tests for links run against the fixture's document and its command stack. A new link belongs to
// the text while attached and to the command while it is undone. The tests check this hand-over by
// comparing the process-wide link count before and after, and by watching the command's own size.
class LinkCommands : public CommandTest {
protected:
    VqCommandStack& Stack() { return document->GetCommandStack(); }
    static HyperlinkInfoHolder Target(const std::string& data) {
        HyperlinkInfoHolder holder;
        holder.Get().kind = 1;
        // The length is passed along with the pointer, so the data is the string's bytes without
        // its terminating zero.
        holder.SetData1(data.data(), static_cast<uint32_t>(data.size()));
        return holder;
    }
    static int32_t LinkCount(VqKitText& text) {
        // A text without a link list is counted as having no links, so callers need not tell a
        // null list from an empty one.
        return text.hyperlinks ? static_cast<int32_t>(text.hyperlinks->GetCount()) : 0;
    }
    static int32_t ChildCountOf(VqItem& item) {
        return static_cast<int32_t>(item.GetChildren().GetCount());
    }
    static VqTextHyperLink* FirstLink(VqKitText& text) {
        VqTListIterator<VqTextHyperLink> it(text.hyperlinks);
        // The callers have checked that the text holds one link, so the first is the one they
        // mean.
        return it.First();
    }
    // A link attached over [start, end) of the text, owned by the text.
    VqTextHyperLink* Link(VqKitText& text, int32_t start, int32_t end) {
        auto link = std::make_unique<VqTextHyperLink>(&text);
        link->SetInfo(Target("http://a"));
        link->SetRange(start, end);
        // The text takes the link before the unique pointer lets go of it, so an exception up to
        // this point still frees the link.
        text.AddHyperlink(link.get());
        return link.release();
    }
    // The style words of each character, as the kit reports them one by one.
    std::string StylesOf(VqKitText& text) {
        std::string styles;
        int32_t start = 0;
        int32_t end = 0;
        // The loop below has to move the selection, and the commands under test take their range
        // from it, so it is saved here and put back at the end.
        text.GetSelection(start, end);
        for (int32_t i = 0; i < text.GetTextSize(); ++i) {
            // A selection one character wide makes the style query answer for that character
            // alone. Over a wider range, differing styles could not be told apart in the result.
            text.SetSelection(i, i + 1, 0);
            uint32_t same = 0;
            styles += std::to_string(text.GetTextStyles(&same)) + ",";
        }
        text.SetSelection(start, end, 0);
        return styles;
    }
};

// ---- Link colours ----

struct ColourCase {
    // Kinds 0 and 1 give the link a colour of its own, 2 and 3 take it away. The odd kinds act on
    // the visited colour, the even ones on the normal colour.
    int32_t kind;
    bool hadOwn;     // the link had its own colour of the kind's sort before
    bool ownAfterDo; // it has one after Do
};

TEST_F(LinkCommands, EachLinkColourKindDoesItsChangeAndUndoPutsTheOldStateBack) {
    const ColourCase cases[] = {
        {0, false, true},  {0, true, true},  {1, false, true},  {1, true, true},
        {2, false, false}, {2, true, false}, {3, false, false}, {3, true, false},
    };
    AddMainText("main");
    for (const ColourCase& c : cases) {
        VqHotspotHyperLink link;
        const bool visited = c.kind == 1 || c.kind == 3;
        // Both lambdas follow the kind, so the same checks serve either colour: for kind 3 they
        // ask about the visited colour, for kind 2 about the normal one.
        auto has = [&] { return visited ? link.HasOwnVisitedColor() : link.HasOwnColor(); };
        auto colour = [&] { return visited ? link.GetVisitedColor() : link.GetColor(); };
        // Both colours are set whatever the kind, so the one the command looks at is present
        // before the command is built.
        if (c.hadOwn) {
            link.SetOwnColor(0x111111);
            link.SetOwnVisitedColor(0x111111);
        }
        PgCmdHyperlinkStyle command(&link, c.kind, 0x00AA00, 16);
        // The old state is already known before the first Do, so the command reads it when it is
        // constructed. The link must therefore be set up before that.
        EXPECT_EQ(command.HadOldValue(), c.hadOwn ? 1 : 0) << c.kind;
        EXPECT_EQ(command.GetSize(), 72u);
        command.Do();
        EXPECT_EQ(has() != 0, c.ownAfterDo) << c.kind << " " << c.hadOwn;
        if (c.ownAfterDo) {
            EXPECT_EQ(colour(), 0x00AA00u) << c.kind;
        }
        command.Undo();
        EXPECT_EQ(has() != 0, c.hadOwn) << c.kind << " " << c.hadOwn;
        if (c.hadOwn) {
            EXPECT_EQ(colour(), 0x111111u) << c.kind;
        }
        // Redo is a second Do on the same command, so Do must not depend on being run just once.
        command.Do();
        EXPECT_EQ(has() != 0, c.ownAfterDo) << "redo " << c.kind;
    }
}

TEST_F(LinkCommands, DroppingAColourTheLinkNeverHadIsUndoneByNothing) {
    VqHotspotHyperLink link;
    // The link has no colour of its own when the command is built, so the command records that
    // there was no old value.
    PgCmdHyperlinkStyle command(&link, 2, 0, 16);
    command.Do();
    // A colour given after the command stays: its undo has nothing to put back.
    link.SetOwnColor(0x333333);
    command.Undo();
    EXPECT_EQ(link.HasOwnColor(), 1);
    EXPECT_EQ(link.GetColor(), 0x333333u);
}

TEST_F(LinkCommands, AnUnknownStyleKindIsKeptAsTenAndRaisesCodeSix) {
    VqHotspotHyperLink link;
    // Ten lies just past the highest kind used in these tests, 9. The other values probe beyond
    // it, below zero and at both ends of the integer range, and must all come out as the one
    // unknown kind.
    for (int32_t kind : {10, 11, -1, INT32_MAX, INT32_MIN}) {
        PgCmdHyperlinkStyle command(&link, kind, 0, 16);
        EXPECT_EQ(command.GetKind(), PgCmdHyperlinkStyle::kUnknownKind) << kind;
        try {
            // Construction accepts an unknown kind and the error comes from Do. An exception of
            // another type is not caught here and fails the test as well.
            command.Do();
            FAIL() << "kind " << kind << " ran";
        } catch (const PgCmdException& e) {
            EXPECT_EQ(e.code, 6);
        }
    }
}

TEST_F(LinkCommands, ALinkColourCommandWhoseLinkIsGoneIsRefused) {
    auto link = std::make_unique<VqHotspotHyperLink>();
    PgCmdHyperlinkStyle command(link.get(), 0, 0x00AA00, 16);
    command.Do();
    // The command outlives its link here. It has to notice the deletion by itself, since nothing
    // tells it.
    link.reset();
    EXPECT_FALSE(command.CanUndo());
    EXPECT_FALSE(command.CanRedo());
    EXPECT_THROW(command.Undo(), VqNullObject);
}

TEST_F(LinkCommands, TheItemMakersMakeTheRealLinkCommands) {
    VqKitText* main = AddMainText("some linked words");
    VqTextHyperLink* link = Link(*main, 5, 11);
    // The command is built but never executed, so the test owns it and the link stays attached to
    // the text. The same holds for the removal command below.
    std::unique_ptr<VqCommand> style(GetItemCommands().NewHyperlinkStyleCommand(link, 0, 5, 16));
    EXPECT_NE(dynamic_cast<PgCmdHyperlinkStyle*>(style.get()), nullptr);
    std::unique_ptr<VqCommand> removal(GetItemCommands().NewRemoveTextHyperlinkCommand(link));
    EXPECT_NE(dynamic_cast<RemoveTextHyperlink*>(removal.get()), nullptr);
}

// ---- The document's link defaults ----

class DocumentLinkDefaults : public ::testing::Test {
protected:
    // Declared ahead of the document so that it is built first and destroyed last; the document
    // has its services for its whole life.
    FakeEngineServices services;
    std::unique_ptr<foDocument> document = std::make_unique<foDocument>(96, 96);
};

struct DefaultCase {
    // Kinds 4 and 5 act on the link colour, 6 and 7 on the visited colour, 8 and 9 on the link
    // style. The even kind of a pair sets the value and the odd one removes it.
    int32_t kind;
    bool had;        // the document carried the value before
    bool hasAfterDo; // it carries one after Do
};

TEST_F(DocumentLinkDefaults, EachLinkDefaultKindDoesItsChangeAndUndoPutsTheOldStateBack) {
    const DefaultCase cases[] = {
        {4, false, true}, {4, true, true}, {5, false, false}, {5, true, false},
        {6, false, true}, {6, true, true}, {7, false, false}, {7, true, false},
        {8, false, true}, {8, true, true}, {9, false, false}, {9, true, false},
    };
    for (const DefaultCase& c : cases) {
        // A fresh document for each case keeps values from the previous one out. The previous
        // command is gone by now, as it lived inside the loop body.
        document = std::make_unique<foDocument>(96, 96);
        auto has = [&] {
            // The kinds run in pairs, so two limits are enough: 4 and 5 stop here, 6 and 7 at the
            // next test, and 8 and 9 fall through to the style.
            if (c.kind <= 5)
                return document->HasHyperlinkColor() != 0;
            if (c.kind <= 7)
                return document->HasVisitedHyperlinkColor() != 0;
            return document->HasHyperlinkStyle() != 0;
        };
        auto value = [&] {
            if (c.kind <= 5)
                return document->GetHyperlinkColor();
            if (c.kind <= 7)
                return document->GetVisitedHyperlinkColor();
            return document->GetHyperlinkStyle();
        };
        if (c.had) {
            // The colour setters take a pointer to the value, while the style setter takes the
            // value itself.
            const uint32_t old = 0x111111;
            document->SetHyperlinkColor(&old);
            document->SetVisitedHyperlinkColor(&old);
            document->SetHyperlinkStyle(0x111111);
        }
        // The same number serves as a colour or as a style, depending on the kind, so one expected
        // value fits the whole table.
        PgCmdHyperlinkStyle command(document.get(), c.kind, 0x00AA00, 16);
        EXPECT_EQ(command.HadOldValue(), c.had ? 1 : 0) << c.kind;
        command.Do();
        EXPECT_EQ(has(), c.hasAfterDo) << c.kind << " " << c.had;
        if (c.hasAfterDo) {
            EXPECT_EQ(value(), 0x00AA00u) << c.kind;
        }
        command.Undo();
        EXPECT_EQ(has(), c.had) << c.kind << " " << c.had;
        if (c.had) {
            EXPECT_EQ(value(), 0x111111u) << c.kind;
        }
    }
}

TEST_F(DocumentLinkDefaults, SettingTheLinkStyleKeepsTheVisitedColour) {
    const uint32_t visited = 0x222222;
    document->SetVisitedHyperlinkColor(&visited);
    // Kind 8 changes the style alone. Its undo must put back just that value and leave the
    // neighbouring defaults as they were.
    PgCmdHyperlinkStyle command(document.get(), 8, 4, 16);
    command.Do();
    command.Undo();
    EXPECT_EQ(document->HasVisitedHyperlinkColor(), 1);
    EXPECT_EQ(document->GetVisitedHyperlinkColor(), visited);
}

// ---- The range of a new text link ----

struct RangeCase {
    const char* name;
    int32_t start;
    int32_t end;
    bool usable;
    // Zero when the range is not usable, because the function is expected to clear both ends in
    // that case.
    int32_t usableEnd;
};

TEST_F(LinkCommands, ANewTextLinkTakesTheSelectionLessAFinalMarkAndOverlapsNoLink) {
    // "abc" [link "de"] "fgh" then a paragraph mark and "ij".
    VqKitText* main = AddMainText("abcdefgh\rij");
    // Characters 0 to 7 are the letters a to h, the mark is at 8, and the last two letters are at
    // 9 and 10. The link covers 3 and 4.
    Link(*main, 3, 5);
    // Ranges are half open, so 0 to 3 and 3 to 5 share no character and may touch. A selection of
    // 5 to 9 ends with the mark at 8 and shrinks to 5 to 8. One of 8 to 9 holds just the mark,
    // shrinks to nothing and is refused.
    const RangeCase cases[] = {
        {"a caret", 2, 2, false, 0},
        {"touching the link's start", 0, 3, true, 3},
        {"touching the link's end", 5, 8, true, 8},
        {"overlapping its start", 2, 4, false, 0},
        {"overlapping its end", 4, 6, false, 0},
        {"the link itself", 3, 5, false, 0},
        {"spanning it", 0, 8, false, 0},
        {"ending with a mark", 5, 9, true, 8},
        {"only a mark", 8, 9, false, 0},
        {"after the mark", 9, 11, true, 11},
    };
    for (const RangeCase& c : cases) {
        SelectIn(*main, c.start, c.end);
        // The outputs start at a value that no case expects, so a function that returned without
        // writing them would be caught.
        int32_t start = -7;
        int32_t end = -7;
        EXPECT_EQ(GetTextHyperlinkRange(*main, start, end), c.usable) << c.name;
        EXPECT_EQ(start, c.usable ? c.start : 0) << c.name;
        EXPECT_EQ(end, c.usableEnd) << c.name;
    }
}

// ---- Making and removing text links ----

TEST_F(LinkCommands, ANewTextLinkIsOneStepWhoseUndoGivesTheCharactersTheirStyleBack) {
    VqKitText* main = AddMainText("some linked words");
    const std::string before = StylesOf(*main);
    SelectIn(*main, 5, 11);
    document->ExecuteCommand(
        makers.NewCreateAndInsertTextHyperlink(main, Target("http://x").Peek()));
    // The cast also proves that the maker built the expected type. The stack owns the command, and
    // the pointer stays good through undo and redo until the history is cleared.
    auto* command = dynamic_cast<CreateAndInsertTextHyperlink*>(Stack().GetTopCommand(1));
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(LinkCount(*main), 1);
    VqHyperLink* link = command->GetLink();
    ASSERT_NE(link, nullptr);
    int32_t start = 0;
    int32_t end = 0;
    static_cast<VqTextHyperLink*>(link)->GetRange(start, end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 11);
    const std::string linked = StylesOf(*main);
    // Without this check the comparison after undo would prove nothing, since a link that changed
    // no styles would pass it too.
    EXPECT_NE(linked, before);
    EXPECT_EQ(command->GetSize(), 44u);

    Stack().Undo();
    EXPECT_EQ(LinkCount(*main), 0);
    EXPECT_EQ(StylesOf(*main), before);
    // Undo takes the link out of the text but does not delete it. The command owns it from here,
    // and its reported size grows from 44 to 52.
    EXPECT_EQ(command->Owns(), 1);
    EXPECT_EQ(command->GetSize(), 44u + 8u);
    Stack().Redo();
    ASSERT_EQ(LinkCount(*main), 1);
    EXPECT_EQ(command->GetLink(), link); // the same link comes back
    EXPECT_EQ(StylesOf(*main), linked);
    // The link has to be back with the command before the history is dropped. While attached it
    // belongs to the text, and clearing the stack would not delete it.
    Stack().Undo();
    // Dropping the history deletes the link the command holds.
    const size_t links = VqHyperLink::CountAll();
    // This deletes the command and the link with it, so neither pointer may be used afterwards.
    Stack().Clear(3);
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1);
}

TEST_F(LinkCommands, ALinkOverAGivenRangeIgnoresTheSelection) {
    VqKitText* main = AddMainText("some linked words");
    // A caret gives no usable range, so a link can come only from the range set on the command.
    SelectIn(*main, 0, 0);
    auto* command = new CreateAndInsertTextHyperlink(main, Target("http://x"));
    // The range has to be set before the command is executed. Characters 12 to 16 are the last
    // word.
    command->SetRange(12, 17);
    document->ExecuteCommand(command);
    ASSERT_EQ(LinkCount(*main), 1);
    int32_t start = 0;
    int32_t end = 0;
    FirstLink(*main)->GetRange(start, end);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(end, 17);
}

TEST_F(LinkCommands, WithoutARangeTheLinkCommandDoesNothing) {
    VqKitText* main = AddMainText("some words");
    SelectIn(*main, 3, 3);
    const size_t links = VqHyperLink::CountAll();
    // The caret yields no range, so the command runs without effect and the link count must stay
    // as it was.
    document->ExecuteCommand(new CreateAndInsertTextHyperlink(main, Target("http://x")));
    EXPECT_EQ(LinkCount(*main), 0);
    EXPECT_EQ(VqHyperLink::CountAll(), links);
    // Undo and redo after a Do that made nothing must not bring a link into being either.
    Stack().Undo();
    Stack().Redo();
    EXPECT_EQ(LinkCount(*main), 0);
}

TEST_F(LinkCommands, UndoAfterTheTextWasDeletedIsRefusedAndTouchesNothing) {
    AddMainText("main");
    VqKitText* box = AddText(*document, {10, 10, 300, 100}, "boxed words");
    SelectIn(*box, 0, 5);
    document->ExecuteCommand(new CreateAndInsertTextHyperlink(box, Target("http://x")));
    ASSERT_EQ(LinkCount(*box), 1);
    // The box takes its link with it, so the command in the history is left pointing at a text and
    // a link that no longer exist.
    delete document->RemoveChild(box);
    // Counted after the deletion, so a difference could come only from the refused undo.
    const size_t links = VqHyperLink::CountAll();
    EXPECT_FALSE(Stack().GetTopCommand(1)->CanUndo());
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
    EXPECT_EQ(VqHyperLink::CountAll(), links);
}

TEST_F(LinkCommands, AHostThatDeletesTheTextWhileALinkComesOrGoesEndsTheStepThere) {
    AddMainText("main");
    // The first pass deletes the text while the link is being added, the second while it is being
    // undone. For the second, the command is executed before the host callback is installed.
    for (int undo : {0, 1}) {
        VqKitText* box = AddText(*document, {10, 10, 300, 100}, "boxed words");
        SelectIn(*box, 0, 5);
        // Taken before the command exists, so the final comparison covers a link left behind by
        // either pass.
        const size_t links = VqHyperLink::CountAll();
        auto* command = new CreateAndInsertTextHyperlink(box, Target("http://x"));
        if (undo)
            document->ExecuteCommand(command);
        // The host hears the box's settings (event 500) and deletes it.
        services.onHost = [&](uint16_t event, void*) {
            if (event == 500) {
                services.onHost = nullptr;
                delete document->RemoveChild(box);
            }
        };
        if (undo)
            Stack().Undo();
        else
            document->ExecuteCommand(command);
        // The link went with the text or with the command; nothing was left behind.
        services.onHost = nullptr;
        // Dropping the history first deletes a link that the command may still hold; otherwise it
        // would be counted as left over.
        Stack().Reset();
        EXPECT_EQ(VqHyperLink::CountAll(), links) << undo;
        EXPECT_EQ(ChildCountOf(*document), 0) << undo; // the box went; the main text is no child
    }
}

TEST_F(LinkCommands, ARemovedLinkIsHeldByTheCommandUntilUndoPutsItBack) {
    VqKitText* main = AddMainText("some linked words");
    VqTextHyperLink* link = Link(*main, 5, 11);
    // The command is built while the text still owns the link. Ownership passes when it is
    // executed, and the reported size then grows from 36 to 44.
    auto* command = new RemoveTextHyperlink(link);
    EXPECT_EQ(command->GetSize(), 36u);
    document->ExecuteCommand(command);
    EXPECT_EQ(LinkCount(*main), 0);
    EXPECT_EQ(command->Owns(), 1);
    EXPECT_EQ(command->GetSize(), 36u + 8u);
    Stack().Undo();
    ASSERT_EQ(LinkCount(*main), 1);
    // The very same object returns, so pointers to the link held elsewhere stay good across a
    // removal and its undo.
    EXPECT_EQ(FirstLink(*main), link);
    // Redo hands the link back to the command, so that clearing the history below deletes it.
    Stack().Redo();
    EXPECT_EQ(LinkCount(*main), 0);
    const size_t links = VqHyperLink::CountAll();
    Stack().Clear(3);
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1);
}

TEST_F(LinkCommands, ARemovalWhoseTextIsGoneIsRefused) {
    AddMainText("main");
    VqKitText* box = AddText(*document, {10, 10, 300, 100}, "boxed words");
    VqTextHyperLink* link = Link(*box, 0, 5);
    document->ExecuteCommand(new RemoveTextHyperlink(link));
    delete document->RemoveChild(box);
    // The command still holds the link, but it cannot go back into a text that is gone.
    EXPECT_FALSE(Stack().GetTopCommand(1)->CanUndo());
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
}

TEST_F(LinkCommands, UnderEveryRefusedAllocationALinkGoesInWholeOrNotAtAll) {
    VqKitText* main = AddMainText("some linked words");
    const size_t links = VqHyperLink::CountAll();
    bool reached = true;
    // Each pass refuses a later allocation than the one before. The sweep ends with the first run
    // that finishes without reaching its refusal, and the limit of 400 keeps it from going on
    // forever.
    for (size_t n = 1; reached && n < 400; ++n) {
        // Selected anew on each pass, since the previous run or its undo may have left the
        // selection elsewhere.
        SelectIn(*main, 5, 11);
        const RefusedRun run = RunRefusing(n, [&] {
            document->ExecuteCommand(new CreateAndInsertTextHyperlink(main, Target("http://x")));
        });
        reached = run.reached;
        // A command in the history means the step was completed, so the link must be there and
        // undo must remove it. With no command there is either a link the history could not record
        // or no link at all.
        if (Stack().GetTopCommand(1)) {
            ASSERT_EQ(LinkCount(*main), 1) << n;
            Stack().Undo();
            EXPECT_EQ(LinkCount(*main), 0) << n;
        } else if (run.outOfMemory && LinkCount(*main) == 1) {
            // Done, but the history had no room for it: the text owns the link.
            VqTextHyperLink* link = FirstLink(*main);
            // Detached before it is deleted, so the text is not left with a dangling entry in its
            // list.
            main->RemoveHyperlink(link);
            delete link;
        }
        ASSERT_EQ(LinkCount(*main), 0) << n;
        // The undone command still holds its link, so the history is dropped before links are
        // counted. It also gives the next pass an empty stack to judge by.
        Stack().Reset();
        EXPECT_EQ(VqHyperLink::CountAll(), links) << n;
    }
    // Fails if the limit stopped the sweep early, in which case some allocations would have gone
    // untested.
    EXPECT_FALSE(reached);
}

// ---- Separators ----

class SeparatorCommands : public LinkCommands {
protected:
    foInsertSeparatorCommand* Insert(VqKitText& text) {
        document->ExecuteCommand(makers.NewInsertSeparatorCommand(&text, 30));
        // Null when the history is empty or its newest command is of another type, so callers can
        // test the result to see whether the insertion was recorded.
        return dynamic_cast<foInsertSeparatorCommand*>(Stack().GetTopCommand(1));
    }
    static int32_t ChildCount(VqItem& item) {
        // An inserted separator is a child of the text, so this number shows how many are in
        // place.
        return static_cast<int32_t>(item.GetChildren().GetCount());
    }
};

TEST_F(SeparatorCommands, ASeparatorAtTheEndGetsTwoMarksAndUndoTakesAllBack) {
    VqKitText* main = AddMainText("one");
    SelectIn(*main, 3, 3);
    foInsertSeparatorCommand* command = Insert(*main);
    ASSERT_NE(command, nullptr);
    // The caret is at the end, position 3, so the marks land at 3 and 4. Inside a text the
    // characters that follow make the second mark unnecessary.
    EXPECT_EQ(TextOf(*main), "one\r\r");
    EXPECT_TRUE(command->HasSecondMark());
    VqSeparator* separator = command->GetSeparator();
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->GetParent(0), main);
    EXPECT_TRUE(document->GetSelection().IsOnlySelected(separator));
    auto* position = dynamic_cast<VqVerticalPositionAttribute*>(separator->FindAttribute(56));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->anchor, 4);
    VqGeometryHint left, top, right, bottom;
    separator->GetGeometryHints(left, top, right, bottom);
    EXPECT_EQ(left.value, foInsertSeparatorCommand::kInset);
    EXPECT_EQ(right.value, foInsertSeparatorCommand::kInset);
    EXPECT_GT(command->GetSize(), 580u);

    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one");
    // The separator is detached but still alive, since the command keeps it for redo. That is why
    // the pointer can still be read here.
    EXPECT_EQ(separator->GetParent(0), nullptr);
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "one\r\r");
    EXPECT_EQ(command->GetSeparator(), separator);
    EXPECT_EQ(separator->GetParent(0), main);
    // A second undo shows that redo recorded its insertion afresh, so the marks can be taken out
    // again.
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one");
}

TEST_F(SeparatorCommands, InsertingShowsTheWaitCursorAndPutsItBack) {
    VqKitText* main = AddMainText("one two");
    SelectIn(*main, 3, 3);
    const int before = services.waitCursorCount;
    ASSERT_NE(Insert(*main), nullptr);
    EXPECT_EQ(services.waitCursorCount, before + 1);
    // A depth of zero means that each showing of the cursor was matched by a restore.
    EXPECT_EQ(services.waitCursorDepth, 0);
}

TEST_F(SeparatorCommands, ASeparatorInsideTheTextGetsOneMark) {
    VqKitText* main = AddMainText("one two");
    SelectIn(*main, 3, 3);
    foInsertSeparatorCommand* command = Insert(*main);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(TextOf(*main), "one\r two");
    EXPECT_FALSE(command->HasSecondMark());
    // The mark goes in at 3, so the separator's paragraph starts at 4. The range of 4 to 5 is the
    // space before the second word.
    EXPECT_EQ(command->GetAnchorStart(), 4);
    EXPECT_EQ(command->GetAnchorEnd(), 5);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one two");
}

TEST_F(SeparatorCommands, AParagraphThatCarriesAnAttachedItemIsNeverTheSeparatorsOwn) {
    // An item attached to the paragraph at the caret keeps the new empty paragraph the mark
    // makes there; the separator takes the next one.
    VqKitText* main = AddMainText("one\rtwo");
    const KitRef object = main->GetKitObject();
    const KitRect area{0, 0, 20, 20};
    ASSERT_TRUE(pgInsertExclusion(object, &area, pgNumExclusions(object), 0, 0));
    // The exclusion was added behind the existing ones, so the new count is also its number.
    const int32_t n = pgNumExclusions(object);
    // Position 4 is the start of the second paragraph, the same place as the caret below.
    ASSERT_TRUE(pgAttachParExclusion(object, 4, n, 0));
    SelectIn(*main, 4, 4);
    foInsertSeparatorCommand* command = Insert(*main);
    ASSERT_NE(command, nullptr);
    EXPECT_NE(pgGetAttachedPar(object, n), command->GetAnchorStart());
    // The new mark goes in at 4 and leaves an empty paragraph there, which keeps the attached
    // item. The second word moves to 5, and the separator is anchored there.
    EXPECT_EQ(command->GetAnchorStart(), 5);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one\rtwo");
    // Taking the mark out must also leave the item attached to its old paragraph.
    EXPECT_EQ(pgGetAttachedPar(object, n), 4);
}

TEST_F(SeparatorCommands, NoSeparatorGoesIntoACaptionOrATextThatIsNotTheOnlySelection) {
    VqKitText* main = AddMainText("one two");
    VqFrameContainer* frame = AddFrame({50, 50, 250, 150});
    ContainerStyle below;
    // The mask names the one field that is being set, so the frame's other style values are left
    // alone.
    below.requestMask = ContainerStyle::kCaptionPosition;
    below.captionPosition = 1;
    frame->ApplyStyle(below);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    foInsertSeparatorCommand inCaption(caption, 30);
    // Before the first Do, this answers whether the command may run at all.
    EXPECT_FALSE(inCaption.CanRedo());

    document->GetSelection().Select(frame, 0);
    document->GetSelection().Select(main, 1);
    foInsertSeparatorCommand notAlone(main, 30);
    EXPECT_FALSE(notAlone.CanRedo());
    // Run directly, in spite of the refusal, to show that Do makes the same check itself: no mark,
    // no child and nothing to undo.
    notAlone.Do();
    EXPECT_EQ(TextOf(*main), "one two");
    EXPECT_FALSE(notAlone.CanUndo());
    EXPECT_EQ(ChildCount(*main), 0);
}

TEST_F(SeparatorCommands, ASeparatorWhoseTextIsGoneIsRefused) {
    AddMainText("main");
    VqKitText* box = AddText(*document, {10, 10, 300, 300}, "boxed words");
    SelectIn(*box, 5, 5);
    Insert(*box);
    // The separator is a child of the box and goes with it, so the command has neither its text
    // nor its separator left.
    delete document->RemoveChild(box);
    EXPECT_FALSE(Stack().GetTopCommand(1)->CanUndo());
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
}

TEST_F(SeparatorCommands, UnderEveryRefusedAllocationTheSeparatorGoesInWholeOrNotAtAll) {
    VqKitText* main = AddMainText("one two");
    bool reached = true;
    for (size_t n = 1; reached && n < 400; ++n) {
        SelectIn(*main, 3, 3);
        const RefusedRun run = RunRefusing(n, [&] { Insert(*main); });
        reached = run.reached;
        // The outcomes are sorted as for links: recorded and undoable, inserted but not recorded,
        // or not inserted.
        if (Stack().GetTopCommand(1)) {
            ASSERT_EQ(ChildCount(*main), 1) << n;
            // A kit record that could not capture its mark fails the undo, and the history
            // goes with the command; the separator leaves the text either way.
            try {
                Stack().Undo();
                EXPECT_EQ(TextOf(*main), "one two") << n;
            } catch (const VqException&) {
                EXPECT_EQ(Stack().GetTopCommand(1), nullptr) << n;
            }
        } else if (run.outOfMemory && ChildCount(*main) == 1) {
            // Done, but the history had no room for it: the text owns the separator.
            delete main->RemoveChild(main->GetChildren().GetHead());
        }
        ASSERT_EQ(ChildCount(*main), 0) << n;
        // A failed run or undo may leave a mark in the text, so the text is set back before the
        // next pass relies on the caret at 3.
        main->SetText("one two", 7);
        Stack().Reset();
    }
    // As with links, the sweep must have ended because a run got through without a refusal, not
    // because it hit the limit.
    EXPECT_FALSE(reached);
}

} // namespace
