// foContainerDrawTool: widths, pens, patterns and the drawing entry points shared by the frame
// and separator tools, and the simple container tool.
#include "vq_container_draw_tool.h"

#include "fo_container.h"
#include "fo_document.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_pen.h"
#include "vq_region.h"
#include "vq_system_colors.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// Keeps the pens of one drawing call reachable by the tool and forgets them on every way out.
class PenSlot {
public:
    // Holds a reference to the tool's own pointer, so the destructor can clear that same pointer.
    // It resets to null, not to an earlier value, so slots on one tool must not be nested.
    PenSlot(const FramePens*& slot, const FramePens& pens) : slot_(slot) { slot_ = &pens; }
    PenSlot(const PenSlot&) = delete;
    PenSlot& operator=(const PenSlot&) = delete;
    ~PenSlot() { slot_ = nullptr; }

private:
    const FramePens*& slot_;
};

} // namespace

// Clockwise from the top; a loop that starts at kTop meets the four edges once and ends at
// kNoEdge.
foContainerDrawTool::Edge foContainerDrawTool::NextEdge(Edge edge) {
    switch (edge) {
    case kTop:
        return kRight;
    case kRight:
        return kBottom;
    case kBottom:
        return kLeft;
    default:
        return kNoEdge;
    }
}

// The first mask marks the cells drawn in the fore colour, the second has one bit for each cell of
// the cycle. Pattern 4 is 0x1A over 0x1F: five cells, of which 1, 3 and 4 are drawn and 0 and 2
// are gaps.
foContainerDrawTool::Pattern foContainerDrawTool::PatternOf(int32_t linePattern) {
    switch (linePattern) {
    case 2:
        return {0x06, 0x07};
    case 3:
        return {0x02, 0x03};
    case 4:
        return {0x1A, 0x1F};
    case 5:
        return {0x6A, 0x7F};
    default:
        return {0x01, 0x01};
    }
}

foContainerDrawTool::foContainerDrawTool(foContainer* container) : container_(container) {}

int32_t foContainerDrawTool::Recompute() {
    container_->GetStyle(style_);
    dirty_ = 0;
    // Points to 1/864 inch, kept inside 32 bits for any stored width.
    const int64_t units = std::clamp<int64_t>(int64_t{style_.thickness} * 12, INT32_MIN, INT32_MAX);
    // The product was formed in 64 bits: a thickness of 200000000 gives 2400000000, which is cut
    // to 2147483647 instead of wrapping to a negative width.
    int32_t x = container_->UnitsToPixelsX(static_cast<int32_t>(units));
    int32_t y = container_->UnitsToPixelsY(static_cast<int32_t>(units));
    // A width that is visible on one axis must not vanish on the other: 1 by 0 becomes 1 by 1.
    // When both are 0 they stay 0, and PatternRun then draws nothing.
    if (x != 0 || y != 0) {
        x = std::max(x, 1);
        y = std::max(y, 1);
    }
    lineWidthX_ = std::min(x, kMaxExtent);
    lineWidthY_ = std::min(y, kMaxExtent);
    maxLineWidth_ = std::max(lineWidthX_, lineWidthY_);
    return lineWidthX_;
}

void foContainerDrawTool::PaintWithRegions(VqWindow&, VqRegion&, VqRegion&) {}

void foContainerDrawTool::CollectFrameArea(VqWindow&, VqRegion&, VqRegion&) {}

void foContainerDrawTool::PaintDirect(VqWindow&) {}

void foContainerDrawTool::Draw(VqWindow& window) {
    // This has to come before patternMode_ is read, because an overriding Recompute may choose the
    // mode.
    if (dirty_)
        Recompute();
    ContainerStyle fresh;
    container_->GetStyle(fresh);
    // The pens are built from a style read for this call, while the widths stay those of the last
    // Recompute. They are declared before the slot, so the slot clears pens_ before the pens are
    // destroyed.
    const FramePens pens(fresh);
    const PenSlot slot(pens_, pens);
    if (patternMode_ == 1) {
        PaintDirect(window);
        return;
    }
    // These regions serve this call alone; what is recorded in them is dropped on return. Callers
    // that need the areas use DrawWithRegions.
    VqRegion painted;
    VqRegion frame;
    PaintWithRegions(window, painted, frame);
}

void foContainerDrawTool::DrawWithRegions(VqWindow& window, VqRegion& painted, VqRegion& frame) {
    if (dirty_)
        Recompute();
    ContainerStyle fresh;
    container_->GetStyle(fresh);
    const FramePens pens(fresh);
    const PenSlot slot(pens_, pens);
    // In pattern mode 1 the frame area is collected here, whereas Draw paints it directly.
    if (patternMode_ == 1)
        CollectFrameArea(window, painted, frame);
    else
        PaintWithRegions(window, painted, frame);
}

void foContainerDrawTool::MarkDirty() {
    dirty_ = 1;
}

void foContainerDrawTool::SetDrawLevel(int32_t level) {
    // Just the low 16 bits are passed on, so a level of 65536 arrives as 0.
    SetDrawFraction(static_cast<uint16_t>(level));
}

const FramePens& foContainerDrawTool::Pens() const {
    // The pens exist only while Draw or DrawWithRegions is running; asking at another time raises.
    if (!pens_)
        throw VqNullObject();
    return *pens_;
}

