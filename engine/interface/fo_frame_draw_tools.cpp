// The plain, bevel, bar and shadow frame tools.
#include "fo_frame_draw_tools.h"

#include "fo_container.h"
#include "vq_pen.h"
#include "vq_region.h"
#include "vq_system_colors.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {

// May return an inverted rectangle: 10 to 14 shrunk by 3 becomes 13 to 11. Code that builds
// regions from the result has to test for area first.
VqRect Shrunk(const VqRect& r, int32_t x, int32_t y) {
    return {r.left + x, r.top + y, r.right - x, r.bottom - y};
}

bool HasArea(const VqRect& r) {
    return r.Width() > 0 && r.Height() > 0;
}

// outer minus inner united into painted; a region made of an inverted rectangle would cover the
// turned-round area, so rectangles without area count as nothing.
void RecordRing(VqRegion& painted, const VqRect& outer, const VqRect& inner) {
    if (!HasArea(outer))
        return;
    // The lines have used up the inside, so the ring is the whole outer rectangle.
    if (!HasArea(inner)) {
        painted.Unite(VqRegion(outer));
        return;
    }
    painted.Unite(VqRegion(outer) - VqRegion(inner));
}

// Clamps before narrowing, so an extreme coordinate stays at the limit of the range instead of
// wrapping to the other side.
int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- foFrameDrawTool ----

foFrameDrawTool::foFrameDrawTool(foContainer* container)
    : foContainerDrawTool(container), item_(container) {}

// Lines run clockwise: top to the right, right downwards, bottom to the left, left upwards. A
// partial draw fraction therefore shortens each line at its clockwise end.
void foFrameDrawTool::EdgeLine(VqWindow& window, const VqPen& pen, Edge edge,
                               const VqRect& rect) const {
    if (!HasEdge(edge))
        return;
    // The fraction is in thousandths, so 1000 is the whole edge.
    const float f = GetDrawFraction() * 0.001f;
    const auto part = [f](int64_t length) {
        // Gives the distance from the first to the last point, hence the minus one: an edge of 100
        // gives 99 at fraction 1000 and 49 at 500. Very short parts become 0, not negative, so a
        // line can't run backwards.
        const int64_t drawn = static_cast<int64_t>(std::trunc(static_cast<double>(length) * f)) - 1;
        return drawn > 0 ? drawn : 0;
    };
    const int64_t dx = part(int64_t{rect.right} - rect.left);
    const int64_t dy = part(int64_t{rect.bottom} - rect.top);
    const int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    HDC dc = window.GetDC();
    switch (edge) {
    case kTop:
        pen.DrawLine(dc, ToInt32(l), ToInt32(t), ToInt32(l + dx), ToInt32(t));
        break;
    case kRight:
        // The right and bottom of a rectangle lie just outside it, so these two edges are drawn
        // one pixel further in.
        pen.DrawLine(dc, ToInt32(r - 1), ToInt32(t), ToInt32(r - 1), ToInt32(t + dy));
        break;
    case kBottom:
        pen.DrawLine(dc, ToInt32(r - 1), ToInt32(b - 1), ToInt32(r - 1 - dx), ToInt32(b - 1));
        break;
    case kLeft:
        pen.DrawLine(dc, ToInt32(l), ToInt32(b - 1), ToInt32(l), ToInt32(b - 1 - dy));
        break;
    default:
        break;
    }
}

void foFrameDrawTool::EdgeLines(VqWindow& window, const VqPen& pen, const VqRect& rect) const {
    EdgeLine(window, pen, kLeft, rect);
    EdgeLine(window, pen, kTop, rect);
    EdgeLine(window, pen, kRight, rect);
    EdgeLine(window, pen, kBottom, rect);
}

void foFrameDrawTool::LitEdges(VqWindow& window, const VqPen& first, const VqPen& second,
                               const VqRect& rect) const {
    // Order matters at corners that both pens reach: right and bottom come last, so the second pen
    // wins there.
    EdgeLine(window, first, kLeft, rect);
    EdgeLine(window, first, kTop, rect);
    EdgeLine(window, second, kRight, rect);
    EdgeLine(window, second, kBottom, rect);
}

void foFrameDrawTool::FillInside(VqWindow& window, const VqRect& rect, VqRegion* painted) const {
    const uint32_t back = GetToolStyle().backColor;
    // A skipped fill is not recorded either, so painted does not claim an area that was left
    // untouched.
    if (IsNoColor(back) || IsPrinting())
        return;
    FillAndRecord(window, rect, back, painted);
}

// ---- foPlainFrameDrawTool ----

foPlainFrameDrawTool::foPlainFrameDrawTool(foContainer* container) : foFrameDrawTool(container) {}

int32_t foPlainFrameDrawTool::Recompute() {
    // The base must run first: it loads the style whose line pattern is tested next.
    const int32_t width = foFrameDrawTool::Recompute();
    SetPatternMode(GetToolStyle().borderVariant != 1 ? 1 : 0);
    return width;
}

