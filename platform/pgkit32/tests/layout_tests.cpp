// Layout: breaking, tabs, justification, indents, spacing, styles that change measuring, the
// line calls on wrapped lines and hit testing. Widths are measured through GDI.
#include "kit_object.h"
#include "layout_test_util.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace kittest;

// The count here must match the modulus 20 in Words: a word added at the end would stay unused,
// and with one taken away the index could run past the array.
const char* const kWords[] = {"alpha",   "brave", "coral",  "delta",   "ember",   "fjord",  "gamma",
                              "harbour", "iris",  "jolly",  "kestrel", "lumen",   "mosaic", "north",
                              "opal",    "prism", "quartz", "river",   "saffron", "tundra"};

// Joins n words with single spaces, taking index (i * 7 + seed) % 20. As 7 and 20 share no factor,
// twenty steps visit each word once before repeating. Words(3) takes indices 0, 7 and 14 and gives
// "alpha harbour opal". The text is the same on each run, and n = 0 gives an empty string.
std::string Words(int n, int seed = 0) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += kWords[(i * 7 + seed) % 20];
    }
    return s;
}

// The line's text without trailing spaces and its break.
std::string Visible(const std::string& text, std::pair<int32_t, int32_t> line) {
    std::string s =
        text.substr(static_cast<size_t>(line.first), static_cast<size_t>(line.second - line.first));
    // Code 13 is the paragraph break. Spaces go too, because the tests compare the width of what
    // is seen with the line's width. The emptiness test comes first, as a line of nothing but
    // spaces would otherwise reach back() on an empty string.
    while (!s.empty() && (s.back() == ' ' || s.back() == 13))
        s.pop_back();
    return s;
}

class BreakTest : public LayoutTest {};

// Checks the breaking from both sides: what a line shows must fit, and adding the next line's
// first word must overflow. The first half alone would also pass if lines broke too early. KitRect
// lists top, left, bottom, right, so with left at 0 the last value is the line width.
TEST_F(BreakTest, EachLineFitsAndTheNextWordWouldNot) {
    const std::string text = Words(40);
    const int32_t width = 300;
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, width});
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines.front().first, 0);
    EXPECT_EQ(lines.back().second, static_cast<int32_t>(text.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string shown = Visible(text, lines[i]);
        EXPECT_LE(GdiWidth(shown), width) << shown;
        if (i + 1 < lines.size()) {
            // A line's end is exclusive and equals the next line's start, so no offset is lost or
            // shared between two lines.
            EXPECT_EQ(lines[i].second, lines[i + 1].first);
            // The text's final word has no space after it; find then gives npos, which is passed
            // on so that substr takes the rest.
            size_t next = text.find(' ', static_cast<size_t>(lines[i + 1].first));
            std::string nextWord = text.substr(
                static_cast<size_t>(lines[i + 1].first),
                next == std::string::npos ? std::string::npos : next - lines[i + 1].first);
            EXPECT_GT(GdiWidth(shown + " " + nextWord), width) << shown << " + " << nextWord;
        }
    }
    EXPECT_TRUE(Valid(obj));
}

// With no space to break at, a line must hold as many characters as fit: n of them stay within 200
// pixels and n + 1 do not. The last line is left out because it may be short.
TEST_F(BreakTest, AWordWiderThanTheLineBreaksInside) {
    const std::string text(300, 'm');
    const int32_t width = 200;
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, width});
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 1u);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        int32_t n = lines[i].second - lines[i].first;
        EXPECT_LE(GdiWidth(std::string(static_cast<size_t>(n), 'm')), width);
        EXPECT_GT(GdiWidth(std::string(static_cast<size_t>(n) + 1, 'm')), width);
    }
}

// Two pixels hold no letter of "wide", yet a line must still take one character, or layout would
// never advance. Four letters therefore give four lines.
TEST_F(BreakTest, ARectangleNarrowerThanACharacterTakesOnePerLine) {
    KitRef obj = NewPage("wide", KitRect{0, 0, 1000, 2});
    EXPECT_EQ(pgNumLines(obj), 4);
}

