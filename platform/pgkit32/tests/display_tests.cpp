// Drawing into DIB-section memory DCs: where text pixels fall, clipping, the hooks drawing
// calls and their order, the highlight, the caret and its clock, scaled glyphs.
#include "dib_canvas.h"
#include "kit_object.h"
#include "kit_view.h"
#include "layout_test_util.h"

#include <windows.h>

#include <vector>

namespace {

using namespace kittest;

constexpr uint32_t kWhite = 0xFFFFFF;

using Canvas = testsupport::DibCanvas;

class DisplayTest : public LayoutTest {
public:
    // Opens a kit device on the canvas DC for a single pgDisplay call and closes it before the
    // caller reads pixels. A clip of 0 passes no clip shape.
    void Draw(KitRef obj, Canvas& c, int16_t mode = 3, KitRef clip = 0) {
        KitDevice device{};
        pgInitDevice(&globals, 0, reinterpret_cast<intptr_t>(c.dc()), &device);
        pgDisplay(obj, &device, clip, 0, nullptr, mode);
        pgCloseDevice(&globals, &device);
    }
    // Line boxes of the object in window coordinates.
    std::vector<KitRect> LineBoxes(KitRef obj) {
        // KitRect is ordered top, left, bottom, right. Top and bottom come from the line's first
        // character; 0 to 10000 across leaves the width open, so a check against these boxes is
        // about height alone.
        std::vector<KitRect> out;
        for (auto [s, e] : Lines(obj)) {
            KitRect a = CharRect(obj, s);
            KitRect b = CharRect(obj, e > s ? e - 1 : s);
            out.push_back(KitRect{a.top, 0, a.bottom, 10000});
            (void)b;
        }
        return out;
    }
};

bool Inside(int x, int y, const std::vector<KitRect>& boxes) {
    for (const KitRect& r : boxes)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// The rectangle is cut to the canvas first, so it may reach past the edges; an empty one gives 0.
int Ink(const Canvas& c, const KitRect& r, uint32_t background = kWhite) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(c.height(), r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(c.width(), r.right); ++x)
            n += c.Rgb(x, y) != background ? 1 : 0;
    return n;
}

TEST_F(DisplayTest, TextPixelsOnlyInsideLineBoxesInEveryMode) {
    // Q, g, j, y and p reach below the baseline, and the effects set on Quiet (0 to 5) and hills
    // (6 to 11) add pixels around the glyphs, so strokes come close to the edges of the line
    // boxes.
    const std::string text = "Quiet hills gather\rjagged fog; yonder\rpeaks";
    for (int16_t mode : {3, 1, 9}) {
        KitRef obj = NewPage(text, KitRect{10, 10, 190, 120});
        SetStyles(obj, 0, 5, 4, 1);  // shadow
        SetStyles(obj, 6, 11, 3, 1); // outline
        Canvas c(200, 200);
        Draw(obj, c, mode);
        auto boxes = LineBoxes(obj);
        int inked = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x)
                if (c.Rgb(x, y) != kWhite) {
                    ++inked;
                    EXPECT_TRUE(Inside(x, y, boxes)) << "mode " << mode << " at " << x << "," << y;
                }
        EXPECT_GT(inked, 100) << mode;
        pgDispose(obj);
    }
}

TEST_F(DisplayTest, TheClipLeavesOutsidePixelsUnchanged) {
    KitRef obj = NewPage("MMMMMMMM MMMMMMMM MMMMMMMM MMMMMMMM", KitRect{0, 0, 190, 120});
    // Top 0, left 30, bottom 100, right 70: drawing may change x 30 to 69 and y 0 to 99.
    KitRect clipRect{0, 30, 100, 70};
    KitRef clip = pgRectToShape(&mem, &clipRect);
    for (int16_t mode : {3, 9}) {
        Canvas c(200, 200);
        // A fill that is neither white nor black shows text and wiped background alike, so erasing
        // outside the clip would be caught too.
        c.Fill(0x123456);
        Draw(obj, c, mode, clip);
        int changedInside = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) {
                bool inside = x >= 30 && x < 70 && y < 100;
                if (!inside)
                    ASSERT_EQ(c.Rgb(x, y), 0x123456u) << mode << " " << x << "," << y;
                else
                    changedInside += c.Rgb(x, y) != 0x123456u;
            }
        EXPECT_GT(changedInside, 10) << mode;
    }
    pgDisposeShape(clip);
}

