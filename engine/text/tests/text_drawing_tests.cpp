// Drawing of real texts into DIB sections: when a text paints, the rules between its columns
// pixel by pixel, the page background, the printed page, window offsets and regions, and
// hostile rule fields.
#include "column_rule_layout.h"
#include "text_scene.h"
#include "vq_container_style.h"
#include "vq_selection.h"
#include "vq_units.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Colours are COLORREF values with red in the low byte, so 0x0000FF is red. The sentinel differs
// from the four rule colours below it, so a pixel that still holds it has not been painted.
constexpr uint32_t kSentinel = 0x00563412;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0x0000FF;

// The four colours differ from one another, so a stripe drawn with the wrong field shows as a
// wrong pixel. ExpectedRow depends on this assignment: change one and the other must follow.
ColumnStyleRecord RuleStyle(uint16_t kind, int32_t points, int32_t lines) {
    ColumnStyleRecord s{0xFFFFFFFFu, 0, 0, kind};
    s.penStyle = 1;
    s.ruleWidth = points;
    s.lineCount = lines;
    s.color1 = kBlack;
    s.color2 = kWhite;
    s.color3 = kGrey;
    s.color4 = kRed;
    return s;
}

// The thickness the rule formulas give: points to stored units (x 12) to pixels, the larger of
// both directions, at least one pixel.
int32_t Thickness(int32_t points, int32_t resolution) {
    // Three points are 3/72 inch, which is 4 pixels at 96 dpi. The lower bound keeps a thin rule
    // from vanishing at a low resolution.
    return std::max(UnitsToPixels(points * 12, resolution), 1);
}

// The colour each pixel column of a rule should show in a middle row, from its left edge: -1
// where the rule leaves the pixel alone.
std::vector<int64_t> ExpectedRow(uint16_t kind, int32_t t, int32_t lines) {
    std::vector<int64_t> row;
    auto add = [&](int64_t colour, int32_t n) { row.insert(row.end(), n, colour); };
    switch (kind) {
    case 2:
        // No space follows the last line, so the row is (2 * lines - 1) * t pixels wide: two lines
        // with t = 4 give 4 black, 4 untouched and 4 black, 12 in all.
        for (int32_t i = 0; i < lines; ++i) {
            add(kBlack, t);
            if (i + 1 < lines)
                add(-1, t);
        }
        break;
    // Kinds 3 and 4 are t + 4 pixels wide and differ only in which side of the red core is grey
    // and which is white.
    case 3:
    case 4:
        add(kBlack, 1);
        add(kind == 3 ? kGrey : kWhite, 1);
        add(kRed, t);
        add(kind == 3 ? kWhite : kGrey, 1);
        add(kBlack, 1);
        break;
    // Here t sets the width of both inner stripes, so the row is 2 * t + 2 pixels: t = 4 gives 10.
    case 5:
    case 6:
        add(kBlack, 1);
        add(kind == 5 ? kGrey : kWhite, t);
        add(kind == 5 ? kWhite : kGrey, t);
        add(kBlack, 1);
        break;
    case 7:
        add(kBlack, 1);
        add(kRed, t);
        add(kBlack, 1);
        break;
    }
    // A kind without a case gives an empty row, so a caller that measures the row gets a span of
    // 0.
    return row;
}

TEST(TextDrawing, AnEmptyBoxPaintsOnlyWhenItIsTheOnlySelectedItem) {
    TextScene scene;
    VqKitText* text = scene.AddFixedText(VqRect(10, 10, 210, 110));
    // The box has a rule kind set and still must paint nothing while it is empty and unselected.
    text->columnStyle.ruleKind = 1;
    DibCanvas canvas(600, 800, kSentinel);
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_EQ(0, canvas.CountNot(kSentinel));
    scene.document->GetSelection().Select(text, 0);
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_GT(canvas.CountNot(kSentinel), 0);
    // A box with text paints whether selected or not.
    scene.document->GetSelection().Select(scene.document.get(), 0);
    text->SetText("Hello", 5);
    // The draw above left painted pixels behind; without a fresh fill the last count would pass
    // even if the text painted nothing.
    canvas.Fill(kSentinel);
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_GT(canvas.CountNot(kSentinel), 0);
}