TEST_F(BreakTest, FourTabKindsAndALeader) {
    // One paragraph per kind, each with one stop at 200.
    const std::string text = "a\tBBB\ra\tBBB\ra\tBBB\ra\t12.5";
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 600});
    for (int kind = 0; kind < 4; ++kind) {
        // "a", a tab, "BBB" and the break make six characters, so the paragraphs start at 0, 6, 12
        // and 18. The empty range at the start is enough to reach the whole paragraph.
        int32_t start = kind * 6;
        // The kinds run 0 left, 1 centre, 2 right, 3 decimal, and the third value is the leader
        // character, here given to the left tab only.
        KitTab tab{kind, 200, kind == 0 ? '.' : 0, 0};
        select_pair r{start, start};
        ASSERT_NE(pgSetTab(obj, &r, &tab, 0), 0);
    }
    int32_t b = CharRect(obj, 2).left;
    EXPECT_EQ(b, 200) << "left";
    // Offsets 8 to 10 are the second paragraph's "BBB". Halving the sum of its edges can lose half
    // a pixel, hence the tolerance of one.
    int32_t c0 = CharRect(obj, 8).left, c1 = CharRect(obj, 10).right;
    EXPECT_NEAR((c0 + c1) / 2, 200, 1) << "centre";
    EXPECT_EQ(CharRect(obj, 16).right, 200) << "right";
    // The fourth paragraph starts at 18, so "12.5" fills 20 to 23 and the point is at 22.
    EXPECT_EQ(CharRect(obj, 22).left, 200) << "decimal: the point at the stop";
    // The leader is drawn, not stored: the tab still spans the gap.
    EXPECT_EQ(CharRect(obj, 1).right, 200);
}

// No tab is set, so only the default stops apply. They count from the rectangle's left edge at 10,
// not from the window's zero: the expected positions are 46 and 82, where counting from zero would
// give 36 and 72.
TEST_F(BreakTest, PastTheLastStopEveryHalfInchFromTheLeftIndent) {
    KitRef obj = NewPage("a\tb\tc", KitRect{0, 10, 1000, 600});
    // 72 pixels per inch without a resolution: stops every 36 pixels.
    EXPECT_EQ(CharRect(obj, 2).left, 10 + 36);
    EXPECT_EQ(CharRect(obj, 4).left, 10 + 72);
}

TEST_F(BreakTest, FullJustificationEndsAllLinesButTheLastAtTheRightEdge) {
    const std::string text = Words(60);
    const int32_t width = 320;
    KitRef obj = NewPage(text, KitRect{0, 20, 1000, 20 + width});
    // Justification 3 is full; further down 1 is centre and 2 is right.
    SetJustification(obj, 0, 0, 3);
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string shown = Visible(text, lines[i]);
        // The last visible character, not the line's end, must touch the edge, since trailing
        // spaces at a break are not part of the justified width. Right is 20 + 320 = 340.
        int32_t last = lines[i].first + static_cast<int32_t>(shown.size()) - 1;
        int32_t right = CharRect(obj, last).right;
        if (i + 1 < lines.size())
            EXPECT_EQ(right, 20 + width) << "line " << i;
        else
            EXPECT_EQ(right, 20 + GdiWidth(shown)) << "the last line stays left";
    }
}

TEST_F(BreakTest, CentreAndRight) {
    KitRef obj = NewPage("abc\rabc", KitRect{0, 0, 1000, 300});
    SetJustification(obj, 0, 0, 1);
    // Offset 4 opens the second paragraph, after "abc" and its break, so the two settings do not
    // touch each other. Offset 6 is its last letter.
    SetJustification(obj, 4, 4, 2);
    int32_t w = GdiWidth("abc");
    EXPECT_NEAR(CharRect(obj, 0).left, (300 - w) / 2, 1);
    EXPECT_EQ(CharRect(obj, 6).right, 300);
}

TEST_F(BreakTest, Indents) {
    const std::string text = Words(30);
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 300});
    // Indents are 16.16 fixed point, hence the shifts, and a nonzero field in the mask m marks
    // that field of p as one to set. The first indent adds to the left one: the first line starts
    // at 20 + 15 = 35 and the others at 20. The right limit is 300 - 40 = 260.
    SetPar(obj, 0, 0, [](KitPar& p, KitPar& m) {
        p.leftIndent = 20 << 16;
        p.firstIndent = 15 << 16;
        p.rightIndent = 40 << 16;
        m.leftIndent = m.firstIndent = m.rightIndent = 1;
    });
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(CharRect(obj, lines[0].first).left, 35);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(CharRect(obj, lines[i].first).left, 20);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LE(CharRect(obj, lines[i].first).left + GdiWidth(Visible(text, lines[i])), 260);
}

