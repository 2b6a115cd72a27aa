// Where lines go: columns and pages, exclusions and the hooks that place them, incremental
// layout against a fresh one, scrolling, scaling, resolution and damaged geometry.
#include "kit_font_cache.h"
#include "kit_object.h"
#include "layout_test_util.h"

#include <windows.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace kittest;

// The text depends on the word count alone, so a test can call Filler(n).size() again to find
// where a paragraph ends. The lengths are 7 for "quartz ", 3 for "ab " and 6 for "river ", and the
// river rule wins over the other two. Filler(6) is "quartz ab ab quartz river ab ", 29 characters,
// with a space at its end.
std::string Filler(int words) {
    std::string s;
    for (int i = 0; i < words; ++i)
        s += (i % 5 == 4) ? "river " : (i % 3 ? "ab " : "quartz ");
    return s;
}

// Edges are half open, so rectangles that merely touch do not meet: a box whose right is 80 is
// clear of an exclusion whose left is 80.
bool Meets(const KitRect& a, const KitRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class ColumnTest : public LayoutTest {
public:
    // The same shape serves as visible area and page area. It is disposed straight after pgNew, so
    // the tests rely on the object no longer needing it when the text goes in.
    KitRef TwoColumns(const std::string& text) {
        // KitRect runs top, left, bottom, right: two columns 150 wide and 100 high, with a gap of
        // 50 between them.
        KitRect left{0, 0, 100, 150}, right{0, 200, 100, 350};
        KitRef shape = pgRectToShape(&mem, &left);
        pgAddRectToShape(shape, &right);
        KitRef obj = pgNew(&globals, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
        return obj;
    }
};

TEST_F(ColumnTest, TwoRectanglesFillInOrderThenAPageBelow) {
    KitRef obj = TwoColumns(Filler(120));
    auto shots = Shots(obj);
    // Stage: the page (a copy of the shape 100 pixels lower each) and the column on it.
    int stage = 0;
    // Starts at -1 so that a line at top 0 still counts as lower than the one before it.
    int32_t lastTop = -1;
    for (const LineShot& s : shots) {
        int32_t page = s.box.top / 100;
        // Page and column fold into one rising number: a line at top 130, left 200 is on page 1 in
        // the right column, so it gives 1 * 2 + 1 = 3. Tops may start over when this number
        // changes, but the number itself must not fall.
        int now = page * 2 + (s.box.left >= 200 ? 1 : 0);
        ASSERT_GE(now, stage) << "lines go back at " << s.start;
        if (now != stage)
            lastTop = -1;
        stage = now;
        EXPECT_GT(s.box.top, lastTop);
        lastTop = s.box.top;
        EXPECT_LE(s.box.bottom, page * 100 + 100) << "a line crosses a rectangle's bottom";
        EXPECT_LT(s.box.left, s.box.left >= 200 ? 350 : 150);
    }
    // Stages 0 and 1 are the two columns of the first page, so 2 is the first one that needs a
    // repeated shape.
    EXPECT_GE(stage, 2) << "the text is long enough to reach a second page";
}

TEST_F(ColumnTest, AColumnBreakMovesOn) {
    // The literal is split because a hex escape takes in as many hex digits as follow it, and d, e
    // and f are hex digits. The break is one character at offset 3, which puts "d" at offset 4.
    KitRef obj = TwoColumns("abc\x0c"
                            "def");
    KitRect d = CharRect(obj, 4);
    EXPECT_EQ(d.left, 200);
    EXPECT_EQ(d.top, 0);
}

TEST_F(ColumnTest, OneRectangleGoesStraightOnWithoutGaps) {
    // The page is 50 high and the text far longer, so the lines cross many page bottoms. With a
    // single rectangle, each top must still equal the bottom before it, even at a multiple of 50.
    KitRef obj = NewPage(Filler(200), KitRect{0, 0, 50, 200});
    auto shots = Shots(obj);
    ASSERT_GT(shots.size(), 10u);
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(shots[i].box.top, shots[i - 1].box.bottom);
    EXPECT_EQ(pgTotalTextHeight(obj, 1), shots.back().box.bottom);
}

// The hook is a plain function and cannot capture the loop's value, so the test passes it through
// this global.
int32_t gCanWrap = 1;
int32_t CanWrap(KitRef, intptr_t) {
    return gCanWrap;
}

class ExclusionTest : public LayoutTest {};

// The hole spans 80 to 180 across a page 300 wide, which leaves room for short words on both
// sides. Both settings must keep text out of the hole; they differ in whether the lines at its
// height hold text at all.
TEST_F(ExclusionTest, NoLineMeetsAnExclusionAndWrapDecidesTheSides) {
    const KitRect hole{40, 80, 120, 180};
    for (int32_t wrap : {1, 0x10000}) {
        gCanWrap = wrap;
        globals.hooks.canWrap = CanWrap;
        KitRef obj = NewPage(Filler(150), KitRect{0, 0, 2000, 300});
        // Positions for inserting count from 0, while the returned number, which the other
        // exclusion calls take, counts from 1.
        ASSERT_EQ(pgInsertExclusion(obj, &hole, 0, 77, 0), 1);
        EXPECT_EQ(pgNumExclusions(obj), 1);
        EXPECT_EQ(pgGetExclusionRefCon(obj, 1), 77);
        bool leftOfIt = false, rightOfIt = false;
        const std::string all = Text(obj);
        for (const LineShot& s : Shots(obj)) {
            int32_t end = s.end;
            while (end > s.start && (all[static_cast<size_t>(end) - 1] == ' ' ||
                                     all[static_cast<size_t>(end) - 1] == 13))
                --end; // spaces at a line's end hang past its room
            // A line of nothing but spaces or a return has no visible text left to compare with
            // the hole.
            if (end == s.start)
                continue;
            KitRect box = TextRect(obj, s.start, end);
            EXPECT_FALSE(Meets(box, hole)) << "line " << s.start;
            // Only lines that share some height with the hole, 40 to 120, say anything about
            // wrapping; those above and below it use the full width.
            if (box.top < hole.bottom && box.bottom > hole.top) {
                leftOfIt |= box.right <= hole.left;
                rightOfIt |= box.left >= hole.right;
            }
        }
        // CanWrap's low 16 bits: 0x10000 counts as 0, no text beside the exclusion.
        EXPECT_EQ(leftOfIt && rightOfIt, wrap == 1) << wrap;
        // For 0x10000 this is the stronger check: the one before would also pass with text on a
        // single side, while this one demands that neither side has text.
        EXPECT_EQ(leftOfIt || rightOfIt, wrap == 1) << wrap;
        pgDispose(obj);
    }
    globals.hooks.canWrap = nullptr;
}

int gPlaced = 0;
// On entry *pointer holds the top of the line being laid out, and on return it holds the distance
// to move the exclusion. With the line at 120 and the exclusion at 0, the hook leaves 125, so the
// item ends up at 125. The expectations in here check what the layout passes in, and n is the
// exclusion's number counted from 1.
void PlaceAtLineTop(KitRef obj, KitExclusion* e, void* record, intptr_t n, void* pointer) {
    ++gPlaced;
    const KitLine* line = static_cast<const KitLine*>(record);
    int32_t* adjust = static_cast<int32_t*>(pointer);
    EXPECT_EQ(*adjust, line->rect.top);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(pgGetAttachedPar(obj, static_cast<int32_t>(n)), line->start);
    *adjust = *adjust - e->rect.top + 5; // the item goes 5 pixels below the line's top
}

TEST_F(ExclusionTest, PlaceExclusionOncePerLayoutOfTheAttachedParagraph) {
    globals.hooks.placeExclusion = PlaceAtLineTop;
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += Filler(12) + "\r";
    KitRef obj = NewPage(text, KitRect{0, 0, 3000, 300});
    // The exclusion is 30 high and stands at the right edge, from 250 to 300, so text still fits
    // to the left of it.
    KitRect r{0, 250, 30, 300};
    pgInsertExclusion(obj, &r, 0, 1, 0);
    // A paragraph is Filler(12), 54 characters, and its return, so the third one starts at 2 * 55
    // = 110.
    int32_t third = static_cast<int32_t>(2 * (Filler(12).size() + 1));
    // The offset given is 113, inside the paragraph. The attachment is kept as the paragraph's
    // start, so the next check expects 110.
    ASSERT_EQ(pgAttachParExclusion(obj, third + 3, 1, 0), 1);
    EXPECT_EQ(pgGetAttachedPar(obj, 1), third);
    // Set to 0 after the exclusion is inserted and attached, so that the count covers just the
    // layout asked for next.
    gPlaced = 0;
    pgPaginateNow(obj, -1, 0);
    EXPECT_EQ(gPlaced, 1);
    KitRect placed{};
    pgGetExclusion(obj, 1, 1, 1, &placed);
    EXPECT_EQ(placed.top, CharRect(obj, third).top + 5);
    // The hook moves the exclusion without changing its size: it is still 30 high.
    EXPECT_EQ(placed.bottom - placed.top, 30);
    // Typing in the last paragraph leaves the attached one alone.
    pgInsert(obj, "x", 1, static_cast<int32_t>(text.size()) - 1, 2, 0, 0);
    pgPaginateNow(obj, -1, 0);
    EXPECT_EQ(gPlaced, 1);
    // Typing in it lays it out once more.
    pgInsert(obj, "x", 1, third + 1, 2, 0, 0);
    pgPaginateNow(obj, -1, 0);
    EXPECT_EQ(gPlaced, 2);
    globals.hooks.placeExclusion = nullptr;
}

// Moves an attached exclusion to the top of its paragraph's first line, as a separator is.
void PlaceOnTheLine(KitRef, KitExclusion* e, void*, intptr_t, void* pointer) {
    // The line's top comes in and the distance to move goes out: a line at 18 and an exclusion at
    // 52 give -34, which is upwards.
    int32_t* adjust = static_cast<int32_t*>(pointer);
    *adjust -= e->rect.top;
}

// Full-width exclusions attached to neighbouring paragraphs end where the text puts them,
// wherever they stood before: a stale place of the lower one must not push the upper one's
// paragraph down for good.
TEST_F(ExclusionTest, NeighbouringAttachedExclusionsSettleWhereTheTextPutsThem) {
    globals.hooks.placeExclusion = PlaceOnTheLine;
    // Filler(6) takes offsets 0 to 28 and the four returns 29 to 32. The first return ends the
    // opening paragraph, and the other three are empty paragraphs at 30, 31 and 32, one for each
    // exclusion.
    const std::string text = Filler(6) + "\r\r\r\r" + Filler(6);
    const int32_t second = static_cast<int32_t>(Filler(6).size()) + 1;
    std::vector<std::vector<int32_t>> tops;
    // Each value is a different place for the exclusions to stand before the layout; the results
    // are collected in tops and must come out the same for all of them.
    for (int32_t stale : {0, 18, 36, 52, 200}) {
        KitRef obj = NewPage(text, KitRect{0, 0, 2000, 600});
        for (int32_t k = 0; k < 3; ++k) {
            // The exclusions start in the reverse of the text's order and overlap by half their
            // height of 34. With stale at 18 their tops are 52, 35 and 18 for k of 0, 1 and 2, so
            // the layout has to turn them round and pull them apart.
            const KitRect r{stale + (2 - k) * 17, 0, stale + (2 - k) * 17 + 34, 600};
            ASSERT_EQ(pgInsertExclusion(obj, &r, k, k + 1, 0), k + 1);
            ASSERT_EQ(pgAttachParExclusion(obj, second + k, k + 1, 0), 1);
        }
        pgPaginateNow(obj, -1, 0);
        std::vector<int32_t> placed;
        for (int32_t k = 1; k <= 3; ++k) {
            KitRect r{};
            pgGetExclusion(obj, k, 1, 1, &r);
            placed.push_back(r.top);
            // The paragraph's text starts below its exclusion.
            EXPECT_EQ(CharRect(obj, second + k - 1).top, r.bottom) << "stale " << stale;
        }
        // Nothing but the first paragraph's line stands above the first exclusion, so it must
        // touch that line's bottom with no gap left over from its old place.
        EXPECT_EQ(placed[0], CharRect(obj, 0).bottom) << "stale " << stale;
        tops.push_back(placed);
        pgDispose(obj);
    }
    // The runs are compared with each other as well, which catches a layout that is consistent in
    // itself but still depends on where the exclusions started.
    for (const std::vector<int32_t>& each : tops)
        EXPECT_EQ(each, tops.front());
    globals.hooks.placeExclusion = nullptr;
}

// Moves an attached exclusion onto its paragraph's first line and across to that line's column,
// as a separator in a text of columns is.
void PlaceInTheLinesColumn(KitRef, KitExclusion* e, void* record, intptr_t, void* pointer) {
    const KitLine* line = static_cast<const KitLine*>(record);
    int32_t* adjust = static_cast<int32_t*>(pointer);
    *adjust -= e->rect.top;
    // The vertical move goes back through *adjust, but the sides are written straight into the
    // exclusion's rectangle, so the layout has to take up both.
    e->rect.left = line->rect.left;
    e->rect.right = line->rect.right;
}

// An exclusion that stood in the first column, attached to a paragraph that starts in the
// second, goes there whole: the sides the hook gives it hold, and the paragraph flows below it.
TEST_F(ExclusionTest, AnAttachedExclusionTakesTheSidesItsHookGivesIt) {
    globals.hooks.placeExclusion = PlaceInTheLinesColumn;
    // Words enough to end the first paragraph high in the second column.
    KitRef obj = 0;
    int32_t par = 0;
    // Tries longer and longer first paragraphs, 10 words and then 5 more at a time, because the
    // length that reaches the second column depends on the font's widths. A page that does not fit
    // is disposed; the one that does stays in obj, and setting par ends the loop.
    for (int words = 10; words < 400 && !par; words += 5) {
        KitRect first{0, 0, 300, 150}, second{0, 200, 300, 350};
        KitRef shape = pgRectToShape(&mem, &first);
        pgAddRectToShape(shape, &second);
        obj = pgNew(&globals, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        const std::string text = Filler(words) + "\r" + Filler(4);
        pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
        const int32_t end = static_cast<int32_t>(Filler(words).size());
        const KitRect last = CharRect(obj, end - 1);
        // The last character must be in the right column and in the upper half of the page, which
        // is 300 high. That leaves room below it for the exclusion and for the next paragraph, and
        // rules out a second page, where tops start at 300.
        if (last.left >= 200 && last.top < 150)
            par = end + 1;
        else
            pgDispose(obj);
    }
    // If no length worked, the last obj has been disposed already, so the test must stop here
    // before using it.
    ASSERT_GT(par, 0) << "no filler ends the first paragraph high in the second column";
    // It starts in the first column with that column's sides, 0 and 150, so the sides expected
    // below, 200 and 350, can come from the hook alone.
    const KitRect stale{0, 0, 30, 150};
    ASSERT_EQ(pgInsertExclusion(obj, &stale, 0, 1, 0), 1);
    ASSERT_EQ(pgAttachParExclusion(obj, par, 1, 0), 1);
    pgPaginateNow(obj, -1, 0);
    KitRect placed{};
    pgGetExclusion(obj, 1, 1, 1, &placed);
    EXPECT_EQ(placed.left, 200);
    EXPECT_EQ(placed.right, 350);
    EXPECT_EQ(placed.bottom - placed.top, 30);
    EXPECT_EQ(CharRect(obj, par).top, placed.bottom);
    EXPECT_GE(CharRect(obj, par).left, 200);
    pgDispose(obj);
    globals.hooks.placeExclusion = nullptr;
}

TEST_F(ExclusionTest, AttachedOffsetsFollowEditsAndDetach) {
    // The paragraphs start at 0, 5, 10 and 15, and the exclusion is attached to the one at 10.
    KitRef obj = NewPage("aaaa\rbbbb\rcccc\rdddd", KitRect{0, 0, 1000, 300});
    KitRect r{0, 0, 10, 10};
    pgInsertExclusion(obj, &r, 0, 1, 0);
    pgAttachParExclusion(obj, 10, 1, 0);
    EXPECT_EQ(pgGetAttachedPar(obj, 1), 10);
    pgInsert(obj, "xyz", 3, 2, 2, 0, 0); // before it
    EXPECT_EQ(pgGetAttachedPar(obj, 1), 13);
    pgInsert(obj, "q", 1, 16, 2, 0, 0); // inside it
    EXPECT_EQ(pgGetAttachedPar(obj, 1), 13);
    // After the two insertions the first paragraph is "aaxyzaa" and its return, 8 characters, so
    // the attached start moves from 13 back to 5.
    select_pair d{0, 8}; // the whole first paragraph
    pgDelete(obj, &d, 0);
    EXPECT_EQ(pgGetAttachedPar(obj, 1), 5);
    // The text now begins "bbbb\rcccqc", and the deletion takes the return at 4 and the attached
    // start at 5. What is left joins the first paragraph, so the attachment moves to 0.
    select_pair inside{3, 8}; // its start is deleted: the paragraph of the deletion point
    pgDelete(obj, &inside, 0);
    EXPECT_EQ(pgGetAttachedPar(obj, 1), 0);
    // With this attribute bit set, attaching at offset 0 leaves pgGetAttachedPar below 0, although
    // 0 is a valid paragraph start. The bit is cleared again before the rest of the test.
    pgSetAttributes2(obj, 0x80000000u);
    pgAttachParExclusion(obj, 0, 1, 0);
    EXPECT_LT(pgGetAttachedPar(obj, 1), 0);
    pgSetAttributes2(obj, 0);
    EXPECT_EQ(pgRemoveExclusion(obj, 1, 0), 1);
    EXPECT_EQ(pgNumExclusions(obj), 0);
    // With no exclusion left, removing number 1 again reports 0 and not an error.
    EXPECT_EQ(pgRemoveExclusion(obj, 1, 0), 0);
    select_pair range{2, 2};
    pgParBoundaryProc(obj, &range);
    EXPECT_EQ(range.begin, 0);
}

TEST_F(ExclusionTest, ShapesOfTheHead) {
    KitRef obj = NewPage("abc", KitRect{5, 6, 100, 200});
    // The bounds of the exclusion area are the union of the two: top 10 and right 40 come from a,
    // left 0 and bottom 60 from b.
    KitRect a{10, 20, 30, 40}, b{50, 0, 60, 10};
    pgInsertExclusion(obj, &a, 0, 0, 0);
    pgInsertExclusion(obj, &b, 1, 0, 0);
    KitObjectHead* head = static_cast<KitObjectHead*>(UseMemory(obj));
    KitRect bounds{};
    pgShapeBounds(head->exclusionArea, &bounds);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.bottom, 60);
    EXPECT_EQ(bounds.right, 40);
    pgShapeBounds(head->pageArea, &bounds);
    EXPECT_EQ(bounds.right, 200);
    UnuseMemory(obj);
    KitRect page{}, visible{};
    KitRect wide{0, 0, 100, 400};
    // A null visible rectangle leaves that area as it was: the page widens to 400 while the
    // visible area still ends at 200.
    pgSetAreaBounds(obj, &wide, nullptr);
    pgAreaBounds(obj, &page, &visible);
    EXPECT_EQ(page.right, 400);
    EXPECT_EQ(visible.right, 200);
    KitRect sect{};
    EXPECT_EQ(pgSectRectInShape(head->pageArea, &a, &sect), 1);
    KitRect outside{500, 500, 600, 600};
    EXPECT_EQ(pgSectRectInShape(head->pageArea, &outside, &sect), 0);
}

// The parameter seeds the random changes and picks the page's shape. The tests declared with
// TEST_F on this class run without a parameter, so they must not call GetParam.
class IncrementalTest : public LayoutTest, public ::testing::WithParamInterface<int> {};

TEST_P(IncrementalTest, RandomChangesLayOutAsAFreshLayout) {
    // A fixed seed for each case makes a run repeatable: the step named in a failure is reached by
    // the same edits next time.
    std::mt19937 rng(static_cast<uint32_t>(1000 + GetParam()));
    KitRef obj;
    if (GetParam() == 2) {
        // Columns and an exclusion: paragraphs that move are checked against both.
        KitRect left{0, 0, 400, 200}, right{0, 220, 400, 420};
        KitRef shape = pgRectToShape(&mem, &left);
        pgAddRectToShape(shape, &right);
        obj = pgNew(&globals, 0, shape, shape, 0, 0);
        pgDisposeShape(shape);
        // The hole lies within the first column, leaving 60 pixels of text room on each side of
        // it.
        KitRect hole{100, 60, 160, 140};
        pgInsertExclusion(obj, &hole, 0, 0, 0);
    } else {
        obj = NewPage("", KitRect{0, 0, 100000, 250});
    }
    // Finishes the layout of the whole text before taking the lines, so the two snapshots compared
    // below are both complete.
    auto shoot = [&] {
        pgPaginateNow(obj, -1, 0);
        return Shots(obj);
    };
    for (int step = 0; step < 500; ++step) {
        int32_t size = pgTextSize(obj);
        // Offsets run from 0 to size inclusive, so changes also fall at the very end of the text.
        // The range's end is cut to the size and may equal its start, which makes an empty range
        // another case under test.
        int32_t at = size ? static_cast<int32_t>(rng() % static_cast<uint32_t>(size + 1)) : 0;
        int32_t to = std::min(size, at + static_cast<int32_t>(rng() % 30));
        switch (rng() % 6) {
        case 0:
        case 1: {
            std::string s = Filler(1 + static_cast<int>(rng() % 6));
            if (rng() % 3 == 0)
                s += "\r";
            if (rng() % 7 == 0)
                s += "\t";
            pgInsert(obj, s.data(), static_cast<int32_t>(s.size()), at, 2, 0, 0);
            break;
        }
        case 2: {
            select_pair r{at, to};
            pgDelete(obj, &r, 0);
            break;
        }
        case 3:
            SetBold(obj, at, to, rng() % 2 == 0);
            break;
        case 4: {
            KitStyle s = ZeroStyle(), m = ZeroStyle();
            // Sizes are 16.16 fixed point, whole points in the high half: 8 to 23 points here, 12
            // being 12 << 16 = 786432. The mask is not a size; its nonzero field marks pointSize
            // as the one to change.
            s.pointSize = static_cast<int32_t>(8 + rng() % 16) << 16;
            m.pointSize = 1;
            select_pair r{at, to};
            pgSetStyleInfo(obj, &r, &s, &m, 0);
            break;
        }
        default:
            SetJustification(obj, at, to, static_cast<int16_t>(rng() % 4));
            break;
        }
        // The checks are spaced out so that up to 25 changes pile up between them and the layout
        // has to bring them together. Step 499 is named because it is not a multiple of 25 and the
        // last changes would go unchecked.
        if (step % 25 == 0 || step == 499) {
            auto incremental = shoot();
            // Drops the layout, so the second snapshot is built from the beginning and serves as
            // the reference for the incremental one.
            pgResetDocBounds(obj);
            auto fresh = shoot();
            ASSERT_EQ(incremental.size(), fresh.size()) << "step " << step;
            for (size_t i = 0; i < fresh.size(); ++i)
                ASSERT_TRUE(incremental[i] == fresh[i]) << "step " << step << " line " << i;
            ASSERT_TRUE(pgkit::KitObject::From(obj).lines.CheckInvariants());
            ASSERT_TRUE(Valid(obj));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IncrementalTest, ::testing::Values(0, 1, 2));

// A text read in pieces grows at its end, paragraph after paragraph: the paragraphs already
// laid out keep their sums and only the new ones are added, as a fresh layout finds them.
TEST_F(IncrementalTest, TextGrownAtItsEndLaysOutAsAFreshLayout) {
    std::mt19937 rng(77);
    KitRef obj = NewPage("", KitRect{0, 0, 100000, 250});
    for (int step = 0; step < 400; ++step) {
        std::string s = Filler(1 + static_cast<int>(rng() % 8));
        if (rng() % 3 == 0)
            s += rng() % 4 == 0 ? "\r\r" : "\r";
        // The size is taken before the insertion, since it is both the place to insert and the
        // start of the new piece that may be styled below.
        int32_t size = pgTextSize(obj);
        pgInsert(obj, s.data(), static_cast<int32_t>(s.size()), size, 2, 0, 0);
        if (rng() % 2)
            SetBold(obj, size, pgTextSize(obj), rng() % 2 == 0);
        // The interval of 7 does not divide the 40 between comparisons, so the number of pieces
        // added since the last layout differs from one comparison to the next.
        if (step % 7 == 0)
            pgTotalTextHeight(obj, 1); // lays out between the pieces
        if (step % 40 == 39) {
            ASSERT_TRUE(pgkit::KitObject::From(obj).lines.CheckInvariants()) << step;
            auto incremental = Shots(obj);
            pgResetDocBounds(obj);
            auto fresh = Shots(obj);
            ASSERT_EQ(incremental.size(), fresh.size()) << "step " << step;
            for (size_t i = 0; i < fresh.size(); ++i)
                ASSERT_TRUE(incremental[i] == fresh[i]) << "step " << step << " line " << i;
            ASSERT_TRUE(Valid(obj));
        }
    }
    // Guards the test itself: about 133 of the 400 pieces end in a return and a quarter of those
    // in two, so some 166 paragraphs are expected. Far fewer would mean the growth was hardly
    // tested.
    EXPECT_GT(pgkit::KitObject::From(obj).lines.ParCount(), 100u);
}

TEST_F(IncrementalTest, OneCharacterMeasuresOneParagraph) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += Filler(30) + "\r";
    KitRef obj = NewPage(text, KitRect{0, 0, 100000, 300});
    int32_t before = pgTotalTextHeight(obj, 1);
    auto& layout = pgkit::KitObject::From(obj).lines;
    // The counter is set to 0 after the first full layout, so that it counts just the work the
    // insertion causes.
    layout.measuredParagraphs = 0;
    // A paragraph is 140 characters and a return, so the text has 60 * 141 = 8460 characters and
    // its middle, 4230, is exactly the start of the 31st paragraph. The insertion must not cause
    // the paragraph before it to be measured.
    pgInsert(obj, "m", 1, static_cast<int32_t>(text.size() / 2), 2, 0, 0);
    EXPECT_GE(pgTotalTextHeight(obj, 1), before);
    EXPECT_EQ(layout.measuredParagraphs, 1);
    // The height from the present layout never starts one.
    pgInsert(obj, "\r", 1, 5, 2, 0, 0);
    layout.measuredParagraphs = 0;
    pgTotalTextHeight(obj, 0);
    EXPECT_EQ(layout.measuredParagraphs, 0);
}

std::vector<std::pair<int32_t, int32_t>> gAdjusts;
// Notes the amounts and then hands them to the standard procedure, so the view still scrolls and
// its position can be compared with the sum of the amounts.
void RecordAdjust(KitRef obj, int32_t* h, int32_t* v, int16_t draw) {
    gAdjusts.emplace_back(*h, *v);
    pgScrollAdjustProc(obj, h, v, draw);
}

class ScrollTest : public LayoutTest {};

TEST_F(ScrollTest, ScrollToViewShowsAFarOffsetWithTheExtras) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\r";
    // The page is far taller than the visible 200 pixels, so the text runs on in one column and
    // has to be scrolled to be seen.
    KitRect page{0, 0, 100000, 300}, visible{0, 0, 200, 300};
    KitRef pageShape = pgRectToShape(&mem, &page), visShape = pgRectToShape(&mem, &visible);
    KitRef obj = pgNew(&globals, 0, visShape, pageShape, 0, 0);
    pgDisposeShape(pageShape);
    pgDisposeShape(visShape);
    pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
    pgSetScrollParams(obj, 2, 0, 0, 15);
    int32_t distant = 80 * 5 + 2;
    EXPECT_EQ(pgScrollToView(obj, distant, 0, 0, 1, 0), 1);
    KitRect c = CharRect(obj, distant);
    EXPECT_GE(c.top, 15);
    EXPECT_LE(c.bottom + 15, 200);
    // Scrolling down no further than needed leaves the character at the bottom of the view with
    // the extra of 15 below it: its bottom is at 185.
    EXPECT_EQ(c.bottom + 15, 200) << "the least scroll";
    // CharRect answers in scrolled window coordinates, and pgPtToChar must take the same ones, so
    // the middle of the character leads back to its offset.
    KitPoint p{(c.top + c.bottom) / 2, (c.left + c.right) / 2};
    EXPECT_EQ(pgPtToChar(obj, &p, 0), distant);
    EXPECT_EQ(pgScrollToView(obj, distant, 0, 0, 1, 0), 0) << "already in view";
    // Back to the top, and never past 0 .. content - visible.
    pgSetScrollValues(obj, 0, -500, 0, 0);
    // Both start at 1 so that the zeros checked below must have been written by the call.
    int16_t h = 1, v = 1;
    pgGetScrollValues(obj, &h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    pgSetScrollValues(obj, 0, 30000, 0, 0);
    pgGetScrollValues(obj, &h, &v);
    EXPECT_EQ(v, pgTotalTextHeight(obj, 1) - 200);
}

TEST_F(ScrollTest, TheAdjustProcedureSeesEveryChange) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\r";
    KitRef obj = NewPage(text, KitRect{0, 0, 200, 300});
    KitObjectProcs procs{};
    pgGetHooks(obj, nullptr, &procs);
    EXPECT_EQ(procs.scrollAdjust, &pgScrollAdjustProc);
    // The procedures are read, one is replaced and the set is written back, so the others keep the
    // values the object had.
    procs.scrollAdjust = RecordAdjust;
    pgSetHooks(obj, nullptr, &procs);
    gAdjusts.clear();
    pgSetScrollValues(obj, 0, 40, 0, 0);
    pgScrollToView(obj, 300, 0, 0, 1, 0);
    pgAutoScrollProc(obj, 0, 1, 0, 0);
    // The three calls before this must each go through the procedure once. The amounts are changes
    // and not positions, which is why their sum is the final position.
    ASSERT_EQ(gAdjusts.size(), 3u);
    EXPECT_EQ(gAdjusts[0], std::make_pair(0, 40));
    KitPoint pos{};
    pgScrollPosition(obj, &pos);
    int32_t sum = 0;
    for (auto& a : gAdjusts)
        sum += a.second;
    EXPECT_EQ(pos.v, sum);
}

TEST_F(ScrollTest, ScalingKeepsLayoutAndDoublesWindowPoints) {
    const std::string text = Filler(60);
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 220});
    auto lines = Lines(obj);
    KitRect tr = TextRect(obj, 3, 20), cr = CharRect(obj, 30);
    // The scale is a fraction with its numerator in the high 16 bits and its denominator in the
    // low ones: 2 over 1 here.
    KitScaling s{{0, 0}, static_cast<int32_t>((2u << 16) | 1u)};
    pgSetScaling(obj, &s, 0);
    KitScaling back{};
    pgGetScaling(obj, &back);
    EXPECT_EQ(back.scale, s.scale);
    EXPECT_EQ(Lines(obj), lines);
    // TextRect stays in the layout's own coordinates and does not change with the scale, while
    // CharRect gives window coordinates and doubles.
    KitRect tr2 = TextRect(obj, 3, 20), cr2 = CharRect(obj, 30);
    EXPECT_EQ(tr2.left, tr.left);
    EXPECT_EQ(tr2.right, tr.right);
    EXPECT_EQ(tr2.bottom, tr.bottom);
    EXPECT_EQ(cr2.left, 2 * cr.left);
    EXPECT_EQ(cr2.top, 2 * cr.top);
    EXPECT_EQ(cr2.right, 2 * cr.right);
    for (int32_t off = 0; off < static_cast<int32_t>(text.size()); off += 7) {
        KitRect c = CharRect(obj, off); // doubled already
        KitPoint p{(c.top + c.bottom) / 2, (c.left + c.right) / 2};
        EXPECT_EQ(pgPtToChar(obj, &p, 0), off);
    }
}

