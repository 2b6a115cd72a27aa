// A text and the mouse: drag selection through the kit, double clicks, link clicks and
// cursors in browse mode, activation, notifications and the move tracker over the selection.
#include "text_input_fixture.h"

#include "vq_command_stack.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text_hyper_link.h"

#include <vector>

namespace {

// These are the Windows message numbers of the left button and the mouse move.
constexpr uint32_t kDown = 513;
constexpr uint32_t kUp = 514;
constexpr uint32_t kDouble = 515;
constexpr uint32_t kMove = 512;

class TextMouse : public TextInputTest {
protected:
    // The range is set before the text gets the link. The returned pointer is for looking at the
    // flags later; the tests do not delete it.
    VqTextHyperLink* AddLink(VqKitText& text, int32_t start, int32_t end) {
        auto* link = new VqTextHyperLink(&text);
        link->SetRange(start, end);
        text.AddHyperlink(link);
        return link;
    }
    // Counts the notices with this event number; each comparison adds 0 or 1.
    int EventsOf(int16_t event) const {
        int count = 0;
        for (const auto& notice : services.hostEvents)
            count += notice.event == event;
        return count;
    }
};

TEST_F(TextMouse, APressInsideTheViewDragsWithItsModifiers) {
    VqKitText* main = AddMainText("one two three four");
    // The caret at 4 is the end that a Shift press must keep.
    main->SetSelection(4, 4, 0);
    EXPECT_EQ(Mouse(*main, kDown, CharPoint(*main, 14), true), 1);
    VqKitTextRecord record = Record(*main);
    EXPECT_EQ(record.tracking, 1);
    EXPECT_EQ(record.dragModifiers, 1);
    EXPECT_EQ(document->GetMouseCapture(), main);
    EXPECT_EQ(Selection(*main), std::make_pair(4, 14)) << "Shift keeps the other end";
    const VqPoint later = CharPoint(*main, 16);
    // Only the moving end follows the point: 4 to 14 becomes 4 to 16 here, and 4 to 17 at the
    // release.
    main->TrackSelection(&later);
    EXPECT_EQ(Selection(*main), std::make_pair(4, 16));
    Mouse(*main, kUp, CharPoint(*main, 17));
    // The record is read again because the local one still holds the values from the press.
    record = Record(*main);
    EXPECT_EQ(record.tracking, 0);
    EXPECT_EQ(document->GetMouseCapture(), nullptr);
    EXPECT_EQ(Selection(*main), std::make_pair(4, 17));
    // Moves after the release select nothing more.
    const VqPoint after = CharPoint(*main, 2);
    main->TrackSelection(&after);
    EXPECT_EQ(Selection(*main), std::make_pair(4, 17));
    // A plain click puts the caret at the point.
    Mouse(*main, kDown, CharPoint(*main, 9));
    Mouse(*main, kUp, CharPoint(*main, 9));
    EXPECT_EQ(Selection(*main), std::make_pair(9, 9));
    EXPECT_EQ(Record(*main).dragModifiers, 0);
}

TEST_F(TextMouse, DoubleClicksSelectWordsEndAtOnceAndADoubleAgainGivesFour) {
    VqKitText* main = AddMainText("one two three");
    // Offset 5 lies in "two", which runs from 4 to 7, so the word and not the point gives the
    // selection.
    Mouse(*main, kDouble, CharPoint(*main, 5));
    VqKitTextRecord record = Record(*main);
    EXPECT_EQ(record.dragModifiers, 0x02);
    EXPECT_EQ(record.clickFlags & 0x08, 0x08);
    EXPECT_EQ(record.tracking, 0) << "a double click ends at once";
    EXPECT_EQ(document->GetMouseCapture(), nullptr);
    EXPECT_EQ(Selection(*main), std::make_pair(4, 7));
    // The flag 0x08 left by the first double click makes the second one count as a further step:
    // the modifiers are 0x04 instead of 0x02.
    Mouse(*main, kDouble, CharPoint(*main, 5));
    record = Record(*main);
    EXPECT_EQ(record.dragModifiers, 0x04);
    EXPECT_EQ(record.tracking, 0);
    // A single click forgets the double click.
    Mouse(*main, kDown, CharPoint(*main, 1));
    Mouse(*main, kUp, CharPoint(*main, 1));
    EXPECT_EQ(Record(*main).clickFlags & 0x08, 0);
    // The single click cleared 0x08, so this double click starts again at 0x02.
    Mouse(*main, kDouble, CharPoint(*main, 1));
    EXPECT_EQ(Record(*main).dragModifiers, 0x02);
}

TEST_F(TextMouse, APressOutsideTheViewClearsTheDoubleClick) {
    // The double click inside the box sets the flag first; otherwise its absence after the press
    // outside would show nothing.
    VqKitText* box = AddBox({100, 100, 300, 160}, "words here");
    Mouse(*box, kDouble, CharPoint(*box, 2));
    ASSERT_EQ(Record(*box).clickFlags & 0x08, 0x08);
    const auto before = Selection(*box);
    // The point is beyond the right and bottom edges of the box, 300 and 160. The press still
    // answers 1, yet it starts no tracking, takes no capture and leaves the selection alone.
    EXPECT_EQ(Mouse(*box, kDown, VqPoint(500, 700)), 1);
    const VqKitTextRecord record = Record(*box);
    EXPECT_EQ(record.clickFlags & 0x08, 0);
    EXPECT_EQ(record.tracking, 0);
    EXPECT_EQ(document->GetMouseCapture(), nullptr);
    EXPECT_EQ(Selection(*box), before);
}

TEST_F(TextMouse, AClickEndsTheTypingRun) {
    VqKitText* main = AddMainText("");
    // Both characters go into one open command, which typingCommand points to.
    Type(*main, "ab");
    ASSERT_NE(main->typingCommand, nullptr);
    Mouse(*main, kDown, CharPoint(*main, 1));
    EXPECT_EQ(main->typingCommand, nullptr);
    Mouse(*main, kUp, CharPoint(*main, 1));
    Type(*main, "c");
    // One command for "ab" and one for "c". Had the run gone on past the click, the stack would
    // hold a single command.
    EXPECT_EQ(document->GetCommandStack().UndoStack().GetCount(), 2u);
}

TEST_F(TextMouse, InBrowseModeAClickOnALinkReportsItAndAnAnswerMarksItVisited) {
    VqKitText* main = AddMainText("see the link here");
    // The word "link" takes offsets 8 to 12, so 10 and 9 are on it and 2 is beside it.
    VqTextHyperLink* link = AddLink(*main, 8, 12);
    handle.editingOff = 1;
    // The answer is looked up by event number: 1 for event 2 says that the host took the click,
    // and only then is the link's flag set.
    services.hostAnswers[2] = 1;
    Mouse(*main, kDown, CharPoint(*main, 10));
    Mouse(*main, kUp, CharPoint(*main, 10));
    EXPECT_EQ(EventsOf(2), 1);
    EXPECT_EQ(link->GetFlags(), 1);
    // Not answered: the flags stay.
    link->SetFlags(0);
    services.hostAnswers[2] = 0;
    Mouse(*main, kDown, CharPoint(*main, 9));
    Mouse(*main, kUp, CharPoint(*main, 9));
    // The count runs on from the first click, so 2 means that this click was reported as well,
    // although the host did not take it.
    EXPECT_EQ(EventsOf(2), 2);
    EXPECT_EQ(link->GetFlags(), 0);
    // Beside the link, or with editing on, nothing is reported.
    Mouse(*main, kDown, CharPoint(*main, 2));
    Mouse(*main, kUp, CharPoint(*main, 2));
    handle.editingOff = 0;
    Mouse(*main, kDown, CharPoint(*main, 10));
    Mouse(*main, kUp, CharPoint(*main, 10));
    // Still 2: neither the click beside the link nor the one on it with editing on added a notice.
    EXPECT_EQ(EventsOf(2), 2);
}

TEST_F(TextMouse, AHostThatClosesTheDocumentDuringALinkClickIsSurvived) {
    VqKitText* main = AddMainText("see the link here");
    AddLink(*main, 8, 12);
    handle.editingOff = 1;
    services.hostAnswers[2] = 1;
    Mouse(*main, kDown, CharPoint(*main, 10));
    // Taken while the text is alive, because the document, and the text with it, goes away during
    // the release.
    const VqPoint point = CharPoint(*main, 10);
    // Set after the press, so that the document can go away only while the release is being
    // handled. The text must then touch none of its own fields once the host call returns.
    services.onHost = [this](int16_t event, void*) {
        if (event == 2)
            document.reset();
    };
    VqItemEvent up(kUp, main->GetWindow(0), 0, PointParam(point));
    main->HandleEvent(up, kRouteTarget);
    EXPECT_EQ(document, nullptr);
    // The event is a local of the test and outlives the document, so its handled mark can still be
    // read; main no longer can.
    EXPECT_EQ(up.handled, 1);
}

TEST_F(TextMouse, CursorsFollowLinksAndBrowseMode) {
    VqKitText* main = AddMainText("see the link here");
    AddLink(*main, 8, 12);
    struct Case {
        int32_t offset;
        int32_t editingOff;
        int16_t cursor;
    };
    // The four pairs of on or beside the link and browse or editing each ask for a cursor of their
    // own, so no case can pass with the answer of another.
    const Case cases[] = {{10, 1, 4}, {10, 0, 10}, {2, 1, 1}, {2, 0, 2}};
    for (const Case& c : cases) {
        handle.editingOff = c.editingOff;
        // Emptied for each case, so that comparing the whole list also proves that one move makes
        // exactly one request.
        services.cursorRequests.clear();
        const VqPoint p = CharPoint(*main, c.offset);
        VqItemEvent move(kMove, main->GetWindow(0), 0, PointParam(p), p);
        main->HandleEvent(move, kRouteTarget);
        EXPECT_EQ(move.handled, 1);
        EXPECT_EQ(services.cursorRequests, (std::vector<int16_t>{c.cursor}))
            << c.offset << " " << c.editingOff;
    }
}

TEST_F(TextMouse, ActivationShowsCaretAndHighlightAsEditingAllows) {
    VqKitText* main = AddMainText("text");
    const KitRef object = main->GetKitObject();
    // The record accessor lives only inside this call and is gone before the next activation or
    // kit call.
    auto inactive = [&] {
        VqKitText::PgRecUser head(object, 1);
        return (head->state & KIT_STATE_INACTIVE) != 0;
    };
    main->OnActivate();
    EXPECT_FALSE(inactive());
    EXPECT_EQ(pgGetHiliteStates(object), 1);
    main->OnDeactivate();
    EXPECT_TRUE(inactive());
    // Highlight state 1 goes with a shown selection and 2 with one that is not active. The
    // inactive bit is separate, which is why browse mode below can have the bit set and the
    // highlight at 1.
    EXPECT_EQ(pgGetHiliteStates(object), 2);
    handle.editingOff = 1;
    main->OnActivate();
    EXPECT_TRUE(inactive());
    EXPECT_EQ(pgGetHiliteStates(object), 1) << "browse mode still shows the selection";
    main->OnDeactivate();
    handle.editingOff = 0;
    SetReadOnly(*document, 1);
    main->OnActivate();
    EXPECT_TRUE(inactive());
    // Read-only differs from browse mode here: activation changes neither the bit nor the
    // highlight to the active state.
    EXPECT_EQ(pgGetHiliteStates(object), 2);
}

TEST_F(TextMouse, NotificationsApplyDefaultsAndResizeTheDocument) {
    VqKitText* main = AddMainText("text");
    // The document's size recalculation puts back a size that the content does not give.
    const VqPoint wrong(300, 200);
    auto size = [&] {
        VqPoint out;
        document->GetSize(out);
        return out;
    };
    VqKitText* box = AddBox({10, 10, 200, 60}, "box");
    // Set after the box is added, so that adding it cannot disturb the planted size.
    document->SetSizeField(wrong);
    VqItemEvent layout(kEventLayoutChanged, nullptr, 0, 0);
    main->HandleNotification(layout, kRouteNotifyOne);
    EXPECT_NE(size(), wrong);
    document->SetSizeField(wrong);
    box->HandleNotification(layout, kRouteNotifyOne);
    EXPECT_EQ(size(), wrong) << "only the main text";

    TextDefaultsRecord defaults{};
    // The record is filled from the box first, so the type size is the one setting that differs
    // when it is applied.
    box->GetDefaultTextInfo(defaults);
    defaults.typeSize = 30;
    // The event carries the address of the local record, which has to stay alive until the
    // notification has been handled.
    VqItemEvent creation(1281, nullptr, 0, reinterpret_cast<intptr_t>(&defaults));
    box->HandleNotification(creation, kRouteNotifyDown);
    int16_t points = 0;
    int32_t same = 0;
    // The size is read over the whole content, and points starts at 0, so the 30 must come from
    // the text.
    box->SelectAll(0);
    box->GetTypeSize(&points, &same);
    EXPECT_EQ(points, 30);
}

TEST_F(TextMouse, APressOnASelectedChildMovesTheSelection) {
    VqKitText* main = AddMainText("text with a picture");
    auto* child = Place(new RecordingItem(), {300, 300, 340, 340});
    main->AddChild(child);
    VqWindow* window = main->GetWindow(1);
    const VqPoint inside(320, 320); // the view shows the document from its origin
    EXPECT_EQ(main->NewResizeTracker(window, inside), nullptr) << "not selected";
    // The same point gave no tracker a moment ago; the selection of the child is the only change.
    document->GetSelection().Select(child, 0);
    // The caller owns the tracker, and the unique_ptr frees it even when the assertion ends the
    // test.
    std::unique_ptr<VqTracker> tracker(main->NewResizeTracker(window, inside));
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(services.movedItems, (std::vector<VqItem*>{child}));
    EXPECT_EQ(main->NewResizeTracker(window, VqPoint(5, 5)), nullptr) << "beside the child";
    SetReadOnly(*document, 1);
    // The child is still selected and the point still inside it, so read-only alone refuses the
    // tracker.
    EXPECT_EQ(main->NewResizeTracker(window, inside), nullptr);
}

TEST_F(TextMouse, ForASeparatorTargetOnlyAPressIsTakenAsATrackerRun) {
    VqKitText* main = AddMainText("text with a picture");
    auto* child = Place(new RecordingItem(), {300, 300, 340, 340});
    main->AddChild(child);
    document->GetSelection().Select(child, 0);
    VqSeparator separator;
    // The point lies in the selected child, so the press can become a move of that child.
    VqItemEvent press(kDown, main->GetWindow(0), 0, PointParam({320, 320}));
    press.SetTarget(&separator);
    main->HandleEvent(press, kRouteBubble);
    EXPECT_EQ(press.handled, 1);
    EXPECT_EQ(services.trackerLog.back(), "foItemMoveTracker 1 Track");
    EXPECT_EQ(Record(*main).tracking, 0) << "no selection was started";
    // A typed character takes the same route with the same target, and must pass through unhandled
    // without reaching the text.
    VqItemEvent typed(258, main->GetWindow(0), 'x', 1);
    typed.SetTarget(&separator);
    main->HandleEvent(typed, kRouteBubble);
    EXPECT_EQ(typed.handled, 0);
    EXPECT_EQ(TextOf(*main), "text with a picture");
}

TEST_F(TextMouse, AClearDeletesTheSelection) {
    VqKitText* main = AddMainText("abcdef");
    // Offsets 1 to 3 hold "bc"; without them "abcdef" becomes "adef".
    main->SetSelection(1, 3, 0);
    VqItemEvent clear(771, main->GetWindow(0), 0, 0);
    main->HandleEvent(clear, kRouteTarget);
    EXPECT_EQ(clear.handled, 1);
    EXPECT_EQ(clear.result, 1);
    EXPECT_EQ(TextOf(*main), "adef");
}

} // namespace