TEST_F(BreakTest, SpacingFixedHeightAndSpaceAround) {
    const int32_t single = GdiLineHeight();
    // A case gives a paragraph change and the line height and space it should lead to. The setters
    // are plain function pointers, so their lambdas cannot capture anything.
    struct Case {
        const char* name;
        void (*set)(KitPar&, KitPar&);
        int32_t lineHeight;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {
        {"single", [](KitPar&, KitPar&) {}, single, 0, 0},
        {"double",
         [](KitPar& p, KitPar& m) {
             // Spacing is a 16.16 multiple of the natural line height, while the fixed height and
             // the space before and after are whole numbers.
             p.spacing = 2 << 16;
             m.spacing = 1;
         },
         2 * single, 0, 0},
        {"fixed",
         [](KitPar& p, KitPar& m) {
             p.lineHeight = 30;
             m.lineHeight = 1;
         },
         30, 0, 0},
        {"around",
         [](KitPar& p, KitPar& m) {
             p.spaceBefore = 7;
             p.spaceAfter = 11;
             m.spaceBefore = m.spaceAfter = 1;
         },
         single, 7, 11},
    };
    for (const Case& c : cases) {
        KitRef obj = NewPage("one\rtwo", KitRect{0, 0, 1000, 300});
        // The range 0 to 7 covers both paragraphs of "one\rtwo", so the second also carries the
        // space.
        SetPar(obj, 0, 7, c.set);
        KitRect first = CharRect(obj, 0), second = CharRect(obj, 4);
        EXPECT_EQ(first.top, c.before) << c.name;
        EXPECT_EQ(first.bottom - first.top, c.lineHeight) << c.name;
        // Space after the first paragraph and before the second add up and do not merge. For
        // "around", the second top is 7 + height + 11 + 7, and the total text height is twice (7 +
        // height + 11).
        EXPECT_EQ(second.top, c.before + c.lineHeight + c.after + c.before) << c.name;
        EXPECT_EQ(pgTotalTextHeight(obj, 1), 2 * (c.before + c.lineHeight + c.after)) << c.name;
        pgDispose(obj);
    }
}

class StyleTest : public LayoutTest {};

// The arguments after the range are an index into the style array and its value. Widths are
// compared with plain GDI text of the size or letters that should appear, so a style that only
// changed the drawing would fail here.
TEST_F(StyleTest, SuperscriptSmallCapitalsAndCapitalsMeasure) {
    KitRef obj = NewPage("abcd AbcX abcd", KitRect{0, 0, 1000, 600});
    SetStyles(obj, 0, 4, 12, 3);   // superscript: two thirds of 12
    SetStyles(obj, 5, 9, 17, 75);  // small capitals at 75 %
    SetStyles(obj, 10, 14, 15, 1); // all capitals
    EXPECT_EQ(TextRect(obj, 0, 4).right - TextRect(obj, 0, 4).left, GdiWidth("abcd", 8));
    EXPECT_EQ(TextRect(obj, 5, 9).right - TextRect(obj, 5, 9).left,
              GdiWidth("A") + GdiWidth("BC", 9) + GdiWidth("X"));
    EXPECT_EQ(TextRect(obj, 10, 14).right - TextRect(obj, 10, 14).left, GdiWidth("ABCD"));
    // The bytes stay as typed.
    EXPECT_EQ(Text(obj), "abcd AbcX abcd");
}

// Style 5 takes one pixel from a character and style 6 adds one, so four letters differ from the
// plain width by 4 in either direction.
TEST_F(StyleTest, CondensedAndExtendedTakeAPixelPerCharacter) {
    KitRef obj = NewPage("abcd abcd", KitRect{0, 0, 1000, 600});
    SetStyles(obj, 0, 4, 5, 1);
    SetStyles(obj, 5, 9, 6, 1);
    EXPECT_EQ(TextRect(obj, 0, 4).right - TextRect(obj, 0, 4).left, GdiWidth("abcd") - 4);
    EXPECT_EQ(TextRect(obj, 5, 9).right - TextRect(obj, 5, 9).left, GdiWidth("abcd") + 4);
}

TEST_F(StyleTest, HiddenTextTakesNoWidthAndIsNotHit) {
    KitRef obj = NewPage("abcHIDDENdef", KitRect{0, 0, 1000, 600});
    SetStyles(obj, 3, 9, 10, 1);
    // Offset 9 is the "d" after the hidden run at 3 to 8, so it must start right where "abc" ends.
    EXPECT_EQ(CharRect(obj, 9).left, GdiWidth("abc"));
    for (int32_t h = 0; h < 200; ++h) {
        KitPoint p{5, h};
        int32_t at = pgPtToChar(obj, &p, 0);
        // Offsets 3 and 9 are both allowed: the hidden run has no width, so its two ends share one
        // x position. KitPoint takes the vertical value first, so the sweep runs along x.
        EXPECT_FALSE(at > 3 && at < 9) << "hit inside hidden text at x " << h;
    }
}

TEST_F(StyleTest, MetricsAndHandleInRecordsHandedOut) {
    KitRef obj = NewPage("abc", KitRect{0, 0, 100, 600});
    SetBold(obj, 0, 3);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    select_pair r{0, 3};
    pgGetStyleInfo(obj, &r, &s, &m, 0);
    ASSERT_NE(s.hfont, 0);
    LOGFONTA lf{};
    // Asking GDI for the font's description shows that the number is a live font handle and not
    // just some nonzero value.
    ASSERT_NE(GetObjectA(reinterpret_cast<HGDIOBJ>(s.hfont), sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
    // A negative lfHeight asks GDI for a character height without internal leading; 12 points at
    // 72 pixels per inch are 12 pixels.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_GT(s.ascent, 0);
    EXPECT_GT(s.descent, 0);
    EXPECT_GT(s.charWidth, 0);
    // An equal style of another object shares the handle.
    KitRef other = NewPage("xyz", KitRect{0, 0, 100, 600});
    SetBold(other, 0, 3);
    KitStyle t = ZeroStyle();
    pgGetStyleInfo(other, &r, &t, &m, 0);
    EXPECT_EQ(t.hfont, s.hfont);
    // The records stay interned without metrics: setting what a get gave changes nothing.
    size_t before = pgkit::KitObject::From(obj).tables->styles.Count();
    pgSetStyleInfo(obj, &r, &s, &m, 0);
    EXPECT_EQ(pgkit::KitObject::From(obj).tables->styles.Count(), before);
}

class LineCallTest : public LayoutTest {};

TEST_F(LineCallTest, FourLineCallsOnWrappedText) {
    const std::string text = Words(40) + "\r" + Words(5);
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 250});
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line numbers count from 1 while the vector counts from 0.
        int32_t n = static_cast<int32_t>(i) + 1;
        // Runs over trailing spaces and the paragraph break too, since they belong to the line
        // they end. The end offset itself is the next line's first.
        for (int32_t off = lines[i].first; off < lines[i].second; ++off) {
            EXPECT_EQ(pgOffsetToLineNum(obj, off, 0), n) << off;
            int32_t s = -1, e = -1;
            pgFindLine(obj, off, &s, &e);
            EXPECT_EQ(s, lines[i].first);
            EXPECT_EQ(e, lines[i].second);
        }
    }
    // Past the last line: the last one.
    int32_t s = 0, e = 0;
    pgLineNumToOffset(obj, 1000, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), lines.back());
}