std::vector<std::string> gLog;
KitGlobals* gGlobals = nullptr;
std::vector<KitRect> gBands;

// The DC is not among the arguments, so it is asked for through gGlobals, which the test must set
// before drawing. The function returns void, as ASSERT_NE requires.
void FillBand(KitRef, const KitStyle* style, intptr_t, const KitRect* run) {
    // As the engine does: the band v - A - S .. v + D - S in the drawing DC.
    HDC dc = reinterpret_cast<HDC>(pgGetPlatformDevice(gGlobals));
    ASSERT_NE(dc, nullptr);
    // run->bottom serves as the baseline: with bottom 20, ascent 12, descent 4 and shift 3 the
    // band is 5 to 21. FillRect leaves out the right edge, so the added 1 paints the column at
    // run->right too.
    RECT band{run->left, run->bottom - style->ascent - style->shift, run->right + 1,
              run->bottom + style->descent - style->shift};
    HBRUSH brush = CreateSolidBrush(pgColorToOS(&style->backColor));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    gBands.push_back(KitRect{band.top, band.left, band.bottom, band.right});
    gLog.push_back("underline");
}

TEST_F(DisplayTest, SpecialUnderlineRunsBeforeTheGlyphsWhichLieOnIt) {
    gGlobals = &globals;
    globals.hooks.specialUnderline = FillBand;
    KitRef obj = NewPage("plain WIDE BAND plain", KitRect{0, 0, 100, 300});
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    pgOSToPgColor(0x00FF00, &s.backColor); // green band (0x00BBGGRR)
    m.backColor.red = m.backColor.green = m.backColor.blue = 1;
    // Offsets 6 to 15 cover WIDE BAND with its space, nine characters of one style, for which a
    // single hook call is expected.
    select_pair r{6, 15};
    pgSetStyleInfo(obj, &r, &s, &m, 0);
    gBands.clear();
    Canvas c(300, 100);
    Draw(obj, c, 9);
    ASSERT_EQ(gBands.size(), 1u);
    const KitRect& band = gBands[0];
    EXPECT_EQ(band.left, CharRect(obj, 6).left);
    int green = 0, ink = 0;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x) {
            // Exact green is band and exact black is glyph; a blended edge pixel counts as
            // neither. Were the hook to run after the glyphs, its fill would cover them and ink
            // would be 0.
            uint32_t p = c.Rgb(x, y);
            green += p == 0x00FF00;
            ink += p == 0;
        }
    EXPECT_GT(green, 50);
    EXPECT_GT(ink, 20) << "glyphs drawn over the band";
    globals.hooks.specialUnderline = nullptr;
}

std::vector<KitRect> gPages;
void RecordPage(KitRef, KitDevice* device, int32_t flags, const KitRect* page, KitPoint, intptr_t) {
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(flags, 0);
    gPages.push_back(*page);
}

TEST_F(DisplayTest, DrawPageForEachPagePart) {
    globals.hooks.drawPage = RecordPage;
    // Two parts of one page, x 0 to 90 and 110 to 200, with a gap of 20. The hook is expected once
    // per part, the left one first.
    KitRect left{0, 0, 100, 90}, right{0, 110, 100, 200};
    KitRef shape = pgRectToShape(&mem, &left);
    pgAddRectToShape(shape, &right);
    KitRef obj = pgNew(&globals, 0, shape, shape, 0, 0);
    pgDisposeShape(shape);
    pgInsert(obj, "abc", 3, 0, 2, 0, 0);
    gPages.clear();
    Canvas c(220, 120);
    Draw(obj, c, 3);
    ASSERT_EQ(gPages.size(), 2u);
    EXPECT_EQ(gPages[0].left, 0);
    EXPECT_EQ(gPages[1].left, 110);
    globals.hooks.drawPage = nullptr;
}

