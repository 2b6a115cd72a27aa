// The base item's keys (arrow-key nudge and resize, Delete), hit testing and resize tracking.
#include "vq_item.h"

#include "vq_document.h"
#include "vq_engine_services.h"
#include "vq_geometry_prop.h"
#include "vq_item_commands.h"
#include "vq_item_iterators.h"
#include "vq_key_state.h"
#include "vq_layout_attributes.h"
#include "vq_tracker.h"

#include <memory>

namespace {
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr uintptr_t kKeyLeft = 37;
constexpr uintptr_t kKeyUp = 38;
constexpr uintptr_t kKeyRight = 39;
constexpr uintptr_t kKeyDown = 40;
constexpr uintptr_t kKeyDelete = 46;
} // namespace

// Answers 1 for a key it took and 0 for any other. Changes go through document commands, so
// without a document none is executed, yet Delete and the arrow keys still count as handled.
int VqItem::HandleKey(VqItemEvent& event) {
    const int shift = IsKeyDown(kKeyShift);
    const int32_t step = IsKeyDown(kKeyControl) ? 10 : 1;
    VqGeometryProp block;
    geometry_->GetHints(block.left, block.top, block.right, block.bottom);
    block.asked = 0;

    if (event.wParam == kKeyDelete) {
        if (VqDocument* document = GetDocument(0))
            document->ExecuteCommand(GetItemCommands().NewOrphanItemCommand(
                GetParent(1), this, nullptr, VqItemCommands::kUndoDelete));
        event.SetResult(1);
        return 1;
    }
    // The arrow codes run from 37 to 40 without a gap, so one range test covers them; Delete (46)
    // lies outside and had to be taken above.
    if (event.wParam < kKeyLeft || event.wParam > kKeyDown)
        return 0;

    // Left is the starting value, so the switch needs no case for it.
    int32_t direction = VqGeometry::kLeft;
    switch (event.wParam) {
    case kKeyUp:
        direction = VqGeometry::kUp;
        break;
    case kKeyRight:
        direction = VqGeometry::kRight;
        break;
    case kKeyDown:
        direction = VqGeometry::kDown;
        break;
    default:
        break;
    }
    const bool vertical = direction == VqGeometry::kUp || direction == VqGeometry::kDown;
    VqDocument* document = GetDocument(0);

    if (shift) {
        VqPoint size;
        // Left and up pass a negative step: Shift, Control and Left together give -10.
        const int32_t signedStep =
            direction == VqGeometry::kLeft || direction == VqGeometry::kUp ? -step : step;
        geometry_->ResizeStep(*this, direction, signedStep, size);
        if (document) {
            VqRect bounds;
            GetBounds(bounds);
            // The top left corner stays put: bounds (20, 30, 120, 80) with a new size of 101 by 50
            // become (20, 30, 121, 80).
            const VqRect rect(bounds.left, bounds.top, bounds.left + size.x, bounds.top + size.y);
            document->ExecuteCommand(GetItemCommands().NewSetItemBoundsCommand(
                this, rect, VqItemCommands::kUndoResize, 0));
        }
    } else if (geometry_->Nudge(*this, direction, step)) {
        VqPoint offset;
        switch (direction) {
        case VqGeometry::kLeft:
            offset = VqPoint(-step, 0);
            break;
        case VqGeometry::kUp:
            offset = VqPoint(0, -step);
            break;
        case VqGeometry::kRight:
            offset = VqPoint(step, 0);
            break;
        default:
            offset = VqPoint(0, step);
            break;
        }
        // Both flags are set before the move command runs, so they are in place for any layout it
        // causes.
        if (IsAnchoredToText()) {
            if (auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
                    FindAttribute(VqVerticalPositionAttribute::kId))) {
                position->reanchorPending = 1;
                position->anchorOnLoad = 1;
            }
        }
        if (document)
            document->ExecuteCommand(
                GetItemCommands().NewItemMoveCommand(this, offset, VqItemCommands::kUndoMove));
    } else if (vertical && block.top.kind == VqGeometryHint::kAnchored) {
        // Reached when Nudge refused a vertical step: the anchored top value moves instead. A step
        // up that would go below 0 is dropped whole, so from 6 a step of 10 leaves 6 while a step
        // of 1 gives 5.
        if (direction == VqGeometry::kDown)
            block.top.value += step;
        else if (block.top.value - step >= 0)
            block.top.value -= step;
        block.asked = VqGeometryProp::kTopValue;
        if (document)
            document->ExecuteCommand(GetItemCommands().NewSetItemGeometryCommand(
                document, this, block, VqItemCommands::kUndoResize));
    }
    // Arrow keys leave the event's result as it was, whereas Delete sets it to 1.
    event.handled = 1;
    return 1;
}

// Depth first: the deepest item under the point wins, and among siblings the first in visual
// order. Children get the original window point because each converts it itself. A child is asked
// only when the point is inside this item, so a part that sticks out is not hit.
VqItem* VqItem::HitTest(const VqPoint& point) {
    VqWindow* window = GetPaintWindow(1);
    const VqPoint p = PointFromWindow(point, *window);
    VqRect bounds;
    GetBounds(bounds);
    // The right and bottom edges count as inside: with bounds from 0 to 100, x = 100 hits and 101
    // misses.
    if (p.x < bounds.left || p.x > bounds.right || p.y < bounds.top || p.y > bounds.bottom)
        return nullptr;
    if (children_) {
        VisOrderIterator it(this);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (VqItem* hit = child->HitTest(point))
                return hit;
        }
    }
    return this;
}

VqTracker* VqItem::NewResizeTracker(VqWindow*, const VqPoint&) {
    // An item without a parent gets no tracker, and RunResizeTracker then answers 0.
    if (!GetParent(0))
        return nullptr;
    return GetEngineServices().NewItemResizeTracker(this);
}

int32_t VqItem::RunResizeTracker(VqWindow* window, const VqPoint& point) {
    std::unique_ptr<VqTracker> tracker(NewResizeTracker(window, point));
    if (!tracker)
        return 0;
    return tracker->Track(window, point);
}
