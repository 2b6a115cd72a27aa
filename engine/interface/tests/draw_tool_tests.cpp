// The draw tools of frames and separators, drawn into a 32-bit DIB section through a window on
// its memory device context and compared pixel by pixel with pictures painted here from
// rectangles worked out by hand; the regions they record; the tools the engine makes for each
// frame and line kind; the resize cursors of the selection handles.
#include "property_fixture.h"
#undef GetClassInfo

#include "dib_canvas.h"
#include "engine_services.h"
#include "fo_frame_draw_tools.h"
#include "fo_separator_draw_tools.h"
#include "vq_container_draw_tool.h"
#include "vq_cursor_user.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_region.h"
#include "vq_selection_handles.h"
#include "vq_window.h"
#undef GetClassInfo

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// COLORREFs: red lines, green inside, blue face, yellow highlight, magenta shadow.
constexpr uint32_t kWhite = 0xFFFFFF;
// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// reading.
constexpr uint32_t kFore = 0x0000FF;
constexpr uint32_t kBack = 0x00FF00;
constexpr uint32_t kFace = 0xFF0000;
constexpr uint32_t kLight = 0x00FFFF;
constexpr uint32_t kDark = 0xFF00FF;

// The canvas, the window and the expected picture share this size, so one index, y * kWidth + x,
// fits them all.
constexpr int kWidth = 200;
constexpr int kHeight = 120;

// A frame or separator style: line width in points (at 96 pixels per inch, 3 points are 4
// pixels), all colours distinct.
ContainerStyle Style(int16_t frameKind, int32_t points, int32_t frameCount = 1,
                     uint16_t edges = 0x1111, int32_t linePattern = 1) {
    ContainerStyle style;
    // One hex digit stands for each edge: 0x0010 is the top, 0x1000 the right, and 0x1111 all
    // four.
    style.borderSides = edges;
    style.borderKind = frameKind;
    style.lineCount = frameCount;
    style.borderVariant = linePattern;
    style.thickness = points;
    style.foreColor = kFore;
    style.backColor = kBack;
    style.faceColor = kFace;
    style.highlightColor = kLight;
    style.shadowColor = kDark;
    return style;
}

// The frame kind stays 0, since a separator's tool is chosen by its line kind.
ContainerStyle SeparatorStyle(int16_t lineKind, int32_t points, int32_t frameCount = 1) {
    ContainerStyle style = Style(0, points, frameCount);
    style.lineKind = lineKind;
    return style;
}

// Containers whose style is exactly the test's.
class StyledFrame : public VqFrameContainer {
public:
    // The public member is handed out on each call, so a test can change it between two drawings
    // and see which values a tool reads again and which it has kept since its last recompute.
    void GetStyle(ContainerStyle& out) override { out = style; }
    ContainerStyle style;
};

class StyledSeparator : public VqSeparator {
public:
    void GetStyle(ContainerStyle& out) override { out = style; }
    ContainerStyle style;
};

// The expected picture, painted rectangle by rectangle (right and bottom exclusive).
class Picture {
public:
    // Starts all white, like the canvas, so whatever a test does not paint is expected to stay
    // untouched.
    Picture() : pixels_(kWidth * kHeight, kWhite) {}
    // Later fills cover earlier ones, so nested bands can be painted from the outside in. There is
    // no clipping: the rectangle has to lie within kWidth by kHeight. An empty or reversed one
    // paints nothing, because the loops do not run.
    Picture& Fill(const VqRect& r, uint32_t color) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels_[y * kWidth + x] = color;
        return *this;
    }
    // The one-pixel border of r.
    Picture& Ring(const VqRect& r, uint32_t color) {
        Fill({r.left, r.top, r.right, r.top + 1}, color);
        Fill({r.left, r.bottom - 1, r.right, r.bottom}, color);
        Fill({r.left, r.top, r.left + 1, r.bottom}, color);
        return Fill({r.right - 1, r.top, r.right, r.bottom}, color);
    }
    // A bevel ring on the border of r: left and top in lit, right and bottom in dark, the
    // top-right and bottom-left corners dark (the right and bottom lines come last).
    Picture& LitRing(const VqRect& r, uint32_t lit, uint32_t dark) {
        Fill({r.left, r.top, r.right, r.top + 1}, lit);
        Fill({r.left, r.top, r.left + 1, r.bottom}, lit);
        Fill({r.right - 1, r.top, r.right, r.bottom}, dark);
        return Fill({r.left, r.bottom - 1, r.right, r.bottom}, dark);
    }
    uint32_t At(int x, int y) const { return pixels_[y * kWidth + x]; }

private:
    std::vector<uint32_t> pixels_;
};

// Each side moves in by the given amount, so width and height shrink by twice that: {10, 10, 90,
// 90} inset by 4 is 72 wide.
VqRect Inset(const VqRect& r, int32_t by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Overlapping rectangles count once, since this is a union and not a list.
VqRegion RegionOf(std::initializer_list<VqRect> rects) {
    VqRegion region;
    for (const VqRect& r : rects)
        region.Unite(VqRegion(r));
    return region;
}

// EqualRgn compares the areas covered, so the order in which the two regions were built does not
// matter.
bool SameRegion(const VqRegion& a, const VqRegion& b) {
    return EqualRgn(a.GetHandle(), b.GetHandle()) != 0;
}

class DrawToolTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        // Placed at the canvas's corner and not scrolled, the window makes document points and
        // canvas pixels the same.
        window.SetBounds({0, 0, kWidth, kHeight});
    }

    StyledFrame* Frame(const VqRect& bounds, const ContainerStyle& style) {
        auto* frame = new StyledFrame();
        // The style is set before the frame is placed, so whatever asks for it from then on sees
        // the test's values.
        frame->style = style;
        return Place(Document(), frame, bounds);
    }
    StyledSeparator* Separator(const VqRect& bounds, const ContainerStyle& style) {
        auto* separator = new StyledSeparator();
        separator->style = style;
        return Place(Document(), separator, bounds);
    }
    // EXPECT_NE does not stop the test, so a missing tool is turned into an exception instead of a
    // reference to nothing.
    static foContainerDrawTool& Tool(foContainer* container) {
        foContainerDrawTool* tool = container->GetDrawTool(1);
        EXPECT_NE(tool, nullptr);
        if (!tool)
            throw VqNullObject();
        return *tool;
    }
    // Changes the printing bit alone and leaves the document's other flags as they are.
    void SetPrinting(bool printing) {
        const uint32_t flags = Document().GetFlags();
        Document().SetFlags(printing ? flags | foDocument::kPrinting
                                     : flags & ~uint32_t{foDocument::kPrinting});
    }

    // Every pixel as the picture has it; the first few differences are reported.
    ::testing::AssertionResult Shows(const Picture& picture) {
        int wrong = 0;
        std::string report;
        const std::vector<uint32_t> pixels = canvas.Pixels();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t rgb = pixels[y * kWidth + x];
                // The canvas keeps pixels as 0xRRGGBB, while the expected colours are COLORREFs.
                // RGB() swaps red and blue: a red pixel, 0xFF0000, becomes 0x0000FF and matches
                // kFore.
                const uint32_t have = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
                if (have == picture.At(x, y))
                    continue;
                // All differences are counted, but only five are written out, which keeps a wholly
                // wrong picture readable.
                if (++wrong <= 5) {
                    char line[96];
                    snprintf(line, sizeof line, " (%d, %d) is %06X, not %06X;", x, y, have,
                             picture.At(x, y));
                    report += line;
                }
            }
        if (wrong == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << wrong << " pixels differ:" << report;
    }

    // Has to be declared before the window: members are built in this order, and the window takes
    // the canvas's device context.
    testsupport::DibCanvas canvas{kWidth, kHeight};
    VqWindow window{canvas.dc(), 0};
};