// The short line cannot hold the starting x, so the goal must be remembered across key presses and
// not taken anew from the caret. Otherwise the second step down would land near the width of "ab",
// and the way back up would miss offset 20.
TEST_F(LineCallTest, DownThenUpAcrossAShortLineRegainsThePixelGoal) {
    const std::string long1 = Words(6), long2 = Words(6, 3);
    const std::string text = long1 + "\rab\r" + long2;
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 600});
    int32_t start = 20;
    pgSetSelection(obj, start, start, 0, 0);
    int32_t goal = CharRect(obj, start).left;
    TypeKeys(obj, "\x1f"); // down: the short line's end
    int32_t s, e;
    pgGetSelection(obj, &s, &e);
    // long1 has 35 characters, its break is at 35 and "ab" fills 36 and 37. The caret stops at 38,
    // before the second break.
    EXPECT_EQ(s, static_cast<int32_t>(long1.size()) + 3);
    TypeKeys(obj, "\x1f"); // down again: near the goal
    pgGetSelection(obj, &s, &e);
    // Character edges in the two long lines do not coincide, so the caret may miss the goal by up
    // to the width of an "m".
    EXPECT_NEAR(CharRect(obj, s).left, goal, GdiWidth("m"));
    TypeKeys(obj, "\x1e\x1e"); // up twice: where it started
    pgGetSelection(obj, &s, &e);
    EXPECT_EQ(s, start);
}

