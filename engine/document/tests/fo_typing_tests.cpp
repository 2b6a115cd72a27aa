// Typing into a text: each run of keys of one kind is one undo step, extended in one kit record;
// the run ends when the key kind changes, the selection is not a caret, or anything else
// reached the command stack.
#include "fo_text_command_fixture.h"

#include "fo_typing_command.h"
#include "refused_heap.h"
#include "vq_exception.h"
#include "vq_selection.h"

namespace {

class Typing : public TextCommandTest {
protected:
    foTypingCommand* Top() { return dynamic_cast<foTypingCommand*>(Stack().GetTopCommand(1)); }
};

TEST_F(Typing, CharactersThenABackspaceThenCharactersAreThreeSteps) {
    VqKitText* main = AddMainText("");
    Type(*main, "abc");
    EXPECT_EQ(TextOf(*main), "abc");
    ASSERT_EQ(UndoCount(), 1u);
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetUndoNameId(), 1);
    EXPECT_TRUE(Top()->HasEffect());
    Char(*main, '\b');
    EXPECT_EQ(TextOf(*main), "ab");
    EXPECT_EQ(UndoCount(), 2u);
    EXPECT_EQ(Top()->GetUndoNameId(), 2);
    Type(*main, "xy");
    EXPECT_EQ(UndoCount(), 3u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "ab");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abc");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "");
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "abc");
    Stack().Redo();
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "abxy");
}

TEST_F(Typing, AfterUndoAndRedoNewKeysStartANewStep) {
    VqKitText* main = AddMainText("");
    Type(*main, "ab");
    VqTypingCommand* first = main->typingCommand;
    Stack().Undo();
    Stack().Redo();
    EXPECT_EQ(main->typingCommand, first) << "the text still names the old command";
    Type(*main, "cd");
    EXPECT_EQ(TextOf(*main), "abcd");
    EXPECT_EQ(UndoCount(), 2u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "ab");
}

TEST_F(Typing, AnEndedRunTakesNoMoreKeys) {
    VqKitText* main = AddMainText("");
    Type(*main, "ab");
    ASSERT_NE(Top(), nullptr);
    Top()->EndTypingRun();
    EXPECT_FALSE(Top()->CanAppendKey('c'));
    Type(*main, "c");
    EXPECT_EQ(UndoCount(), 2u);
}

TEST_F(Typing, MarkingTheDocumentSavedBetweenTwoKeysSplitsTheRun) {
    VqKitText* main = AddMainText("");
    Type(*main, "ab");
    ASSERT_EQ(UndoCount(), 1u);
    document->MarkSaved();
    ASSERT_NE(Top(), nullptr);
    EXPECT_FALSE(Top()->CanAppendKey('c')) << "the saved state ends the run";
    Type(*main, "cd");
    EXPECT_EQ(TextOf(*main), "abcd");
    EXPECT_EQ(UndoCount(), 2u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "ab") << "undo stops at the saved state";
}

TEST_F(Typing, AKeyOverASelectionReplacesItAndTheNextKeyStartsAnotherStep) {
    VqKitText* main = AddMainText("hello");
    main->SetSelection(1, 4, 0);
    Char(*main, 'X');
    EXPECT_EQ(TextOf(*main), "hXo");
    ASSERT_NE(Top(), nullptr);
    EXPECT_FALSE(Top()->IsOpen());
    Char(*main, 'Y');
    EXPECT_EQ(TextOf(*main), "hXYo");
    EXPECT_EQ(UndoCount(), 2u);
    Stack().Undo();
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "hello");
}

TEST_F(Typing, ThreeForwardDeletesUndoneAndRedoneFromTheSameSelection) {
    VqKitText* main = AddMainText("abcdef");
    main->SetSelection(1, 1, 0);
    for (int i = 0; i < 3; ++i)
        Char(*main, 127);
    EXPECT_EQ(TextOf(*main), "aef");
    ASSERT_EQ(UndoCount(), 1u);
    auto* run = dynamic_cast<foForwardDeleteTypingCommand*>(Top());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetUndoNameId(), 4);
    EXPECT_EQ(run->GetKeystrokes(), 3u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abcdef");
    main->SetSelection(0, 0, 0); // the redo goes back to the recorded selection
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "aef");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abcdef");
}

// The key byte is widened with its sign: a byte with the high bit set is an ordinary key even
// where the kit's deletion characters have that value without the sign.
TEST_F(Typing, KeyKindsFollowTheKitsCharactersWithTheSignWidened) {
    KitGlobals& globals = kit.globals;
    struct Case {
        char key;
        int16_t kind;
    };
    const Case cases[] = {{'a', 1}, {8, 2}, {127, 4}, {static_cast<char>(0x88), 1}};
    for (const Case& c : cases)
        EXPECT_EQ(foTypingCommand::KindOf(c.key), c.kind) << int(c.key);
    const uint16_t backspace = globals.backspaceChar;
    globals.backspaceChar = 0x88;
    EXPECT_EQ(foTypingCommand::KindOf(static_cast<char>(0x88)), 1);
    globals.backspaceChar = 0xFF88;
    EXPECT_EQ(foTypingCommand::KindOf(static_cast<char>(0x88)), 1);
    globals.backspaceChar = backspace;
}

