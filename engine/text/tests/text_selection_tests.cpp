// Reading a text's characters and lines, inserting at the selection, selection queries and a
// click on a selected text.
#include "text_item_fixture.h"

#include "vq_exception.h"
#include "vq_selection.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

class TextReading : public TextItemTest {
protected:
    // GetText's answer as a string (the buffer is filled with '#' first).
    static std::string Read(VqKitText& text, int32_t count, int32_t start) {
        // The longest expected answer has ten characters, so 64 leaves room for the '#' behind it
        // that shows no terminator was written.
        std::string buffer(64, '#');
        const int32_t n = text.GetText(count, buffer.data(), start);
        EXPECT_GE(n, 0);
        EXPECT_EQ(buffer[n], '#') << "no terminator is written";
        return buffer.substr(0, static_cast<size_t>(n));
    }
};

TEST_F(TextReading, GetTextCopiesNeverPastTheTextNorPastTheSelection) {
    VqKitText* main = AddMainText("0123456789");
    main->SetSelection(3, 6, 0);
    struct Case {
        int32_t count, start;
        const char* want;
    };
    // From a start of 0 or more the answer is cut at the end of the text: 50 from 7 gives the last
    // three characters. A negative start reads the selection 3 to 6 instead, and -7 acts like -1.
    // In the last case start + count would overflow 32 bits, so the cut must not depend on that
    // sum.
    const Case cases[] = {
        {4, 0, "0123"},
        {50, 0, "0123456789"},
        {50, 7, "789"},
        {1, 9, "9"},
        {5, 10, ""},
        {5, 99, ""},
        {0, 0, ""},
        {-4, 0, ""},
        {2, -1, "34"},
        {3, -1, "345"},
        {50, -1, "345"},
        {60, -7, "345"},
        {0x7FFFFFFF, 2, "23456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(*main, c.count, c.start), c.want) << c.count << " from " << c.start;
    main->SetSelection(4, 4, 0);
    EXPECT_EQ(Read(*main, 10, -1), "") << "a caret selects nothing";
    // A null buffer is answered with 0, whereas a text without a kit object throws.
    EXPECT_EQ(main->GetText(5, nullptr, 0), 0);
    VqKitText loose;
    char buffer[4];
    EXPECT_THROW(loose.GetText(4, buffer, 0), VqNullObject);
}

TEST_F(TextReading, InsertTextGoesInAtTheSelectionAndRedrawsTheView) {
    VqKitText* main = AddMainText("one three");
    main->SetSelection(4, 4, 0);
    // A redraw of the whole view also tells the host the scroll ranges (event 602).
    ClearHostLog();
    // Length 0 takes the string up to its terminator. The caret at 4 stands just before "three".
    main->InsertText("two ", 0);
    EXPECT_EQ(TextOf(*main), "one two three");
    EXPECT_EQ(services.CountHostEvents(602), 1u);
    main->SetSelection(0, 3, 0);
    // Only the first 3 characters are taken, and they replace the selected "one".
    main->InsertText("ONE and more", 3);
    EXPECT_EQ(TextOf(*main), "ONE two three");
    // Nothing to insert: nothing changes, nothing is redrawn.
    main->InsertText("", 0);
    main->InsertText(nullptr, 4);
    main->InsertText("xyz", -2);
    EXPECT_EQ(TextOf(*main), "ONE two three");
    // Still 2, one for each insertion that changed the text; the three empty calls added none.
    EXPECT_EQ(services.CountHostEvents(602), 2u);
    VqKitText loose;
    EXPECT_THROW(loose.InsertText("x", 1), VqNullObject);
}

TEST_F(TextReading, InsertTextLetsTheBoxGrow) {
    VqKitText* text = AddText(*document, {10, 10, 210, 40}, "one line");
    text->SetAutoGrow(1);
    // Offset 8 is the end of "one line", so the new lines are appended.
    text->SetSelection(8, 8, 0);
    // No real text height is negative, so -7 shows whether the growth step ran and stored a new
    // height.
    text->lastTextHeight = -7; // what the box's growth saw last
    text->InsertText("\rtwo\rthree\rfour", 0);
    EXPECT_EQ(text->lastTextHeight, pgTotalTextHeight(text->GetKitObject(), 0));
    text->lastTextHeight = -7;
    text->InsertText("", 0);
    EXPECT_EQ(text->lastTextHeight, -7) << "nothing inserted, nothing grown";
}

TEST_F(TextReading, LinesOfATextAsTheKitLaysThemOut) {
    VqKitText* main = AddMainText("first\rsecond line\rx");
    EXPECT_EQ(main->GetLineCount(), 3);
    int32_t start = -1;
    int32_t end = -1;
    main->GetLineOffsets(2, start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 18); // the break belongs to its line
    EXPECT_EQ(main->GetLineFromChar(0, 0), 1);
    EXPECT_EQ(main->GetLineFromChar(7, 0), 2);
    EXPECT_EQ(main->GetLineFromChar(18, 0), 3);
    EXPECT_EQ(main->GetLineLength(8), 12);
    // Offset 19 is the end of the text, behind the last character. It still counts as part of the
    // last line, whose length is 1.
    EXPECT_EQ(main->GetLineLength(19), 1);
    VqKitText loose;
    EXPECT_THROW(loose.GetLineCount(), VqNullObject);
    EXPECT_THROW(loose.GetLineLength(0), VqNullObject);
}

TEST_F(TextReading, GetLineCopiesAtMostTheCapacityAndATerminator) {
    VqKitText* main = AddMainText("0123456789\rnext");
    // The caller passes the capacity in the first two bytes of the buffer that receives the line.
    // It doesn't count the terminator: capacity 3 yields "012" with the zero in buffer[3], so a
    // buffer needs at least capacity + 1 bytes.
    struct Case {
        uint16_t capacity;
        int32_t line;
        std::string want;
    };
    const Case cases[] = {
        {3, 1, "012"},
        {40, 1, "0123456789\r"},
        {40, 2, "next"},
        {0, 1, ""},
    };
    // The buffer is refilled each round because GetLine overwrites the capacity word with the
    // line. With capacity 0 only the terminator is written, and buffer[1] still holds a zero byte
    // of the capacity, which is why the '#' check below skips that case.
    for (const Case& c : cases) {
        char buffer[48];
        std::memset(buffer, '#', sizeof buffer);
        std::memcpy(buffer, &c.capacity, sizeof c.capacity);
        const int32_t n = main->GetLine(c.line, buffer);
        ASSERT_EQ(n, static_cast<int32_t>(c.want.size())) << c.line << " " << c.capacity;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.want);
        EXPECT_EQ(buffer[n], 0) << "the terminator follows";
        if (n + 1 >= 2) { // the capacity word takes the first two bytes
            EXPECT_EQ(buffer[n + 1], '#') << "nothing after it";
        }
    }
    EXPECT_EQ(main->GetLine(1, nullptr), 0);
}

TEST_F(TextReading, GetLineWithoutAKitCopyLeavesTheBuffer) {
    VqKitText* main = AddMainText("0123456789");
    KitMemGlobals* mem = services.GetKitMemGlobals();
    ASSERT_NE(mem, nullptr);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    const uint16_t capacity = 8;
    std::memcpy(buffer, &capacity, sizeof capacity);
    const std::string before(buffer, sizeof buffer);
    // With the limit at what is already allocated, the next allocation fails. It is lifted right
    // after the call so that only GetLine runs under it.
    mem->limit = mem->allocatedBytes; // the kit can make no copy of the line
    const int32_t n = main->GetLine(1, buffer);
    mem->limit = 0;
    EXPECT_EQ(n, 0);
    // The whole buffer is compared, so neither a terminator nor a change to the capacity word
    // would go unnoticed.
    EXPECT_EQ(std::string(buffer, sizeof buffer), before);
}

TEST(TextCountedString, KeepsAtMost63Characters) {
    // One length byte plus 63 characters fill the array exactly. The count replaces a terminator,
    // and a null string becomes count 0.
    unsigned char out[64];
    const std::string longName(200, 'f');
    CStringToCounted(longName.c_str(), out);
    EXPECT_EQ(out[0], 63);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 63), longName.substr(0, 63));
    CStringToCounted("Arial", out);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 5), "Arial");
    CStringToCounted(nullptr, out);
    EXPECT_EQ(out[0], 0);
}

