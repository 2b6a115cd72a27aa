// foContainer: paint bounds and regions, hit testing, the drawing passes with the hatched
// selection band and the handles, events, cursors and resize trackers.
#include "fo_container.h"

#include "fo_document.h"
#include "vq_container_draw_tool.h"
#include "vq_engine_services.h"
#include "vq_gdi_guards.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_iterators.h"
#include "vq_key_state.h"
#include "vq_selection.h"
#include "vq_selection_handles.h"
#include "vq_system_colors.h"
#include "vq_tracker.h"

#include <windows.h>

namespace {
constexpr uint32_t kMouseMove = WM_MOUSEMOVE;
constexpr uint32_t kLeftButtonDown = WM_LBUTTONDOWN;
// Engine cursor ids.
constexpr int16_t kCursorArrow = 1;
constexpr int16_t kCursorMove = 3;
constexpr int16_t kCursorLocked = 15;
} // namespace

// ---- Bounds and regions ----

void foContainer::GetFrameBounds(VqRect& out) const {
    // The frame is the registered exclusion rectangle, not the item's bounds, so it stays as it
    // was until that rectangle is updated.
    GetExclusionRect(out);
}

void foContainer::GetVisibleBounds(VqRect& out) const {
    GetPaintBounds(out);
}

// The bounds go into the result first, so it is filled at each early return. For a selected
// container all four sides then move out by the cumulative scale: bounds 10, 10, 110, 60 with a
// scale of 6 give 4, 4, 116, 66. HitTest, GetRegion and the selection band all start from this
// rectangle, so they agree about the margin outside the border.
void foContainer::GetPaintBounds(VqRect& out) const {
    GetBounds(out);
    VqDocument* document = GetDocument(0);
    if (!document || document->IsReadOnly())
        return;
    auto* self = const_cast<foContainer*>(this);
    if (!document->GetSelection().IsSelectedOrAncestor(self))
        return;
    const int32_t grow = GetCumulativeScale();
    out = VqRect(out.left - grow, out.top - grow, out.right + grow, out.bottom + grow);
}

void foContainer::GetRegion(VqRegion& region) {
    VqRect paint;
    GetPaintBounds(paint);
    region.Unite(VqRegion(paint));
}

void foContainer::PaintBlank(VqWindow&) {}

// The rectangle is ignored: a request for a part redraws the whole container.
void foContainer::Invalidate(int erase, const VqRect*) {
    if (IsHiddenInTree())
        return;
    if (foDocument* document = GetFoDocument())
        document->NotifyExclusionItemChanged(this, 5, erase, nullptr);
}

// ---- Hit testing ----

VqItem* foContainer::HitTest(const VqPoint& point) {
    VqWindow* window = GetPaintWindow(1);
    const VqPoint inside = PointFromWindow(point, *window);
    const VqPoint p = PointToDocument(inside);
    VqRect paint;
    GetPaintBounds(paint);
    const VqRect bounds = RectToDocument(paint);
    // The edges are inclusive on all four sides: with bounds from 10 to 50, x = 50 still hits. A
    // point outside ends the search here, so a child that reaches beyond the paint bounds is not
    // found there.
    if (p.x < bounds.left || p.x > bounds.right || p.y < bounds.top || p.y > bounds.bottom)
        return nullptr;
    // Children get the original window point, because each HitTest converts it itself. A child's
    // hit wins over the container's.
    if (GetChildList()) {
        VisOrderIterator it(this);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (VqItem* hit = child->HitTest(point))
                return hit;
        }
    }
    return this;
}

// ---- Drawing ----

void foContainer::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    foContainerDrawTool* tool = GetDrawTool(1);
    if (!tool)
        return;
    if (!record) {
        tool->Draw(window);
        return;
    }
    VqRegion frame;
    VqRegion inside;
    tool->DrawWithRegions(window, frame, inside);
    record->ExcludePaintedRegions(window, &frame, &inside);
}

void foContainer::DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) {
    if (!ShowsSelectionFeedback())
        return;
    // The order depends on the record. Without one the band goes first and the handles are painted
    // over it. With one the handles go first, because the band reports its whole region as painted
    // and would otherwise claim the area they need.
    if (!record)
        DrawSelectionBand(window, nullptr);
    VqDocument* document = GetDocument(0);
    if (document && document->GetSelection().Contains(this))
        DrawSelectionHandles(window, record);
    if (record)
        DrawSelectionBand(window, record);
}

void foContainer::FillRegion(VqWindow& window, VqRegion region, void* brush) {
    FillRgn(window.GetDC(), region.GetHandle(), static_cast<HBRUSH>(brush));
}