// Without gaps or missing edges the four bands fit together like a pinwheel and do not overlap.
// For 0,0 to 100,50 with widths of 2, top is 0,0 to 98,2, right 98,0 to 100,48, bottom 2,48 to
// 100,50 and left 0,2 to 2,50. Without a top edge, the right band starts at 2 instead of 0.
VqRect foPlainFrameDrawTool::EdgeRect(Edge edge, int gap, const VqRect& rect) const {
    if (!HasEdge(edge))
        return VqRect();
    const int32_t wx = GetLineWidthX();
    const int32_t wy = GetLineWidthY();
    const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    VqRect band;
    switch (edge) {
    case kTop:
        band = {HasEdge(kLeft) ? l : l + wx, t, r - wx, t + wy};
        // The gap strips form the same pinwheel one width further in; in the example above the top
        // strip is 2,2 to 96,4.
        return gap ? VqRect(band.left + wx, t + wy, band.right - wx, t + 2 * wy) : band;
    case kRight:
        band = {r - wx, HasEdge(kTop) ? t : t + wy, r, b - wy};
        return gap ? VqRect(r - 2 * wx, band.top + wy, r - wx, band.bottom - wy) : band;
    case kBottom:
        band = {l + wx, b - wy, HasEdge(kRight) ? r : r - wx, b};
        return gap ? VqRect(band.left + wx, b - 2 * wy, band.right - wx, b - wy) : band;
    case kLeft:
        band = {l, t + wy, l + wx, HasEdge(kBottom) ? b : b - wy};
        return gap ? VqRect(l + wx, band.top + wy, l + 2 * wx, band.bottom - wy) : band;
    default:
        return VqRect();
    }
}

// The modes share one geometry. kRegions paints solid bands and records them, kDirect paints them
// in the style's line pattern, and kCollect records bands and gaps in frame without painting them.
// The inside is filled in each mode, so collecting still paints.
void foPlainFrameDrawTool::PaintFrame(VqWindow& window, VqRegion* painted, VqRegion* frame,
                                      Mode mode) {
    const ContainerStyle& style = GetToolStyle();
    const Pattern pattern = mode == Mode::kDirect ? PatternOf(style.borderVariant) : Pattern{1, 1};
    const bool face = !IsNoColor(style.faceColor);
    const int32_t wx = GetLineWidthX();
    const int32_t wy = GetLineWidthY();
    VqRect inside = MappedBounds(window);
    // A style without sides draws no lines, and the inside is then the full bounds.
    const int32_t count = style.borderSides ? FrameCount() : 0;
    for (int32_t line = 1; line <= count; ++line) {
        const bool last = line == count;
        for (Edge edge = kTop; edge != kNoEdge; edge = NextEdge(edge)) {
            if (!HasEdge(edge))
                continue;
            const VqRect band = EdgeRect(edge, 0, inside);
            if (mode == Mode::kCollect)
                Record(frame, band);
            else
                PatternRun(window, painted, band, pattern, edge == kTop || edge == kBottom);
            // Gaps lie between two lines, so the last line has none. Without a face colour the gap
            // is neither painted nor recorded, and what lies behind shows through.
            if (last || !face)
                continue;
            const VqRect gap = EdgeRect(edge, 1, inside);
            if (mode == Mode::kCollect)
                Record(frame, gap);
            else
                FillAndRecord(window, gap, style.faceColor, painted);
        }
        // A line takes its own width plus that of the gap after it, the last one just its own:
        // three lines of 2 pixels use 4 + 4 + 2 = 10 on each side. Sides without an edge are
        // shrunk too.
        const int32_t widths = last ? 1 : 2;
        inside = Shrunk(inside, widths * wx, widths * wy);
    }
    FillInside(window, inside, painted);
}

void foPlainFrameDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    PaintFrame(window, &painted, nullptr, Mode::kRegions);
}

void foPlainFrameDrawTool::CollectFrameArea(VqWindow& window, VqRegion& painted, VqRegion& frame) {
    PaintFrame(window, &painted, &frame, Mode::kCollect);
}

void foPlainFrameDrawTool::PaintDirect(VqWindow& window) {
    // Passing no region is what lets PatternRun skip the cells outside the clip box.
    PaintFrame(window, nullptr, nullptr, Mode::kDirect);
}

// ---- foBevelFrameDrawTool ----

foBevelFrameDrawTool::foBevelFrameDrawTool(foContainer* container) : foFrameDrawTool(container) {}

// Works from the outside in: a one-pixel outline, then up to the line width in one-pixel rings of
// two pens, then the back colour in what is left.
void foBevelFrameDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    const ContainerStyle& style = GetToolStyle();
    const VqRect outer = MappedBounds(window);
    VqRect r = outer;
    if (style.borderSides) {
        const FramePens& pens = Pens();
        EdgeLines(window, pens.Outline(), r);
        r = Shrunk(r, 1, 1);
        const bool raised = style.borderKind == 2;
        // Sunken is the raised frame with the two pens exchanged: the shadow pen goes to the left
        // and top.
        const VqPen& lit = raised ? pens.Highlight() : pens.Shadow();
        const VqPen& dark = raised ? pens.Shadow() : pens.Highlight();
        const int32_t m = GetMaxLineWidth();
        for (int32_t i = 0; i < m; ++i) {
            LitEdges(window, lit, dark, r);
            r = Shrunk(r, 1, 1);
            // Stops early on a narrow container. With m = 3 the limit is 7: bounds 12 wide leave
            // 10 after the outline, then 8, then 6, so two of the three rings are drawn. Height is
            // not tested.
            if (r.Width() < 2 * m + 1)
                break;
        }
        RecordRing(painted, outer, r);
    }
    FillInside(window, r, &painted);
}

