// A text's keys: caret movement and selection by line and word, paging and line scrolling of
// the main text, the clipboard keys, and what falls through to the item's own key handling.
#include "text_input_fixture.h"

#include "vq_command_stack.h"
#include "vq_typing_command.h"

#include <utility>
#include <vector>

namespace {

class TextKeys : public TextInputTest {};

// "ab, cd\rxy": two lines; the separators are ',', ' ' and the break.
TEST_F(TextKeys, LineAndWordMovesFromEveryOffset) {
    VqKitText* main = AddMainText("ab, cd\rxy");
    struct Move {
        const char* name;
        uintptr_t key;
        bool ctrl;
        int32_t expected[10]; // the position reached from offset 0 to 9
    };
    const Move moves[] = {
        {"Home", VK_HOME, false, {0, 0, 0, 0, 0, 0, 0, 7, 7, 7}},
        {"End", VK_END, false, {6, 6, 6, 6, 6, 6, 6, 9, 9, 9}},
        {"Ctrl+Home", VK_HOME, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Ctrl+End", VK_END, true, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"Ctrl+Left", VK_LEFT, true, {0, 0, 0, 0, 0, 4, 4, 4, 7, 7}},
        {"Ctrl+Right", VK_RIGHT, true, {4, 4, 4, 4, 7, 7, 7, 9, 9, 9}},
    };
    for (const Move& move : moves) {
        for (int32_t from = 0; from <= 9; ++from) {
            const int32_t to = move.expected[from];
            main->SetSelection(from, from, 0);
            EXPECT_EQ(Key(*main, move.key, move.ctrl), 1) << move.name << " from " << from;
            EXPECT_EQ(Selection(*main), std::make_pair(to, to)) << move.name << " from " << from;
            main->SetSelection(from, from, 0);
            Key(*main, move.key, move.ctrl, true);
            EXPECT_EQ(Selection(*main), std::make_pair(std::min(from, to), std::max(from, to)))
                << "Shift+" << move.name << " from " << from;
        }
    }
}

TEST_F(TextKeys, ShiftEndStopsBeforeTheParagraphBreak) {
    VqKitText* main = AddMainText("first line\rsecond");
    main->SetSelection(2, 2, 0);
    Key(*main, VK_END, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(2, 10));
    // Left and Right move one character, and stay inside the text.
    main->SetSelection(0, 0, 0);
    Key(*main, VK_LEFT);
    EXPECT_EQ(Selection(*main), std::make_pair(0, 0));
    Key(*main, VK_RIGHT);
    EXPECT_EQ(Selection(*main), std::make_pair(1, 1));
    main->SetSelection(17, 17, 0);
    Key(*main, VK_RIGHT);
    EXPECT_EQ(Selection(*main), std::make_pair(17, 17));
    Key(*main, VK_LEFT, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(16, 17));
}

TEST_F(TextKeys, TheMainTextScrollsWhatTheKeyReachedIntoView) {
    VqKitText* main = AddMainText("ab, cd\rxy");
    const VqKitTextRecord record = Record(*main);
    main->SetSelection(1, 1, 0);
    document->ClearLogs();
    Key(*main, VK_END);
    Key(*main, VK_HOME);
    ASSERT_EQ(document->textScrolls.size(), 2u);
    EXPECT_EQ(document->textScrolls[0].offset, 6);
    EXPECT_EQ(document->textScrolls[1].offset, -1);
    for (const auto& scroll : document->textScrolls) {
        EXPECT_EQ(scroll.h, record.scrollUnitX);
        EXPECT_EQ(scroll.v, record.scrollUnitY);
    }
    // Each taken key reports the settings; the scroll ranges reach the host as event 602.
    EXPECT_EQ(document->styleReports.size(), 2u);
    int ranges = 0;
    for (const auto& notice : services.hostEvents)
        ranges += notice.event == 602;
    EXPECT_EQ(ranges, 2);
    // A free text scrolls nothing.
    VqKitText* box = AddBox({10, 10, 200, 100}, "free text");
    document->ClearLogs();
    Key(*box, VK_END);
    EXPECT_TRUE(document->textScrolls.empty());
}

TEST_F(TextKeys, UpAndDownMoveByLinesOrScrollWithCtrl) {
    VqKitText* main = AddMainText("one\rtwo\rthree");
    main->SetSelection(5, 5, 0);
    Key(*main, VK_DOWN);
    EXPECT_EQ(Selection(*main), std::make_pair(9, 9));
    Key(*main, VK_UP, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(5, 9));
    document->ClearLogs();
    EXPECT_EQ(Key(*main, VK_UP, true), 1);
    EXPECT_EQ(Key(*main, VK_DOWN, true), 1);
    ASSERT_EQ(document->scrolls.size(), 2u);
    EXPECT_EQ(document->scrolls[0].unit, 2);
    EXPECT_EQ(document->scrolls[0].dy, 1);
    EXPECT_EQ(document->scrolls[1].dy, -1);
}

TEST_F(TextKeys, CtrlUpInAFreeTextIsTheItemsKey) {
    VqKitText* box = AddBox({100, 100, 300, 200}, "box");
    box->SetSelection(1, 1, 0);
    commands.made.clear();
    EXPECT_EQ(Key(*box, VK_UP, true), 1);
    EXPECT_TRUE(document->scrolls.empty());
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "move");
    EXPECT_EQ(commands.made[0].offset, VqPoint(0, -10));
    EXPECT_EQ(Selection(*box), std::make_pair(1, 1));
    // Page keys in a free text, and keys no text takes, fall through unhandled.
    EXPECT_EQ(Key(*box, VK_PRIOR), 0);
    EXPECT_EQ(Key(*box, 'A'), 0);
    EXPECT_EQ(Key(*box, VK_INSERT), 0);
}

TEST_F(TextKeys, PageKeysScrollOnceWithThePageBitHeld) {
    VqKitText* main = AddMainText("0123456789");
    const KitRef object = main->GetKitObject();
    const uint32_t infoBefore = pgGetDocInfo(object);
    std::vector<uint32_t> infoDuring;
    document->onScroll = [&](const FakeFoDocument::Scroll&) {
        infoDuring.push_back(pgGetDocInfo(object));
    };
    main->SetSelection(3, 6, 0);
    EXPECT_EQ(Key(*main, VK_PRIOR), 1);
    EXPECT_EQ(Selection(*main), std::make_pair(3, 3));
    main->SetSelection(3, 6, 0);
    EXPECT_EQ(Key(*main, VK_NEXT), 1);
    EXPECT_EQ(Selection(*main), std::make_pair(6, 6));
    main->SetSelection(3, 6, 0);
    Key(*main, VK_NEXT, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(3, 6));
    document->onScroll = nullptr;
    ASSERT_EQ(document->scrolls.size(), 3u);
    EXPECT_EQ(document->scrolls[0].unit, 1);
    EXPECT_EQ(document->scrolls[0].dy, 1);
    EXPECT_EQ(document->scrolls[1].dy, -1);
    for (uint32_t info : infoDuring)
        EXPECT_EQ(info & 0x400u, 0x400u);
    EXPECT_EQ(pgGetDocInfo(object), infoBefore);
}

TEST_F(TextKeys, InsertAndDeleteReachTheClipboard) {
    VqKitText* main = AddMainText("copy me");
    main->SetSelection(0, 4, 0);
    EXPECT_EQ(Key(*main, VK_INSERT, true), 1);
    EXPECT_EQ(Key(*main, VK_INSERT, false, true), 1);
    EXPECT_EQ(Key(*main, VK_DELETE, false, true), 1);
    EXPECT_EQ(document->clipboardCopies, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(document->pasteCount, 1);
    EXPECT_EQ(TextOf(*main), "copy me") << "the document does the cut";
}

TEST_F(TextKeys, DeleteKeepsAForwardDeleteRunAnyOtherKeyEndsIt) {
    VqKitText* main = AddMainText("abcdef");
    main->SetSelection(0, 0, 0);
    EXPECT_EQ(Key(*main, VK_DELETE), 1);
    VqTypingCommand* run = main->typingCommand;
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Key(*main, VK_DELETE), 1);
    EXPECT_EQ(main->typingCommand, run);
    EXPECT_EQ(TextOf(*main), "cdef");
    EXPECT_EQ(textCommands.log, (std::vector<std::string>{"forwardDelete"}));
    Key(*main, VK_RIGHT);
    EXPECT_EQ(main->typingCommand, nullptr);
    Key(*main, VK_DELETE);
    EXPECT_EQ(TextOf(*main), "cef");
    EXPECT_EQ(textCommands.log.size(), 2u) << "the run ended: a new command";
    // Typing after any taken key starts a new command too.
    Type(*main, "x");
    Key(*main, VK_HOME);
    Type(*main, "y");
    EXPECT_EQ(TextOf(*main), "ycxef");
    EXPECT_EQ(textCommands.log.size(), 4u);
}

TEST_F(TextKeys, AHostThatClosesTheDocumentWhileItScrollsIsSurvived) {
    VqKitText* main = AddMainText("0123456789");
    main->SetSelection(3, 6, 0);
    document->onScroll = [this](const FakeFoDocument::Scroll&) { document.reset(); };
    Hold(false, true);
    VqItemEvent event(kEventKeyDown, main->GetWindow(0), VK_NEXT, 1);
    main->HandleEvent(event, kRouteTarget);
    Hold(false, false);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(event.handled, 1);
}

TEST_F(TextKeys, WithoutADocumentKeysAreTakenAndNothingHappens) {
    VqKitText loose;
    VqItemEvent event(kEventKeyDown, nullptr, VK_END, 1);
    EXPECT_EQ(loose.HandleKey(event), 1);
}

} // namespace
