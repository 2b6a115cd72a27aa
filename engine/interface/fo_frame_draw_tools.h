// The frame tools of frame containers, by frame kind: plain (1), bevel (2 raised, 3 sunken),
// bar (4 to 6) and shadow (7). Each draws its frame lines inside the container's mapped bounds
// and then fills what the lines leave inside in the back colour, except while the document
// prints; lines, bands, gap strips and face bands are drawn while printing too.
// Threads: the user-interface thread.
#pragma once

#include "vq_container_draw_tool.h"

class VqPen;

class foFrameDrawTool : public foContainerDrawTool {
public:
    explicit foFrameDrawTool(foContainer* container);

    // A line along one edge of rect, when the style has that edge, covering the draw fraction
    // of the edge from its clockwise start (a fraction of 0 leaves a point).
    void EdgeLine(VqWindow& window, const VqPen& pen, Edge edge, const VqRect& rect) const;

protected:
    // The four edges of rect with pen, in the order given.
    void EdgeLines(VqWindow& window, const VqPen& pen, const VqRect& rect) const;
    // Bevel and bar frames: left and top with the first pen, right and bottom with the second.
    void LitEdges(VqWindow& window, const VqPen& first, const VqPen& second,
                  const VqRect& rect) const;
    // The back colour over rect, recorded in painted, unless it is NO_COLOR or printing.
    void FillInside(VqWindow& window, const VqRect& rect, VqRegion* painted) const;

    foContainer* item_; // not owned
};

class foPlainFrameDrawTool : public foFrameDrawTool {
public:
    explicit foPlainFrameDrawTool(foContainer* container);

    // The base, then pattern mode 1 when the line pattern is not solid (1).
    int32_t Recompute() override;
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
    void CollectFrameArea(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
    void PaintDirect(VqWindow& window) override;

    // The band of one edge of rect (gap 0), or the strip just inside it that separates it from
    // the next frame line (gap 1); empty when the style lacks the edge. Each band owns the
    // corner at its clockwise start and stops one width short of a corner whose neighbouring
    // edge is absent.
    VqRect EdgeRect(Edge edge, int gap, const VqRect& rect) const;

private:
    enum class Mode { kRegions, kCollect, kDirect };
    // The loop shared by the three: frame lines from the outside in, then the inside.
    void PaintFrame(VqWindow& window, VqRegion* painted, VqRegion* frame, Mode mode);
};

class foBevelFrameDrawTool : public foFrameDrawTool {
public:
    explicit foBevelFrameDrawTool(foContainer* container);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
};

class foBarFrameDrawTool : public foFrameDrawTool {
public:
    explicit foBarFrameDrawTool(foContainer* container);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
};

class foShadowFrameDrawTool : public foFrameDrawTool {
public:
    explicit foShadowFrameDrawTool(foContainer* container);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;
};