int32_t foContainerDrawTool::FrameCount() const {
    // A negative stored count becomes 0, so loops over the frame lines simply do not run.
    return std::clamp(style_.lineCount, 0, kMaxExtent);
}

bool foContainerDrawTool::IsPrinting() const {
    foDocument* document = container_->GetFoDocument();
    return document && document->IsPrinting();
}

void foContainerDrawTool::Record(VqRegion* region, const VqRect& rect) {
    if (region && rect.Width() > 0 && rect.Height() > 0)
        region->Unite(VqRegion(rect));
}

void foContainerDrawTool::FillAndRecord(VqWindow& window, const VqRect& rect, uint32_t color,
                                        VqRegion* region) {
    // GDI would turn an inverted rectangle round and paint outside the band.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    FillSolidRect(window.GetDC(), rect, color);
    Record(region, rect);
}

VqRect foContainerDrawTool::MappedBounds(const VqWindow& window) const {
    VqRect bounds;
    container_->GetBounds(bounds);
    return container_->RectToWindow(bounds, window);
}

void foContainerDrawTool::PatternRun(VqWindow& window, VqRegion* region, const VqRect& band,
                                     Pattern pattern, bool horizontal) const {
    // A positive X width also makes maxLineWidth_ positive, which the divisions by s below depend
    // on.
    if (lineWidthX_ <= 0 || drawFraction_ == 0)
        return;
    if (band.Width() <= 0 || band.Height() <= 0)
        return;
    if (pattern.IsSolid()) {
        FillAndRecord(window, band, style_.foreColor, region);
        return;
    }
    const int64_t s = maxLineWidth_;
    const int64_t start = horizontal ? band.left : band.top;
    const int64_t end = horizontal ? band.right : band.bottom;
    const int64_t across = horizontal ? band.top : band.left;
    // Cells are as long as the larger line width, but no thicker than the band: with widths 3 and
    // 2, a horizontal band 2 high gets cells 3 long and 2 high.
    const int64_t acrossEnd = std::min<int64_t>(across + s, horizontal ? band.bottom : band.right);
    int64_t first = 0;
    // Rounded up so that a partial cell counts: from 100 to 125 with s = 10 gives 3 cells, the
    // last one 5 long.
    int64_t last = (end - start + s - 1) / s; // one past the last cell
    if (!region) {
        // Nothing is recorded, so cells outside the visible area need not be visited: a long
        // band of small cells costs no more than the pixels it can show.
        RECT box{};
        const int kind = GetClipBox(window.GetDC(), &box);
        if (kind == NULLREGION)
            return;
        // If the clip box can't be read, the full range of cells is drawn.
        if (kind != ERROR) {
            const int64_t lo = horizontal ? box.left : box.top;
            const int64_t hi = horizontal ? box.right : box.bottom;
            const int64_t crossLo = horizontal ? box.top : box.left;
            const int64_t crossHi = horizontal ? box.bottom : box.right;
            if (acrossEnd <= crossLo || across >= crossHi)
                return;
            // Rounded down, so the cell that straddles the clip edge is kept: start 100, s 10 and
            // lo 135 give cell 3, which begins at 130.
            if (lo > start)
                first = (lo - start) / s;
            // The inner maximum turns a clip box that ends before the band into an empty range.
            last = std::min(last, std::max<int64_t>(0, (hi - start + s - 1) / s));
        }
    }
    const int cycle = std::popcount(static_cast<unsigned>(pattern.cycle));
    const uint32_t face = style_.faceColor;
    for (int64_t k = first; k < last; ++k) {
        const int64_t cellStart = start + k * s;
        const int64_t cellEnd = std::min(cellStart + s, end);
        const VqRect cell =
            horizontal ? VqRect(static_cast<int32_t>(cellStart), band.top,
                                static_cast<int32_t>(cellEnd), static_cast<int32_t>(acrossEnd))
                       : VqRect(band.left, static_cast<int32_t>(cellStart),
                                static_cast<int32_t>(acrossEnd), static_cast<int32_t>(cellEnd));
        // k counts from the start of the band, not of the clip box, so a partial repaint keeps the
        // dashes in place. With pattern 4, cell 7 tests bit 2 and is a gap: filled with the face
        // colour, or left untouched if there is none.
        const unsigned bit = 1u << (k % cycle);
        if (pattern.on & bit)
            FillAndRecord(window, cell, style_.foreColor, region);
        else if (!IsNoColor(face))
            FillAndRecord(window, cell, face, region);
    }
}

// ---- foSimpleContainerDrawTool ----

foSimpleContainerDrawTool::foSimpleContainerDrawTool(foContainer* container)
    : foContainerDrawTool(container), item_(container) {}

void foSimpleContainerDrawTool::PaintWithRegions(VqWindow& window, VqRegion& painted, VqRegion&) {
    // This tool draws no frame lines: it fills the whole bounds with the container's back colour
    // and leaves the frame region as it was. Without a back colour, nothing is painted or
    // recorded.
    const uint32_t back = item_->GetColor(foContainer::kBack);
    if (!IsNoColor(back))
        FillAndRecord(window, MappedBounds(window), back, &painted);
}
