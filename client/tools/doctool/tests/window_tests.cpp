// The document windows: the view's place in the matte, the scroll ranges the engine reports,
// the bubble's place, the context menu, the toolbar atom and the keys of browse mode.
#include "doctool_fixture.h"

#include "bubble.h"
#include "document_record.h"
#include "document_windows.h"
#include "kezcore.h"
#include "tool_state.h"
#include "test_support.h"
#include "toolbar.h"

using namespace doctool_test;
using namespace foliotool;

namespace {

// GetWindowRect gives screen coordinates. Mapping from the desktop to the parent makes them
// relative to the parent's client area, and the count of 2 treats the rectangle as its two corner
// points.
RECT ChildRect(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Calls the function the tool handed to the engine, as the engine itself would. It is set during
// Start, so Start has to come first.
int32_t Callback(Handle handle, uint32_t event, void* data) {
    return Recorder().callback(handle, event, data);
}

} // namespace

TEST_F(DocTool, TheViewIsCentredInTheMatteOrFillsIt) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    ASSERT_NE(record, nullptr);
    FakeDocument* document = DocumentOf(record->handle);
    // What a view needs beyond the document's own size: both borders and one more pixel. With a
    // border of 1 this is 3.
    const int bx = 2 * GetSystemMetrics(SM_CXBORDER) + 1;
    const int by = 2 * GetSystemMetrics(SM_CYBORDER) + 1;
    struct Case {
        int32_t set[2];
        int32_t max[2];
        RECT expected; // in a 600 x 400 matte
    };
    // The size that was set counts, and the maximum size only where the set one is 0. With a
    // border of 1, a width of 200 gives left = 300 - 203 / 2 = 300 - 101 = 199. A width of 900
    // exceeds the matte's 600, so the view runs from 0 to 600, while its height is still centred
    // on its own.
    const Case cases[] = {
        {{200, 100}, {0, 0}, {300 - (200 + bx) / 2, 200 - (100 + by) / 2, 0, 0}},
        {{0, 0}, {300, 50}, {300 - (300 + bx) / 2, 200 - (50 + by) / 2, 0, 0}},
        {{900, 100}, {0, 0}, {0, 200 - (100 + by) / 2, 600, 0}},
        {{200, 700}, {0, 0}, {300 - (200 + bx) / 2, 0, 0, 400}},
        {{0, 0}, {0, 0}, {0, 0, 600, 400}}, // no size at all: the matte's
    };
    for (const Case& c : cases) {
        document->setSize[0] = c.set[0];
        document->setSize[1] = c.set[1];
        document->maxSize[0] = c.max[0];
        document->maxSize[1] = c.max[1];
        LayoutDocumentView(record->matte, record->handle, 600, 400);
        const RECT view = ChildRect(ViewOf(record));
        EXPECT_EQ(view.left, c.expected.left) << c.set[0] << "x" << c.set[1];
        EXPECT_EQ(view.top, c.expected.top) << c.set[0] << "x" << c.set[1];
        // A 0 for right or bottom means that the edge is not checked in this case, not that it is
        // expected at 0.
        if (c.expected.right != 0) {
            EXPECT_EQ(view.right, c.expected.right);
        }
        if (c.expected.bottom != 0) {
            EXPECT_EQ(view.bottom, c.expected.bottom);
        }
        // The engine has to be told the size the view really got, or it would draw and scroll for
        // another one.
        EXPECT_EQ(document->viewSize[0], view.right - view.left);
        EXPECT_EQ(document->viewSize[1], view.bottom - view.top);
    }
}