// ---- Frames ----

TEST_F(DrawToolTest, WithoutEdgesOrLinesEveryFrameKindFillsOnlyTheInside) {
    struct Case {
        int16_t kind;
        uint16_t edges;
        int32_t frameCount;
    };
    // Kind 1 comes twice because two settings can leave it without lines: no edges, or edges with
    // a line count of 0.
    const Case cases[] = {{1, 0, 1}, {1, 0x1111, 0}, {2, 0, 1}, {3, 0, 1},
                          {4, 0, 1}, {5, 0, 1},      {6, 0, 1}, {7, 0, 1}};
    for (const Case& c : cases) {
        // The canvas is shared by all cases, so each starts by wiping the previous one's pixels.
        canvas.Fill(0xFFFFFF);
        const VqRect bounds(10, 10, 60, 50);
        StyledFrame* frame = Frame(bounds, Style(c.kind, 3, c.frameCount, c.edges));
        VqRegion painted;
        VqRegion frameArea;
        Tool(frame).DrawWithRegions(window, painted, frameArea);
        EXPECT_TRUE(Shows(Picture().Fill(bounds, kBack))) << "kind " << c.kind;
        EXPECT_TRUE(SameRegion(painted, RegionOf({bounds}))) << "kind " << c.kind;
        EXPECT_TRUE(frameArea.IsEmpty());
    }
}

// With a width of 4 the lines begin 0, 8 and 16 pixels in and the gaps 4 and 12. Three lines and
// two gaps make 5 x 4 = 20, where the inside starts. The pattern is solid, so everything goes to
// the painted region and the frame area stays empty.
TEST_F(DrawToolTest, ThreeFrameLinesMakeThreeBandsTwoGapsAndAnInsideShrunkByFiveWidths) {
    const VqRect bounds(10, 10, 90, 90);
    StyledFrame* frame = Frame(bounds, Style(1, 3, 3));
    VqRegion painted;
    VqRegion frameArea;
    Tool(frame).DrawWithRegions(window, painted, frameArea);
    EXPECT_EQ(Tool(frame).GetLineWidthX(), 4);
    EXPECT_EQ(Tool(frame).GetLineWidthY(), 4);
    Picture picture;
    // Each fill covers the middle of the one before, so only a band 4 pixels wide remains of every
    // colour but the last.
    picture.Fill(bounds, kFore)
        .Fill(Inset(bounds, 4), kFace)
        .Fill(Inset(bounds, 8), kFore)
        .Fill(Inset(bounds, 12), kFace)
        .Fill(Inset(bounds, 16), kFore)
        .Fill(Inset(bounds, 20), kBack);
    EXPECT_TRUE(Shows(picture));
    EXPECT_TRUE(SameRegion(painted, RegionOf({bounds})));
    EXPECT_TRUE(frameArea.IsEmpty());

    // Without a face colour the gaps stay unpainted and out of the painted region.
    frame->style.faceColor = NO_COLOR;
    // The tool keeps the face colour from its last recompute; without this call the gaps would be
    // filled as before.
    frame->GetDrawTool(1)->MarkDirty();
    canvas.Fill(0xFFFFFF);
    VqRegion painted2;
    Tool(frame).DrawWithRegions(window, painted2, frameArea);
    Picture gapless;
    gapless.Fill(bounds, kFore)
        .Fill(Inset(bounds, 4), kWhite)
        .Fill(Inset(bounds, 8), kFore)
        .Fill(Inset(bounds, 12), kWhite)
        .Fill(Inset(bounds, 16), kFore)
        .Fill(Inset(bounds, 20), kBack);
    EXPECT_TRUE(Shows(gapless));
    // The outer band, then the second one, are rings cut from two nested rectangles. The third
    // needs no cut: the inside directly behind it is painted as well.
    VqRegion rings = RegionOf({bounds}) - RegionOf({Inset(bounds, 4)});
    rings.Unite(RegionOf({Inset(bounds, 8)}) - RegionOf({Inset(bounds, 12)}));
    rings.Unite(RegionOf({Inset(bounds, 16)}));
    EXPECT_TRUE(SameRegion(painted2, rings));
}

TEST_F(DrawToolTest, BandsOwnTheCornerAtTheirClockwiseStart) {
    // Top and right only: the top band stops one width short of the right edge, which the
    // right band owns; the missing left edge leaves a width free at the top band's start.
    const VqRect bounds(10, 10, 50, 40);
    StyledFrame* frame = Frame(bounds, Style(1, 3, 1, 0x1010));
    // The cast to a reference throws when the engine made another tool, so the edge checks cannot
    // run on the wrong class.
    auto& tool = dynamic_cast<foPlainFrameDrawTool&>(Tool(frame));
    // EdgeRect is called before any drawing, so the line widths have to be worked out here.
    tool.Recompute();
    using T = foContainerDrawTool;
    // The left end is 10 + 4, the free corner of the missing left edge; the right end is 50 - 4,
    // where the right band begins.
    EXPECT_EQ(tool.EdgeRect(T::kTop, 0, bounds), VqRect(14, 10, 46, 14));
    // The right band owns the upper corner and so starts at 10, but ends at 40 - 4 = 36, leaving
    // the lower corner to the bottom edge even though that is missing.
    EXPECT_EQ(tool.EdgeRect(T::kRight, 0, bounds), VqRect(46, 10, 50, 36));
    // A missing edge answers an empty rectangle.
    EXPECT_EQ(tool.EdgeRect(T::kBottom, 0, bounds), VqRect());
    // Step 1 lies one width further in, not two: the top moves from 10 to 14, and both ends come
    // in by 4 again.
    EXPECT_EQ(tool.EdgeRect(T::kTop, 1, bounds), VqRect(18, 14, 42, 18));
    EXPECT_EQ(tool.EdgeRect(T::kRight, 1, bounds), VqRect(42, 14, 46, 32));
    tool.Draw(window);
    Picture picture;
    // The inside keeps a width free on all four sides, so the strips along the missing left and
    // bottom edges stay white.
    picture.Fill({14, 10, 46, 14}, kFore)
        .Fill({46, 10, 50, 36}, kFore)
        .Fill({14, 14, 46, 36}, kBack);
    EXPECT_TRUE(Shows(picture));
}