// The break after words is at 19, and second runs from 20 to 26. The selection 6 to 26 thus gives
// two boxes: from the left of character 6 to the left of the break, and from the left of 20 to the
// left of 26.
TEST_F(DisplayTest, TheHighlightInvertsExactlyTheSelectionBoxes) {
    const std::string text = "first line of words\rsecond line here";
    KitRef obj = NewPage(text, KitRect{0, 0, 100, 300});
    // State 5 hides the caret, which could otherwise add pixels to the reference picture.
    pgSetCursorState(obj, 5);
    Canvas plain(300, 100);
    Draw(obj, plain);
    pgSetSelection(obj, 6, 26, 0, 0);
    pgSetHiliteStates(obj, 1, 0, 0);
    Canvas lit(300, 100);
    Draw(obj, lit);
    KitRect a{CharRect(obj, 6).top, CharRect(obj, 6).left, CharRect(obj, 6).bottom,
              CharRect(obj, 19).left};
    KitRect b{CharRect(obj, 20).top, CharRect(obj, 20).left, CharRect(obj, 20).bottom,
              CharRect(obj, 26).left};
    auto p0 = plain.Pixels(), p1 = lit.Pixels();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            bool selected = Inside(x, y, {a, b});
            // Inverting sets the top byte as well, so the mask drops it: white 0xFFFFFF becomes 0.
            // Pixels lie row by row, 300 to a row.
            uint32_t want = selected ? (~p0[static_cast<size_t>(y * 300 + x)] & 0xFFFFFF)
                                     : p0[static_cast<size_t>(y * 300 + x)];
            ASSERT_EQ(p1[static_cast<size_t>(y * 300 + x)], want) << x << "," << y;
        }
    // Off draws it plain again; the inactive state frames the boxes.
    pgSetHiliteStates(obj, 2, 0, 0);
    EXPECT_EQ(pgGetHiliteStates(obj), 2);
    Canvas off(300, 100);
    Draw(obj, off);
    EXPECT_EQ(off.Pixels(), p0);
}

uint32_t gNow = 0;
uint32_t FakeNow() {
    return gNow;
}
uint32_t FakeBlink() {
    return 500;
}

TEST_F(DisplayTest, TheCaretComesAndGoesWithTheClock) {
    // The clock is shared beyond this test, so the old one is put back at the end. The checks are
    // EXPECTs, which carry on after a failure and so reach that restore.
    pgkit::CaretClock saved = pgkit::CaretClockSeam();
    pgkit::CaretClockSeam() = pgkit::CaretClock{FakeNow, FakeBlink};
    KitRef obj = NewPage("caret   caret", KitRect{0, 0, 100, 300});
    pgSetSelection(obj, 6, 6, 0, 0); // between spaces: no glyph shares its column
    KitRect caret = CharRect(obj, 6);
    // Draws onto a fresh canvas and counts black pixels down the caret's left column. A shown
    // caret fills the whole height; a hidden one leaves fewer.
    auto caretInk = [&] {
        Canvas c(300, 100);
        Draw(obj, c);
        int n = 0;
        for (int y = caret.top; y < caret.bottom; ++y)
            n += c.Rgb(caret.left, y) == 0 ? 1 : 0;
        return n;
    };
    gNow = 1000;
    pgSetCursorState(obj, 6);
    pgSetCursorState(obj, 3);
    pgSetCursorState(obj, 7);
    EXPECT_EQ(pgGetCursorState(obj), 7);
    EXPECT_EQ(caretInk(), caret.bottom - caret.top);
    // The caret was turned on at 1000 and the blink time is 500. At 1400 it has been on for 400
    // and stays; at 1500 the full 500 turn it off, and 2000 brings it back. pgIdle follows each
    // change of time to let the caret react.
    gNow = 1400;
    pgIdle(obj);
    EXPECT_EQ(caretInk(), caret.bottom - caret.top) << "not yet";
    gNow = 1500;
    pgIdle(obj);
    EXPECT_LT(caretInk(), caret.bottom - caret.top) << "blinked off";
    gNow = 2000;
    pgIdle(obj);
    EXPECT_EQ(caretInk(), caret.bottom - caret.top) << "back on";
    pgSetCursorState(obj, 5);
    EXPECT_EQ(pgGetCursorState(obj), 5);
    EXPECT_LT(caretInk(), caret.bottom - caret.top);
    pgkit::CaretClockSeam() = saved;
}