int32_t gResolution = 144;
void Resolution(KitRef, intptr_t, int32_t* value) {
    *value = gResolution;
}

class HookTest2 : public LayoutTest {};

TEST_F(HookTest2, TheResolutionHookChangesLineBreaks) {
    const std::string text = Filler(60);
    KitRef plain = NewPage(text, KitRect{0, 0, 1000, 250});
    // Taken before the hooks are set, so this count belongs to the plain resolution.
    size_t at72 = Lines(plain).size();
    globals.hooks.resolutionX = Resolution;
    globals.hooks.resolutionY = Resolution;
    KitRef doubled = NewPage(text, KitRect{0, 0, 1000, 250});
    EXPECT_GT(Lines(doubled).size(), at72);
    // At 144, twice 72, the word must be as wide as GDI measures it at size 24, which shows that
    // the widths are measured at the larger size.
    EXPECT_EQ(TextRect(doubled, 0, 6).right, GdiWidth("quartz", 24));
    globals.hooks.resolutionX = globals.hooks.resolutionY = nullptr;
}

TEST_F(HookTest2, FontsAreGoneAfterShutdown) {
    // GetGuiResources answers 0 under Wine: the fonts are counted by the cache and checked
    // by their handles.
    DWORD start = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EXPECT_EQ(pgkit::LiveFontCount(), 0);
    KitRef obj = NewPage(Filler(40), KitRect{0, 0, 1000, 250});
    // Gives 32 single characters 32 different sizes, so that the layout needs well over the 20
    // fonts checked for below.
    for (int size = 8; size < 40; ++size) {
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        s.pointSize = size << 16;
        m.pointSize = 1;
        select_pair r{size, size + 1};
        pgSetStyleInfo(obj, &r, &s, &m, 0);
    }
    KitStyle got = ZeroStyle(), mask = ZeroStyle();
    select_pair r{20, 21};
    pgGetStyleInfo(obj, &r, &got, &mask, 0);
    EXPECT_NE(got.hfont, 0);
    pgPaginateNow(obj, -1, 0);
    EXPECT_GT(pgkit::LiveFontCount(), 20);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(got.hfont)), static_cast<DWORD>(OBJ_FONT));
    pgShutdown(&globals);
    EXPECT_EQ(pgkit::LiveFontCount(), 0);
    // GetObjectType answers 0 for a handle that no longer names an object, so this shows that the
    // very font handed out earlier has been deleted.
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(got.hfont)), 0u);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start);
    // Initialises the globals again, since the test has shut them down in the middle of the
    // fixture's life.
    pgInit(&globals, &mem);
}

