// The text insertion, separator and text-link commands the text makes, as the text command
// makers perform them: each change is one undo step that undo and redo swap through the kit.
#include "text_item_fixture.h"

#include "fake_text_commands.h"
#include "hyperlink_info_holder.h"
#include "vq_command.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text_hyper_link.h"

#include <cstring>
#include <memory>

namespace {

// Each test gets its commands from FakeTextCommands, which logs a line for each one made, and
// either hands them to the document, which runs them and keeps them for undo and redo, or calls Do
// itself to see the command alone. Results are read from the text, its children and its links, so
// a command passes by its effect and not just by having been made.
class TextEditCommands : public TextItemTest {
protected:
    // The length leaves out the terminating zero. Position -1 inserts at the selection, while a
    // position from 0 up is an offset into the text.
    static TextInsertion Insertion(const char* characters, int32_t position) {
        return TextInsertion{
            static_cast<int32_t>(std::strlen(characters)), position, 2, 0, 0, characters};
    }
    // A link target of the kind with block 1 holding the bytes.
    static HyperlinkInfoHolder Target(uint16_t kind, const std::string& data) {
        HyperlinkInfoHolder holder;
        holder.Get().kind = kind;
        holder.SetData1(data.data(), static_cast<uint32_t>(data.size()));
        return holder;
    }
    // The list pointer may be null, and that counts as no links.
    int32_t LinkCount(VqKitText& text) {
        return text.hyperlinks ? static_cast<int32_t>(text.hyperlinks->GetCount()) : 0;
    }

