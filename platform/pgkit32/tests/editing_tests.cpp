/*
 * Runs the exported editing calls on objects made by NewText and compares the text, selection and
 * line offsets read back with expected ones. A table of cases drives pgInsert, one object per row,
 * and two further tests cover deleting, selecting and paragraph offsets. The last one applies 600
 * random edits to an object and, alongside, to a std::string, and compares the two after every
 * step. Within a test the calls build on each other, since an edit changes the text and selection
 * the next one meets.
 */
#include "kit_test_util.h"

#include <string>

using namespace kittest;

namespace {

class EditingTest : public KitTest {};

// One pgInsert call with the state before and after it. Mode 2 inserts the bytes as they are, mode
// 0 treats them as keys; position -1 means the selection, and modifiers 1 is shift.
struct InsertCase {
    const char* name;
    const char* text;
    int32_t selA, selB;
    int16_t mode;
    int32_t position;
    std::string bytes;
    int16_t modifiers;
    const char* expected;
    int32_t expA, expB;
    int32_t result;
};

// In the three-line text the lines start at 0, 9 and 12. Down from 6 aims at column 6, but the
// line ab ends at 11, so the caret stops there; a second down still aims at column 6 and reaches
// 12 + 6 = 18. The byte 3 literal is split because \x03b would be read as one hex escape.
const InsertCase kInsertCases[] = {
    {"raw over a range", "abcdef", 1, 4, 2, -1, "XY", 0, "aXYef", 3, 3, 1},
    {"raw at 0 moves the selection", "abcdef", 2, 4, 2, 0, "XY", 0, "XYabcdef", 4, 6, 1},
    {"raw at the caret moves it", "abcdef", 3, 3, 2, 3, "XY", 0, "abcXYdef", 5, 5, 1},
    {"raw after the caret keeps it", "abcdef", 3, 3, 2, 5, "XY", 0, "abcdeXYf", 3, 3, 1},
    {"raw position past the end clamps", "abc", 0, 0, 2, 99, "Z", 0, "abcZ", 0, 0, 1},
    {"backspace before the caret", "abcdef", 3, 3, 0, -1, "\x08", 0, "abdef", 2, 2, 0},
    {"backspace at 0 does nothing", "abcdef", 0, 0, 0, -1, "\x08", 0, "abcdef", 0, 0, 0},
    {"forward delete after the caret", "abcdef", 3, 3, 0, -1, "\x7F", 0, "abcef", 3, 3, 0},
    {"forward delete at the end does nothing", "abc", 3, 3, 0, -1, "\x7F", 0, "abc", 3, 3, 0},
    {"backspace over a range", "abcdef", 1, 4, 0, -1, "\x08", 0, "aef", 1, 1, 0},
    {"forward delete over a range", "abcdef", 1, 4, 0, -1, "\x7F", 0, "aef", 1, 1, 0},
    {"typing replaces a range", "abcdef", 1, 4, 0, -1, "Q", 0, "aQef", 2, 2, 1},
    {"line feed becomes a break", "", 0, 0, 0, -1, "a\nb", 0, "a\rb", 3, 3, 1},
    {"byte 3 is ignored", "", 0, 0, 0, -1,
     "a\x03"
     "b",
     0, "ab", 2, 2, 1},
    {"only a control byte inserts nothing", "xy", 1, 1, 0, -1, "\x03", 0, "xy", 1, 1, 0},
    {"tab, break and high bytes are typed", "", 0, 0, 0, -1, "\t\r\xE9", 0, "\t\r\xE9", 3, 3, 1},
    {"down keeps the column", "abcdefgh\rab\rabcdefgh", 6, 6, 0, -1, "\x1F", 0,
     "abcdefgh\rab\rabcdefgh", 11, 11, 0},
    {"down across a short line regains the goal", "abcdefgh\rab\rabcdefgh", 6, 6, 0, -1, "\x1F\x1F",
     0, "abcdefgh\rab\rabcdefgh", 18, 18, 0},
    {"up across a short line regains the goal", "abcdefgh\rab\rabcdefgh", 18, 18, 0, -1, "\x1E\x1E",
     0, "abcdefgh\rab\rabcdefgh", 6, 6, 0},
    {"up on the first line goes to 0", "abcdef\rxy", 3, 3, 0, -1, "\x1E", 0, "abcdef\rxy", 0, 0, 0},
    {"down on the last line goes to the end", "abcdef\rxy", 8, 8, 0, -1, "\x1F", 0, "abcdef\rxy", 9,
     9, 0},
    {"shift down extends the end", "abcdefgh\rab\rabcdefgh", 6, 6, 0, -1, "\x1F\x1F", 1,
     "abcdefgh\rab\rabcdefgh", 6, 18, 0},
    {"shift up extends the start", "abcdefgh\rab\rabcdefgh", 18, 20, 0, -1, "\x1E", 1,
     "abcdefgh\rab\rabcdefgh", 11, 20, 0},
    {"shift up past the first line", "abcdef\rxy", 3, 8, 0, -1, "\x1E", 1, "abcdef\rxy", 0, 8, 0},
};

TEST_F(EditingTest, InsertModesAndKeys) {
    for (const InsertCase& c : kInsertCases) {
        SCOPED_TRACE(c.name);
        KitRef obj = NewText(c.text);
        pgSetSelection(obj, c.selA, c.selB, 0, 0);
        int32_t r = pgInsert(obj, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.position,
                             c.mode, c.modifiers, 0);
        // The answer is compared just as zero or not zero; the case table does not fix its value.
        EXPECT_EQ(r != 0, c.result != 0);
        EXPECT_EQ(Text(obj), c.expected);
        int32_t a = -1, b = -1;
        pgGetSelection(obj, &a, &b);
        EXPECT_EQ(a, c.expA);
        EXPECT_EQ(b, c.expB);
        EXPECT_TRUE(Valid(obj));
        pgDispose(obj);
    }
}

TEST_F(EditingTest, DeleteCutAndRangesAreClampedAndOrdered) {
    KitRef obj = NewText("0123456789");
    // The reversed pair is put in order, so 3 to 7 goes and 012789 is left. The next range, 4 to
    // 100, is cut back to 4 to 6.
    select_pair r{7, 3};
    EXPECT_NE(pgDelete(obj, &r, 0), 0);
    EXPECT_EQ(Text(obj), "012789");
    select_pair far{4, 100};
    KitRef none = pgCut(obj, &far, 0, 0);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(Text(obj), "0127");
    pgSetSelection(obj, 9, -4, 0, 0);
    int32_t a, b;
    pgGetSelection(obj, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(pgNumSelections(obj), 1);
    pgExtendSelection(obj, 2, 0, 0);
    pgGetSelection(obj, &a, &b);
    EXPECT_EQ(b, 4);
    pgSetSelection(obj, 2, 2, 0, 0);
    EXPECT_EQ(pgNumSelections(obj), 0);
    // From the caret at 2, -1 moves the start to 1 and +1 moves the end to 3.
    pgExtendSelection(obj, -1, 0, 0);
    pgExtendSelection(obj, 1, 0, 0);
    pgGetSelection(obj, &a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(pgFixOffset(obj, -1), 1);
    EXPECT_EQ(pgFixOffset(obj, 77), 4);
    select_pair empty{2, 2};
    EXPECT_EQ(pgCopy(obj, &empty), 0u) << "an empty range copies nothing";
}

TEST_F(EditingTest, LinesArePagraphs) {
    KitRef obj = NewText("ab\rcdef\r\rg");
    EXPECT_EQ(pgNumLines(obj), 4);
    struct {
        int32_t line, start, end;
    } lines[] = {{1, 0, 3}, {2, 3, 8}, {3, 8, 9}, {4, 9, 10}, {9, 9, 10}};
    for (auto& l : lines) {
        int32_t s = -1, e = -1;
        pgLineNumToOffset(obj, l.line, &s, &e);
        EXPECT_EQ(s, l.start) << l.line;
        EXPECT_EQ(e, l.end) << l.line;
    }
    EXPECT_EQ(pgOffsetToLineNum(obj, 3, 0), 2);
    EXPECT_EQ(pgOffsetToLineNum(obj, 2, 0), 1);
    pgSetSelection(obj, 4, 9, 0, 0);
    EXPECT_EQ(pgOffsetToLineNum(obj, -1, 0), 2) << "-1 is the selection start";
    int32_t s, e;
    pgFindLine(obj, -1, &s, &e);
    EXPECT_EQ(s, 9) << "-1 is the selection end";
    EXPECT_EQ(e, 10);
    KitRef block = pgCopyText(obj, nullptr, 0);
    ASSERT_NE(block, 0u);
    // Selection 4 to 9 gives five bytes with no closing zero, so the string below is built with
    // its length. The block belongs to the caller, who disposes of it.
    EXPECT_EQ(GetMemorySize(block), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(UseMemory(block)), 5), "def\r\r");
    UnuseMemory(block);
    DisposeMemory(block);
}

TEST_F(EditingTest, RandomEditsKeepTheInvariantsAndMatchAModel) {
    KitRef obj = NewText("");
    std::string model;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // The fixed seed repeats the same edits in each run. The low 8 bits are dropped because
        // they repeat after few steps in such a generator.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 600; ++step) {
        int32_t size = static_cast<int32_t>(model.size());
        int32_t a = static_cast<int32_t>(next(static_cast<uint32_t>(size + 1)));
        // b lies from a to size, so empty ranges and ranges up to the end both occur.
        int32_t b = a + static_cast<int32_t>(next(static_cast<uint32_t>(size - a + 1)));
        switch (next(4)) {
        case 0: {
            std::string ins(1 + next(5), static_cast<char>('a' + next(3)));
            if (next(4) == 0)
                ins[0] = 13;
            pgInsert(obj, ins.data(), static_cast<int32_t>(ins.size()), a, 2, 0, 0);
            model.insert(static_cast<size_t>(a), ins);
            break;
        }
        case 1: {
            select_pair r{a, b};
            pgDelete(obj, &r, 0);
            model.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
            break;
        }
        // Formatting leaves the model alone, so the comparison below also shows that it changes no
        // text.
        case 2:
            SetBold(obj, a, b, next(2) == 0);
            break;
        default:
            SetJustification(obj, a, b, static_cast<int16_t>(next(3)));
            break;
        }
        ASSERT_TRUE(Valid(obj)) << step;
        ASSERT_EQ(Text(obj), model) << step;
    }
}

} // namespace