TEST_F(DisplayTest, ScaledGlyphsAreTwiceAsLarge) {
    KitRef obj = NewPage("H", KitRect{0, 0, 100, 100});
    pgSetCursorState(obj, 5);
    auto inkHeight = [&] {
        Canvas c(200, 200);
        Draw(obj, c);
        // The first inked pixel replaces both values. A blank canvas gives -1 - 1000 + 1 = -1000,
        // which the check that single exceeds 5 rejects.
        int top = 1000, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (c.Rgb(x, y) != kWhite) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    int single = inkHeight();
    // The scale is a fraction packed in one integer: 2 in the high half over 1 in the low half, so
    // twice the size.
    KitScaling s{{0, 0}, static_cast<int32_t>((2u << 16) | 1u)};
    pgSetScaling(obj, &s, 0);
    KitRect visible{0, 0, 200, 200};
    pgSetAreaBounds(obj, nullptr, &visible);
    int doubled = inkHeight();
    EXPECT_GT(single, 5);
    EXPECT_NEAR(doubled, 2 * single, 2);
}

TEST_F(DisplayTest, InvisiblesOnlyWithTheAttribute) {
    KitRef obj = NewPage("ab\tc\rd", KitRect{0, 0, 100, 300});
    pgSetCursorState(obj, 5);
    // Offsets are a 0, b 1, tab 2, c 3, break 4, d 5. The first strip spans the tab's gap, the
    // second the 12 pixels after c. Both must be blank at first, so that ink found later comes
    // from the marks.
    KitRect afterB{0, CharRect(obj, 2).left, 20, CharRect(obj, 3).left};
    KitRect afterC{0, CharRect(obj, 4).left, 20, CharRect(obj, 4).left + 12};
    Canvas plain(300, 100);
    Draw(obj, plain);
    EXPECT_EQ(Ink(plain, afterB), 0);
    EXPECT_EQ(Ink(plain, afterC), 0);
    pgSetAttributes(obj, 0x80);
    Canvas marks(300, 100);
    Draw(obj, marks);
    EXPECT_GT(Ink(marks, afterB), 0) << "tab mark";
    EXPECT_GT(Ink(marks, afterC), 0) << "paragraph mark";
    // Marks take no width.
    EXPECT_EQ(CharRect(obj, 5).left, 0);
}

int gSyncs = 0;
void CountSync(KitRef, KitDevice*) {
    ++gSyncs;
}

TEST_F(DisplayTest, SyncContainersAfterAScroll) {
    globals.hooks.syncContainers = CountSync;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line\r";
    KitRef obj = NewPage(text, KitRect{0, 0, 100, 300});
    // Counting starts once the object is made. One scroll gives one call by the end of the next
    // draw, and a further draw without a scroll adds none.
    gSyncs = 0;
    Canvas c(300, 100);
    Draw(obj, c);
    EXPECT_EQ(gSyncs, 0);
    pgSetScrollValues(obj, 0, 40, 0, 0);
    Draw(obj, c);
    EXPECT_EQ(gSyncs, 1);
    Draw(obj, c);
    EXPECT_EQ(gSyncs, 1);
    globals.hooks.syncContainers = nullptr;
}

TEST_F(DisplayTest, APrintedLineThatDoesNotFitThePageIsPushedToTheNext) {
    KitRef obj = NewPage("first line\rsecond line\rthird line", KitRect{0, 0, 190, 190});
    const auto lines = Lines(obj);
    ASSERT_EQ(lines.size(), 3u);
    const KitRect second = CharRect(obj, lines[1].first);
    // Cuts the page through the middle of the second line: with top 16 and bottom 32 it ends at
    // 24, and the carry expected in printing is 24 - 16 = 8.
    const int32_t pageBottom = second.top + (second.bottom - second.top) / 2;
    const KitRect page{0, 0, pageBottom, 190};
    KitRef clip = pgRectToShape(&mem, &page);
    const KitRect secondAbove{second.top, 0, pageBottom, 190};
    for (int printing = 0; printing < 2; ++printing) {
        pgSetAttributes(obj, printing ? pgGetAttributes(obj) | KIT_ATTR_PRINTING
                                      : pgGetAttributes(obj) & ~KIT_ATTR_PRINTING);
        auto* head = static_cast<KitObjectHead*>(UseMemory(obj));
        // The carry expected from a pushed line is positive, so still finding -5 shows that the
        // draw left it alone. The head stays in use until after that last read.
        head->printCarry = -5;
        Canvas c(200, 200);
        Draw(obj, c, 3, clip);
        EXPECT_GT(Ink(c, KitRect{0, 0, second.top, 190}), 10) << "the first line prints";
        if (printing) {
            EXPECT_EQ(Ink(c, secondAbove), 0) << "the second line waits for the next page";
            EXPECT_EQ(head->printCarry, pageBottom - second.top);
        } else {
            EXPECT_GT(Ink(c, secondAbove), 0) << "on screen the line is cut";
            EXPECT_EQ(head->printCarry, -5) << "only printing sets the carry";
        }
        UnuseMemory(obj);
    }
    pgDisposeShape(clip);
    pgDispose(obj);
}

} // namespace