TEST_F(DocTool, ScrollRangesShowTheMattesBarsOnlyWhereTheDocumentIsLarger) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    FakeDocument* document = DocumentOf(record->handle);
    document->viewSize[0] = 500;
    document->viewSize[1] = 300;
    // The first two values are the scroll position and the last two the document's size. Across,
    // 1500 - 500 leaves 1000 to scroll; down, 200 fits into 300, so no bar is needed.
    int32_t ranges[4] = {40, 0, 1500, 200};
    Callback(record->handle, 602, ranges);
    SCROLLINFO horizontal = {};
    horizontal.cbSize = sizeof horizontal;
    horizontal.fMask = SIF_ALL;
    // The bars belong to the matte, so the range is read there; the view must have neither bar.
    GetScrollInfo(record->matte, SB_HORZ, &horizontal);
    EXPECT_EQ(horizontal.nMin, 0);
    EXPECT_EQ(horizontal.nMax, 1000);
    EXPECT_EQ(horizontal.nPos, 40);
    // The style bits tell whether a bar is shown, which the range alone does not.
    const LONG style = GetWindowLongA(record->matte, GWL_STYLE);
    EXPECT_NE(style & WS_HSCROLL, 0);
    EXPECT_EQ(style & WS_VSCROLL, 0);
    EXPECT_EQ(GetWindowLongA(ViewOf(record), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(DocTool, TheExtentFitsTheFormAndShowsTheView) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    // Set by hand, because the extent is passed on to the form only for a record that fits its
    // form.
    record->fitForm = 1;
    record->formId = form->formId;
    // Hidden first, so that the visible style found below can only come from the callback.
    ShowWindow(ViewOf(record), SW_HIDE);
    int32_t extent[4] = {0, 0, 300, 200};
    Callback(record->handle, 600, extent);
    const auto sized = Frame().CallsOf("(1, 1, 282)");
    ASSERT_FALSE(sized.empty());
    // The width goes into the upper 16 bits and the height into the lower, each enlarged by a
    // scroll thumb's size. With thumbs of 17 this is 317 * 65536 + 217 = 20775129.
    const uint32_t size = (static_cast<uint32_t>(300 + GetSystemMetrics(SM_CYVTHUMB)) << 16) |
                          static_cast<uint32_t>(200 + GetSystemMetrics(SM_CXHTHUMB));
    EXPECT_EQ(sized.back(),
              "(1, 1, 282) 17 " + std::to_string(form->object) + " 0 0 " + std::to_string(size));
    // IsWindowVisible is false for any child of a hidden parent, so it proves something only when
    // the parent shows. The style bit on the next line tests the view's own state in either case.
    EXPECT_TRUE(IsWindowVisible(ViewOf(record)) || !IsWindowVisible(form->parent));
    EXPECT_EQ(GetWindowLongA(ViewOf(record), GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);
    EXPECT_FALSE(Frame().CallsOf("(1, 1, 238)").empty());
}

TEST_F(DocTool, TheBubbleStaysInsideTheView) {
    const RECT client = {0, 0, 300, 200};
    struct Case {
        POINT requested;
        SIZE size;
        POINT expected;
    };
    // A bubble is moved only when it would cross the right or bottom edge. 280 + 50 passes 300, so
    // x becomes 300 - 50 - 8 = 242; 190 + 20 passes 200, so y becomes 180, without a margin. A
    // width of 400 would give -108, which is raised to 0 so that the start of the text stays in
    // view.
    const Case cases[] = {
        {{10, 10}, {50, 20}, {10, 10}},
        {{280, 10}, {50, 20}, {300 - 50 - 8, 10}},
        {{10, 190}, {50, 20}, {10, 180}},
        {{10, 10}, {400, 20}, {0, 10}}, // wider than the view: at 0
        {{10, 10}, {50, 300}, {10, 0}},
    };
    for (const Case& c : cases) {
        const POINT place = PlaceBubble(c.requested, c.size, client);
        EXPECT_EQ(place.x, c.expected.x) << c.requested.x << "," << c.requested.y;
        EXPECT_EQ(place.y, c.expected.y) << c.requested.x << "," << c.requested.y;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    const SIZE one = MeasureBubbleText(dc, nullptr, "link");
    const SIZE two = MeasureBubbleText(dc, nullptr, "link\rtarget");
    DeleteDC(dc);
    // A new memory DC starts with the same default font as the one measured with, so its metrics
    // apply to the texts above.
    TEXTMETRICA metrics = {};
    HDC screen = CreateCompatibleDC(nullptr);
    GetTextMetricsA(screen, &metrics);
    DeleteDC(screen);
    // The carriage return starts a new line, and a second line adds exactly one line height with
    // its external leading.
    EXPECT_EQ(two.cy - one.cy, metrics.tmHeight + metrics.tmExternalLeading);
    EXPECT_GT(two.cx, one.cx);
}

TEST_F(DocTool, HoverShowsTheDescriptionAndCharacter127BreaksTheLine) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    char target[] = "http://x/";
    // The hex escape ends at the s, which is no hex digit, so the text is 5 + 1 + 6 = 12
    // characters long.
    char description[] = "first\x7Fsecond";
    HyperlinkInfo link = {};
    link.kind = 3;
    // The lengths leave out the terminating zero: 9 for the target and 12 for the description.
    link.length1 = 9;
    link.length2 = 12;
    link.data1 = reinterpret_cast<uint8_t*>(target);
    link.data2 = reinterpret_cast<uint8_t*>(description);
    Callback(record->handle, 3, &link);
    // Entering a link only keeps the text and starts a timer; the bubble itself is made when the
    // timer fires.
    ASSERT_NE(record->pendingBubbleText, nullptr);
    EXPECT_STREQ(record->pendingBubbleText, "first\x7Fsecond");
    EXPECT_NE(record->hoverTimer, 0u);
    // The timer reaches the tool through the message queue, so messages have to be pumped. The
    // 5000 ms are only an upper limit.
    ASSERT_TRUE(kezcore_test::PumpUntil([&] { return record->bubble != nullptr; }, 5000));
    char title[64] = {};
    GetWindowTextA(record->bubble, title, sizeof title);
    // Character 127 becomes a carriage return only on the way into the bubble; the pending text
    // above still held it unchanged.
    EXPECT_STREQ(title, "first\rsecond");
    EXPECT_EQ(record->pendingBubbleText, nullptr);
    // Leaving takes the bubble away; an empty description shows the target.
    Callback(record->handle, 4, nullptr);
    EXPECT_EQ(record->bubble, nullptr);
    // The pointer to the description stays set, so it is the length of 0 that makes the tool fall
    // back to the target.
    link.length2 = 0;
    Callback(record->handle, 3, &link);
    EXPECT_STREQ(record->pendingBubbleText, "http://x/");
    // Activation sends the target and ends the hover.
    Callback(record->handle, 2, &link);
    // Both the text and the timer have to go, or a bubble would still appear after the link was
    // followed.
    EXPECT_EQ(record->pendingBubbleText, nullptr);
    EXPECT_EQ(record->hoverTimer, 0u);
    // While editing nothing happens.
    DocumentOf(record->handle)->editState = 1;
    Callback(record->handle, 3, &link);
    EXPECT_EQ(record->pendingBubbleText, nullptr);
}

TEST_F(DocTool, TheContextMenuFollowsTheModeTheOfferAndControl) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    HWND view = ViewOf(record);
    using Menu = std::vector<std::string>;
    // The leading ~ stands on entries the engine does not allow at the moment. It goes away when
    // the engine says yes, as canLink does in the last case and canPlay after the loop.
    const Menu playing = {"~Play", "~Pause", "~Resume", "~Stop", "Stop All"};
    struct Case {
        const char* name;
        uint16_t editing;
        bool offer;
        bool control;
        int32_t canLink;
        Menu tail;
    };
    // In browse mode, either the offer or the control key is enough to add Edit Mode. While
    // editing, Browse Mode is listed with neither of them, so the way back does not depend on the
    // offer.
    const Case cases[] = {
        {"browse", 0, false, false, 0, {}},
        {"browse, offered", 0, true, false, 0, {"-", "Edit Mode"}},
        {"browse, control", 0, false, true, 0, {"-", "Edit Mode"}},
        {"editing", 1, false, false, 0, {"~Add Hyperlink...", "-", "Browse Mode"}},
        {"editing, linkable", 1, false, false, 1, {"Add Hyperlink...", "-", "Browse Mode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentOf(record->handle)->editState = c.editing;
        Tool().offerEditMode = c.offer;
        Desk().controlDown = c.control;
        Recorder().canLink = c.canLink;
        // Each right click adds one menu, so clearing the list keeps the count at 1 and the newest
        // menu at index 0.
        Desk().menus.clear();
        SendMessageA(view, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
        ASSERT_EQ(Desk().menus.size(), 1u);
        Menu expected = playing;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Desk().menus[0], expected);
    }
    Recorder().canPlay = 1;
    // The last case left the document in editing mode, which would change the menu and make
    // command 101 switch the other way.
    DocumentOf(record->handle)->editState = 0;
    Tool().offerEditMode = false;
    Desk().controlDown = false;
    Desk().menus.clear();
    SendMessageA(view, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Desk().menus[0][0], "Play");
    // Command 101 switches the mode.
    SendMessageA(view, WM_COMMAND, 101, 0);
    // The command works although Edit Mode was not offered at this point: only the menu entry
    // depends on the offer.
    EXPECT_EQ(DocumentOf(record->handle)->editState, 1);
}

TEST_F(DocTool, FormAtomOnePostsTheButtonOfItsByte) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    Tool().current = record;
    HWND view = ViewOf(record);
    // The mapping is not a plain offset: 0, 1 and 3 share 109, and 8 and 9 are crossed over to 116
    // and 115. An expected 0 means that no command may be posted, as for 12, the first value past
    // the last button, and for 255.
    const std::pair<uint8_t, WPARAM> cases[] = {{0, 109},  {1, 109},  {2, 111}, {3, 109}, {4, 110},
                                                {5, 112},  {6, 113},  {7, 114}, {8, 116}, {9, 115},
                                                {10, 117}, {11, 118}, {12, 0},  {255, 0}};
    for (const auto& [value, command] : cases) {
        SendAtom(31, 1, &value, 1, form->formId);
        MSG message;
        // The command is posted, not sent, so it has to be fetched from the view's queue. Removing
        // it keeps it from being taken for the next value's result.
        const bool posted = PeekMessageA(&message, view, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(posted, command != 0) << int(value);
        if (posted) {
            EXPECT_EQ(message.wParam, command) << int(value);
        }
    }
}

TEST_F(DocTool, ArrowKeysPageInBrowseModeAndGoToTheEngineWhileEditing) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    HWND view = ViewOf(record);
    struct Case {
        uint16_t editing;
        WPARAM key;
        const char* call;
    };
    // In browse mode only up and down become scrolling, by -1 and 1; left still reaches the
    // engine. While editing, up and down go there too, under their key codes 38 and 40.
    const Case cases[] = {
        {0, VK_UP, "scrollBy 1 0 -1"}, {0, VK_DOWN, "scrollBy 1 0 1"}, {0, VK_LEFT, "keyDown 37"},
        {1, VK_UP, "keyDown 38"},      {1, VK_DOWN, "keyDown 40"},
    };
    for (const Case& c : cases) {
        DocumentOf(record->handle)->editState = c.editing;
        // The focus may be on either window, so the matte has to treat keys just as the view does.
        for (HWND window : {view, record->matte}) {
            Recorder().calls.clear();
            SendMessageA(window, WM_KEYDOWN, c.key, 0);
            // Comparing the whole list also rules out a key that both scrolls and reaches the
            // engine.
            EXPECT_EQ(Recorder().calls, std::vector<std::string>{c.call})
                << c.editing << " " << c.key;
        }
    }
}

TEST_F(DocTool, ClosingTheFormLeavesNoRecordBehind) {
    Start();
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    // Copied before the close, because the record must not be read once the form is gone.
    const uint32_t id = record->id;
    HWND view = ViewOf(record);
    Tool().current = record;
    CloseForm(form);
    EXPECT_EQ(RecordById(id), nullptr);
    // The current record has to be cleared with its form, or later code would use a record that no
    // longer exists.
    EXPECT_EQ(Tool().current, nullptr);
    EXPECT_EQ(Recorder().Count("disposeDocument"), 1u);
    EXPECT_FALSE(IsWindow(view));
    // Object messages for the closed form find nothing.
    int32_t status = 0;
    ObjectMessage(form, 2, &status);
    // The status keeps its initial 0: a message for an object without a record is passed over
    // without an error.
    EXPECT_EQ(status, 0);
}

// Scrolling and sizing call the engine, whose callbacks may close the form: nothing of the
// closed document is used afterwards.
TEST_F(DocTool, AFormClosedWhileItScrollsOrSizesIsLeftAlone) {
    Start();
    struct Case {
        const char* what;
        const char* closing; // the engine call during which the form closes
        // A plain function pointer, so the lambdas below cannot capture anything and get all they
        // need as arguments.
        void (*act)(DocumentRecord* record, FakeForm* form);
    };
    const Case cases[] = {
        {"line scroll", "scrollBy",
         [](DocumentRecord* record, FakeForm*) {
             SendMessageA(record->matte, WM_VSCROLL, SB_LINEDOWN, 0);
         }},
        {"thumb scroll", "scrollTo",
         [](DocumentRecord* record, FakeForm*) {
             SendMessageA(record->matte, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 20), 0);
         }},
        {"matte sized", "getSetDocumentSize",
         [](DocumentRecord* record, FakeForm*) {
             SendMessageA(record->matte, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
         }},
        {"extent changed", "getSetDocumentSize",
         [](DocumentRecord* record, FakeForm* form) {
             // Without these two fields the extent would not be passed on to the form, and the
             // case would miss the path it is meant to take.
             record->fitForm = 1;
             record->formId = form->formId;
             int32_t extent[4] = {0, 0, 300, 200};
             Callback(record->handle, 600, extent);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case closes its form, so the next one needs a new form and record.
        FakeForm* form = CreateForm();
        DocumentRecord* record = RecordOfForm(form->object);
        ASSERT_NE(record, nullptr);
        const uint32_t id = record->id;
        // closedAt is an index into this list, so the list has to start empty here and must not be
        // cleared again before the loop below.
        Recorder().calls.clear();
        Frame().calls.clear();
        size_t closedAt = 0;
        // Arranges for the form to close in the middle of the named engine call, and notes how
        // many calls had been recorded by then.
        CloseFormDuring(form, c.closing, &closedAt);
        c.act(record, form);
        // The hook was given the address of closedAt, which ends with this pass of the loop, so it
        // is taken off before then.
        Recorder().onCall = nullptr;
        // If the named call never came, the form would still be open and the checks below would
        // prove nothing.
        ASSERT_EQ(form->parent, nullptr) << "the form never closed";
        EXPECT_EQ(RecordById(id), nullptr);
        // From the close on, only the disposal of the document may reach the engine. A further
        // call would mean that the interrupted handler went on with a closed document.
        for (size_t i = closedAt; i < Recorder().calls.size(); ++i)
            EXPECT_EQ(Recorder().calls[i].rfind("disposeDocument", 0), 0u)
                << "after the close: " << Recorder().calls[i];
        // An extent change normally ends with this call to the frame, so its absence shows that
        // the handler stopped when the form closed.
        EXPECT_TRUE(Frame().CallsOf("(1, 1, 238)").empty());
    }
}