TEST_F(DrawToolTest, LineWidthZeroDrawsNoLines) {
    const VqRect bounds(10, 10, 60, 50);
    // Kinds 3 and 5 are left out; elsewhere they differ from 2 and 4 only in having their lit and
    // dark sides swapped.
    for (int16_t kind : {1, 2, 4, 6, 7}) {
        canvas.Fill(0xFFFFFF);
        StyledFrame* frame = Frame(bounds, Style(kind, 0, 2));
        Tool(frame).Draw(window);
        EXPECT_EQ(Tool(frame).GetLineWidthX(), 0);
        EXPECT_EQ(Tool(frame).GetMaxLineWidth(), 0);
        Picture picture;
        if (kind == 1) {
            // A plain frame consists of its lines alone, so at width 0 the inside takes the whole
            // bounds.
            picture.Fill(bounds, kBack);
        } else if (kind == 2) {
            // The outline alone, then the inside.
            picture.Ring(bounds, kFore).Fill(Inset(bounds, 1), kBack);
        } else if (kind == 4) {
            // Outline, bevel, outline again: the bar has no face band.
            picture.Ring(bounds, kFore)
                .LitRing(Inset(bounds, 1), kLight, kDark)
                .LitRing(Inset(bounds, 2), kDark, kLight)
                .Ring(Inset(bounds, 3), kFore)
                .Fill(Inset(bounds, 4), kBack);
        } else if (kind == 6) {
            // Kind 6 has no bevels, so its two outlines touch and the inside starts 2 pixels in.
            picture.Ring(bounds, kFore).Ring(Inset(bounds, 1), kFore).Fill(Inset(bounds, 2), kBack);
        } else {
            // Kind 7 derives its shadow from the width as well, so frame and shadow vanish
            // together.
            picture.Fill(bounds, kBack);
        }
        EXPECT_TRUE(Shows(picture)) << "kind " << kind;
    }
}

// At 72 points to the inch, 1 point is 300 / 72 = 4.2 pixels across and 24 / 72 = 0.3 down. The 0
// is raised to 1 because the other direction has a line; only when both are 0, as in the test
// before, is nothing drawn.
TEST_F(DrawToolTest, AWidthConvertingToZeroInOneDirectionOnlyBecomesOne) {
    // A document of 300 by 24 pixels per inch: 1 point is 4 pixels across and 0 down.
    ASSERT_EQ(foDisposeDocument(&handle), 0);
    DocumentInitParams params{host.Window(), nullptr, 300, 24};
    ASSERT_EQ(foInitDocument(&handle, &params), 0);
    const VqRect bounds(10, 10, 60, 50);
    StyledFrame* frame = Frame(bounds, Style(1, 1));
    Tool(frame).Draw(window);
    EXPECT_EQ(Tool(frame).GetLineWidthX(), 4);
    EXPECT_EQ(Tool(frame).GetLineWidthY(), 1);
    EXPECT_EQ(Tool(frame).GetMaxLineWidth(), 4);
    Picture picture;
    // The sides are 4 wide and the top and bottom 1 high: 10 + 4 and 60 - 4 across, 10 + 1 and 50
    // - 1 down.
    picture.Fill(bounds, kFore).Fill({14, 11, 56, 49}, kBack);
    EXPECT_TRUE(Shows(picture));
}

TEST_F(DrawToolTest, DrawFractionShortensEveryEdgeLine) {
    // 101 pixels wide, 51 high, line width 0: the bevel frame draws its outline only.
    const VqRect bounds(10, 10, 111, 61);
    StyledFrame* frame = Frame(bounds, Style(2, 0));
    foContainerDrawTool& tool = Tool(frame);
    // The value counts in thousandths, so 500 is half of each line.
    frame->SetDrawToolValue(500);
    EXPECT_EQ(tool.GetDrawFraction(), 500);
    tool.Draw(window);
    // Top 49 pixels beyond its start, right 24 down, bottom 49 leftwards, left 24 up.
    Picture half;
    // Each line starts at its own corner and runs clockwise. Half of 101 gives 50 pixels across,
    // half of 51 gives 25 down; the inside fill is not shortened.
    half.Fill({10, 10, 60, 11}, kFore)
        .Fill({110, 10, 111, 35}, kFore)
        .Fill({61, 60, 111, 61}, kFore)
        .Fill({10, 36, 11, 61}, kFore)
        .Fill(Inset(bounds, 1), kBack);
    EXPECT_TRUE(Shows(half));

    // At 0 each line is a single point, which a line from there to there does not paint.
    canvas.Fill(0xFFFFFF);
    frame->SetDrawToolValue(0);
    EXPECT_EQ(tool.GetDrawFraction(), 0);
    tool.Draw(window);
    EXPECT_TRUE(Shows(Picture().Fill(Inset(bounds, 1), kBack)));

    // A plain frame runs no pattern at 0: its gap strip and the inside remain.
    canvas.Fill(0xFFFFFF);
    StyledFrame* plain = Frame(bounds, Style(1, 3, 2));
    // Set before the first drawing of this new frame. The bands keep their room although they are
    // not painted, so the inside still starts at 12, three widths in.
    plain->SetDrawToolValue(0);
    Tool(plain).Draw(window);
    Picture gapOnly;
    // The gap strip runs from 4 to 8. White from 8 to 12 is the room of the second band, and the
    // outer 4 pixels are never touched.
    gapOnly.Fill(Inset(bounds, 4), kFace)
        .Fill(Inset(bounds, 8), kWhite)
        .Fill(Inset(bounds, 12), kBack);
    EXPECT_TRUE(Shows(gapOnly));
}

TEST_F(DrawToolTest, PatternThreePaintsEveryOtherCellOfTheBand) {
    // The top edge alone, 4 pixels wide: the band runs from 14 to 54, ten cells of 4.
    const VqRect bounds(10, 10, 58, 40);
    // Run with and without a face colour: the cells that are off are painted in it, or left as
    // they are when there is none.
    for (uint32_t face : {kFace, NO_COLOR}) {
        canvas.Fill(0xFFFFFF);
        ContainerStyle style = Style(1, 3, 1, 0x0010, 3);
        style.faceColor = face;
        StyledFrame* frame = Frame(bounds, style);
        foContainerDrawTool& tool = Tool(frame);
        tool.Draw(window);
        // The mode is read after drawing, once the tool has looked at the style; pattern 3 is not
        // solid, so it is 1.
        EXPECT_EQ(tool.GetPatternMode(), 1);
        Picture picture;
        for (int cell = 1; cell <= 10; ++cell) {
            const VqRect r(14 + 4 * (cell - 1), 10, 14 + 4 * cell, 14);
            // The cycle starts with a cell that is off, so cells 1, 3, 5, 7 and 9 show the face
            // and the even ones the line colour.
            if (cell % 2 == 0)
                picture.Fill(r, kFore);
            else if (face != NO_COLOR)
                picture.Fill(r, face);
        }
        // The missing side and bottom edges still keep their 4 pixels free, hence 14 to 54 and not
        // 10 to 58.
        picture.Fill({14, 14, 54, 36}, kBack);
        EXPECT_TRUE(Shows(picture)) << std::hex << face;
    }
}

TEST_F(DrawToolTest, EachPatternCodeRepeatsItsCycle) {
    struct Case {
        int32_t code;
        const char* cells; // one cycle, 1 for the outline colour
    };
    // Code 9 has no cycle of its own and draws solid like 1.
    const Case cases[] = {{1, "1"}, {2, "011"}, {3, "01"}, {4, "01011"}, {5, "0101011"}, {9, "1"}};
    for (const Case& c : cases) {
        canvas.Fill(0xFFFFFF);
        // Top edge only, 1 point (1 pixel) wide: 40 one-pixel cells from x = 11.
        ContainerStyle style = Style(1, 1, 1, 0x0010, c.code);
        // Without a back colour the inside stays white, so the one row of cells is all that is
        // painted.
        style.backColor = NO_COLOR;
        // 42 pixels wide, less one free pixel at each end for the missing sides, leaves the 40
        // cells.
        StyledFrame* frame = Frame({10, 10, 52, 20}, style);
        Tool(frame).Draw(window);
        const std::string cycle = c.cells;
        Picture picture;
        // The cycle simply repeats and may break off at the end: seven cells fit five times into
        // 40, and the last five cells begin a sixth round.
        for (int k = 0; k < 40; ++k)
            picture.Fill({11 + k, 10, 12 + k, 11}, cycle[k % cycle.size()] == '1' ? kFore : kFace);
        EXPECT_TRUE(Shows(picture)) << "pattern " << c.code;
    }
}

