// The item's regions, its drawing passes and the update record of a front-to-back redraw.
#include "vq_item.h"

#include "vq_color_attributes.h"
#include "vq_document.h"
#include "vq_gdi_guards.h"
#include "vq_item_iterators.h"
#include "vq_numbers.h"
#include "vq_selection.h"
#include "vq_selection_handles.h"

#include <windows.h>

#include <vector>

namespace {
// The handles of plain items: black frame, white fill, outside the bounds, never hollow.
constexpr uint32_t kHandleFrameColor = 0x000000;
constexpr uint32_t kHandleFillColor = 0xFFFFFF;
constexpr int16_t kBackColorId = 12;

// The region carried through the ancestors below the root, as the rectangle forms do.
VqRegion RegionThroughAncestors(const VqItem& item, const VqRegion& region, bool toDocument) {
    VqItem* parent = item.GetParent(0);
    if (!parent)
        return toDocument ? item.GetTransform().UnmapRegion(region)
                          : item.GetTransform().MapRegion(region);
    // With a parent, the item's own transform is left out: the list runs from the parent up and
    // stops before the root. For an item in A, in B, in the root, going to the document applies A
    // then B, and coming back applies B then A.
    std::vector<const VqItem*> ancestors;
    for (VqItem* a = parent; a->GetParent(0); a = a->GetParent(0))
        ancestors.push_back(a);
    VqRegion v(region);
    if (toDocument) {
        for (const VqItem* a : ancestors)
            v = a->GetTransform().MapRegion(v);
    } else {
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
            v = (*it)->GetTransform().UnmapRegion(v);
    }
    return v;
}
} // namespace

// ---- Region mapping ----

VqRegion VqItem::RegionToDocument(const VqRegion& region) const {
    return RegionThroughAncestors(*this, region, true);
}

VqRegion VqItem::RegionFromDocument(const VqRegion& region) const {
    return RegionThroughAncestors(*this, region, false);
}

// Subtracts the window's origin, then adds the corner of its raw bounds. With origin (10, 20) and
// corner (2, 3), document point (15, 25) becomes (5, 5) and then (7, 8).
VqRegion VqItem::RegionToWindow(const VqRegion& region, const VqWindow& window) const {
    VqRegion v = RegionToDocument(region);
    v.Offset(VqPoint(-window.GetOrigin().x, -window.GetOrigin().y));
    v.Offset(window.RawBounds().TopLeft());
    return v;
}

VqRegion VqItem::RegionFromWindow(const VqRegion& region, const VqWindow& window) const {
    // Undoes the two offsets of RegionToWindow in reverse, so (7, 8) in its example returns to
    // (15, 25).
    VqRegion v(region);
    const VqPoint corner = window.RawBounds().TopLeft();
    v.Offset(VqPoint(-corner.x, -corner.y));
    v.Offset(window.GetOrigin());
    return RegionFromDocument(v);
}

// ---- Regions ----

void VqItem::GetRegion(VqRegion& region) {
    VqRect bounds;
    GetBounds(bounds);
    // Unite adds to what the caller passed in, so start from an empty region to get this item's
    // alone, as GetRegionCopy does. Each child's region already includes its own descendants.
    region.Unite(VqRegion(bounds));
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        region.Unite(UnmapRegion(child->GetRegionCopy()));
}

VqRegion VqItem::GetRegionCopy() {
    VqRegion region;
    GetRegion(region);
    return region;
}

void VqItem::GetWindowRegion(VqRegion& region, VqWindow& window, int whole) {
    if (!whole) {
        region.SetEmpty();
        return;
    }
    GetRegion(region);
    if (window.HasHandle())
        region = RegionToWindow(region, window);
}

int VqItem::ContainsPoint(const VqPoint& point) {
    return GetRegionCopy().Contains(point);
}

int VqItem::IntersectsRect(const VqRect& rect) {
    const VqRegion meet = VqRegion(rect) & GetRegionCopy();
    return meet.IsEmpty() ? 0 : 1;
}

// ---- Visibility ----

int VqItem::IsVisible(VqWindow& window) {
    VqRect bounds;
    GetVisibleBounds(bounds);
    return window.RectVisible(RectToWindow(bounds, window));
}

void VqItem::RedrawInWindow() {
    VqWindow* window = GetPaintWindow(0);
    if (window && window->HasHandle())
        Draw(*GetPaintWindow(1));
}

void VqItem::SetDrawToolValue(int32_t) {}

// ---- Passes ----

void VqItem::Draw(VqWindow& window) {
    // An item found invisible skips its children too, since they are drawn from the second pass.
    // Otherwise background, children and handles follow in that order, later ones covering earlier
    // ones.
    if (!IsVisible(window))
        return;
    DrawFirstPass(window, nullptr);
    DrawSecondPass(window, nullptr);
    DrawThirdPass(window, nullptr);
}

