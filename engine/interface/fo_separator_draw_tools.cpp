// The plain, bevel and bar separator tools.
#include "fo_separator_draw_tools.h"

#include "vq_pen.h"
#include "vq_region.h"
#include "vq_separator.h"
#include "vq_system_colors.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>

namespace {
// For rectangles whose right and bottom are the last pixels drawn, so each call steps one pixel
// inward on all four sides.
VqRect Shrunk(const VqRect& r) {
    return {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}
} // namespace

// ---- foSeparatorDrawTool ----

foSeparatorDrawTool::foSeparatorDrawTool(VqSeparator* separator)
    : foContainerDrawTool(separator), item_(separator) {}

// The line rectangle holds two end points, not an area. Its ends may come in either order, so the
// recorded area is built with min and max, and 1 is added because region rectangles leave out
// their right and bottom. A line from (5, 3) to (20, 3) is recorded as 5, 3, 21, 4.
void foSeparatorDrawTool::DrawLineRecorded(VqWindow& window, const VqPen& pen, const VqRect& line,
                                           VqRegion* region) const {
    pen.DrawLine(window.GetDC(), line.left, line.top, line.right, line.bottom);
    Record(region,
           VqRect(std::min(line.left, line.right), std::min(line.top, line.bottom),
                  std::max(line.left, line.right) + 1, std::max(line.top, line.bottom) + 1));
}

// Draws on rect.right and rect.bottom themselves, so callers pass the last pixel, one less than an
// exclusive edge.
void foSeparatorDrawTool::OutlineRect(VqWindow& window, const VqRect& rect,
                                      VqRegion* region) const {
    const VqPen& pen = Pens().Outline();
    const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    DrawLineRecorded(window, pen, {l, t, r, t}, region);
    DrawLineRecorded(window, pen, {l, b, r, b}, region);
    DrawLineRecorded(window, pen, {l, t, l, b}, region);
    DrawLineRecorded(window, pen, {r, t, r, b}, region);
}

VqRect foSeparatorDrawTool::MappedLineRect(const VqWindow& window) const {
    VqRect line;
    item_->GetLineRect(line);
    return item_->RectToWindow(line, window);
}

// ---- foPlainSeparatorDrawTool ----

foPlainSeparatorDrawTool::foPlainSeparatorDrawTool(VqSeparator* separator)
    : foSeparatorDrawTool(separator) {}

int32_t foPlainSeparatorDrawTool::Recompute() {
    const int32_t width = foSeparatorDrawTool::Recompute();
    // Variant 1 gives mode 0, any other gives 1; the width returned is the base class's.
    SetPatternMode(GetToolStyle().borderVariant != 1 ? 1 : 0);
    return width;
}

// One walk serves all three modes, so the collected frame area matches the painted lines. Only the
// treatment of a line differs: kCollect records it in frame without drawing it, the others draw
// it. Gaps are filled in each mode.
void foPlainSeparatorDrawTool::PaintLines(VqWindow& window, VqRegion* painted, VqRegion* frame,
                                          Mode mode) {
    const ContainerStyle& style = GetToolStyle();
    const Pattern pattern = PatternOf(style.borderVariant);
    const bool gaps = !IsNoColor(style.faceColor) && !IsPrinting();
    const int32_t wy = GetLineWidthY();
    const VqRect line = MappedLineRect(window);
    // With wy = 2, top = 10 and two lines, the line bands are 10 to 12 and 14 to 16, with the gap
    // at 12 to 14.
    VqRect band(line.left, line.top, line.right, line.top + wy);
    const int32_t count = FrameCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (mode == Mode::kCollect)
            Record(frame, band);
        else
            PatternRun(window, painted, band, pattern, true);
        band.top += wy;
        band.bottom += wy;
        // No gap follows the last line, so nothing is filled below the separator.
        if (i < count && gaps)
            FillAndRecord(window, band, style.faceColor, painted);
        band.top += wy;
        band.bottom += wy;
    }
}

void foPlainSeparatorDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    PaintLines(window, &painted, nullptr, Mode::kRegions);
}

void foPlainSeparatorDrawTool::CollectFrameArea(VqWindow& window, VqRegion& painted,
                                                VqRegion& frame) {
    PaintLines(window, &painted, &frame, Mode::kCollect);
}

