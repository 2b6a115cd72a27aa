/*
 * Drags an outline around a list of items and turns the release into one move command.
 * BeginTracking collects the outline and the limits, TrackMove shows, hides and shifts the
 * outline, and EndTracking compares its final place with the first one. Two flags steer this:
 * belowThreshold_ holds everything back until the pointer has moved far enough, and hidden_ tells
 * whether the outline is on screen. Host code can run in between, so the methods check that the
 * items still exist before they go on.
 */
#include "vq_item_move_tracker.h"

#include "vq_doc_drag_drop.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterator.h"

#include <cstdlib>

namespace {

constexpr int16_t kMoveUndoName = 2004;

// Edges inclusive.
bool Inside(const VqPoint& p, const VqRect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

int64_t Distance(int32_t a, int32_t b) {
    // Subtracting in 64 bits keeps coordinates at opposite ends of the range from overflowing.
    return std::llabs(static_cast<int64_t>(a) - b);
}

} // namespace

VqItemMoveTracker::VqItemMoveTracker(const VqItemList& items, VqCursorUser* guard) : items_(items) {
    SetCursorUser(guard);
    live_.Reserve(items_.GetCount());
    VqItemListIterator it(&items_);
    for (VqItem* item = it.First(); item; item = it.Next())
        live_.Add(item);
}

VqItemMoveTracker::~VqItemMoveTracker() {
    // An exception leaving a destructor would end the program, so a failing EndDrag is swallowed.
    // The reference is empty when no drag was started here, and then nothing is ended.
    try {
        auto* document = static_cast<VqDocument*>(dragDocument_.Get());
        if (VqDocDragDrop* dragDrop = document ? document->GetDropTarget() : nullptr)
            dragDrop->EndDrag();
    } catch (...) {
    }
}

VqItem* VqItemMoveTracker::FirstItem() const {
    return live_.Count() ? live_.At(0) : nullptr;
}

bool VqItemMoveTracker::ItemsAlive() const {
    for (size_t i = 0; i < live_.Count(); ++i)
        if (!live_.At(i))
            return false;
    // An empty list counts as not alive, which makes BeginTracking return 0 for it.
    return live_.Count() != 0;
}

VqDocument* VqItemMoveTracker::FirstDocument() const {
    VqItem* first = FirstItem();
    return first ? first->GetDocument(0) : nullptr;
}

int32_t VqItemMoveTracker::BeginTracking(VqWindow* window, const VqPoint& point) {
    if (!ItemsAlive())
        return 0;
    if (!window)
        throw VqException();
    VqDocument* document = FirstDocument();
    VqDocDragDrop* dragDrop = document ? document->GetDropTarget() : nullptr;
    if (dragDrop && dragDrop->BeginDrag() != 0) {
        // Without a drag the items still move inside the window; they just cannot leave it.
        dragDrop->EndDrag();
        dragDrop = nullptr;
    }
    // Recorded only once BeginDrag has succeeded, so the destructor ends no drag that this tracker
    // failed to start.
    if (dragDrop)
        dragDocument_.Set(document);
    VqItemListIterator it(&items_);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (dragDrop)
            dragDrop->AddItemToDrag(item);
        AddItemFrame(item, *window);
    }
    limits_.reset(NewLimits());
    // The box is taken after the loop above has added each item's frame. The copy in initialRect_
    // stays as it is, for EndTracking to measure the move against.
    frameRect_ = GetFrameRegion().GetBox();
    initialRect_ = frameRect_;
    hidden_ = 1;
    belowThreshold_ = 1;
    lastAccepted_ = point;
    return VqTracker::BeginTracking(window, point);
}

void VqItemMoveTracker::AddItemFrame(VqItem* item, VqWindow& window) {
    VqRect bounds;
    item->GetBounds(bounds);
    AddRect(item->RectToWindow(bounds, window));
}

VqRect* VqItemMoveTracker::NewLimits() {
    VqItem* first = FirstItem();
    if (!first)
        throw VqNullObject();
    return new VqRect(ItemPlacementLimits(*first));
}

void VqItemMoveTracker::ShowFrame(int show) {
    VqWindow* start = GetStartWindow();
    if (!start)
        throw VqException();
    hidden_ = show ? 0 : 1;
    if (show) {
        DrawFrame(*start);
    } else {
        EraseFrame(*start);
        // Hiding also lifts the threshold, so an outline that comes back does not wait for another
        // 7 pixels.
        belowThreshold_ = 0;
    }
}