    // GoogleTest builds a new fixture for each test, so the log starts empty and back() refers to
    // a command of the running test.
    FakeTextCommands textCommands;
};

TEST_F(TextEditCommands, AnInsertionIsOneStepThatUndoAndRedoSwap) {
    VqKitText* main = AddMainText("0123");
    main->SetSelection(2, 2, 0);
    char buffer[] = "abc";
    document->ExecuteCommand(textCommands.NewTextInsertionCommand(main, Insertion(buffer, -1), 7));
    // The command inserted its own copy: the caller's bytes may change at once.
    std::memcpy(buffer, "xyz", 3);
    // The log line holds the length, the position as passed in and the last argument. The -1 is
    // still there, so the caret at 2 is looked up later, when the command runs.
    ASSERT_EQ(textCommands.log.back(), "insertion 3 -1 7");
    EXPECT_EQ(TextOf(*main), "01abc23");
    VqCommandStack& stack = document->GetCommandStack();
    stack.Undo();
    EXPECT_EQ(TextOf(*main), "0123");
    // Undo also restores the selection to the text, so that typing can go on where the insertion
    // was taken out.
    EXPECT_TRUE(document->GetSelection().IsOnlySelected(main));
    stack.Redo();
    EXPECT_EQ(TextOf(*main), "01abc23");
    // A second round is needed because undo and redo swap the recorded state. A swap that worked
    // only once would pass the first pair and fail here.
    stack.Undo();
    EXPECT_EQ(TextOf(*main), "0123");
    stack.Redo();
    EXPECT_EQ(TextOf(*main), "01abc23");
}

TEST_F(TextEditCommands, AnInsertionAtAnOffsetLeavesTheSelectionAlone) {
    VqKitText* main = AddMainText("0123");
    main->SetSelection(1, 3, 0);
    // Offset 4 is the length of the text, the last valid position, so the character is appended.
    // The range 1 to 3 is neither replaced nor moved.
    document->ExecuteCommand(textCommands.NewTextInsertionCommand(main, Insertion("Z", 4), 7));
    EXPECT_EQ(TextOf(*main), "0123Z");
    int32_t start = 0;
    int32_t end = 0;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
}

TEST_F(TextEditCommands, AnEmptyInsertionIsRefusedBeforeAnyCommandExists) {
    VqKitText* main = AddMainText("0123");
    try {
        // The maker should throw before it returns. The delete matters only if it does not, so
        // that the failing test leaks no command.
        delete textCommands.NewTextInsertionCommand(main, Insertion("", -1), 7);
        FAIL() << "an empty insertion was made";
    } catch (const VqCommandException& e) {
        EXPECT_EQ(e.code, 6);
    }
    // A length of 3 with no characters behind it is refused as well, so the maker cannot go by the
    // length alone.
    TextInsertion none{3, -1, 2, 0, 0, nullptr};
    EXPECT_THROW(delete textCommands.NewTextInsertionCommand(main, none, 7), VqException);
    EXPECT_EQ(TextOf(*main), "0123");
}

TEST_F(TextEditCommands, AnInsertionCountsTheKitMemoryOfItsRecord) {
    VqKitText* main = AddMainText("0123");
    std::unique_ptr<VqCommand> command(
        textCommands.NewTextInsertionCommand(main, Insertion("abc", -1), 7));
    // 48 and the anchor records' 244 before anything is recorded.
    EXPECT_EQ(command->GetSize(), 48u + 244u);
    command->Do();
    // The size is 292 before Do and must rise after it, since the record for undo takes kit memory
    // that the command has to report.
    EXPECT_GT(command->GetSize(), 48u + 244u);
}

TEST_F(TextEditCommands, AnInsertionIntoATextThatIsGoneRaisesAndChangesNothing) {
    VqKitText* text = AddText(*document, {0, 0, 600, 800}, "0123");
    // The command is made while the text still exists. RemoveChild then hands the text back and
    // the delete destroys it, so Do must find out that it is gone rather than use the old pointer.
    std::unique_ptr<VqCommand> command(
        textCommands.NewTextInsertionCommand(text, Insertion("abc", -1), 7));
    delete document->RemoveChild(text);
    EXPECT_THROW(command->Do(), VqNullObject);
    // This text was never added to a document. Making the command still works and only Do raises.
    // The command is declared after the text and is therefore destroyed before it.
    VqKitText loose;
    std::unique_ptr<VqCommand> orphan(
        textCommands.NewTextInsertionCommand(&loose, Insertion("abc", -1), 7));
    EXPECT_THROW(orphan->Do(), VqNullObject);
}

TEST_F(TextEditCommands, ASeparatorAtTheEndGetsTwoMarksAndUndoTakesAllBack) {
    VqKitText* main = AddMainText("para");
    main->SetSelection(4, 4, 0);
    // The command acts only when the text is the sole selected item; with the document selected it
    // does nothing.
    document->GetSelection().Select(main, 0);
    document->ExecuteCommand(textCommands.NewInsertSeparatorCommand(main, 11));
    EXPECT_EQ(textCommands.log.back(), "separator 11");
    // One mark ends the paragraph and the second leaves an empty one after the separator, so four
    // characters become six. Both marks and the new child belong to one command, which is why a
    // single undo removes them all.
    EXPECT_EQ(TextOf(*main), "para\r\r");
    ASSERT_EQ(main->GetChildCount(), 1);
    auto* separator = dynamic_cast<VqSeparator*>(main->GetChildren().GetHead());
    ASSERT_NE(separator, nullptr);
    // The cast is unchecked, so id 56 must be the one under which a vertical position attribute is
    // stored.
    auto* anchor = static_cast<VqVerticalPositionAttribute*>(separator->GetAttribute(56));
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->anchor, 5);
    EXPECT_TRUE(document->GetSelection().IsOnlySelected(separator));
    document->GetCommandStack().Undo();
    EXPECT_EQ(TextOf(*main), "para");
    EXPECT_EQ(main->GetChildCount(), 0);
    document->GetCommandStack().Redo();
    EXPECT_EQ(TextOf(*main), "para\r\r");
    EXPECT_EQ(main->GetChildCount(), 1);
}

TEST_F(TextEditCommands, ASeparatorInsideATextGetsOneMark) {
    VqKitText* main = AddMainText("one two");
    main->SetSelection(3, 3, 0);
    document->GetSelection().Select(main, 0);
    document->ExecuteCommand(textCommands.NewInsertSeparatorCommand(main, 11));
    // The caret at 3 stands before the blank, so the mark goes in front of it. Text already
    // follows, so no second mark is needed.
    EXPECT_EQ(TextOf(*main), "one\r two");
    EXPECT_EQ(main->GetChildCount(), 1);
}

