// Typing into a text: runs of keys become one undo step each, deletions of either direction
// start runs of their own, and every key grows the box, scrolls the main text and reports.
#include "text_input_fixture.h"

#include "vq_alloc.h"
#include "vq_command_stack.h"
#include "vq_typing_command.h"

#include <new>
#include <vector>

namespace {

class TextTyping : public TextInputTest {
protected:
    VqCommandStack& Stack() { return document->GetCommandStack(); }
    size_t UndoCount() { return Stack().UndoStack().GetCount(); }
};

TEST_F(TextTyping, ARunOfKeysIsOneCommandABackspaceStartsAnother) {
    VqKitText* main = AddMainText("");
    Type(*main, "abc");
    EXPECT_EQ(TextOf(*main), "abc");
    EXPECT_EQ(textCommands.log, (std::vector<std::string>{"typing 97"}));
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Stack().GetTopCommand(1)->GetUndoNameId(), 1);
    Char(*main, '\b');
    EXPECT_EQ(TextOf(*main), "ab");
    EXPECT_EQ(textCommands.log, (std::vector<std::string>{"typing 97", "typing 8"}));
    EXPECT_EQ(Stack().GetTopCommand(1)->GetUndoNameId(), 2);
    Type(*main, "xy");
    EXPECT_EQ(textCommands.log.size(), 3u) << "typing after backspacing is a third step";
    EXPECT_EQ(UndoCount(), 3u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "ab");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abc");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "");
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "abc");
}

TEST_F(TextTyping, ForwardDeletesStayOneAndRedoDeletesAgain) {
    VqKitText* main = AddMainText("abcdef");
    main->SetSelection(1, 1, 0);
    for (int i = 0; i < 3; ++i)
        Char(*main, 127);
    EXPECT_EQ(TextOf(*main), "aef");
    EXPECT_EQ(textCommands.log, (std::vector<std::string>{"forwardDelete"}));
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Stack().GetTopCommand(1)->GetUndoNameId(), 4);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abcdef");
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "aef");
}

TEST_F(TextTyping, AnUndoBetweenKeysSplitsTheRun) {
    VqKitText* main = AddMainText("");
    Type(*main, "ab");
    Stack().Undo();
    Stack().Redo();
    VqTypingCommand* old = main->typingCommand;
    Type(*main, "c");
    EXPECT_EQ(TextOf(*main), "abc");
    EXPECT_NE(main->typingCommand, old);
    EXPECT_EQ(UndoCount(), 2u);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "ab");
}

TEST_F(TextTyping, TheFirstKeyReplacesASelectionAndTheNextStartsANewStep) {
    VqKitText* main = AddMainText("hello world");
    main->SetSelection(0, 5, 0);
    Type(*main, "HE");
    EXPECT_EQ(TextOf(*main), "HE world");
    EXPECT_EQ(UndoCount(), 2u);
    Stack().Undo();
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "hello world");
}

TEST_F(TextTyping, TheMainTextScrollsTheCaretIntoViewPerKey) {
    // A main text taller than the view, the caret at its end, the view at the top.
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "line\r";
    VqKitText* main = AddMainText(lines);
    const int32_t end = static_cast<int32_t>(lines.size());
    main->SetSelection(end, end, 0);
    ClearHostLog();
    Type(*main, "abcd");
    // Each key asks the host to scroll down to the caret (the host keeps the view).
    const std::vector<VqPoint> requests = ScrollRequests();
    ASSERT_EQ(requests.size(), 4u);
    for (const VqPoint& origin : requests) {
        EXPECT_EQ(origin.x, 0);
        EXPECT_GT(origin.y, 0);
    }
    EXPECT_TRUE(services.styleReports.empty()) << "typed text reports nothing";
    VqKitText* box = AddBox({20, 20, 200, 60}, "");
    ClearHostLog();
    Type(*box, "ab");
    EXPECT_TRUE(ScrollRequests().empty());
}