// ---- foBarFrameDrawTool ----

foBarFrameDrawTool::foBarFrameDrawTool(foContainer* container) : foFrameDrawTool(container) {}

// Layers from the outside in: outline, lit ring, face band, lit ring with the pens exchanged,
// outline. Kind 6 leaves out both lit rings. The areas are recorded in three parts because the
// face band may stay unpainted.
void foBarFrameDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    const ContainerStyle& style = GetToolStyle();
    const VqRect outer = MappedBounds(window);
    VqRect r = outer;
    if (style.borderSides) {
        const FramePens& pens = Pens();
        const int16_t kind = style.borderKind;
        const bool flat = kind == 6;
        const VqPen& lit = kind == 4 ? pens.Highlight() : pens.Shadow();
        const VqPen& dark = kind == 4 ? pens.Shadow() : pens.Highlight();
        EdgeLines(window, pens.Outline(), r);
        r = Shrunk(r, 1, 1);
        if (!flat) {
            LitEdges(window, lit, dark, r);
            r = Shrunk(r, 1, 1);
        }
        RecordRing(painted, outer, r);
        const int32_t m = GetMaxLineWidth();
        // The two lit rings count towards the line width: m = 5 leaves 3 face rings, or 5 when
        // flat. For m below 2 the count is 0, but both lit rings are still drawn.
        const int32_t count = flat ? m : std::max(m - 2, 0);
        if (IsNoColor(style.faceColor)) {
            // Without a face colour the space is still kept, so the inner lines land in the same
            // place, but it is not recorded.
            r = Shrunk(r, count, count);
        } else {
            const VqRect start = r;
            for (int32_t i = 0; i < count; ++i) {
                EdgeLines(window, pens.Face(), r);
                r = Shrunk(r, 1, 1);
            }
            RecordRing(painted, start, r);
        }
        const VqRect inner = r;
        if (!flat) {
            // The exchanged pens make the inner side of the bar slope the other way from the outer
            // side.
            LitEdges(window, dark, lit, r);
            r = Shrunk(r, 1, 1);
        }
        EdgeLines(window, pens.Outline(), r);
        r = Shrunk(r, 1, 1);
        RecordRing(painted, inner, r);
    }
    FillInside(window, r, &painted);
}

// ---- foShadowFrameDrawTool ----

foShadowFrameDrawTool::foShadowFrameDrawTool(foContainer* container) : foFrameDrawTool(container) {}

void foShadowFrameDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    const ContainerStyle& style = GetToolStyle();
    const VqRect bounds = MappedBounds(window);
    VqRect r = bounds;
    if (style.borderSides) {
        const FramePens& pens = Pens();
        const int32_t w = GetMaxLineWidth();
        const int32_t d = 2 * w;
        // The frame gives up d pixels at the right and bottom, where the shadow goes. Bounds of
        // 100 by 100 with w = 2 give d = 4 and a frame that ends at 96.
        const VqRect frameRect(bounds.left, bounds.top, bounds.right - d, bounds.bottom - d);
        r = frameRect;
        for (int32_t i = 0; i < w; ++i) {
            EdgeLines(window, pens.Outline(), r);
            r = Shrunk(r, 1, 1);
        }
        RecordRing(painted, frameRect, r);
        // Starts one pixel past the frame, because EdgeLine draws at right - 1: in the example the
        // right lines fall on columns 96 to 99. The left and top stay d inside the bounds, which
        // offsets the shadow from the frame.
        VqRect shadow(bounds.left + d, bounds.top + d, bounds.right - d + 1, bounds.bottom - d + 1);
        // Each bottom line ends under the right line drawn with it, so the last one stays
        // inside the bounds instead of painting a pixel beyond their bottom-right corner.
        for (int32_t i = 0; i < d; ++i) {
            EdgeLine(window, pens.Shadow(), kRight, shadow);
            EdgeLine(window, pens.Shadow(), kBottom, shadow);
            // Moves the next pair of lines one pixel outwards; left and top stay put, so the lines
            // grow longer.
            ++shadow.right;
            ++shadow.bottom;
        }
        // The two strips of the shadow are recorded separately and overlap in the bottom-right
        // corner, which a union counts once.
        Record(&painted, VqRect(bounds.right - d, bounds.top + d, bounds.right, bounds.bottom));
        Record(&painted, VqRect(bounds.left + d, bounds.bottom - d, bounds.right, bounds.bottom));
    }
    // r is the inside of the frame, or the whole bounds when there are no sides, so the fill does
    // not reach the shadow.
    FillInside(window, r, &painted);
}