TEST_F(TextEditCommands, ASeparatorNeedsTheTextAloneSelected) {
    VqKitText* main = AddMainText("para");
    document->GetSelection().Select(document.get(), 0);
    document->ExecuteCommand(textCommands.NewInsertSeparatorCommand(main, 11));
    EXPECT_EQ(TextOf(*main), "para");
    EXPECT_EQ(main->GetChildCount(), 0);
}

TEST_F(TextEditCommands, TheLinkRangeIsTheSelectionLessAFinalMarkAndOverlapsNoLink) {
    VqKitText* main = AddMainText("0123456789\rabcdefghij");
    struct Case {
        int32_t start, end;
        int usable;
        int32_t wantStart, wantEnd;
    };
    // Offset 10 is the paragraph mark. The range 5 to 11 loses it and becomes 5 to 10, and 10 to
    // 11 has nothing left and is refused. The range 0 to 21 keeps it, because there it is not the
    // last character.
    const Case before[] = {
        {2, 2, 0, 0, 0}, {2, 6, 1, 2, 6}, {5, 11, 1, 5, 10}, {10, 11, 0, 0, 0}, {0, 21, 1, 0, 21},
    };
    for (const Case& c : before) {
        main->SetSelection(c.start, c.end, 0);
        // Starting from -1 shows that a refusal really writes zeros to both results and does not
        // leave them untouched.
        int32_t start = -1;
        int32_t end = -1;
        EXPECT_EQ(textCommands.GetTextHyperlinkRange(main, start, end), c.usable) << c.start;
        EXPECT_EQ(start, c.wantStart) << c.start;
        EXPECT_EQ(end, c.wantEnd) << c.start;
    }
    // A link over 3 .. 6: touching it is fine, overlapping it is not.
    main->SetSelection(3, 6, 0);
    document->ExecuteCommand(
        textCommands.NewCreateAndInsertTextHyperlink(main, Target(1, "target").Peek()));
    ASSERT_EQ(LinkCount(*main), 1);
    // Ranges are half open, so 0 to 3 ends where the link starts and 6 to 9 starts where it ends;
    // both are usable. The refused ones overlap it from the left, from the right, from inside,
    // from around and exactly.
    const Case after[] = {
        {0, 3, 1, 0, 3}, {6, 9, 1, 6, 9}, {0, 4, 0, 0, 0}, {5, 9, 0, 0, 0},
        {4, 5, 0, 0, 0}, {0, 9, 0, 0, 0}, {3, 6, 0, 0, 0},
    };
    for (const Case& c : after) {
        main->SetSelection(c.start, c.end, 0);
        int32_t start = -1;
        int32_t end = -1;
        EXPECT_EQ(textCommands.GetTextHyperlinkRange(main, start, end), c.usable)
            << c.start << " " << c.end;
        EXPECT_EQ(start, c.wantStart) << c.start << " " << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << " " << c.end;
    }
}

TEST_F(TextEditCommands, ALinkCommandLinksTheRangeAndUndoTakesItOut) {
    VqKitText* main = AddMainText("see the site here");
    main->SetSelection(8, 12, 0);
    // The target is a temporary that lives only to the end of this statement, so the undo and redo
    // below run after it has gone.
    document->ExecuteCommand(
        textCommands.NewCreateAndInsertTextHyperlink(main, Target(3, "http://x").Peek()));
    EXPECT_EQ(textCommands.log.back(), "link 3");
    ASSERT_EQ(LinkCount(*main), 1);
    VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(main->hyperlinks->GetHead());
    int32_t start = 0;
    int32_t end = 0;
    link->GetRange(start, end);
    // Offsets 8 to 12 cover the word "site".
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 12);
    document->GetCommandStack().Undo();
    EXPECT_EQ(LinkCount(*main), 0);
    document->GetCommandStack().Redo();
    EXPECT_EQ(LinkCount(*main), 1);
    // Over a caret nothing is linked and the command does nothing either way.
    main->SetSelection(2, 2, 0);
    document->ExecuteCommand(
        textCommands.NewCreateAndInsertTextHyperlink(main, Target(3, "http://y").Peek()));
    EXPECT_EQ(LinkCount(*main), 1);
    // The command that did nothing must still take up a step of its own. Otherwise this undo would
    // reach the earlier link and the count would drop to 0.
    document->GetCommandStack().Undo();
    EXPECT_EQ(LinkCount(*main), 1);
}

} // namespace