void foContainer::DrawSelectionBand(VqWindow& window, VqItemUpdateInfo* record) {
    VqRect paint;
    VqRect bounds;
    GetPaintBounds(paint);
    GetBounds(bounds);
    const VqRect paintInWindow = RectToWindow(paint, window);
    // The band is just what GetPaintBounds added around the bounds. When it added nothing, both
    // rectangles agree, the band is empty and nothing is drawn.
    const VqRegion band = VqRegion(paintInWindow) - VqRegion(RectToWindow(bounds, window));
    if (band.IsEmpty())
        return;
    uint32_t background = 0;
    if (foDocument* document = GetFoDocument())
        background = document->GetBackgroundColor(0);
    // Each channel is inverted: a white background gives a black hatch, and the 0 used without a
    // foDocument gives a white one.
    const uint32_t inverted =
        RGB(255 - GetRValue(background), 255 - GetGValue(background), 255 - GetBValue(background));
    HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, inverted);
    if (!brush)
        throw VqException();
    VqGdiObjectJanitor deleteBrush(brush);
    HDC dc = window.GetDC();
    // The remainder keeps the coordinate's sign, as the hatch origin always did.
    POINT oldOrigin;
    // Hatch patterns repeat every 8 pixels. Tying the origin to the band's corner makes the
    // pattern move with the container and join up across partial redraws; a left edge of 21 gives
    // 5.
    SetBrushOrgEx(dc, paintInWindow.left % 8, paintInWindow.top % 8, &oldOrigin);
    {
        // Opaque mode also fills the gaps between the hatch lines. The block ends both modes
        // before the brush origin is put back.
        VqBackgroundMode opaque(dc, OPAQUE);
        VqDrawMode copy(dc, R2_COPYPEN);
        FillRegion(window, band, brush);
    }
    SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    if (record)
        record->ExcludePaintedRegions(window, &band, nullptr);
}

// One handles object stays in the item's slot and is reset on later calls, so callers only borrow
// the pointer, and each call brings it up to date with the bounds, the selection and the lock.
VqSelectionHandles* foContainer::MakeSelectionHandles(VqWindow& window) {
    VqRect bounds;
    GetBounds(bounds);
    const VqRect inWindow = RectToWindow(bounds, window);
    VqDocument* document = GetDocument(0);
    const uint32_t caption = document && document->GetSelection().IsFirst(this)
                                 ? GetActiveCaptionColor()
                                 : GetInactiveCaptionColor();
    // An odd size is rounded up, 7 to 8, so that half of it is a whole number of pixels.
    int32_t size = GetCumulativeScale();
    if (size & 1)
        ++size;
    auto* lock = dynamic_cast<VqGeometryLockAttribute*>(FindAttribute(kLockSizeAttributeId));
    const int32_t locked = lock ? lock->IsLocked() : 0;
    VqSelectionHandles*& handles = SelectionHandlesSlot();
    if (!handles)
        handles = new VqSelectionHandles(inWindow, 0xFFFFFF, caption, 0, size, locked);
    else
        handles->Reset(inWindow, 0xFFFFFF, caption, 0, size, locked);
    return handles;
}

// ---- Events ----

void foContainer::HandleEvent(VqItemEvent& event, int32_t kind) {
    if (kind == 0) {
        VqItem::HandleEvent(event, kind);
        return;
    }
    if (event.message == kMouseMove) {
        foDocument* document = GetFoDocument();
        int16_t cursor = kCursorArrow;
        if (!DocumentReadOnly()) {
            if (IsSizeLocked()) {
                cursor = IsLocationLocked() ? kCursorArrow : kCursorMove;
            } else {
                cursor = kCursorMove;
                // The handles are asked only when this is the sole selected item; otherwise the
                // move cursor stands for the whole area.
                if (document && document->GetSelection().IsOnlySelected(this) && event.window) {
                    VqSelectionHandles* handles = MakeSelectionHandles(*event.window);
                    cursor = static_cast<int16_t>(
                        CursorForHandle(handles->HitTest(event.GetPoint(), nullptr)));
                }
                // Only the move cursor is replaced: a locked location rules out moving, while the
                // resize cursors over the handles still apply.
                if (cursor == kCursorMove && IsLocationLocked())
                    cursor = kCursorLocked;
            }
        }
        if (document)
            document->SetCursor(cursor);
        event.SetResult(0);
        return;
    }
    if (event.message == kLeftButtonDown) {
        // When a tracker ran, the parent is redrawn, since a smaller container uncovers part of
        // it, and the click ends here. Otherwise the base handles the button.
        if (RunResizeTracker(event.window, event.GetPoint())) {
            if (VqItem* parent = GetParent(0))
                parent->Invalidate(1, nullptr);
            event.SetResult(0);
            return;
        }
    }
    VqItem::HandleEvent(event, kind);
}

VqTracker* foContainer::NewResizeTracker(VqWindow*, const VqPoint&) {
    if (DocumentReadOnly() || IsSizeLocked())
        return nullptr;
    if (!IsLineItem() && (IsKeyDown(VK_CONTROL) || GetAspectRatio(nullptr)))
        return GetEngineServices().NewItemAspectResizeTracker(this);
    return GetEngineServices().NewItemResizeTracker(this);
}