// With regions asked for, a patterned frame is not painted: its bands and gaps are only collected
// in the frame area. The inside is painted and reported as usual, so the two regions share no
// pixel and together make up the bounds.
TEST_F(DrawToolTest, PatternModeWithRegionsCollectsTheFrameAreaAndPaintsOnlyTheInside) {
    const VqRect bounds(10, 10, 90, 90);
    StyledFrame* frame = Frame(bounds, Style(1, 3, 2, 0x1111, 2));
    VqRegion painted;
    VqRegion frameArea;
    Tool(frame).DrawWithRegions(window, painted, frameArea);
    // Two bands and one gap take 3 x 4 = 12 pixels on each side, and the canvas stays white there.
    EXPECT_TRUE(Shows(Picture().Fill(Inset(bounds, 12), kBack)));
    EXPECT_TRUE(SameRegion(painted, RegionOf({Inset(bounds, 12)})));
    // Two bands and the gap between them.
    EXPECT_TRUE(SameRegion(frameArea, RegionOf({bounds}) - RegionOf({Inset(bounds, 12)})));
}

TEST_F(DrawToolTest, BevelFramesLightTheirRingsByKind) {
    struct Case {
        int16_t kind;
        uint32_t lit;
        uint32_t dark;
    };
    // Kind 3 is kind 2 with the lit and dark colours exchanged, which makes the frame look sunk
    // instead of raised.
    for (const Case& c : {Case{2, kLight, kDark}, Case{3, kDark, kLight}}) {
        canvas.Fill(0xFFFFFF);
        const VqRect bounds(10, 10, 60, 50);
        StyledFrame* frame = Frame(bounds, Style(c.kind, 3));
        VqRegion painted;
        VqRegion frameArea;
        Tool(frame).DrawWithRegions(window, painted, frameArea);
        Picture picture;
        picture.Ring(bounds, kFore);
        // One outline pixel and then as many bevel rings as the line is wide, 4, so the inside
        // starts 5 pixels in.
        for (int ring = 1; ring <= 4; ++ring)
            picture.LitRing(Inset(bounds, ring), c.lit, c.dark);
        picture.Fill(Inset(bounds, 5), kBack);
        EXPECT_TRUE(Shows(picture)) << "kind " << c.kind;
        EXPECT_TRUE(SameRegion(painted, RegionOf({bounds})));
    }
}

TEST_F(DrawToolTest, ANarrowBevelFrameGetsASingleRing) {
    // 12 pixels wide with width 4: below 2 x 4 + 5.
    const VqRect bounds(10, 10, 22, 50);
    StyledFrame* frame = Frame(bounds, Style(2, 3));
    Tool(frame).Draw(window);
    Picture picture;
    // The limit is 2 x 4 + 5 = 13 and the frame is 12 wide. The height of 40 would have room for
    // all four rings, so the smaller side decides.
    picture.Ring(bounds, kFore)
        .LitRing(Inset(bounds, 1), kLight, kDark)
        .Fill(Inset(bounds, 2), kBack);
    EXPECT_TRUE(Shows(picture));
}

// From the outside in, a bar frame has an outline, a bevel, a face band, the reversed bevel and a
// second outline. Kind 5 swaps the bevels of kind 4, and kind 6 has face rings in their place. In
// each case the inside starts 6 pixels in, the line width of 4 plus two outlines.
TEST_F(DrawToolTest, BarFramesByKind) {
    const VqRect bounds(10, 10, 60, 50);
    struct Case {
        int16_t kind;
        uint32_t face;
    };
    const Case cases[] = {{4, kFace}, {5, kFace}, {6, kFace}, {4, NO_COLOR}, {6, NO_COLOR}};
    for (const Case& c : cases) {
        canvas.Fill(0xFFFFFF);
        ContainerStyle style = Style(c.kind, 3);
        style.faceColor = c.face;
        StyledFrame* frame = Frame(bounds, style);
        VqRegion painted;
        VqRegion frameArea;
        Tool(frame).DrawWithRegions(window, painted, frameArea);
        Picture picture;
        picture.Ring(bounds, kFore);
        // Holds when there is a face colour; the branches below cut out the band that stays
        // unpainted without one.
        VqRegion expected = RegionOf({bounds});
        int at = 1;
        int innerBand = 5; // where the band of the last outline starts
        if (c.kind != 6) {
            const bool four = c.kind == 4;
            // The outer bevel of kind 4 is lit from the top left and that of kind 5 from the
            // bottom right; the inner bevel below is the opposite, so the bar looks raised or sunk
            // as a whole.
            picture.LitRing(Inset(bounds, 1), four ? kLight : kDark, four ? kDark : kLight);
            // Two face rings (width 4 less 2), the bevel the other way round, the outline.
            for (int ring = 2; ring <= 3; ++ring)
                if (c.face != NO_COLOR)
                    picture.Ring(Inset(bounds, ring), c.face);
            picture.LitRing(Inset(bounds, 4), four ? kDark : kLight, four ? kLight : kDark);
            at = 5;
            innerBand = 4;
            // The outline and the outer bevel take 2 pixels, and the face band behind them, insets
            // 2 and 3, is left out.
            if (c.face == NO_COLOR)
                expected = RegionOf({bounds}) - RegionOf({Inset(bounds, 2)});
        } else {
            // Four face rings, no bevels.
            for (int ring = 1; ring <= 4; ++ring)
                if (c.face != NO_COLOR)
                    picture.Ring(Inset(bounds, ring), c.face);
            at = 5;
            // Without bevels only the outline lies outside the face band, so just 1 pixel remains
            // there.
            if (c.face == NO_COLOR)
                expected = RegionOf({bounds}) - RegionOf({Inset(bounds, 1)});
        }
        picture.Ring(Inset(bounds, at), kFore).Fill(Inset(bounds, at + 1), kBack);
        // Painting resumes behind the face band, at inset 4 with the inner bevel or at 5 with the
        // last outline, and covers everything from there inwards.
        if (c.face == NO_COLOR)
            expected.Unite(RegionOf({Inset(bounds, innerBand)}));
        EXPECT_TRUE(Shows(picture)) << "kind " << c.kind << " face " << std::hex << c.face;
        EXPECT_TRUE(SameRegion(painted, expected)) << "kind " << c.kind;
    }
}