TEST_F(TextTyping, DeletingShrinksTheBoxAndReports) {
    VqKitText* box = AddBox({20, 20, 220, 40}, "a\rb\rc\rd");
    box->SetAutoGrow(1);
    box->AutoGrow(1, 0, 0);
    VqRect grown;
    box->GetBounds(grown);
    // Typing grows but never shrinks: a taller box keeps its height.
    box->SetBounds(VqRect(grown.left, grown.top, grown.right, grown.bottom + 200), 0, 0);
    box->SetSelection(7, 7, 0);
    Char(*box, 'x');
    VqRect afterTyping;
    box->GetBounds(afterTyping);
    EXPECT_EQ(afterTyping.Height(), grown.Height() + 200);
    ClearHostLog();
    Char(*box, '\b');
    Char(*box, '\b');
    Char(*box, '\b');
    EXPECT_EQ(TextOf(*box), "a\rb\rc");
    VqRect shrunk;
    box->GetBounds(shrunk);
    EXPECT_LT(shrunk.Height(), grown.Height());
    EXPECT_GT(shrunk.Height(), 0);
    // One report per key, each the box's (the only text with a selection).
    EXPECT_EQ(services.styleReports, (std::vector<uint16_t>{500, 500, 500}));
}

TEST_F(TextTyping, AByteWithTheHighBitSetIsNeverADeletionKey) {
    // A kit whose forward-delete code is 0xE9: the byte 0xE9 widened with its sign is -23.
    kit.globals.fwdDeleteChar = 0xE9;
    VqKitText* main = AddMainText("ab");
    main->SetSelection(0, 0, 0);
    Char(*main, static_cast<char>(0xE9));
    EXPECT_EQ(textCommands.log, (std::vector<std::string>{"typing 233"}));
    EXPECT_EQ(Stack().GetTopCommand(1)->GetUndoNameId(), 1);
}

TEST_F(TextTyping, AKeyTheKitCannotRecordChangesNothingAndTheNextKeyStartsAfresh) {
    VqKitText* main = AddMainText("ab");
    main->SetSelection(2, 2, 0);
    kit.mem.limit = kit.mem.allocatedBytes;
    Char(*main, 'x');
    kit.mem.limit = 0;
    EXPECT_EQ(TextOf(*main), "ab");
    EXPECT_EQ(main->typingCommand, nullptr) << "the failed command forgot itself";
    EXPECT_EQ(UndoCount(), 0u);
    Type(*main, "yz");
    EXPECT_EQ(TextOf(*main), "abyz");
    EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(TextTyping, AKeyUnderEachRefusedAllocationFailsCleanly) {
    VqKitText* main = AddMainText("");
    for (size_t n = 1; n < 2000; ++n) {
        main->EndTypingRun();
        Stack().Reset();
        main->SetText("ab", 2);
        main->SetSelection(2, 2, 0);
        Type(*main, "x");
        VqAllocHook hook;
        hook.failAt = n;
        VqAllocHook::Install(&hook);
        bool failed = false;
        try {
            Char(*main, 'y');
        } catch (const VqException&) {
            failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        VqAllocHook::Remove();
        const std::string text = TextOf(*main);
        EXPECT_TRUE(text == "abx" || text == "abxy") << n << ": " << text;
        // The text names no command but the run on top of the stack.
        if (main->typingCommand) {
            EXPECT_EQ(Stack().GetTopCommand(1), static_cast<VqCommand*>(main->typingCommand)) << n;
        }
        ASSERT_NE(Stack().GetTopCommand(1), nullptr) << n;
        // The run undoes to the text before it; a kit record the refusal left unusable makes
        // the undo fail, and the history goes with it while the text stays as it is.
        try {
            Stack().Undo();
            EXPECT_EQ(TextOf(*main), "ab") << n;
        } catch (const VqException&) {
            EXPECT_EQ(Stack().GetTopCommand(1), nullptr) << n;
            EXPECT_EQ(TextOf(*main), text) << n;
            EXPECT_EQ(main->typingCommand, nullptr) << n;
        }
        if (!failed && hook.requests < n)
            return;
    }
    ADD_FAILURE() << "the key never went in without a refusal";
}

TEST_F(TextTyping, ACommandThatOutlivesItsTextTouchesNothing) {
    VqKitText* box = AddBox({20, 20, 200, 60}, "");
    Type(*box, "abc");
    VqTypingCommand* run = box->typingCommand;
    ASSERT_NE(run, nullptr);
    page->RemoveChild(box);
    delete box;
    EXPECT_FALSE(run->CanUndo());
    EXPECT_FALSE(run->CanRedo());
    EXPECT_THROW(Stack().Undo(), VqCommandStackException);
    EXPECT_EQ(UndoCount(), 1u) << "a refused undo leaves the history as it was";
}

TEST_F(TextTyping, WithoutARecordTypingRaises) {
    VqKitText loose;
    VqItemEvent event(258, nullptr, 'a', 1);
    EXPECT_THROW(loose.HandleChar(event), VqNullObject);
}

} // namespace