TEST_F(TextReading, SelectionQueries) {
    VqKitText* main = AddMainText("0123456789");
    struct Case {
        int32_t start, end;
        int has, all;
    };
    // All selected means the full range: 0 to 9 of ten characters is a selection but not
    // everything, and a caret is neither.
    const Case cases[] = {{4, 4, 0, 0}, {2, 5, 1, 0}, {0, 10, 1, 1}, {0, 9, 1, 0}};
    for (const Case& c : cases) {
        main->SetSelection(c.start, c.end, 0);
        EXPECT_EQ(main->HasSelection(), c.has) << c.start << " " << c.end;
        EXPECT_EQ(main->IsAllSelected(), c.all) << c.start << " " << c.end;
    }
    // Unlike the reading calls, these queries answer 0 without a kit object and don't throw.
    VqKitText loose;
    EXPECT_EQ(loose.HasSelection(), 0);
    EXPECT_EQ(loose.IsAllSelected(), 0);
}

TEST_F(TextReading, AClickOutsideTheSelectionPutsTheCaretThereAndOneInsideKeepsIt) {
    VqKitText* main = AddMainText("0123456789 0123456789");
    const VqRect box = main->GetTextRect(15, 16);
    // One pixel left of the middle of character 15, so the nearer edge is the one before it and
    // the caret lands at 15, not 16.
    const VqPoint atFifteen{(box.left + box.right) / 2 - 1, (box.top + box.bottom) / 2};
    // 12 to 18 encloses offset 15, so the click must leave this selection alone. The later 2 to 5
    // doesn't, so there the click collapses it to a caret.
    main->SetSelection(12, 18, 0);
    main->OnSelectedAtPoint(atFifteen);
    int32_t start = 0;
    int32_t end = 0;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(end, 18);
    main->SetSelection(2, 5, 0);
    main->OnSelectedAtPoint(atFifteen);
    main->GetSelection(start, end);
    EXPECT_EQ(start, 15);
    EXPECT_EQ(end, 15);
    VqKitText loose;
    loose.OnSelectedAtPoint(atFifteen); // no record: nothing
}

