// VqItemMoveTracker: moves a list of items by dragging the outline of their bounds.
//
// The outline appears once the pointer went 7 pixels or more from the press (horizontally or
// vertically) and stays inside the limits (the area the first item's parent lets its children
// be placed in, in client coordinates of the start window), clamped so that it never leaves
// them. Leaving the limits or the start window hides it and hands the drag over to the
// document's drag and drop (VqDocDragDrop), which carries the items to other windows; coming
// back shows it again. A release with the outline shown somewhere new executes one
// VqItemMoveCommand (undo name 2004) on the first item's document.
//
// The host may change the document during the drag (its callbacks run from the hand-over and
// from subclasses' notices): items that are gone end the tracking without a command.
// Threads: the thread that tracks.
#pragma once

#include "vq_frame_tracker.h"
#include "vq_item_list.h"
#include "vq_live_items.h"
#include "vq_rect.h"

#include <memory>

class VqCursorUser;
class VqDocument;
class VqItem;

class VqItemMoveTracker : public VqFrameTracker {
public:
    // The least move that shows the outline, each way.
    static constexpr int32_t kMinimumMoveX = 7;
    static constexpr int32_t kMinimumMoveY = 7;

    // Keeps a copy of the list (its items must exist when tracking begins) and takes over the
    // cursor guard (owned; null allowed).
    VqItemMoveTracker(const VqItemList& items, VqCursorUser* guard);
    // Disposes of the drag it started on the document's drag and drop. Never throws.
    ~VqItemMoveTracker() override;

    // Starts a drag on the first item's document (when it has drag and drop) with every item,
    // gathers the items' outlines and the limits; nothing is drawn yet. 0 for an empty list.
    int32_t BeginTracking(VqWindow* window, const VqPoint& point) override;
    // Shows, hides (with the hand-over) and moves the outline; 0 when an item is gone.
    int32_t TrackMove(VqWindow& window, const VqPoint& point) override;
    // 1 when a command moved the items by the outline's offset plus the scroll since the
    // start; 0 when the outline never showed or is hidden, ends where it began, the document
    // is read-only or an item is gone. An item without document raises VqNullObject.
    int32_t EndTracking(VqWindow& window, const VqPoint& point) override;

    // Own slots, in order.
    // Shows the outline (1) or hides it (0, which also ends the below-threshold state).
    // VqException without a start window.
    virtual void ShowFrame(int show);
    // A new rectangle (caller owns it): the first item's window bounds, or, when the item has a
    // parent, the parent's placement bounds mapped to the window. Empty window bounds raise
    // VqException.
    virtual VqRect* NewLimits();
    // Adds the item's bounds, mapped to the window, to the outline.
    virtual void AddItemFrame(VqItem* item, VqWindow& window);

    const VqItemList& GetItems() const { return items_; }
    // The limits; (0, 0, 0, 0) before tracking began.
    VqRect GetLimits() const { return limits_ ? *limits_ : VqRect(); }
    const VqRect& GetFrameRect() const { return frameRect_; }
    const VqRect& GetInitialRect() const { return initialRect_; }
    int32_t IsHidden() const { return hidden_; }
    int32_t IsBelowThreshold() const { return belowThreshold_; }

protected:
    // The first item, null when it is gone or the list is empty.
    VqItem* FirstItem() const;
    // Whether every item of the list still exists.
    bool ItemsAlive() const;
    // The first item's document, or null.
    VqDocument* FirstDocument() const;
    // The offset cut so that the outline's rectangle stays inside the limits.
    VqPoint ClampToLimits(VqPoint offset) const;
    // Moves the outline's rectangle and region (nothing drawn).
    void MoveFrame(const VqPoint& offset);
    void OffsetLimits(const VqPoint& offset);

private:
    VqItemList items_;
    VqLiveItems live_;               // the same items, to notice those that are gone
    VqItem::VqItemRef dragDocument_; // the document whose drag this tracker started
    std::unique_ptr<VqRect> limits_; // client coordinates of the start window
    VqRect frameRect_;               // the outline's bounding box, client coordinates
    VqRect initialRect_;             // frameRect_ when tracking began
    VqPoint lastAccepted_;           // client coordinates
    int32_t hidden_ = 1;
    int32_t belowThreshold_ = 1;
};
