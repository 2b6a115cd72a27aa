// Reading and changing a text's characters and selection, clearing, and the undoable column
// change through the text command makers.
#include "text_item_fixture.h"

#include "fake_text_commands.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_separator.h"

namespace {

// Adds recording text commands to the text fixture, whose log shows which undoable changes went
// through them.
class TextAccess : public TextItemTest {
protected:
    FakeTextCommands textCommands;
};

TEST_F(TextAccess, SetTextReplacesTheWholeText) {
    VqKitText* main = AddMainText("first words");
    // A length of -1 takes the string up to its terminator, while 3 below takes just the first
    // three characters. A null pointer with length 0 empties the text.
    main->SetText("second", -1);
    EXPECT_EQ(TextOf(*main), "second");
    main->SetText("abcdef", 3);
    EXPECT_EQ(TextOf(*main), "abc");
    main->SetText(nullptr, 0);
    EXPECT_EQ(TextOf(*main), "");
    EXPECT_TRUE(main->IsEmpty());
    EXPECT_EQ(main->GetTextSize(), 0);
}

TEST_F(TextAccess, ClampRangeKeepsOffsetsInsideTheText) {
    VqKitText* main = AddMainText("0123456789");
    // The offsets put in, the offsets expected back, and whether the strict form raises. Every
    // range that needs correcting raises there.
    struct Case {
        int32_t start, end, wantStart, wantEnd;
        bool strictThrows;
    };
    // Both ends are brought into 0 to 10. A reversed range collapses onto its end, so 7 to 3
    // becomes 3 to 3, and a range wholly past the text, 12 to 40, becomes 10 to 10.
    const Case cases[] = {
        {2, 5, 2, 5, false},   {-3, 5, 0, 5, true},     {2, 50, 2, 10, true},
        {7, 3, 3, 3, true},    {-8, -2, 0, 0, true},    {12, 40, 10, 10, true},
        {0, 10, 0, 10, false}, {10, 10, 10, 10, false},
    };
    for (const Case& c : cases) {
        int32_t start = c.start;
        int32_t end = c.end;
        main->ClampRange(start, end, 0);
        EXPECT_EQ(start, c.wantStart) << c.start << " " << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << " " << c.end;
        EXPECT_LE(start, end);
        // The first call changed both variables in place, so the strict form needs the original
        // values again.
        start = c.start;
        end = c.end;
        if (c.strictThrows)
            EXPECT_THROW(main->ClampRange(start, end, 1), VqException) << c.start << " " << c.end;
        else
            EXPECT_NO_THROW(main->ClampRange(start, end, 1));
    }
    // Not attached: nothing changes.
    VqKitText loose;
    int32_t start = -5;
    int32_t end = 99;
    loose.ClampRange(start, end, 1);
    EXPECT_EQ(start, -5);
    EXPECT_EQ(end, 99);
}

TEST_F(TextAccess, CharOffsetAtPointIsClampedAndPutsTheHitFlagBack) {
    VqKitText* main = AddMainText("short line");
    // Points far outside the text answer with the nearest end: 0 above and to the left, 10, the
    // length, below and to the right.
    EXPECT_EQ(main->CharOffsetAtPoint({-50, -50}), 0);
    EXPECT_EQ(main->CharOffsetAtPoint({590, 790}), 10);
    // The exact offset depends on the metrics of the font, so only its limits are checked.
    const int32_t middle = main->CharOffsetAtPoint({1, 5});
    EXPECT_GE(middle, 0);
    EXPECT_LE(middle, 10);
    EXPECT_FALSE(document->HasFlag(foDocument::kHitTesting));
    // With the flag set beforehand the call must leave it set. Together with the check above, this
    // shows that the earlier state is restored and not simply cleared.
    document->SetFlags(foDocument::kHitTesting);
    main->CharOffsetAtPoint({1, 5});
    EXPECT_TRUE(document->HasFlag(foDocument::kHitTesting));
}

TEST_F(TextAccess, SelectionOperations) {
    VqKitText* main = AddMainText("0123456789");
    main->SetSelection(2, 6, 0);
    // Starting from -1 makes it visible if GetSelection leaves the variables untouched.
    int32_t start = -1;
    int32_t end = -1;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 6);
    main->SelectAll(0);
    main->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(main->RedrawMode(), 1);
    // A text without content answers with an empty selection at 0 and redraw mode 0 instead of
    // raising.
    VqKitText loose;
    loose.GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(loose.RedrawMode(), 0);
}