TEST_F(DrawToolTest, AShadowFrameCastsItsShadowTwoWidthsDownAndRight) {
    const VqRect bounds(10, 10, 70, 60);
    StyledFrame* frame = Frame(bounds, Style(7, 3));
    VqRegion painted;
    VqRegion frameArea;
    Tool(frame).DrawWithRegions(window, painted, frameArea);
    // The frame {10, 10, 62, 52} four lines thick, the shadow 8 pixels wide beyond it.
    Picture picture;
    // The frame gives up two widths, 8 pixels, on the right and below: 70 - 8 = 62 and 60 - 8 =
    // 52. The shadow's strips start 8 pixels in from the top and left, at 18, and both cover the
    // corner where they meet.
    picture.Fill({10, 10, 62, 52}, kFore)
        .Fill({14, 14, 58, 48}, kBack)
        .Fill({62, 18, 70, 60}, kDark)
        .Fill({18, 52, 70, 60}, kDark);
    EXPECT_TRUE(Shows(picture));
    EXPECT_TRUE(
        SameRegion(painted, RegionOf({{10, 10, 62, 52}, {62, 18, 70, 60}, {18, 52, 70, 60}})));
}

// Printing keeps gaps and bevels of frames, while the inside is neither painted nor reported.
// Separators differ: the tests further down show them losing their gaps, caps and face as well.
TEST_F(DrawToolTest, PrintingKeepsTheLinesAndDropsOnlyTheInsideFill) {
    SetPrinting(true);
    const VqRect bounds(10, 10, 90, 90);
    StyledFrame* plain = Frame(bounds, Style(1, 3, 3));
    VqRegion painted;
    VqRegion frameArea;
    Tool(plain).DrawWithRegions(window, painted, frameArea);
    Picture picture;
    picture.Fill(bounds, kFore)
        .Fill(Inset(bounds, 4), kFace)
        .Fill(Inset(bounds, 8), kFore)
        .Fill(Inset(bounds, 12), kFace)
        .Fill(Inset(bounds, 16), kFore)
        .Fill(Inset(bounds, 20), kWhite);
    EXPECT_TRUE(Shows(picture));
    // Three lines and two gaps reach 20 pixels in; the region ends there like the paint.
    EXPECT_TRUE(SameRegion(painted, RegionOf({bounds}) - RegionOf({Inset(bounds, 20)})));

    canvas.Fill(0xFFFFFF);
    StyledFrame* bar = Frame(bounds, Style(4, 3));
    Tool(bar).Draw(window);
    Picture barPicture;
    // The same rings as on the screen, with nothing filled behind the last outline at inset 5.
    barPicture.Ring(bounds, kFore)
        .LitRing(Inset(bounds, 1), kLight, kDark)
        .Ring(Inset(bounds, 2), kFace)
        .Ring(Inset(bounds, 3), kFace)
        .LitRing(Inset(bounds, 4), kDark, kLight)
        .Ring(Inset(bounds, 5), kFore);
    EXPECT_TRUE(Shows(barPicture));
    SetPrinting(false);
}

TEST_F(DrawToolTest, PatternsDrawnUnderAClipMatchTheWholeDrawingInsideIt) {
    // A window whose view starts at (5, 7) and shows the document from (2, 3): the frame at
    // (10, 10) lands at (13, 14). Cells of 4 pixels straddle the clip's edges.
    window.SetBounds({5, 7, kWidth, kHeight});
    // The frame's corner comes to 10 - 2 + 5 = 13 across and 10 - 3 + 7 = 14 down, so an error in
    // either shift moves the pixels checked below.
    window.SetOrigin({2, 3});
    StyledFrame* frame = Frame({10, 10, 150, 100}, Style(1, 3, 3, 0x1111, 4));
    Tool(frame).Draw(window);
    EXPECT_EQ(canvas.ColorRef(12, 14), kWhite);
    EXPECT_EQ(canvas.ColorRef(13, 14), kFace); // the pattern's first cell is off
    // Pattern 4 runs off, on, off, on, on. The second cell starts at 13 + 4 = 17 and is the first
    // one in the line colour.
    EXPECT_EQ(canvas.ColorRef(17, 14), kFore);
    // The unclipped drawing serves as the expected picture, so the test needs no hand-made one for
    // a pattern this involved.
    const std::vector<uint32_t> whole = canvas.Pixels();
    // The clips are in canvas pixels, not document points. They cut through cells in the middle,
    // along the left, right and bottom of the frame, and down to a single pixel; some reach beyond
    // the canvas.
    const VqRect clips[] = {{35, 27, 71, 58},
                            {0, 0, 14, 200},
                            {150, 15, 200, 103},
                            {19, 99, 131, 120},
                            {60, 40, 61, 41}};
    for (const VqRect& clip : clips) {
        canvas.Fill(0xFFFFFF);
        window.SetClipRect(clip);
        Tool(frame).Draw(window);
        // Removed in each round, so that wiping the canvas for the next clip reaches every pixel.
        window.RemoveClip();
        const std::vector<uint32_t> clipped = canvas.Pixels();
        int wrong = 0;
        int shown = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside =
                    x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                // Outside the clip the canvas has to stay white; inside, the pattern must be in
                // the same phase as in the whole drawing and not start anew at the clip's edge.
                const uint32_t expected = inside ? whole[y * kWidth + x] : 0xFFFFFF;
                wrong += clipped[y * kWidth + x] != expected;
                // Counts coloured pixels within the clip; without this a clip that misses the
                // frame would pass with nothing drawn.
                shown += inside && expected != 0xFFFFFF;
            }
        EXPECT_EQ(wrong, 0) << clip.left << ", " << clip.top;
        EXPECT_GT(shown, 0) << clip.left << ", " << clip.top;
    }
}

TEST_F(DrawToolTest, TheFirstDrawingPassPaintsThroughTheToolAndShieldsWhatItPainted) {
    const VqRect bounds(10, 10, 60, 50);
    StyledFrame* frame = Frame(bounds, Style(2, 3));
    Picture picture;
    picture.Ring(bounds, kFore);
    for (int ring = 1; ring <= 4; ++ring)
        picture.LitRing(Inset(bounds, ring), kLight, kDark);
    picture.Fill(Inset(bounds, 5), kBack);
    // Without an update record the pass only draws, and leaves the clip region alone.
    frame->DrawFirstPass(window, nullptr);
    EXPECT_TRUE(Shows(picture));

    // With an update record the frame's area leaves the clip region, so paint that follows
    // (grey over everything) keeps off it.
    canvas.Fill(0xFFFFFF);
    // Gives the window a clip region from which the frame's area can be taken out.
    window.SetClipRect({0, 0, kWidth, kHeight});
    VqItem::VqItemUpdateInfo record;
    record.first = VqRegion(VqRect(0, 0, kWidth, kHeight));
    frame->DrawFirstPass(window, &record);
    // The second region of the record receives what the frame has painted, here its full bounds.
    EXPECT_TRUE(SameRegion(record.second, RegionOf({bounds})));
    // Grey goes over the whole canvas through the same device context, and the frame survives only
    // because the clip region now excludes it.
    FillSolidRect(canvas.dc(), {0, 0, kWidth, kHeight}, 0x808080);
    window.RemoveClip();
    Picture grey;
    grey.Fill({0, 0, kWidth, kHeight}, 0x808080).Ring(bounds, kFore);
    for (int ring = 1; ring <= 4; ++ring)
        grey.LitRing(Inset(bounds, ring), kLight, kDark);
    grey.Fill(Inset(bounds, 5), kBack);
    EXPECT_TRUE(Shows(grey));
}