TEST_F(TextReading, InvalidateViewReachesTheDocumentOfTheWindow) {
    VqKitText* main = AddMainText("text");
    // A frame's items are what a partial redraw covers besides the main text's changes.
    VqFrameContainer* frame = AddFrame({100, 100, 300, 200});
    AddText(*frame, {0, 0, 200, 100}, "inner");
    ShowView();
    ClearHostLog();
    main->InvalidateView(0);
    const VqRect part = TakeUpdate();
    VqRect covered = part;
    // If adding the frame's rectangle leaves the area unchanged, the update already covered the
    // frame.
    covered.Union(VqRect(100, 100, 300, 200));
    EXPECT_EQ(covered, part) << "the frame's items";
    EXPECT_NE(part, VqRect(0, 0, 600, 800)) << "not the whole view";
    // Event 602 comes with a whole redraw only, so its absence confirms that this one was partial.
    EXPECT_EQ(services.CountHostEvents(602), 0u);
    main->InvalidateView(1);
    EXPECT_EQ(TakeUpdate(), VqRect(0, 0, 600, 800));
    EXPECT_EQ(services.CountHostEvents(602), 1u);
    VqKitText loose;
    loose.InvalidateView(1);
    // A text in a window that shows no document.
    services.windowDocument = nullptr;
    services.windowHandle = nullptr;
    {
        VqKitText away(0, VqWindow(OtherWindow()));
        away.InvalidateView(1);
    }
    // No area is pending and the count is still 1 from the full redraw above, so neither the loose
    // text nor this one reached the document.
    EXPECT_EQ(TakeUpdate(), VqRect());
    EXPECT_EQ(services.CountHostEvents(602), 1u);
}

} // namespace

namespace {

TEST_F(TextReading, LineNumbersOutsideTheTextAreHandledByTheKit) {
    VqKitText* main = AddMainText("one\rtwo");
    for (const int32_t line : {0, -5, 3, 99999, INT32_MAX, INT32_MIN}) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        const uint16_t capacity = 8;
        std::memcpy(buffer, &capacity, sizeof capacity);
        const int32_t n = main->GetLine(line, buffer);
        EXPECT_GE(n, 0) << line;
        EXPECT_LE(n, 8) << line;
        int32_t start = -1;
        int32_t end = -1;
        main->GetLineOffsets(line, start, end);
        EXPECT_GE(start, 0) << line;
        EXPECT_LE(start, end) << line;
        EXPECT_LE(end, 7) << line;
    }
    // 7 is the position behind the last character; the others lie outside the text.
    for (const int32_t offset : {-1, -99, 7, 8, INT32_MAX}) {
        EXPECT_GE(main->GetLineLength(offset), 0) << offset;
        EXPECT_LE(main->GetLineLength(offset), 7) << offset;
    }
}

TEST_F(TextReading, TheDocumentHasAllSelectedWhenItsMainTextAndEveryChildAre) {
    EXPECT_EQ(document->IsAllSelected(), 1) << "an empty main text, no children";
    VqKitText* free = AddText(*document, {10, 10, 200, 60}, "free");
    // Selecting the document itself doesn't select its child, so the free text still counts as
    // unselected.
    document->GetSelection().Select(document.get(), 0);
    EXPECT_EQ(document->IsAllSelected(), 0);
    document->GetSelection().Select(free, 0);
    EXPECT_EQ(document->IsAllSelected(), 1) << "an empty main text: the children decide";
    VqKitText* main = AddMainText("main words");
    main->SelectAll(0);
    // The answer 1 needs the free text selected too, so this call has to add main and leave the
    // earlier selection in place.
    document->GetSelection().Select(main, 1);
    EXPECT_EQ(document->IsAllSelected(), 1);
    // Both items stay selected, but only 4 of the 10 characters of the main text are, which is
    // enough to turn the answer to 0.
    main->SetSelection(0, 4, 0);
    EXPECT_EQ(document->IsAllSelected(), 0) << "part of the main text";
}

} // namespace