VqPoint VqItemMoveTracker::ClampToLimits(VqPoint d) const {
    const VqRect& limits = *limits_;
    const VqRect& frame = frameRect_;
    // In this order: the right and bottom edges win over the left and top ones.
    if (static_cast<int64_t>(frame.top) + d.y < limits.top)
        d.y = limits.top - frame.top;
    if (static_cast<int64_t>(frame.left) + d.x < limits.left)
        d.x = limits.left - frame.left;
    if (static_cast<int64_t>(frame.bottom) + d.y > limits.bottom)
        d.y = limits.bottom - frame.bottom;
    if (static_cast<int64_t>(frame.right) + d.x > limits.right)
        d.x = limits.right - frame.right;
    return d;
}

void VqItemMoveTracker::MoveFrame(const VqPoint& offset) {
    // The rectangle and the region have to shift together: clamping and the final offset use the
    // first, drawing uses the second.
    frameRect_ = frameRect_ + offset;
    OffsetFrame(offset);
}

void VqItemMoveTracker::OffsetLimits(const VqPoint& offset) {
    if (limits_)
        *limits_ = *limits_ + offset;
}

int32_t VqItemMoveTracker::TrackMove(VqWindow& window, const VqPoint&) {
    if (!ItemsAlive())
        return 0;
    VqWindow* start = GetStartWindow();
    if (!start || !limits_)
        throw VqException();
    // The tracker's last screen point is converted for the start window, because the limits and
    // the frame are in that window's client coordinates while the window passed in may be another
    // one.
    const VqPoint p = start->ScreenToClient(GetLastPoint());
    const bool startWindow = window.GetHandle() == start->GetHandle();
    if (!hidden_ && (!Inside(p, *limits_) || !startWindow)) {
        // The outline is taken off the screen before HandOver lets other code run.
        ShowFrame(0);
        VqDocument* document = FirstDocument();
        if (VqDocDragDrop* dragDrop = document ? document->GetDropTarget() : nullptr) {
            dragDrop->HandOver(*limits_, GetFrameRegion());
            // The drag ran the host's and other windows' code.
            if (!ItemsAlive())
                return 0;
        }
    }
    if (belowThreshold_) {
        const VqPoint from = start->ScreenToClient(GetStartPoint());
        // One direction is enough: a move of 7 by 0 passes, one of 6 by 6 does not.
        if (Distance(p.x, from.x) >= kMinimumMoveX || Distance(p.y, from.y) >= kMinimumMoveY)
            belowThreshold_ = 0;
    }
    if (!belowThreshold_) {
        // A returning outline is shown at its old place first; the step below then moves it to the
        // pointer in the same call.
        if (Inside(p, *limits_) && hidden_ && startWindow)
            ShowFrame(1);
        if (!hidden_) {
            const VqPoint d = ClampToLimits(p - lastAccepted_);
            if (d != VqPoint()) {
                // Erasing comes before MoveFrame, while the region still matches what is on
                // screen.
                EraseFrame(*start);
                MoveFrame(d);
                DrawFrame(*start);
                lastAccepted_ = p;
            }
        }
    }
    return 1;
}

int32_t VqItemMoveTracker::EndTracking(VqWindow&, const VqPoint&) {
    if (belowThreshold_ || hidden_ || !ItemsAlive())
        return 0;
    VqWindow* start = GetStartWindow();
    if (!start)
        throw VqException();
    EraseFrame(*start);
    // Scrolling counts as movement, so a view that scrolled under a still pointer can move the
    // items too. With a frame left of 40, a scroll delta of 5 and an initial left of 10, the
    // offset is 35.
    const VqRect moved = frameRect_ + ScrollDelta();
    // Argument 1 asks for a document that must exist, unlike the 0 in FirstDocument, whose result
    // is tested for null.
    VqDocument* document = FirstItem()->GetDocument(1);
    if (document->IsReadOnly() || moved == initialRect_)
        return 0;
    const VqPoint offset = moved.TopLeft() - initialRect_.TopLeft();
    document->ExecuteCommand(new VqItemMoveCommand(&items_, offset, kMoveUndoName));
    return 1;
}
