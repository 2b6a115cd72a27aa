// foItemMoveTracker: the engine document's move tracker. Beside VqItemMoveTracker it tells the
// host that items are being dragged (event 604), outlines a frame's caption with the frame,
// shows the move cursor (or the not-allowed one while the outline is hidden or the document is
// read-only), and scrolls the view while the pointer rests near the window's edge: 250 ms after
// the pointer stopped, then every 50 ms, by a pixel when the pointer is 10 pixels or more
// inside the edge, else by a line.
//
// foWackyInvalidateMoveTracker: the same for the hotspots of a media item, which redraws every
// moved item when the button is released, so the picture under them is painted again.
// Threads: the thread that tracks.
#pragma once

#include "vq_item_move_tracker.h"
#include "vq_time.h"

class foItemMoveTracker : public VqItemMoveTracker {
public:
    // The first automatic scroll, and each next one.
    static const VqMilliseconds kScrollDelay;
    static const VqMilliseconds kScrollRepeat;
    // The distance from the window's edge within which the view scrolls, and the inset within
    // which it scrolls by pixels rather than lines.
    static constexpr int32_t kScrollZone = 20;
    static constexpr int32_t kPixelZone = 10;

    // On a copy of the items (usually the selection's), without a cursor guard; the timer runs
    // with the first delay.
    explicit foItemMoveTracker(const VqItemList& items);

    // Tells the first item's document (event 604), then VqItemMoveTracker's; 0 when the host
    // took the items away meanwhile.
    int32_t BeginTracking(VqWindow* window, const VqPoint& point) override;
    // VqItemMoveTracker's, then the timer starts again with the first delay.
    int32_t TrackMove(VqWindow& window, const VqPoint& point) override;
    // One automatic scroll step, when the outline is shown and the pointer is near an edge.
    void OnTimer() override;
    // VqItemMoveTracker's, then the move or the not-allowed cursor.
    void ShowFrame(int show) override;
    // A frame's shown caption first, then the item.
    void AddItemFrame(VqItem* item, VqWindow& window) override;
};

class foWackyInvalidateMoveTracker : public foItemMoveTracker {
public:
    explicit foWackyInvalidateMoveTracker(const VqItemList& items) : foItemMoveTracker(items) {}
    ~foWackyInvalidateMoveTracker() override = default;

    // Every item invalidated (erasing), then VqItemMoveTracker's.
    int32_t EndTracking(VqWindow& window, const VqPoint& point) override;
};