// Paragraph bounds come from the layout's paragraph tree; after any edit they are those a
// scan of the text finds, laid out or not.
TEST_F(IncrementalTest, ParagraphBoundsFollowEveryEdit) {
    std::mt19937 rng(31);
    KitRef obj = NewPage("", KitRect{0, 0, 100000, 250});
    pgkit::KitObject& o = pgkit::KitObject::From(obj);
    for (int step = 0; step < 300; ++step) {
        int32_t size = pgTextSize(obj);
        int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(size + 1));
        if (rng() % 4 == 0 && size > 0) {
            select_pair r{at, std::min(size, at + static_cast<int32_t>(rng() % 12))};
            pgDelete(obj, &r, 0);
        } else {
            std::string s = Filler(1 + static_cast<int>(rng() % 3));
            // The return goes in before the piece's last character at the latest, so each
            // insertion splits a paragraph and leaves text after the split.
            s.insert(rng() % s.size(), "\r");
            if (rng() % 3 == 0)
                s += "\r";
            pgInsert(obj, s.data(), static_cast<int32_t>(s.size()), at, 2, 0, 0);
        }
        // About a third of the steps lay the text out, so the bounds are asked for both with a
        // present layout and with changes still waiting.
        if (rng() % 3 == 0)
            pgTotalTextHeight(obj, 1);
        std::string text(static_cast<size_t>(pgTextSize(obj)), '\0');
        for (int32_t i = 0; i < pgTextSize(obj); ++i)
            text[static_cast<size_t>(i)] = o.text.At(i);
        // The plain scan is the reference, and p runs up to the text's size because that offset is
        // valid too. A paragraph includes its return: in "ab\rcd", offsets 0 to 2 give 0 and 3,
        // while 3 to 5 give 3 and 5.
        for (int32_t p = 0; p <= static_cast<int32_t>(text.size()); ++p) {
            int32_t start = p, end = p;
            while (start > 0 && text[static_cast<size_t>(start - 1)] != '\r')
                --start;
            while (end < static_cast<int32_t>(text.size()) &&
                   text[static_cast<size_t>(end)] != '\r')
                ++end;
            if (end < static_cast<int32_t>(text.size()))
                ++end;
            ASSERT_EQ(o.ParStart(p), start) << "step " << step << " @" << p;
            ASSERT_EQ(o.ParEnd(p), end) << "step " << step << " @" << p;
        }
    }
    int32_t start = 0, end = 0;
    EXPECT_TRUE(o.lines.ParagraphBounds(0, start, end)) << "the tree answers, not the scan";
}

