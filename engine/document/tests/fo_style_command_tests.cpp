// The style commands: text formatting through the kit's undo, frame and separator styles,
// columns and the deletion of frames. Each is one undo step that undo and redo swap, and none
// touches an object that is gone.
#include "fo_command_fixture.h"

#include "fo_style_commands.h"
#include "fo_text_style_commands.h"
#include "vq_command_stack.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_selection.h"
#include "vq_separator.h"

#include <memory>

namespace {

class StyleCommands : public CommandTest {
protected:
    VqCommandStack& Stack() { return document->GetCommandStack(); }
    // Gives the frame a caption text below it.
    VqKitText* GiveCaption(VqFrameContainer& frame) {
        // Asking for caption position 1 is what creates the caption, so the text is fetched from
        // the frame after the style is applied. The test that uses this adds a main text first,
        // because captions share its style references.
        ContainerStyle below;
        below.requestMask = ContainerStyle::kCaptionPosition;
        below.captionPosition = 1;
        frame.ApplyStyle(below);
        return frame.GetText();
    }
    // A style whose mask names the fields to apply. The caller fills in the values of those fields
    // afterwards; fields outside the mask are left alone on the target.
    static ContainerStyle Style(uint32_t mask) {
        ContainerStyle style;
        style.requestMask = mask;
        return style;
    }
    // Moves the text's selection to the range and leaves it there, so a test that depends on the
    // selection must set it again afterwards. The second result, written to same, is not used.
    uint32_t StylesAt(VqKitText& text, int32_t start, int32_t end) {
        text.SetSelection(start, end, 0);
        uint32_t same = 0;
        return text.GetTextStyles(&same);
    }
};

TEST_F(StyleCommands, AFormatChangeIsOneStepThatUndoAndRedoSwapThroughTheKit) {
    // Positions 6 to 10 cover the word "bold": it starts at index 6 and its last letter is at 9,
    // so the end is exclusive.
    VqKitText* main = AddMainText("plain bold plain");
    SelectIn(*main, 6, 10);
    // The text's own undoable path: the command records, then the text applies the change.
    main->SetTextStyles(1, 1, 0, 0, 1);
    ASSERT_EQ(Stack().GetTopCommand(1)->GetUndoNameId(), VqTextCommands::kUndoStyle);
    EXPECT_EQ(StylesAt(*main, 6, 10) & 1, 1u);
    auto* command = dynamic_cast<PgCmdStyleChange*>(Stack().GetTopCommand(1));
    ASSERT_NE(command, nullptr);
    EXPECT_GE(command->GetSize(), 28u);

    // Clears what the first change reported, so that the comparison with a single 500 below covers
    // the undo and not the formatting before it.
    services.styleReports.clear();
    main->SetSelection(6, 10, 0);
    Stack().Undo();
    EXPECT_EQ(StylesAt(*main, 6, 10) & 1, 0u);
    EXPECT_EQ(TextOf(*main), "plain bold plain");
    // Undo reports the text's settings and keeps the selection it found.
    EXPECT_EQ(services.styleReports, std::vector<uint16_t>{500});
    Stack().Redo();
    EXPECT_EQ(StylesAt(*main, 6, 10) & 1, 1u);
    // A second undo after the redo shows that the command's saved styles are swapped back and
    // forth and not used up by the first round.
    Stack().Undo();
    EXPECT_EQ(StylesAt(*main, 6, 10) & 1, 0u);
}

TEST_F(StyleCommands, AFormatChangeWhoseTextIsGoneIsRefusedAndTouchesNothing) {
    VqKitText* main = AddMainText("main");
    // The main text stays alive beside the box that is deleted, so an undo that fell back on
    // another text would show up in its contents.
    VqKitText* box = AddText(*document, {10, 10, 200, 100}, "box text");
    SelectIn(*box, 0, 3);
    box->SetTextStyles(1, 1, 0, 0, 1);
    delete document->RemoveChild(box);
    EXPECT_FALSE(Stack().GetTopCommand(1)->CanUndo());
    // The stack refuses with its own exception type. A command built without a text and run
    // directly raises VqNullObject instead.
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
    EXPECT_EQ(TextOf(*main), "main");
    PgCmdStyleChange orphan(nullptr, 15);
    EXPECT_THROW(orphan.Do(), VqNullObject);
}

TEST_F(StyleCommands, ARemovedCaptionIsHeldByTheCommandAndComesBackOnUndo) {
    AddMainText("main"); // captions share the main text's style references
    VqFrameContainer* frame = AddFrame({50, 50, 250, 150});
    VqKitText* caption = GiveCaption(*frame);
    ASSERT_NE(caption, nullptr);
    ContainerStyle none = Style(ContainerStyle::kCaptionPosition);
    // Position 3 takes the caption away from the frame. The text is not deleted by this: it passes
    // to the command, which gives the same object back on undo.
    none.captionPosition = 3;
    document->ExecuteCommand(new foFrameStyleChange(frame, none, 12));
    auto* command = dynamic_cast<foFrameStyleChange*>(Stack().GetTopCommand(1));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(frame->GetText(), nullptr);
    EXPECT_EQ(command->GetHeldText(), caption);
    // The size follows what the command holds: 832 with the caption and 272 after undo has
    // returned it, so the held text accounts for 560.
    EXPECT_EQ(command->GetSize(), 832u);
    // The old style carries the new one's asked flags: undo sets the caption position only.
    EXPECT_EQ(command->GetOldStyle().requestMask, ContainerStyle::kCaptionPosition);
    EXPECT_EQ(command->GetOldStyle().captionPosition, 1);

    Stack().Undo();
    EXPECT_EQ(frame->GetText(), caption);
    EXPECT_EQ(command->GetHeldText(), nullptr);
    EXPECT_EQ(command->GetSize(), 272u);
    Stack().Redo();
    EXPECT_EQ(frame->GetText(), nullptr);
    EXPECT_EQ(command->GetHeldText(), caption);

    // Dropping the command from the history deletes the text it holds.
    const int32_t texts = VqKitText::LiveCount();
    Stack().Clear(3);
    // After the redo the caption is out of the frame and held by the command, so clearing the
    // history lowers the count by exactly one. The caption pointer is dead from here on.
    EXPECT_EQ(VqKitText::LiveCount(), texts - 1);
}

TEST_F(StyleCommands, UndoRestoresOnlyTheFieldsTheChangeAsked) {
    VqFrameContainer* frame = AddFrame({50, 50, 250, 150});
    ContainerStyle colours = Style(ContainerStyle::kForeColor | ContainerStyle::kBackColor);
    colours.foreColor = 0x0000FF;
    colours.backColor = 0x00FF00;
    // Applied directly to the frame and not through the stack, so these colours are the starting
    // state and not a step to undo.
    frame->ApplyStyle(colours);

    ContainerStyle line = Style(ContainerStyle::kForeColor);
    line.foreColor = 0xFF0000;
    document->ExecuteCommand(new foFrameStyleChange(frame, line, 12));
    // Another change of the back colour after the command.
    ContainerStyle back = Style(ContainerStyle::kBackColor);
    back.backColor = 0x123456;
    frame->ApplyStyle(back);

    // The command asked for the fore colour alone, so undo takes it from 0xFF0000 back to
    // 0x0000FF. The back colour stays at the later 0x123456; restoring the whole old style would
    // have brought back 0x00FF00.
    Stack().Undo();
    ContainerStyle now;
    frame->GetStyle(now);
    EXPECT_EQ(now.foreColor, 0x0000FFu);
    EXPECT_EQ(now.backColor, 0x123456u);
}

TEST_F(StyleCommands, AFrameStyleOfAFrameThatIsGoneIsRefused) {
    VqFrameContainer* frame = AddFrame({50, 50, 250, 150});
    ContainerStyle line = Style(ContainerStyle::kForeColor);
    line.foreColor = 0xFF0000;
    // The command is run without the stack so that its own answers are seen: both checks say no
    // once the frame is gone, and Undo raises VqNullObject.
    foFrameStyleChange command(frame, line, 12);
    command.Do();
    delete document->RemoveChild(frame);
    EXPECT_FALSE(command.CanUndo());
    EXPECT_FALSE(command.CanRedo());
    EXPECT_THROW(command.Undo(), VqNullObject);
}

TEST_F(StyleCommands, ASeparatorStyleUndoPutsTheOldStyleAndBoundsBack) {
    VqKitText* main = AddMainText("one\rtwo\r");
    auto* separator = Place(new VqSeparator(), {8, 40, 300, 74});
    // The separator is a child of the main text here, not of the document. Its bounds and style
    // are read back after this, so the comparison uses what it really had before the command.
    main->AddChild(separator);
    VqRect before;
    separator->GetBounds(before);
    ContainerStyle old;
    separator->GetStyle(old);

    ContainerStyle thick = Style(ContainerStyle::kLineKind | ContainerStyle::kThickness);
    thick.lineKind = 3;
    thick.thickness = 12;
    auto* command = new PgCmdSeparatorStyleChange(separator, thick, 13);
    EXPECT_EQ(command->GetSize(), 264u);
    document->ExecuteCommand(command);
    // Moves the separator after the command has run. Undo must therefore use the bounds the
    // command kept, not work from the current ones.
    separator->SetBounds({8, 60, 300, 100}, 0, 0);

    Stack().Undo();
    VqRect after;
    separator->GetBounds(after);
    EXPECT_EQ(after, before);
    ContainerStyle now;
    separator->GetStyle(now);
    EXPECT_EQ(now.lineKind, old.lineKind);
    EXPECT_EQ(now.thickness, old.thickness);
}

TEST_F(StyleCommands, ASeparatorStyleWithoutItsSeparatorRaisesCode102) {
    VqKitText* main = AddMainText("one\r");
    auto* separator = Place(new VqSeparator(), {8, 40, 300, 74});
    main->AddChild(separator);
    // Built while the separator is still alive, because the constructor already refuses a null
    // one, as the last check shows. The loss is then noticed when the command is run.
    PgCmdSeparatorStyleChange command(separator, Style(ContainerStyle::kLineKind), 13);
    delete main->RemoveChild(separator);
    EXPECT_FALSE(command.CanRedo());
    // The code inside the exception matters, not just its type, so it is caught by hand. FAIL
    // covers the case where nothing is thrown.
    try {
        command.Do();
        FAIL() << "a separator style ran without its separator";
    } catch (const PgCmdException& e) {
        EXPECT_EQ(e.code, 102);
    }
    EXPECT_THROW(PgCmdSeparatorStyleChange(nullptr, Style(0), 13), PgCmdException);
}

TEST_F(StyleCommands, ColumnCountTwoWithGapZeroGetsGapFourAndUndoGivesTheOldColumns) {
    VqKitText* box = AddText(*document, {10, 10, 410, 300}, "some words in columns");
    // Gives the text known old columns, so the 1 and 6 read from the command can be told from
    // defaults.
    box->ApplyColumns(1, 6);
    auto* command = new PgCmdColumnStyleChange(box, 2, 0, VqTextCommands::kUndoColumns);
    // The gap is settled in the constructor: a request for two columns with gap 0 already reads as
    // 4 before the command has run, and the text then gets 4.
    EXPECT_EQ(command->GetNewGap(), 4);
    EXPECT_EQ(command->GetOldCount(), 1);
    EXPECT_EQ(command->GetOldGap(), 6);
    EXPECT_EQ(command->GetSize(), 96u);
    document->ExecuteCommand(command);
    int32_t count = 0;
    int32_t gap = 0;
    box->GetColumns(count, gap);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(gap, 4);
    Stack().Undo();
    box->GetColumns(count, gap);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(gap, 6);
    Stack().Redo();
    box->GetColumns(count, gap);
    EXPECT_EQ(count, 2);
}

TEST_F(StyleCommands, HostileColumnCountsStayWithinWhatATextCanLayOut) {
    VqKitText* box = AddText(*document, {10, 10, 410, 300}, "words");
    // Two counts at or below zero, then 8, then 32767, the largest int16_t. Each comes with a gap
    // of -20, and the text must end up with 1 to kMaxColumns columns and a gap of at least 0.
    for (int16_t count : {int16_t(-5), int16_t(0), int16_t(8), int16_t(0x7FFF)}) {
        PgCmdColumnStyleChange command(box, count, -20, VqTextCommands::kUndoColumns);
        command.Do();
        int32_t made = 0;
        int32_t gap = 0;
        box->GetColumns(made, gap);
        EXPECT_GE(made, 1) << count;
        EXPECT_LE(made, VqKitText::kMaxColumns) << count;
        EXPECT_GE(gap, 0) << count;
        // Puts the old columns back, so the next command starts from the same state as this one.
        command.Undo();
    }
}

TEST_F(StyleCommands, AColumnRuleChangeUndoesOnlyTheFieldsItAsked) {
    VqKitText* box = AddText(*document, {10, 10, 410, 300}, "words");
    ColumnStyleRecord rule;
    rule.mask = ColumnStyleRecord::kRuleKind | ColumnStyleRecord::kRuleWidth;
    rule.ruleKind = 3;
    rule.ruleWidth = 2;
    box->SetColumnStyle(rule);

    ColumnStyleRecord kind;
    kind.mask = ColumnStyleRecord::kRuleKind;
    kind.ruleKind = 5;
    document->ExecuteCommand(new PgCmdColumnStyleChange(box, kind, VqTextCommands::kUndoColumns));
    EXPECT_EQ(box->columnStyle.ruleKind, 5);
    // Changes the width behind the command's back. The command asked for the kind alone, so undo
    // takes the kind from 5 to 3 and leaves the width at 9; it does not return to 2.
    box->columnStyle.ruleWidth = 9;
    Stack().Undo();
    EXPECT_EQ(box->columnStyle.ruleKind, 3);
    EXPECT_EQ(box->columnStyle.ruleWidth, 9);
}

TEST_F(StyleCommands, AColumnChangeWhoseTextIsGoneRaisesCode101) {
    VqKitText* box = AddText(*document, {10, 10, 410, 300}, "words");
    // The command is made while the box exists and outlives it. Do then raises 101, where a
    // separator style that lost its separator raises 102.
    PgCmdColumnStyleChange command(box, 2, 0, VqTextCommands::kUndoColumns);
    delete document->RemoveChild(box);
    EXPECT_FALSE(command.CanUndo());
    try {
        command.Do();
        FAIL() << "a column change ran without its text";
    } catch (const PgCmdException& e) {
        EXPECT_EQ(e.code, 101);
    }
}

TEST_F(StyleCommands, AFrameDeletionTakesTheFramesOutAndUndoPutsThemBack) {
    VqFrameContainer* first = AddFrame({10, 10, 100, 100});
    VqFrameContainer* second = AddFrame({120, 10, 220, 100});
    VqItemList frames;
    frames.AddTail(first);
    frames.AddTail(second);
    document->ExecuteCommand(new PgCmdFrameDelete(document.get(), &frames, 14));
    // A deleted frame is detached but still alive, which is why its parent can be asked for here
    // and why undo can put the same object back.
    EXPECT_EQ(first->GetParent(0), nullptr);
    EXPECT_EQ(second->GetParent(0), nullptr);
    Stack().Undo();
    EXPECT_EQ(first->GetParent(0), document.get());
    EXPECT_EQ(second->GetParent(0), document.get());
    Stack().Redo();
    EXPECT_EQ(first->GetParent(0), nullptr);
    // The command owns what it took out.
    const int32_t before = VqKitText::LiveCount();
    // The history is cleared while the frames are out of the document, after the redo. They were
    // given no captions, so the number of live texts is the same on both sides of the call.
    Stack().Clear(3);
    EXPECT_EQ(VqKitText::LiveCount(), before);
}

} // namespace