void VqItem::DrawReversed(VqWindow& window, VqItemUpdateInfo* record) {
    if (!IsVisible(window))
        return;
    // What belongs on top is painted first and cut out of the clip region, so later passes cannot
    // overwrite it. This needs a record: without one nothing is cut out, and a background painted
    // last would cover the children.
    DrawThirdPass(window, record);
    DrawSecondPass(window, record);
    DrawFirstPass(window, record);
}

void VqItem::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    auto* back = dynamic_cast<VqColorAttribute*>(FindAttribute(kBackColorId));
    if (!back)
        return;
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    HBRUSH brush = back->CreateBrush();
    VqGdiObjectJanitor deleteBrush(brush);
    const RECT r{inWindow.left, inWindow.top, inWindow.right, inWindow.bottom};
    FillRect(window.GetDC(), &r, brush);
    if (record)
        record->ExcludePaintedRects(window, &inWindow, nullptr);
}

void VqItem::DrawSecondPass(VqWindow& window, VqItemUpdateInfo* record) {
    if (!children_)
        return;
    // The iterator's first child is the front one. With a record the walk goes front to back,
    // matching DrawReversed; without one it goes back to front, so nearer children cover farther
    // ones.
    VisOrderIterator it(this);
    if (record) {
        for (VqItem* child = it.First(); child; child = it.Next())
            child->DrawReversed(window, record);
    } else {
        for (VqItem* child = it.Last(); child; child = it.Previous())
            child->Draw(window);
    }
}

void VqItem::DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) {
    VqDocument* document = GetDocument(0);
    if (!document || !document->GetSelection().Contains(this))
        return;
    DrawSelectionHandles(window, record);
}

void VqItem::DrawSelectionHandles(VqWindow& window, VqItemUpdateInfo* record) {
    // The root of a tree gets no handles even when selected, nor does an item whose document is
    // not exclusive.
    if (!GetParent(0))
        return;
    VqDocument* document = GetDocument(0);
    if (document && !document->IsExclusive())
        return;
    VqSelectionHandles* handles = MakeSelectionHandles(window);
    if (!record) {
        handles->Draw(window, 0, nullptr);
        return;
    }
    VqRegion painted;
    handles->Draw(window, 0, &painted);
    record->ExcludePaintedRegions(window, &painted, nullptr);
}

int32_t VqItem::ScaledHandleSide(double side) const {
    double product = 1.0;
    // The walk includes the root and multiplies the sx factors only. For side 8, scales of 0.5
    // here, 0.5 in the parent and 1 above give 0.25 * 8 = 2.
    for (const VqItem* item = this; item; item = item->GetParent(0)) {
        double sx = 1.0;
        double sy = 1.0;
        item->GetTransform().GetScale(sx, sy);
        product *= sx;
    }
    return TruncateToInt32(product * side);
}

int32_t VqItem::GetCumulativeScale() const {
    return ScaledHandleSide(8.0);
}

VqSelectionHandles* VqItem::MakeSelectionHandles(VqWindow& window) {
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    const int32_t size = GetCumulativeScale(); // the handles make it even
    // One handles object is kept per item and refilled on each call, since bounds and scale may
    // have changed. The caller gets the item's own pointer: it must not delete it, and a later
    // call alters it.
    if (!selectionHandles_)
        selectionHandles_ =
            new VqSelectionHandles(inWindow, kHandleFrameColor, kHandleFillColor, 0, size, 0);
    else
        selectionHandles_->Reset(inWindow, kHandleFrameColor, kHandleFillColor, 0, size, 0);
    return selectionHandles_;
}

void VqItem::PaintBlank(VqWindow& window) {
    // An item with a child list leaves the painting to its children; only items without one fill
    // their region. The stock brush used there needs no deleting.
    if (children_) {
        ChildIterator it(this);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->PaintBlank(window);
        return;
    }
    const VqRegion inWindow = RegionToWindow(GetRegionCopy(), window);
    FillRgn(window.GetDC(), inWindow.GetHandle(), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// ---- Update record ----

void VqItem::VqItemUpdateInfo::ExcludePainted(VqWindow& window, const VqRegion& painted,
                                              bool other) {
    VqRegion r(painted);
    VqRegion clip;
    if (window.GetClipRegion(clip))
        r = r & clip;
    // This must come before first grows, or all of r would land in second. With first covering x 0
    // to 10 and r covering 5 to 15 at the same height, second gains 5 to 10, and first becomes 0
    // to 15 only when other is set.
    second.Unite(first & r);
    if (other)
        first.Unite(r);
    window.ExcludeClipRegion(r);
}

void VqItem::VqItemUpdateInfo::ExcludePaintedRects(VqWindow& window, const VqRect* rect,
                                                   const VqRect* otherRect) {
    if (rect)
        ExcludePainted(window, VqRegion(*rect), false);
    if (otherRect)
        ExcludePainted(window, VqRegion(*otherRect), true);
}

void VqItem::VqItemUpdateInfo::ExcludePaintedRegions(VqWindow& window, const VqRegion* region,
                                                     const VqRegion* otherRegion) {
    if (region)
        ExcludePainted(window, *region, false);
    if (otherRegion)
        ExcludePainted(window, *otherRegion, true);
}
