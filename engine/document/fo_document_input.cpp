// The engine document's input: hit testing through the main text, routed events, the move
// tracker and the exclusive (active) state.
#include "fo_document.h"

#include "vq_engine_services.h"
#include "vq_item_attributes.h"
#include "vq_item_event.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_selection.h"
#include "vq_window.h"

namespace {
constexpr uint32_t kKeyDown = 256;
constexpr uint32_t kLeftButtonDown = 513;
constexpr uint32_t kLayoutChanged = 1026;
// Page up, page down, end and home: the main text scrolls the document for them.
bool IsPageKey(uintptr_t key) {
    return key >= 33 && key <= 36;
}
} // namespace

// Children found by the base class win. A hit on the document itself does not count; the main text
// is tried instead.
VqItem* foDocument::HitTest(const VqPoint& point) {
    VqItem* hit = VqDocument::HitTest(point);
    if (hit && hit != this)
        return hit;
    VqWindow* window = GetWindow(0);
    if (!window)
        return nullptr;
    const VqRect bounds = window->RawBounds();
    const VqPoint origin = window->GetOrigin();
    // From window to document coordinates: with the bounds at 10 and the origin at 200, a point at
    // 50 becomes 240.
    const int64_t x = static_cast<int64_t>(point.x) - bounds.left + origin.x;
    const int64_t y = static_cast<int64_t>(point.y) - bounds.top + origin.y;
    // The document's own size, not the extent of its children.
    VqPoint size;
    VqItem::GetSize(size);
    // The right and bottom edges still count as inside.
    if (x < 0 || y < 0 || x > size.x || y > size.y)
        return nullptr;
    VqKitText* main = GetMainText();
    if (!main)
        return nullptr;
    // The main text gets the unconverted point. If it finds nothing, it is the hit itself, so any
    // point within the document's size lands on it, margins included.
    VqItem* inText = main->HitTest(point);
    return inText ? inText : main;
}

void foDocument::HandleEvent(VqItemEvent& event, int32_t kind) {
    if (kind == 0) {
        VqDocument::HandleEvent(event, kind);
        return;
    }
    switch (event.message) {
    case kKeyDown:
        if (IsPageKey(event.wParam)) {
            if (VqKitText* main = GetMainText())
                main->HandleEvent(event, kind);
            // Marked handled even without a main text, so the base class never sees a page key of
            // nonzero kind.
            event.handled = 1;
            return;
        }
        break;
    // The click is consumed for each nonzero kind, but only kind 2 starts the tracker.
    case kLeftButtonDown: {
        event.handled = 1;
        if (kind == 2)
            RunResizeTracker(event.window, event.GetPoint());
        return;
    }
    case kLayoutChanged:
        RecalculateSize();
        event.handled = 1;
        return;
    default:
        break;
    }
    VqDocument::HandleEvent(event, kind);
}

void foDocument::HandleNotification(VqItemEvent& event, int32_t kind) {
    // The base class runs first here, whereas HandleEvent answers the same message without it when
    // kind is nonzero.
    VqDocument::HandleNotification(event, kind);
    if (event.message == kLayoutChanged)
        RecalculateSize();
}

VqTracker* foDocument::NewResizeTracker(VqWindow* window, const VqPoint& point) {
    if (!window)
        window = GetWindow(1);
    VqItem* front = nullptr;
    const VqItemList children = GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        // The search stops at the first child under the point, selected or not. An unselected
        // child found there prevents the move even if a selected one lies further down the list.
        if (child->ContainsPoint(child->PointFromWindow(point, *window))) {
            front = child;
            break;
        }
    }
    if (!front || !GetSelection().Contains(front) || FindAttribute(VqReadOnlyAttribute::kId))
        return nullptr;
    // The tracker gets the whole selection, not just the child under the point.
    return GetEngineServices().NewItemMoveTracker(GetSelection().GetItemList());
}

void foDocument::AcquireExclusive() {
    VqDocument::AcquireExclusive();
    if (VqItem* first = GetSelection().GetFirst())
        SendStyleInfo(first, 1);
    VqKitText* text = GetActiveText();
    if (!text)
        return;
    VqWindow* window = GetWindow(0);
    HWND__* shown = window ? window->GetHandle() : nullptr;
    VqEngineServices& services = GetEngineServices();
    // Three cases follow. An editable text becomes active with highlight and caret; with editing
    // disabled it stays inactive and shows the highlight but no caret; a merely read-only document
    // gets neither, and its highlight is left untouched.
    const int editingOff = services.IsEditingDisabled(shown) ? 1 : 0;
    const int editable = !editingOff && !services.IsDocumentReadOnly(shown);
    text->SetInactive(editable ? 0 : 1);
    if (editable || editingOff)
        text->ShowHighlight(1);
    text->ShowCaret(editable ? 1 : 0);
    text->Invalidate(1, nullptr);
}

// Takes back highlight, caret and activity whichever case AcquireExclusive chose. The active text
// is looked up after the base class has released.
void foDocument::ReleaseExclusive() {
    VqDocument::ReleaseExclusive();
    VqKitText* text = GetActiveText();
    if (!text)
        return;
    text->ShowHighlight(0);
    text->ShowCaret(0);
    text->SetInactive(1);
}