TEST(TextDrawing, RulesOfEveryKindFollowTheFormulas) {
    for (int32_t resolution : {72, 96}) {
        TextScene scene(resolution);
        // Without a main text no page background is drawn: only the rule paints.
        DropMainText(*scene.document);
        VqKitText* text = scene.AddFixedText(VqRect(0, 0, 400, 200));
        text->SetColumns(2, 10, 0);
        DibCanvas canvas(600, 800, kSentinel);
        for (uint16_t kind = 2; kind <= 7; ++kind) {
            for (int32_t points = 1; points <= 3; ++points) {
                for (int32_t lines : {1, 2}) {
                    // The line count shapes only kind 2 in ExpectedRow, so the other kinds run
                    // once for each thickness.
                    if (kind != 2 && lines == 2)
                        continue;
                    SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << points << " pt, "
                                                    << lines << " lines, " << resolution << " dpi");
                    text->columnStyle = RuleStyle(kind, points, lines);
                    canvas.Fill(kSentinel);
                    text->DrawFirstPass(canvas.Window(), nullptr);
                    const int32_t t = Thickness(points, resolution);
                    const std::vector<int64_t> row = ExpectedRow(kind, t, lines);
                    const int64_t span = static_cast<int64_t>(row.size());
                    // The column gap is 10 unless the rule needs more, and then it is one pixel
                    // wider than the rule. Two lines of 3 points at 96 dpi span 12, so the gap is
                    // 13, the column width (400 - 13) / 2 = 193 and the rule starts at 193 + 0. A
                    // single line spans 4, so the gap stays 10, the width is 195 and the rule
                    // starts at 195 + 3 = 198.
                    const int64_t gap = std::max<int64_t>(10, span + 1);
                    const int64_t width = (400 - gap) / 2;
                    const int64_t left = width + (gap - span) / 2;
                    // The pixel just left of the rule is the reference for unpainted ones. The
                    // spaces between lines and the pixel just right of the rule must match it,
                    // which also catches a rule drawn one pixel too wide.
                    const uint32_t outside = canvas.At(static_cast<int>(left - 1), 100);
                    for (int64_t i = 0; i < span; ++i) {
                        const uint32_t got = canvas.At(static_cast<int>(left + i), 100);
                        if (row[i] < 0)
                            EXPECT_EQ(outside, got) << "space at " << i;
                        else
                            EXPECT_EQ(static_cast<uint32_t>(row[i]), got) << "pixel " << i;
                    }
                    EXPECT_EQ(outside, canvas.At(static_cast<int>(left + span), 100));
                    // The box covers rows 0 to 199, its bottom of 200 being exclusive, so these
                    // are its first and last rows. Row 100 above shows only the stripes and would
                    // miss a missing end.
                    if (kind == 7) {
                        // The ends: the top row from the left edge's neighbour, the bottom
                        // row up to the right edge's neighbour, both in colour 1.
                        for (int64_t i = 0; i < span; ++i) {
                            EXPECT_EQ(kBlack, canvas.At(static_cast<int>(left + i), 0));
                            EXPECT_EQ(kBlack, canvas.At(static_cast<int>(left + i), 199));
                        }
                    }
                }
            }
        }
    }
}

// With t = 4 the rule is 12 pixels wide in a gap of 40, so the columns are 180 wide and the rule
// starts at 180 + 14 = 194. Black is due at 194 to 197 and 202 to 205, with 198 to 201 left free.
TEST(TextDrawing, TwoGroupsOfLinesLeaveTheirSpacesUnpainted) {
    TextScene scene;
    VqKitText* text = scene.AddFixedText(VqRect(0, 0, 400, 200));
    text->SetColumns(2, 40, 0);
    text->columnStyle = RuleStyle(2, 3, 2);
    const int32_t t = Thickness(3, 96);
    DibCanvas canvas(600, 800, kSentinel);
    text->DrawFirstPass(canvas.Window(), nullptr);
    const int64_t width = (400 - 40) / 2;
    const int64_t left = width + (40 - 3 * t) / 2;
    int painted = 0;
    // Counting the whole canvas row, not just the expected place, also finds a stray line
    // elsewhere: two lines of 4 pixels make exactly 8.
    for (int x = 0; x < 600; ++x)
        painted += canvas.At(x, 150) == kBlack;
    EXPECT_EQ(2 * t, painted);
    for (int i = 0; i < t; ++i) {
        EXPECT_EQ(kBlack, canvas.At(static_cast<int>(left + i), 150));
        // The main text is not dropped in this test, so the space may show a page background. Only
        // black is ruled out, not a change from the sentinel.
        EXPECT_NE(kBlack, canvas.At(static_cast<int>(left + t + i), 150));
        EXPECT_EQ(kBlack, canvas.At(static_cast<int>(left + 2 * t + i), 150));
    }
}