void foPlainSeparatorDrawTool::PaintDirect(VqWindow& window) {
    PaintLines(window, nullptr, nullptr, Mode::kDirect);
}

// ---- foBevelSeparatorDrawTool ----

foBevelSeparatorDrawTool::foBevelSeparatorDrawTool(VqSeparator* separator)
    : foSeparatorDrawTool(separator) {}

void foBevelSeparatorDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    const ContainerStyle& style = GetToolStyle();
    const FramePens& pens = Pens();
    const VqRect line = MappedLineRect(window);
    // The mapped rectangle has exclusive edges; from here on w holds the last pixels to draw. A
    // line rectangle of 0, 0, 100, 10 gives an outline at 0, 0, 99, 9 and an inside of 1, 1, 98,
    // 8.
    VqRect w(line.left, line.top, line.right - 1, line.bottom - 1);
    OutlineRect(window, w, &painted);
    w = Shrunk(w);
    // Kind 3 lights the top and left and shades the bottom and right; any other kind swaps them.
    // Pens and cap colours must be swapped together.
    const bool raised = style.lineKind == 3;
    const VqPen& topPen = raised ? pens.Highlight() : pens.Shadow();
    const VqPen& bottomPen = raised ? pens.Shadow() : pens.Highlight();
    const uint32_t leftCap = raised ? style.highlightColor : style.shadowColor;
    const uint32_t rightCap = raised ? style.shadowColor : style.highlightColor;
    const int32_t m = GetMaxLineWidth();
    if (!IsPrinting()) {
        FillAndRecord(window, VqRect(w.left, w.top, w.left + m, w.bottom), leftCap, &painted);
        // The right cap ends at w.right + 1 because the fill excludes its right edge. With w.right
        // = 98 and m = 2 it covers columns 97 and 98.
        FillAndRecord(window, VqRect(w.right - m + 1, w.top, w.right + 1, w.bottom), rightCap,
                      &painted);
    }
    // Drawn after the caps and one pixel shorter at each end per step, so the lines overlay the
    // caps and leave a slanted joint at the corners.
    for (int32_t i = 0; i < m; ++i) {
        DrawLineRecorded(window, topPen, {w.left, w.top, w.right, w.top}, &painted);
        DrawLineRecorded(window, bottomPen, {w.left, w.bottom, w.right, w.bottom}, &painted);
        w = Shrunk(w);
    }
}

// ---- foBarSeparatorDrawTool ----

foBarSeparatorDrawTool::foBarSeparatorDrawTool(VqSeparator* separator)
    : foSeparatorDrawTool(separator) {}

void foBarSeparatorDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    const ContainerStyle& style = GetToolStyle();
    const FramePens& pens = Pens();
    const VqRect line = MappedLineRect(window);
    VqRect w(line.left, line.top, line.right - 1, line.bottom - 1);
    OutlineRect(window, w, &painted);
    w = Shrunk(w);
    const bool face = !IsNoColor(style.faceColor);
    const VqPen* topPen = nullptr;
    const VqPen* bottomPen = nullptr;
    // Both pens are set together or not at all, which is why testing topPen alone is enough below.
    // Without a face colour the default case leaves them null and only the outline is drawn.
    switch (style.lineKind) {
    case 5:
        topPen = &pens.Highlight();
        bottomPen = &pens.Shadow();
        break;
    case 6:
        topPen = &pens.Shadow();
        bottomPen = &pens.Highlight();
        break;
    default:
        if (face)
            topPen = bottomPen = &pens.Face();
        break;
    }
    if (topPen) {
        DrawLineRecorded(window, *topPen, {w.left, w.top, w.right, w.top}, &painted);
        DrawLineRecorded(window, *bottomPen, {w.left, w.bottom, w.right, w.bottom}, &painted);
    }
    // Fills only the rows between the two pen lines. For an inside of 1, 1, 98, 8 the fill is 1,
    // 2, 99, 8, so rows 2 to 7 are covered and rows 1 and 8 keep their lines.
    if (face && !IsPrinting())
        FillAndRecord(window, VqRect(w.left, w.top + 1, w.right + 1, w.bottom), style.faceColor,
                      &painted);
}
