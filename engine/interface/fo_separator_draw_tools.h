// The separator tools, by line kind: plain (2), bevel (3, 4) and bar (5 to 7). They draw inside
// the separator's line rectangle mapped into the window, not inside its bounds. While the
// document prints, caps and face fills are left out; outlines and pen lines are still drawn.
// Threads: the user-interface thread.
#pragma once

#include "vq_container_draw_tool.h"

class VqPen;
class VqSeparator;

class foSeparatorDrawTool : public foContainerDrawTool {
public:
    explicit foSeparatorDrawTool(VqSeparator* separator);

    // A line from (x1, y1) to (x2, y2) with the pen, recorded in region (may be null) as the
    // one-pixel-wide rectangle that covers both end points.
    void DrawLineRecorded(VqWindow& window, const VqPen& pen, const VqRect& line,
                          VqRegion* region) const;
    // The four sides of rect with the outline pen: top, bottom, left, right, each recorded.
    void OutlineRect(VqWindow& window, const VqRect& rect, VqRegion* region) const;

protected:
    // The line rectangle in window coordinates.
    VqRect MappedLineRect(const VqWindow& window) const;

    VqSeparator* item_; // not owned
};

class foPlainSeparatorDrawTool : public foSeparatorDrawTool {
public:
    explicit foPlainSeparatorDrawTool(VqSeparator* separator);

    // The base, then pattern mode 1 when the line pattern is not solid (1).
    int32_t Recompute() override;
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
    void CollectFrameArea(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
    void PaintDirect(VqWindow& window) override;

private:
    enum class Mode { kRegions, kCollect, kDirect };
    // frameCount lines wy high from the top of the line rectangle, each followed by a gap of the
    // same height filled in the face colour when more lines follow.
    void PaintLines(VqWindow& window, VqRegion* painted, VqRegion* frame, Mode mode);
};

class foBevelSeparatorDrawTool : public foSeparatorDrawTool {
public:
    explicit foBevelSeparatorDrawTool(VqSeparator* separator);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
};

class foBarSeparatorDrawTool : public foSeparatorDrawTool {
public:
    explicit foBarSeparatorDrawTool(VqSeparator* separator);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
};