TEST_F(TextAccess, ClearTextUndoableIsOneDeletion) {
    VqKitText* main = AddMainText("some words\rand more");
    main->AddChild(Place(new VqSeparator(), {0, 0, 50, 4}));
    main->SetSelection(3, 3, 0);
    // Drops whatever the setup recorded, so the count below belongs to the clearing alone.
    commands.made.clear();
    main->ClearText(1);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "textDeletion");
    EXPECT_EQ(commands.made[0].undoNameId, 3);
    EXPECT_EQ(TextOf(*main), "");
    // The separator placed in the text goes along with the characters.
    EXPECT_EQ(main->GetChildCount(), 0);
    int32_t start = -1;
    int32_t end = -1;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    document->GetCommandStack().Undo();
    EXPECT_EQ(TextOf(*main), "some words\rand more");
}

TEST_F(TextAccess, ClearTextAtOnce) {
    VqKitText* main = AddMainText("some words");
    main->AddChild(Place(new VqSeparator(), {0, 0, 50, 4}));
    main->SetSelection(4, 6, 0);
    commands.made.clear();
    // The argument 0 clears directly: the result is the same as in the undoable form, but no
    // command is made.
    main->ClearText(0);
    EXPECT_TRUE(commands.made.empty());
    EXPECT_EQ(TextOf(*main), "");
    EXPECT_EQ(main->GetChildCount(), 0);
    int32_t start = -1;
    int32_t end = -1;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    VqKitText loose;
    EXPECT_THROW(loose.ClearText(0), VqNullObject);
}

TEST_F(TextAccess, UndoableColumnsGoThroughTheTextCommands) {
    VqKitText* main = AddMainText("text in columns");
    main->SetColumns(3, 0, 1);
    ASSERT_EQ(textCommands.log.size(), 1u);
    // The command gets the gap as it was passed, 0; the replacement by 4 shows only when the text
    // is asked.
    EXPECT_EQ(textCommands.log[0], "columns 3 0 37");
    int32_t count = 0;
    int32_t gap = 0;
    main->GetColumns(count, gap);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(gap, 4); // a gap of 0 becomes 4
    document->GetCommandStack().Undo();
    main->GetColumns(count, gap);
    EXPECT_EQ(count, 1);
    main->SetColumns(2, 10, 0); // at once: no command
    EXPECT_EQ(textCommands.log.size(), 1u);
    EXPECT_EQ(main->GetColumns(), 2);
}

TEST_F(TextAccess, WithoutTextCommandsAnUndoableChangeFails) {
    VqKitText* main = AddMainText("text");
    // Returns the commands installed so far, which must be put back so that the fixture finds its
    // own again.
    VqTextCommands* installed = SetTextCommands(nullptr);
    // An EXPECT and not an ASSERT, so the commands are put back even if nothing is raised.
    EXPECT_THROW(main->SetColumns(2, 4, 1), VqNullObject);
    SetTextCommands(installed);
    EXPECT_EQ(main->GetColumns(), 1);
}

TEST_F(TextAccess, AStyleChangeSwapsTheFormattingThroughTheKit) {
    VqKitText* main = AddMainText("plain text");
    // The command runs before the formatting is changed. The change is then made directly in the
    // kit, and undo and redo exchange the two states.
    VqCommand* command = GetTextCommands().NewStyleChange(main, VqTextCommands::kUndoStyle);
    document->ExecuteCommand(command);
    KitStyle style{};
    KitStyle mask{};
    style.styles[0] = 1;
    mask.styles[0] = 1;
    const select_pair all{0, 10};
    pgSetStyleInfo(main->GetKitObject(), &all, &style, &mask, 0);
    // Reads the style of the whole text back from the kit each time, so undo and redo are judged
    // by the kit's own state.
    auto bold = [&] {
        KitStyle got{};
        KitStyle same{};
        pgGetStyleInfo(main->GetKitObject(), &all, &got, &same, 0);
        return got.styles[0] != 0;
    };
    EXPECT_TRUE(bold());
    document->GetCommandStack().Undo();
    EXPECT_FALSE(bold());
    document->GetCommandStack().Redo();
    EXPECT_TRUE(bold());
    EXPECT_EQ(textCommands.log.back(), "style 15");
}

} // namespace