class CorruptGeometryTest : public LayoutTest {};

TEST_F(CorruptGeometryTest, LayoutEnds) {
    // An empty page, one with its edges reversed, and two whose width does not fit in 32 signed
    // bits: from -(1 << 30) to 1 << 30 is already 2^31. The layout has to finish for all of them
    // and still give at least one line.
    const KitRect rects[] = {{0, 0, 0, 0},
                             {100, 100, 0, 0},
                             {0, -(1 << 30), 100, 1 << 30},
                             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    const std::string text = Filler(30) + "\r\t\x0c" + Filler(10);
    for (const KitRect& r : rects) {
        KitRef obj = NewPage(text, r);
        EXPECT_GE(pgNumLines(obj), 1);
        KitPoint p{50, 50};
        int32_t at = pgPtToChar(obj, &p, 0);
        EXPECT_GE(at, 0);
        EXPECT_LE(at, pgTextSize(obj));
        EXPECT_TRUE(pgkit::KitObject::From(obj).lines.CheckInvariants());
        pgDispose(obj);
    }
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 300});
    std::mt19937 rng(5);
    for (int i = 0; i < 10000; ++i) {
        // Tops run from -100 to 1899 and heights from -10 to 39, so some exclusions start above
        // the page and some are upside down. Left edges go up to 399, past the page's width of
        // 300.
        int32_t t = static_cast<int32_t>(rng() % 2000) - 100, l = static_cast<int32_t>(rng() % 400);
        KitRect e{t, l, t + static_cast<int32_t>(rng() % 50) - 10,
                  l + static_cast<int32_t>(rng() % 80)};
        pgInsertExclusion(obj, &e, i, i, 0);
    }
    EXPECT_GE(pgTotalTextHeight(obj, 1), 1);
    EXPECT_TRUE(pgkit::KitObject::From(obj).lines.CheckInvariants());
}

} // namespace