class HitTest : public LayoutTest {};

// Ties CharRect and pgPtToChar together over wrapped lines, several paragraphs and mixed sizes. If
// one of them used another line top or character width than the other, some offset would not come
// back.
TEST_F(HitTest, CentreOfEveryCharacterRectGivesItsOffsetBack) {
    const std::string text = Words(25) + "\r" + Words(12, 5) + "\r" + Words(20, 2);
    KitRef obj = NewPage(text, KitRect{10, 10, 1000, 330});
    SetBold(obj, 5, 40);
    SetStyles(obj, 60, 90, 1, 1);
    KitStyle big = ZeroStyle(), mask = ZeroStyle();
    big.pointSize = 20 << 16;
    mask.pointSize = 1;
    select_pair r{100, 140};
    pgSetStyleInfo(obj, &r, &big, &mask, 0);
    int32_t size = pgTextSize(obj);
    // The end offset is included, although no character stands there.
    for (int32_t off = 0; off <= size; ++off) {
        KitRect c = CharRect(obj, off);
        // Integer division rounds these positive values down, so the point lies at or just left of
        // the middle and must count for this character, not the next.
        KitPoint p{(c.top + c.bottom) / 2, (c.left + c.right) / 2};
        EXPECT_EQ(pgPtToChar(obj, &p, 0), off) << "offset " << off;
    }
}

TEST_F(HitTest, PastTheEndAboveAndBelow) {
    const std::string text = "first line\rsecond\rthird";
    KitRef obj = NewPage(text, KitRect{10, 10, 1000, 600});
    // "first line" and its break take offsets 0 to 10, so "second" starts at 11 and its own break
    // is at 17.
    KitRect second = CharRect(obj, 11);
    KitPoint past{second.top + 2, 500};
    EXPECT_EQ(pgPtToChar(obj, &past, 0), 17) << "before the CR";
    // A point outside the text goes to the nearest line, and x still picks the place within it: 12
    // is two pixels into the first letter, while 500 below the text is past the last line's end.
    KitPoint above{-50, 12};
    EXPECT_EQ(pgPtToChar(obj, &above, 0), 0);
    KitPoint below{900, 500};
    EXPECT_EQ(pgPtToChar(obj, &below, 0), static_cast<int32_t>(text.size()));
    KitPoint left{second.top + 2, -100};
    EXPECT_EQ(pgPtToChar(obj, &left, 0), 11);
}

TEST_F(HitTest, TextRectOfASubstringIsAsWideAsGdiMeasures) {
    const std::string text = "The quick brown fox jumps";
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 600});
    // The range is half open: 4 to 15 covers the eleven characters of "quick brown".
    KitRect r = TextRect(obj, 4, 15);
    EXPECT_EQ(r.right - r.left, GdiWidth("quick brown"));
    EXPECT_EQ(r.left, GdiWidth("The "));
    EXPECT_EQ(r.bottom - r.top, GdiLineHeight());
    // An empty range: the caret box.
    KitRect caret = TextRect(obj, 4, 4);
    EXPECT_EQ(caret.left, r.left);
    EXPECT_EQ(caret.right - caret.left, 1);
}

TEST_F(HitTest, TextRectOverLinesSpansThem) {
    const std::string text = Words(40);
    KitRef obj = NewPage(text, KitRect{0, 0, 1000, 200});
    auto lines = Lines(obj);
    ASSERT_GT(lines.size(), 2u);
    // The paragraph has no space around it, so the box must reach from the rectangle's top to the
    // full text height.
    KitRect all = TextRect(obj, 0, static_cast<int32_t>(text.size()));
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.bottom, pgTotalTextHeight(obj, 1));
}

} // namespace