// Limits a tool that is handed extreme style values. There is no time limit in the code: a loop
// that really ran 0x7FFFFFFF times would show as a test that does not come to an end.
TEST_F(DrawToolTest, HugeCountsAndWidthsAreClampedAndFinishAtOnce) {
    struct Case {
        int16_t kind;
        int32_t points;
        int32_t frameCount;
        int32_t pattern;
    };
    // Huge widths, huge counts with and without a pattern, and both together; the last case has a
    // negative width and a negative count.
    const Case cases[] = {
        {1, 0x7FFFFFFF, 0x7FFFFFFF, 1}, {1, 0x7FFFFFFF, 0x7FFFFFFF, 3}, {1, 1, 0x7FFFFFFF, 1},
        {1, 1, 0x7FFFFFFF, 5},          {2, 0x7FFFFFFF, 1, 1},          {4, 0x7FFFFFFF, 1, 1},
        {6, 0x7FFFFFFF, 1, 1},          {7, 0x7FFFFFFF, 1, 1},          {1, -5, -7, 1}};
    for (const Case& c : cases) {
        StyledFrame* frame =
            Frame({0, 0, 8000, 8000}, Style(c.kind, c.points, c.frameCount, 0x1111, c.pattern));
        foContainerDrawTool& tool = Tool(frame);
        VqRegion painted;
        VqRegion frameArea;
        tool.Draw(window);
        // Drawn both ways, because a patterned frame takes a different path when regions are
        // collected.
        tool.DrawWithRegions(window, painted, frameArea);
        EXPECT_LE(tool.GetLineWidthX(), foContainerDrawTool::kMaxExtent);
        EXPECT_LE(tool.GetLineWidthY(), foContainerDrawTool::kMaxExtent);
        // Only the huge widths must reach the limit exactly; the others merely may not exceed it.
        if (c.points == 0x7FFFFFFF) {
            EXPECT_EQ(tool.GetMaxLineWidth(), foContainerDrawTool::kMaxExtent);
        }
    }
}

TEST_F(DrawToolTest, SeparatorsOfHugeCountsAndWidthsFinishAtOnce) {
    // Kinds 2 to 7 are those for which the engine makes a separator tool.
    for (int16_t kind = 2; kind <= 7; ++kind) {
        ContainerStyle style = SeparatorStyle(kind, 0x7FFFFFFF, 0x7FFFFFFF);
        StyledSeparator* separator = Separator({0, 0, 8000, 8000}, style);
        foContainerDrawTool& tool = Tool(separator);
        VqRegion painted;
        VqRegion frameArea;
        tool.Draw(window);
        tool.DrawWithRegions(window, painted, frameArea);
        EXPECT_EQ(tool.GetMaxLineWidth(), foContainerDrawTool::kMaxExtent) << kind;
        style.thickness = 1;
        style.borderVariant = 3;
        separator->style = style;
        // The width is kept from the last recompute, so without this the final check would still
        // see kMaxExtent.
        tool.MarkDirty();
        tool.Draw(window);
        tool.DrawWithRegions(window, painted, frameArea);
        EXPECT_EQ(tool.GetMaxLineWidth(), 1) << kind;
    }
}

// An exception in the middle of a drawing must not leave half-set state behind: the same tool then
// draws the outline and the inside on a proper window.
TEST_F(DrawToolTest, AFailedDrawingLeavesTheToolUsable) {
    StyledFrame* frame = Frame({10, 10, 60, 50}, Style(4, 3));
    VqWindow nowhere; // no handle, no device context
    VqRegion painted;
    VqRegion frameArea;
    EXPECT_THROW(Tool(frame).DrawWithRegions(nowhere, painted, frameArea), VqException);
    EXPECT_THROW(Tool(frame).Draw(nowhere), VqException);
    Tool(frame).Draw(window);
    EXPECT_EQ(canvas.ColorRef(10, 10), kFore);
    EXPECT_EQ(canvas.ColorRef(30, 30), kBack);
}

TEST_F(DrawToolTest, AStyleChangeReachesTheNextDrawingThroughMarkDirty) {
    // A real frame container and not a StyledFrame, because the change has to travel through
    // ApplyStyle and the container's own style.
    VqFrameContainer* frame = AddFrame({10, 10, 60, 50});
    ContainerStyle style = Style(1, 3);
    // ApplyStyle takes over just the fields named in the mask; the highlight and shadow colours
    // are left out, as a plain frame does not use them.
    style.requestMask = ContainerStyle::kBorderKind | ContainerStyle::kBorderSides |
                        ContainerStyle::kThickness | ContainerStyle::kLineCount |
                        ContainerStyle::kBorderVariant | ContainerStyle::kForeColor |
                        ContainerStyle::kBackColor | ContainerStyle::kFaceColor;
    frame->ApplyStyle(style);
    foContainerDrawTool* tool = frame->GetDrawTool(1);
    ASSERT_NE(dynamic_cast<foPlainFrameDrawTool*>(tool), nullptr);
    tool->Draw(window);
    EXPECT_EQ(tool->GetLineWidthX(), 4);
    // Drawing has recomputed the tool and cleared the mark, so a 1 further down can only come from
    // the second ApplyStyle.
    EXPECT_EQ(tool->IsDirty(), 0);
    ContainerStyle thicker;
    thicker.requestMask = ContainerStyle::kThickness;
    thicker.thickness = 6;
    frame->ApplyStyle(thicker);
    // The frame kind is unchanged, so the container keeps its tool and only marks it.
    ASSERT_EQ(frame->GetDrawTool(0), tool);
    EXPECT_EQ(tool->IsDirty(), 1);
    tool->Draw(window);
    // 6 points at 96 pixels per inch are 6 x 96 / 72 = 8 pixels; a tool that had missed the change
    // would still say 4.
    EXPECT_EQ(tool->GetLineWidthX(), 8);
}

// A tool takes its colours at two different times. After both are changed without MarkDirty, the
// outline is already in the new colour while the inside is still in the old one. Code that changes
// a style therefore has to mark the tool, or a drawing mixes old and new.
TEST_F(DrawToolTest, PensComeFromTheStyleOfTheCallFillsFromTheLastRecompute) {
    const VqRect bounds(10, 10, 60, 50);
    StyledFrame* frame = Frame(bounds, Style(2, 0));
    Tool(frame).Draw(window);
    frame->style.foreColor = kFace;
    frame->style.backColor = kDark;
    canvas.Fill(0xFFFFFF);
    Tool(frame).Draw(window);
    EXPECT_TRUE(Shows(Picture().Ring(bounds, kFace).Fill(Inset(bounds, 1), kBack)));
    Tool(frame).MarkDirty();
    canvas.Fill(0xFFFFFF);
    Tool(frame).Draw(window);
    EXPECT_TRUE(Shows(Picture().Ring(bounds, kFace).Fill(Inset(bounds, 1), kDark)));
}