namespace {

using namespace kittest;

std::vector<std::pair<int16_t, int16_t>> gAutoScrolls;
void RecordAutoScroll(KitRef, int16_t h, int16_t v, intptr_t, intptr_t) {
    // Records without scrolling, so the view stays put and the points of one test can all be
    // judged against the same visible area.
    gAutoScrolls.emplace_back(h, v);
}

class DragTest : public LayoutTest {};

TEST_F(DragTest, CharactersWordsParagraphsAndTheOtherEnd) {
    const std::string text = "alpha beta gamma\rdelta epsilon";
    KitRef obj = NewPage(text, KitRect{0, 0, 300, 400});
    // One pixel inside the character's left edge, so that the point counts as before the character
    // and not as after it.
    auto at = [&](int32_t offset) {
        KitRect c = CharRect(obj, offset);
        return KitPoint{(c.top + c.bottom) / 2, c.left + 1};
    };
    auto selection = [&] {
        int32_t s, e;
        pgGetSelection(obj, &s, &e);
        return std::make_pair(s, e);
    };
    // The third argument is the stage of the drag: 0 sets the anchor, 1 moves the other end and 2
    // finishes. The anchor at 7 lasts through the two calls that follow.
    KitPoint p = at(7);
    EXPECT_EQ(pgDragSelect(obj, &p, 0, 0, 0, 0), 7);
    EXPECT_EQ(selection(), std::make_pair(7, 7));
    p = at(13);
    pgDragSelect(obj, &p, 1, 0, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(7, 13));
    p = at(2);
    pgDragSelect(obj, &p, 2, 0, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(2, 7)) << "back past the anchor";
    // Words: the word under the point, extended by whole words.
    p = at(8);
    pgDragSelect(obj, &p, 0, 0x02, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(6, 10));
    p = at(12);
    pgDragSelect(obj, &p, 1, 0x02, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(6, 16));
    // Paragraphs.
    p = at(20);
    pgDragSelect(obj, &p, 0, 0x04, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(17, static_cast<int32_t>(text.size())));
    // Extending keeps the other end.
    pgSetSelection(obj, 5, 9, 0, 0);
    // With the 0x01 modifier the first call does not set a new anchor: 5 stays and the end moves
    // from 9 to 14.
    p = at(14);
    pgDragSelect(obj, &p, 0, 0x01, 0, 0);
    EXPECT_EQ(selection(), std::make_pair(5, 14));
}

TEST_F(DragTest, OutsideTheViewAsksForAutoScroll) {
    globals.hooks.autoScroll = RecordAutoScroll;
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line\r";
    KitRect page{0, 0, 100000, 300}, visible{100, 0, 300, 300};
    KitRef pageShape = pgRectToShape(&mem, &page), visShape = pgRectToShape(&mem, &visible);
    KitRef obj = pgNew(&globals, 0, visShape, pageShape, 0, 0);
    pgDisposeShape(pageShape);
    pgDisposeShape(visShape);
    pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
    int32_t line = CharRect(obj, 0).bottom - CharRect(obj, 0).top;
    KitPoint start{150, 10};
    pgDragSelect(obj, &start, 0, 0, 0, 0);
    gAutoScrolls.clear();
    // The visible area runs from 100 to 300. A point inside asks for nothing, half a line below
    // asks for 1 and three lines below for 2. The sign gives the direction, so the point above and
    // to the left gives -1 and -2.
    KitPoint inside{200, 10}, justBelow{300 + line / 2, 10}, farBelow{300 + 3 * line, 10},
        aboveLeft{100 - 3 * line, -5};
    for (KitPoint p : {inside, justBelow, farBelow, aboveLeft})
        pgDragSelect(obj, &p, 1, 0, 0, 0);
    ASSERT_EQ(gAutoScrolls.size(), 3u);
    using Amounts = std::pair<int16_t, int16_t>;
    EXPECT_EQ(gAutoScrolls[0], Amounts(0, 1));
    EXPECT_EQ(gAutoScrolls[1], Amounts(0, 2));
    EXPECT_EQ(gAutoScrolls[2], Amounts(-1, -2));
    globals.hooks.autoScroll = nullptr;
}

class RedrawTest : public LayoutTest {};

TEST_F(RedrawTest, ADrawModeInvalidatesTheChangeInTheWindow) {
    // Shown without activation: activating would wait on other programs' windows.
    HWND window = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0,
                                  400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    KitRect page{0, 0, 300, 400};
    KitRef shape = pgRectToShape(&mem, &page);
    KitRef obj = pgNew(&globals, reinterpret_cast<intptr_t>(window), shape, shape, 0, 0);
    pgDisposeShape(shape);
    pgInsert(obj, "first\rsecond\rthird", 18, 0, 2, 0, 0);
    // Clears what showing the window and the first insertion left to repaint, so that the next
    // GetUpdateRect reports just the call under test. The same is done between the later steps.
    ValidateRect(window, nullptr);
    RECT r{};
    pgInsert(obj, "x", 1, 8, 2, 0, 0); // no draw mode: nothing
    EXPECT_FALSE(GetUpdateRect(window, &r, FALSE));
    pgInsert(obj, "x", 1, 8, 2, 0, 1);
    ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
    EXPECT_LE(r.top, CharRect(obj, 8).top);
    // One pixel of overlap with the first line is allowed; more would mean that a line the edit
    // did not touch is repainted.
    EXPECT_GE(r.top, CharRect(obj, 0).bottom - 1) << "the first line stays";
    ValidateRect(window, nullptr);
    pgSetSelection(obj, 0, 3, 0, 1);
    // Selecting in the first line must invalidate no more than that line.
    ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
    EXPECT_EQ(r.top, 0);
    EXPECT_LE(r.bottom, CharRect(obj, 0).bottom);
    ValidateRect(window, nullptr);
    pgSetHiliteStates(obj, 2, 0, 1);
    EXPECT_TRUE(GetUpdateRect(window, &r, FALSE));
    pgDispose(obj);
    DestroyWindow(window);
}

} // namespace