TEST(TextDrawing, ThePageBackgroundComesFromTheDocument) {
    TextScene scene;
    scene.AddMainText("Main");
    VqKitText* text = scene.AddFixedText(VqRect(20, 20, 220, 120), "Boxed");
    constexpr uint32_t kPage = 0x00C0FFEE & 0xFFFFFF;
    scene.document->SetBackgroundColor(kPage, 0);
    DibCanvas canvas(600, 800, kSentinel);
    text->DrawFirstPass(canvas.Window(), nullptr);
    // The point lies inside the box, whose right and bottom edges are 220 and 120, but far from
    // the short word at its start, so it shows background and not a glyph.
    EXPECT_EQ(kPage, canvas.At(200, 110));
    // Nothing is painted outside the box.
    EXPECT_EQ(kSentinel, canvas.At(300, 300));
}

TEST(TextDrawing, PrintedPagesNeedTheMainTextsKitObject) {
    TextScene scene;
    DropMainText(*scene.document);
    VqKitText* text = scene.AddFixedText(VqRect(20, 20, 220, 120), "Printed");
    // The flag is added to those already set, while SetFlags(0) at the end of the test clears them
    // all.
    scene.document->SetFlags(scene.document->GetFlags() | foDocument::kPrinting);
    DibCanvas canvas(600, 800, kSentinel);
    // No main text: nothing.
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_EQ(0, canvas.CountNot(kSentinel));
    // With one, the text is drawn as on a printed page, highlight hidden and shown again.
    scene.AddMainText("Main");
    text->ShowHighlight(0);
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_GT(canvas.CountNot(kSentinel), 0);
    // A highlight that was off stays off after printing; one that was on comes back.
    EXPECT_EQ(2, pgGetHiliteStates(text->GetKitObject()));
    // The selection gives the highlight a range to show, so that this round enters printing with
    // the highlight on, the opposite of the round before.
    text->SetSelection(0, 3, 0);
    text->ShowHighlight(1);
    text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_EQ(1, pgGetHiliteStates(text->GetKitObject()));
    scene.document->SetFlags(0);
}

TEST(TextDrawing, WindowOffsetsOfTheSameAndOtherWindows) {
    TextScene scene;
    VqKitText* text = scene.AddFixedText(VqRect(20, 20, 220, 120));
    // This window shares the scene's host handle. Its bounds start at (5, 5), yet the offset must
    // be zero: the same host means no conversion, and so does a null window.
    VqWindow same(scene.host);
    same.SetBounds(VqRect(5, 5, 100, 100));
    EXPECT_EQ(VqPoint(0, 0), text->GetWindowOffset(&same));
    EXPECT_EQ(VqPoint(0, 0), text->GetWindowOffset(nullptr));
    // The number names no real window. It only has to differ from the scene's host so that the
    // offset is worked out.
    VqWindow other(reinterpret_cast<HWND>(0x4321));
    other.SetBounds(VqRect(30, 40, 300, 400));
    other.SetOrigin(VqPoint(7, 9));
    // (own origin - other origin) - own top-left + other top-left.
    EXPECT_EQ(VqPoint((0 - 7) - 0 + 30, (0 - 9) - 0 + 40), text->GetWindowOffset(&other));
}

TEST(TextDrawing, TheRegionLeavesOutTheExclusions) {
    TextScene scene;
    VqKitText* text = scene.AddFixedText(VqRect(0, 0, 300, 200), "Flowing text");
    // The hole covers x from 60 to 120 and y from 50 to 90. The box starts at (0, 0), so kit and
    // document positions agree, and (80, 70) falls inside the hole while the other two probes lie
    // in the box but outside it.
    const KitRect hole{50, 60, 90, 120}; // top, left, bottom, right
    pgInsertExclusion(text->GetKitObject(), &hole, 0, 0, 0);
    VqRegion region;
    text->GetRegion(region);
    EXPECT_TRUE(region.Contains(VqPoint(10, 10)));
    EXPECT_TRUE(region.Contains(VqPoint(200, 150)));
    EXPECT_FALSE(region.Contains(VqPoint(80, 70)));
}