TEST_F(Typing, UndoTakesBackTheAnchorsAndReportsTheStyle) {
    VqKitText* main = AddMainText("one\rtwo\rthree\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4, 12);
    main->SetSelection(0, 0, 0);
    Type(*main, "x\ry");
    EXPECT_EQ(PositionOf(frame)->anchor, 7);
    services.styleReports.clear();
    services.hostEvents.clear();
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one\rtwo\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
    EXPECT_EQ(TopOffsetOf(frame), 12);
    EXPECT_FALSE(services.styleReports.empty());
    // The whole view is redrawn, which tells the host the scroll ranges (event 602).
    EXPECT_GT(services.CountHostEvents(602), 0u);
}

TEST_F(Typing, UndoAfterTheTextWasDeletedIsRefused) {
    VqKitText* text = AddText("abc");
    VqKitText* other = AddText("keep");
    text->SetSelection(3, 3, 0);
    Type(*text, "de");
    VqCommand* command = Stack().GetTopCommand(1);
    ASSERT_NE(command, nullptr);
    delete document->RemoveChild(text);
    EXPECT_FALSE(command->CanUndo());
    EXPECT_FALSE(command->CanRedo());
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
    command->Do();
    EXPECT_EQ(TextOf(*other), "keep");
}

// The view's redraw reaches the host (the scroll ranges, event 602), who deletes the text: the
// undo and the redo stop there.
TEST_F(Typing, AHostThatDeletesTheTextWhileTheViewRedrawsEndsTheStep) {
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        VqKitText* text = AddText("abc");
        VqKitText* other = AddText("keep");
        text->SetSelection(3, 3, 0);
        Type(*text, "de");
        if (redo)
            Stack().Undo();
        services.styleReports.clear();
        bool deleted = false;
        services.onHost = [&](uint16_t event, void*) {
            if (event == 602 && !deleted) {
                deleted = true;
                delete document->RemoveChild(text);
            }
        };
        if (redo)
            Stack().Redo();
        else
            Stack().Undo();
        services.onHost = nullptr;
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(services.styleReports.empty()) << "no report about a text that is gone";
        EXPECT_EQ(TextOf(*other), "keep");
        Stack().Reset();
        delete document->RemoveChild(other);
    }
}

TEST_F(Typing, ADeletedCommandIsForgottenByItsText) {
    VqKitText* main = AddMainText("");
    Type(*main, "ab");
    ASSERT_NE(main->typingCommand, nullptr);
    Stack().Reset();
    EXPECT_EQ(main->typingCommand, nullptr);
    Type(*main, "c");
    EXPECT_EQ(TextOf(*main), "abc");
}

TEST_F(Typing, ARunsSizeCountsItsKitMemory) {
    VqKitText* main = AddMainText("");
    Type(*main, "a");
    ASSERT_NE(Top(), nullptr);
    const uint32_t one = Top()->GetSize();
    EXPECT_GT(one, 16u + 244u);
    Type(*main, "bcdefghijklmnopqrstuvwxyz");
    EXPECT_GE(Top()->GetSize(), one);
}

// Every allocation of a keystroke refused in turn: the key goes in with its record, or the
// text is left as it was.
TEST_F(Typing, AKeystrokeUnderAllocationFailureIsWholeOrNothing) {
    VqKitText* main = AddMainText("");
    for (size_t n = 1;; ++n) {
        ASSERT_LT(n, 2000u);
        Stack().Reset();
        main->SetText("ab", 2);
        main->SetSelection(2, 2, 0);
        Type(*main, "c");
        RefusedRun run;
        try {
            run = RunRefusing(n, [&] { Char(*main, 'd'); });
        } catch (const VqException&) {
            run.reached = true; // the kit's own failure, raised by the keystroke
        }
        const std::string now = TextOf(*main);
        EXPECT_TRUE(now == "abc" || now == "abcd") << n << ": " << now;
        if (UndoCount() == 1) {
            // A keystroke whose record the kit could not extend cannot be taken back: the
            // undo is refused, the history goes and the text stays as typed.
            try {
                Stack().Undo();
                EXPECT_EQ(TextOf(*main), "ab") << n;
            } catch (const PgCmdException&) {
                EXPECT_EQ(UndoCount(), 0u) << n;
                EXPECT_EQ(TextOf(*main), now) << n;
            }
        }
        if (!run.reached)
            break;
    }
}

} // namespace