namespace {

using namespace kittest;

class FontCacheTest : public LayoutTest {};

TEST_F(FontCacheTest, AtMostTheLimitOfLiveFontsAndHandedOutOnesStay) {
    // The limit belongs to the process and not to one object, so the test puts 1024 back at its
    // end for the tests that expect it.
    EXPECT_EQ(pgkit::LiveFontLimit(), 1024);
    pgkit::SetLiveFontLimit(16);
    KitRef obj = NewPage("abc", KitRect{0, 0, 100, 600});
    KitStyle got = ZeroStyle(), mask = ZeroStyle();
    select_pair r{0, 1};
    pgGetStyleInfo(obj, &r, &got, &mask, 0);
    // This handle has gone out to a caller, who may still be using it. It is older than the 40
    // fonts made below, yet must outlive them.
    ASSERT_NE(got.hfont, 0);
    pgkit::FontSource& fonts = pgkit::ProcessFonts();
    pgkit::FontSpec spec{};
    std::strcpy(spec.face, "Arial");
    spec.weight = 400;
    const pgkit::FontMetrics* first = nullptr;
    // Forty heights need forty fonts under a limit of 16, so older ones have to go. The count is
    // checked after every request, because the limit must hold throughout and not just at the end.
    for (int32_t h = 1; h <= 40; ++h) {
        spec.height = h;
        const pgkit::FontMetrics* m = fonts.Metrics(spec);
        if (h == 1)
            first = m;
        ASSERT_LE(pgkit::LiveFontCount(), 16);
    }
    EXPECT_EQ(pgkit::LiveFontCount(), 16);
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(got.hfont)), static_cast<DWORD>(OBJ_FONT));
    // An evicted font keeps its metrics and is made again when drawn.
    EXPECT_GT(first->ascent, 0);
    EXPECT_NE(fonts.Handle(first, false), 0);
    EXPECT_LE(pgkit::LiveFontCount(), 16);
    pgkit::SetLiveFontLimit(1024);
}

} // namespace