TEST_F(DrawToolTest, TheEngineMakesTheToolOfEachFrameAndLineKind) {
    // The range goes past the known kinds on both sides, so 0, 8 and 9 reach the default branch.
    for (int16_t kind = 0; kind <= 9; ++kind) {
        StyledFrame* frame = Frame({10, 10, 60, 50}, Style(kind, 3));
        foContainerDrawTool* tool = frame->GetDrawTool(1);
        bool right = false;
        switch (kind) {
        case 1:
            right = dynamic_cast<foPlainFrameDrawTool*>(tool) != nullptr;
            break;
        case 2:
        case 3:
            right = dynamic_cast<foBevelFrameDrawTool*>(tool) != nullptr;
            break;
        case 4:
        case 5:
        case 6:
            right = dynamic_cast<foBarFrameDrawTool*>(tool) != nullptr;
            break;
        case 7:
            right = dynamic_cast<foShadowFrameDrawTool*>(tool) != nullptr;
            break;
        default:
            right = dynamic_cast<foSimpleContainerDrawTool*>(tool) != nullptr;
            break;
        }
        EXPECT_TRUE(right) << "frame kind " << kind;
        // A second request answers the same object: the tool belongs to the container and is not
        // made anew each time.
        EXPECT_EQ(frame->GetDrawTool(1), tool) << "kept";
    }
    for (int16_t kind = 0; kind <= 9; ++kind) {
        StyledSeparator* separator = Separator({10, 10, 60, 30}, SeparatorStyle(kind, 3));
        foContainerDrawTool* tool = separator->GetDrawTool(1);
        bool right = false;
        switch (kind) {
        case 2:
            right = dynamic_cast<foPlainSeparatorDrawTool*>(tool) != nullptr;
            break;
        case 3:
        case 4:
            right = dynamic_cast<foBevelSeparatorDrawTool*>(tool) != nullptr;
            break;
        case 5:
        case 6:
        case 7:
            right = dynamic_cast<foBarSeparatorDrawTool*>(tool) != nullptr;
            break;
        default:
            // A separator has no fallback tool: kinds 0, 1, 8 and 9 give null, where a frame of
            // unknown kind gets the simple tool.
            right = tool == nullptr;
            break;
        }
        EXPECT_TRUE(right) << "line kind " << kind;
    }
    // A separator tool for a container that is no separator is refused.
    StyledFrame* frame = Frame({10, 10, 60, 50}, Style(1, 3));
    EXPECT_EQ(GetEngineServices().NewContainerDrawTool(frame, foContainerDrawTool::kPlainSeparator),
              nullptr);
}

TEST_F(DrawToolTest, TheSimpleToolFillsTheBoundsInTheBackColour) {
    const VqRect bounds(10, 10, 60, 50);
    // Kind 0 draws no border, so the width of 3 points and the four edges in this style have no
    // effect.
    ContainerStyle style = Style(0, 3);
    style.backColor = kFace;
    StyledFrame* frame = Frame(bounds, style);
    VqRegion painted;
    VqRegion frameArea;
    Tool(frame).DrawWithRegions(window, painted, frameArea);
    EXPECT_TRUE(Shows(Picture().Fill(bounds, kFace)));
    EXPECT_TRUE(SameRegion(painted, RegionOf({bounds})));

    canvas.Fill(0xFFFFFF);
    // No MarkDirty is needed here: the simple tool follows the new back colour at the next
    // drawing, unlike the inside fill of the bevel frame tested above.
    frame->style.backColor = NO_COLOR;
    VqRegion none;
    Tool(frame).DrawWithRegions(window, none, frameArea);
    EXPECT_TRUE(Shows(Picture()));
    // What is not painted is not reported either, so the area stays open for whatever lies behind
    // the frame.
    EXPECT_TRUE(none.IsEmpty());
}

// ---- Separators ----

TEST_F(DrawToolTest, LineKindOneHasNoToolAndPaintsNothing) {
    StyledSeparator* separator = Separator({10, 10, 90, 30}, SeparatorStyle(1, 3));
    EXPECT_EQ(separator->GetDrawTool(1), nullptr);
    // The drawing pass has to cope with a container that has no tool and leave the canvas as it
    // was.
    separator->DrawFirstPass(window, nullptr);
    EXPECT_TRUE(Shows(Picture()));
}

// A line and the gap behind it take two widths, so two lines of 4 begin at 10 and 18 with the gap
// from 14 to 18. Two lines are 4 x 3 = 12 high. For a count of 0 the formula gives -4, and
// std::max keeps the bounds at a height of 4.
TEST_F(DrawToolTest, PlainSeparatorLinesLieTwoWidthsApart) {
    // Width 4: the line rectangle of two lines is 12 high; as high as the bounds, it is them.
    struct Case {
        int32_t frameCount;
        bool printing;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{2, true}}) {
        canvas.Fill(0xFFFFFF);
        SetPrinting(c.printing);
        // The line rectangle is 4 x (2 x frameCount - 1) high; bounds as high hold it exactly.
        const VqRect bounds(10, 10, 90, 10 + std::max(4 * (2 * c.frameCount - 1), 4));
        StyledSeparator* separator = Separator(bounds, SeparatorStyle(2, 3, c.frameCount));
        VqRegion painted;
        VqRegion frameArea;
        Tool(separator).DrawWithRegions(window, painted, frameArea);
        Picture picture;
        VqRegion expected;
        // A count of 0 paints nothing and leaves the region empty.
        if (c.frameCount >= 1) {
            picture.Fill({10, 10, 90, 14}, kFore);
            expected.Unite(VqRegion({10, 10, 90, 14}));
        }
        if (c.frameCount == 2) {
            picture.Fill({10, 18, 90, 22}, kFore);
            expected.Unite(VqRegion({10, 18, 90, 22}));
            // Printing drops the gap of a separator, from the paint and from the region alike.
            if (!c.printing) {
                picture.Fill({10, 14, 90, 18}, kFace);
                expected.Unite(VqRegion({10, 14, 90, 18}));
            }
        }
        EXPECT_TRUE(Shows(picture)) << c.frameCount << " printing " << c.printing;
        EXPECT_TRUE(SameRegion(painted, expected)) << c.frameCount;
    }
    SetPrinting(false);
}

TEST_F(DrawToolTest, APatternedSeparatorCollectsItsLinesAndPaintsItsGaps) {
    const VqRect bounds(10, 10, 90, 22);
    ContainerStyle style = SeparatorStyle(2, 3, 2);
    // Any pattern but the solid one sends the lines to the frame area when regions are collected.
    style.borderVariant = 4;
    StyledSeparator* separator = Separator(bounds, style);
    VqRegion painted;
    VqRegion frameArea;
    Tool(separator).DrawWithRegions(window, painted, frameArea);
    // Only the gap reaches the canvas; the two lines appear in the frame area instead, so neither
    // region holds the other's pixels.
    EXPECT_TRUE(Shows(Picture().Fill({10, 14, 90, 18}, kFace)));
    EXPECT_TRUE(SameRegion(painted, RegionOf({{10, 14, 90, 18}})));
    EXPECT_TRUE(SameRegion(frameArea, RegionOf({{10, 10, 90, 14}, {10, 18, 90, 22}})));

    // Drawn directly, the lines follow the pattern: off, on, off, on, on in cells of 4.
    canvas.Fill(0xFFFFFF);
    Tool(separator).Draw(window);
    Picture picture;
    // The 80 pixels hold 20 cells, four full cycles of five, and both lines start the cycle afresh
    // at the left end.
    picture.Fill({10, 14, 90, 18}, kFace);
    for (int top : {10, 18})
        for (int k = 0; k < 20; ++k)
            picture.Fill({10 + 4 * k, top, 14 + 4 * k, top + 4},
                         std::string("01011")[k % 5] == '1' ? kFore : kFace);
    EXPECT_TRUE(Shows(picture));
}