TEST(TextDrawing, HostileRuleFieldsEndAtOnceInsideTheGap) {
    TextScene scene;
    VqKitText* text = scene.AddFixedText(VqRect(0, 0, 400, 200), "Ruled");
    text->SetColumns(7, 0x7FFF, 0);
    DibCanvas canvas(600, 800, kSentinel);
    // Nothing is compared in this loop: the check is that shaping, drawing and growing return. A
    // width of 2^30 points times 12 no longer fits 32 bits, and 2^31 - 1 lines drawn one by one
    // would take far too long.
    for (uint16_t kind : {2, 3, 5, 7, 99}) {
        ColumnStyleRecord s = RuleStyle(kind, 1 << 30, 0x7FFFFFFF);
        text->columnStyle = s;
        text->ApplyColumnShapes();
        text->DrawFirstPass(canvas.Window(), nullptr);
        text->AutoGrow(1, 0, 0);
    }
    // A gap of 2^30 pixels is kept to what the kit record holds.
    text->SetColumns(2, 1 << 30, 0);
    int32_t count = 0, gap = 0;
    text->GetColumns(count, gap);
    EXPECT_EQ(2, count);
    // 0x7FFF is 32767, the largest signed 16-bit value.
    EXPECT_EQ(0x7FFF, gap);
    // The gap is now far wider than the 400-pixel box, so (400 - gap) / 2 would be negative.
    // Drawing has to return with that layout too.
    text->columnStyle = RuleStyle(2, 1 << 30, 0x7FFFFFFF);
    text->DrawFirstPass(canvas.Window(), nullptr);
    // Kind 99 draws no rule at all.
    text->columnStyle = RuleStyle(99, 2, 1);
    text->SetColumns(2, 10, 0);
    canvas.Fill(kSentinel);
    text->DrawFirstPass(canvas.Window(), nullptr);
    // With a gap of 10 the columns end at 195 and start again at 205, so this range covers the gap
    // and five pixels to each side.
    for (int x = 190; x < 210; ++x)
        EXPECT_NE(kBlack, canvas.At(x, 100)) << x;
}

TEST(TextDrawing, CaretHighlightAndScrollSwitches) {
    TextScene scene;
    VqKitText* main = scene.AddMainText("Some text to select");
    // State 1 stands for a highlight that shows and 2 for one that is hidden, as the two calls
    // below establish; the printing test reads the same values.
    main->SetSelection(0, 4, 0);
    main->ShowHighlight(1);
    EXPECT_EQ(1, pgGetHiliteStates(main->GetKitObject()));
    main->ShowHighlight(0);
    EXPECT_EQ(2, pgGetHiliteStates(main->GetKitObject()));
    main->ShowCaret(1);
    EXPECT_NE(0, main->GetCaretState());
    main->ShowCaret(0);
    // The first argument picks the unit: 3 passes pixels through, 2 multiplies by 20, so (2, -1)
    // gives (40, -20), and 1 counts views of 600 by 800. An unknown unit such as 9 gives no
    // movement at all.
    EXPECT_EQ(VqPoint(3, -4), main->ScrollUnitsToPixels(3, 3, -4));
    EXPECT_EQ(VqPoint(40, -20), main->ScrollUnitsToPixels(2, 2, -1));
    EXPECT_EQ(VqPoint(600, 1600), main->ScrollUnitsToPixels(1, 1, 2)) << "pages of the view";
    EXPECT_EQ(VqPoint(0, 0), main->ScrollUnitsToPixels(9, 1, 2));
    main->SetScrollMargins(VqPoint(11, 13));
    // The margins are read back from the kit object itself, so a value kept only on the item would
    // not pass.
    int16_t unit = 0, value2 = 0;
    int32_t h = 0, v = 0;
    pgGetScrollParams(main->GetKitObject(), &unit, &value2, &h, &v);
    EXPECT_EQ(11, h);
    EXPECT_EQ(13, v);
    // These calls have no result to compare. A negative position, one far past the end and a range
    // whose end comes before its start must simply return.
    main->PaginateNow(-1);
    main->PaginateNow(1 << 30);
    main->InvalidateRange(5, -1);
}

} // namespace
