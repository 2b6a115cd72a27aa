// foContainerDrawTool: the painter of a container's frame, the gaps between nested frame lines
// and its background, or of a separator's line. A tool is made for one container (which owns
// and deletes it) and reads the container's style through foContainer::GetStyle: a copy taken
// by Recompute gives the widths, edges, counts, patterns and fill colours; the pens of a
// drawing call are built from a fresh copy fetched at its start and exist only during it.
//
// Drawing is in window client coordinates (the item's rectangles mapped with
// VqItem::RectToWindow) on the window's device context. To record a rectangle in a region is
// to unite it with the region when one was passed. Rectangles without area (empty or turned
// inside out, which nested lines of small items produce) are neither filled nor recorded.
//
// Styles come from documents, so the frame count and the pixel line widths are clamped to the
// item size limit: no loop of a drawing runs more than that many times.
// Threads: the user-interface thread.
#pragma once

#include "vq_container_style.h"
#include "vq_exception_aware.h"
#include "vq_rect.h"

#include <cstdint>

class foContainer;
class FramePens;
class VqRegion;
class VqWindow;

class foContainerDrawTool : public VqExceptionAware {
public:
    // The tool classes the engine services make (NewContainerDrawTool).
    enum ToolClass : int32_t {
        kSimpleContainer = 0,
        kPlainFrame = 1,
        kBevelFrame = 2,
        kBarFrame = 3,
        kShadowFrame = 4,
        kPlainSeparator = 5,
        kBevelSeparator = 6,
        kBarSeparator = 7,
    };

    // Edge flags of the style's edges field, and the clockwise drawing order from the top.
    enum Edge : uint16_t {
        kNoEdge = 0,
        kLeft = 0x0001,
        kTop = 0x0010,
        kBottom = 0x0100,
        kRight = 0x1000,
    };
    // Top gives right, right bottom, bottom left, left none.
    static Edge NextEdge(Edge edge);

    // A line pattern: cell k of a run uses the bit 1 << (k mod the cycle's length); a set bit
    // paints the outline colour, a clear one the face colour.
    struct Pattern {
        uint8_t on;
        uint8_t cycle;
        bool IsSolid() const { return on == 0x01 && cycle == 0x01; }
    };
    // The pattern of a linePattern code: 2 to 5 patterned, any other solid.
    static Pattern PatternOf(int32_t linePattern);

    // Largest frame count and pixel line width a tool uses: the item size limit.
    static constexpr int32_t kMaxExtent = 8188;

    // Dirty, solid lines, whole edges (draw fraction 1000), widths 0.
    explicit foContainerDrawTool(foContainer* container);
    foContainerDrawTool(const foContainerDrawTool&) = delete;
    foContainerDrawTool& operator=(const foContainerDrawTool&) = delete;
    ~foContainerDrawTool() override = default;

    // ---- Slots, in order ----
    // Clears dirty, takes the container's style and the line width in pixels both ways (a
    // width of 0 in one direction only becomes 1); answers lineWidthX.
    virtual int32_t Recompute();
    // Paints with solid lines, recording what was painted in painted; nothing here.
    virtual void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame);
    // Records the frame lines in frame without painting them, paints the inside and records
    // it in painted; nothing here.
    virtual void CollectFrameArea(VqWindow& window, VqRegion& painted, VqRegion& frame);
    // Paints with the style's line pattern, recording nothing; nothing here.
    virtual void PaintDirect(VqWindow& window);

    // ---- Drawing entry points (virtual only for the test double) ----
    // Recomputes when dirty, builds the pens from a fresh style, then PaintDirect in pattern
    // mode, else PaintWithRegions with two regions of its own. Pens and regions are freed on
    // every path; a failure (a window without a device context) raises out of the call.
    virtual void Draw(VqWindow& window);
    // The same with the caller's regions, calling CollectFrameArea in pattern mode.
    virtual void DrawWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame);
    // Recomputes before the next drawing.
    virtual void MarkDirty();
    // The container's draw level becomes the draw fraction (thousandths of each edge drawn).
    virtual void SetDrawLevel(int32_t level);

    uint16_t GetDrawFraction() const { return drawFraction_; }
    void SetDrawFraction(uint16_t value) { drawFraction_ = value; }
    int32_t GetDrawLevel() const { return drawFraction_; }
    void SetPatternMode(int32_t value) { patternMode_ = value; }
    int32_t GetPatternMode() const { return patternMode_; }
    int32_t IsDirty() const { return dirty_; }
    int32_t GetLineWidthX() const { return lineWidthX_; }
    int32_t GetLineWidthY() const { return lineWidthY_; }
    int32_t GetMaxLineWidth() const { return maxLineWidth_; }
    foContainer* GetContainer() const { return container_; }
    const ContainerStyle& GetToolStyle() const { return style_; }

protected:
    // The pens of the drawing call in progress (VqNullObject outside one).
    const FramePens& Pens() const;
    // The style's frame count, 0 to kMaxExtent.
    int32_t FrameCount() const;
    bool HasEdge(Edge edge) const { return (style_.borderSides & edge) != 0; }
    // Whether the container's document is printing.
    bool IsPrinting() const;
    // The rectangle filled with a solid brush of the colour and recorded in region (may be
    // null); nothing without area.
    static void FillAndRecord(VqWindow& window, const VqRect& rect, uint32_t color,
                              VqRegion* region);
    static void Record(VqRegion* region, const VqRect& rect);
    // Nothing when lineWidthX is 0 or below or the draw fraction is 0; a solid pattern fills
    // the whole band; otherwise cells of maxLineWidth square from the band's top-left corner,
    // rightwards when horizontal, else downwards, each clipped to the band. Filled cells are
    // recorded in region (may be null).
    void PatternRun(VqWindow& window, VqRegion* region, const VqRect& band, Pattern pattern,
                    bool horizontal) const;
    // The container's rectangle mapped into the window.
    VqRect MappedBounds(const VqWindow& window) const;

private:
    ContainerStyle style_;
    foContainer* container_; // not owned
    int32_t dirty_ = 1;
    int32_t patternMode_ = 0;
    uint16_t drawFraction_ = 1000;
    const FramePens* pens_ = nullptr; // the drawing call's, on its stack
    int32_t lineWidthX_ = 0;
    int32_t lineWidthY_ = 0;
    int32_t maxLineWidth_ = 0;
};

// The background fill of a container without a frame tool: its back colour (kind 2) over its
// bounds.
class foSimpleContainerDrawTool : public foContainerDrawTool {
public:
    explicit foSimpleContainerDrawTool(foContainer* container);
    void PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) override;

private:
    foContainer* item_; // not owned
};
