// A text's keys: caret movement and selection by line and word, paging and line scrolling of
// the main text, the clipboard keys, and what falls through to the item's own key handling.
#include "text_input_fixture.h"

#include "vq_command_stack.h"
#include "vq_selection.h"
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
    // A main text taller than the view, the caret on its last line, the view at the top.
    std::string lines;
    for (int i = 0; i < 80; ++i)
        lines += "ab, cd\r";
    VqKitText* main = AddMainText(lines + "xy");
    const int32_t last = static_cast<int32_t>(lines.size());
    main->SetSelection(last, last, 0);
    ClearHostLog();
    Key(*main, VK_END);
    Key(*main, VK_HOME);
    // Each key asks the host to scroll down to the caret (the host keeps the view).
    const std::vector<VqPoint> requests = ScrollRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const VqPoint& origin : requests)
        EXPECT_GT(origin.y, 0);
    EXPECT_EQ(requests[0].y, requests[1].y) << "one line: the same scroll";
    // Each taken key reports the settings; the scroll ranges reach the host as event 602.
    EXPECT_EQ(services.styleReports, (std::vector<uint16_t>{500, 500}));
    EXPECT_EQ(services.CountHostEvents(602), 2u);
    // A free text scrolls nothing.
    VqKitText* box = AddBox({10, 10, 200, 100}, "free text");
    ClearHostLog();
    Key(*box, VK_END);
    EXPECT_TRUE(ScrollRequests().empty());
}

TEST_F(TextKeys, UpAndDownMoveByLinesOrScrollWithCtrl) {
    VqKitText* main = AddMainText("one\rtwo\rthree");
    main->SetSelection(5, 5, 0);
    Key(*main, VK_DOWN);
    EXPECT_EQ(Selection(*main), std::make_pair(9, 9));
    Key(*main, VK_UP, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(5, 9));
    ClearHostLog();
    EXPECT_EQ(Key(*main, VK_UP, true), 1);
    EXPECT_EQ(Key(*main, VK_DOWN, true), 1);
    // A line up, then a line down, from the view at 0, 0.
    const int32_t line = main->ScrollUnitsToPixels(2, 0, 1).y;
    ASSERT_NE(line, 0);
    EXPECT_EQ(ScrollRequests(), (std::vector<VqPoint>{VqPoint(0, -line), VqPoint(0, line)}));
}

TEST_F(TextKeys, CtrlUpInAFreeTextIsTheItemsKey) {
    VqKitText* box = AddBox({100, 100, 300, 200}, "box");
    box->SetSelection(1, 1, 0);
    commands.made.clear();
    ClearHostLog();
    EXPECT_EQ(Key(*box, VK_UP, true), 1);
    EXPECT_TRUE(ScrollRequests().empty());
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
    services.onHost = [&](uint16_t event, void*) {
        if (event == 603)
            infoDuring.push_back(pgGetDocInfo(object));
    };
    ClearHostLog();
    main->SetSelection(3, 6, 0);
    EXPECT_EQ(Key(*main, VK_PRIOR), 1);
    EXPECT_EQ(Selection(*main), std::make_pair(3, 3));
    main->SetSelection(3, 6, 0);
    EXPECT_EQ(Key(*main, VK_NEXT), 1);
    EXPECT_EQ(Selection(*main), std::make_pair(6, 6));
    main->SetSelection(3, 6, 0);
    Key(*main, VK_NEXT, false, true);
    EXPECT_EQ(Selection(*main), std::make_pair(3, 6));
    services.onHost = nullptr;
    // A page up, then a page down, from the view at 0, 0.
    const int32_t page = main->ScrollUnitsToPixels(1, 0, 1).y;
    ASSERT_NE(page, 0);
    ASSERT_NE(page, main->ScrollUnitsToPixels(2, 0, 1).y) << "pages, not lines";
    const std::vector<VqPoint> requests = ScrollRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], VqPoint(0, -page));
    EXPECT_EQ(requests[1], VqPoint(0, page));
    EXPECT_EQ(infoDuring.size(), 3u);
    for (uint32_t info : infoDuring)
        EXPECT_EQ(info & 0x400u, 0x400u);
    EXPECT_EQ(pgGetDocInfo(object), infoBefore);
}

TEST_F(TextKeys, InsertAndDeleteReachTheClipboard) {
    VqKitText* main = AddMainText("copy me");
    document->GetSelection().Select(main, 0);
    main->SetSelection(0, 4, 0);
    EXPECT_EQ(Key(*main, VK_INSERT, true), 1);
    EXPECT_EQ(services.clipboard.putCount, 1);
    EXPECT_EQ(TextOf(*main), "copy me");
    // The paste replaces the selection by what the copy put on the clipboard.
    main->SetSelection(5, 7, 0);
    EXPECT_EQ(Key(*main, VK_INSERT, false, true), 1);
    EXPECT_EQ(services.clipboard.contentsCount, 1);
    EXPECT_EQ(TextOf(*main), "copy copy");
    main->SetSelection(0, 5, 0);
    EXPECT_EQ(Key(*main, VK_DELETE, false, true), 1);
    EXPECT_EQ(services.clipboard.putCount, 2);
    EXPECT_EQ(TextOf(*main), "copy") << "the cut took the characters out";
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
    services.onHost = [this](uint16_t event, void*) {
        if (event == 603)
            document.reset();
    };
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