TEST_F(DrawToolTest, BevelSeparatorsHaveCapsThatPrintingDrops) {
    // Width 4: the line rectangle is 2 x 4 + 2 = 10 high.
    struct Case {
        int16_t kind;
        bool printing;
    };
    const Case cases[] = {{3, false}, {4, false}, {3, true}};
    for (const Case& c : cases) {
        canvas.Fill(0xFFFFFF);
        SetPrinting(c.printing);
        const VqRect bounds(10, 10, 90, 20);
        StyledSeparator* separator = Separator(bounds, SeparatorStyle(c.kind, 3));
        VqRegion painted;
        VqRegion frameArea;
        Tool(separator).DrawWithRegions(window, painted, frameArea);
        // Kind 4 is kind 3 with the lit and dark sides exchanged.
        const uint32_t top = c.kind == 3 ? kLight : kDark;
        const uint32_t bottom = c.kind == 3 ? kDark : kLight;
        Picture picture;
        picture.Ring(bounds, kFore);
        if (!c.printing) {
            // The caps are 4 wide, like the line, and come before the lines, which cover part of
            // them; what stays visible are the stepped ends. They stop at 18, as the row below
            // belongs to the first bottom line.
            picture.Fill({11, 11, 15, 18}, top);    // left cap
            picture.Fill({85, 11, 89, 18}, bottom); // right cap
        }
        // Four lines each way, one pixel shorter at both ends each time.
        for (int i = 0; i < 4; ++i) {
            // The top lines move down from row 11 to 14 and the bottom ones up from 18 to 15, so
            // they fill the 8 inner rows without overlapping. The last top line runs from 14 to
            // 86.
            picture.Fill({11 + i, 11 + i, 89 - i, 12 + i}, top);
            picture.Fill({11 + i, 18 - i, 89 - i, 19 - i}, bottom);
        }
        EXPECT_TRUE(Shows(picture)) << "kind " << c.kind << " printing " << c.printing;
        // Starts as the outline ring alone; the caps and lines are added as they are painted, so
        // when printing the small triangles at the ends stay out of the region.
        VqRegion expected = RegionOf({bounds}) - RegionOf({Inset(bounds, 1)});
        if (!c.printing)
            expected.Unite(RegionOf({{11, 11, 15, 18}, {85, 11, 89, 18}}));
        for (int i = 0; i < 4; ++i)
            expected.Unite(
                RegionOf({{11 + i, 11 + i, 89 - i, 12 + i}, {11 + i, 18 - i, 89 - i, 19 - i}}));
        EXPECT_TRUE(SameRegion(painted, expected)) << "kind " << c.kind;
    }
    SetPrinting(false);
}

TEST_F(DrawToolTest, BarSeparatorsByKindAndFace) {
    struct Case {
        int16_t kind;
        uint32_t face;
        bool printing;
    };
    const Case cases[] = {{5, kFace, false},
                          {6, kFace, false},
                          {7, kFace, false},
                          {7, NO_COLOR, false},
                          {7, kFace, true}};
    for (const Case& c : cases) {
        canvas.Fill(0xFFFFFF);
        SetPrinting(c.printing);
        ContainerStyle style = SeparatorStyle(c.kind, 3);
        // Kind 7 without a face colour is the case in which nothing but the outline remains.
        style.faceColor = c.face;
        // Line rectangle heights: width + 4 for kinds 5 and 6, width + 2 for kind 7.
        const int32_t height = c.kind == 7 ? 6 : 8;
        // The bounds are as high as the line rectangle. For kind 5 that is 8: two outline rows, a
        // lit and a dark row, and 4 rows of face.
        const VqRect bounds(10, 10, 90, 10 + height);
        StyledSeparator* separator = Separator(bounds, style);
        VqRegion painted;
        VqRegion frameArea;
        Tool(separator).DrawWithRegions(window, painted, frameArea);
        Picture picture;
        picture.Ring(bounds, kFore);
        VqRegion expected = RegionOf({bounds}) - RegionOf({Inset(bounds, 1)});
        const VqRect inner = Inset(bounds, 1);
        // Kind 7 has no bevel, so its first and last inner rows are in the face colour too.
        uint32_t top = kFace;
        uint32_t bottom = kFace;
        if (c.kind == 5) {
            top = kLight;
            bottom = kDark;
        } else if (c.kind == 6) {
            top = kDark;
            bottom = kLight;
        }
        // Printing drops the face between the two inner rows, as a missing face colour does.
        if (c.face != NO_COLOR && !c.printing) {
            picture.Fill(inner, c.face);
            // The first and last inner rows are left out here and added with their own lines
            // below, because those are also painted when the face is not.
            expected.Unite(RegionOf({{inner.left, inner.top + 1, inner.right, inner.bottom - 1}}));
        }
        // The bevel rows of kinds 5 and 6 do not depend on the face colour; those of kind 7 do and
        // disappear with it.
        if (c.kind != 7 || c.face != NO_COLOR) {
            picture.Fill({inner.left, inner.top, inner.right, inner.top + 1}, top);
            picture.Fill({inner.left, inner.bottom - 1, inner.right, inner.bottom}, bottom);
            expected.Unite(RegionOf({{inner.left, inner.top, inner.right, inner.top + 1},
                                     {inner.left, inner.bottom - 1, inner.right, inner.bottom}}));
        }
        EXPECT_TRUE(Shows(picture))
            << "kind " << c.kind << " face " << std::hex << c.face << " printing " << c.printing;
        EXPECT_TRUE(SameRegion(painted, expected)) << "kind " << c.kind;
    }
    SetPrinting(false);
}

// ---- Handle cursors ----

TEST(HandleCursors, EachHandleShowsItsSystemSizeCursorUntilTheGuardGoes) {
    struct Case {
        int32_t handle;
        const char* cursor; // null: no guard
    };
    // Handles 1 to 8 go around the selection, so opposite ones share a cursor: 1 and 5, 2 and 6, 3
    // and 7, 4 and 8. 0x10002 would be 2 if cut to sixteen bits, but it gets no guard.
    const Case cases[] = {{0, nullptr},    {1, IDC_SIZENWSE}, {2, IDC_SIZENS}, {3, IDC_SIZENESW},
                          {4, IDC_SIZEWE}, {5, IDC_SIZENWSE}, {6, IDC_SIZENS}, {7, IDC_SIZENESW},
                          {8, IDC_SIZEWE}, {9, nullptr},      {-1, nullptr},   {0x10002, nullptr}};
    VqSelectionHandles handles({10, 10, 60, 50}, 0, 0xFFFFFF, 0, 8, 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // A known cursor is set first, so that the checks below can tell what a guard put back; the
    // one from before the test is restored at the end.
    HCURSOR before = SetCursor(arrow);
    for (const Case& c : cases) {
        // The caller owns the guard and its lifetime is the time the cursor shows. For a handle
        // without a cursor the pointer is null and the arrow stays.
        std::unique_ptr<VqCursorUser> guard(handles.NewHandleCursor(c.handle));
        if (!c.cursor) {
            EXPECT_EQ(guard, nullptr) << c.handle;
            EXPECT_EQ(GetCursor(), arrow);
            continue;
        }
        ASSERT_NE(guard, nullptr) << c.handle;
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.cursor)) << c.handle;
        // Destroying the guard restores the cursor that was set when it was made.
        guard.reset();
        EXPECT_EQ(GetCursor(), arrow) << c.handle;
    }
    SetCursor(before);
}

} // namespace
