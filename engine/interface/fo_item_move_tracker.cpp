/*
 * Drags items over a document window and handles the outline, cursor, host notices and automatic
 * scrolling. A drag starts with a notice to the document, each pointer move puts the timer back to
 * the long delay, and a timer tick may scroll the view one step and redraw the outline. Calls into
 * the document can take the items away, so ItemsAlive is asked again after each notice or scroll
 * before the items are used further. The hotspot variant adds only a repaint when the drag ends.
 */
#include "fo_item_move_tracker.h"

#include "engine_cursors.h"
#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_item_iterator.h"
#include "vq_kit_text.h"

namespace {

constexpr int16_t kCursorMove = 3;
constexpr int16_t kCursorNotAllowed = 9;
constexpr int32_t kScrollByLines = 2;
constexpr int32_t kScrollByPixels = 3;
constexpr int32_t kNoCaption = 3;

// Edges inclusive.
bool Inside(const VqPoint& p, const VqRect& r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

const VqMilliseconds foItemMoveTracker::kScrollDelay(250);
const VqMilliseconds foItemMoveTracker::kScrollRepeat(50);

foItemMoveTracker::foItemMoveTracker(const VqItemList& items) : VqItemMoveTracker(items, nullptr) {
    StartTimer(kScrollDelay);
}

int32_t foItemMoveTracker::BeginTracking(VqWindow* window, const VqPoint& point) {
    VqItem* first = FirstItem();
    if (!first)
        return 0;
    if (VqDocument* document = first->GetDocument(0)) {
        document->OnItemsDragged();
        // The notice may have ended the items' life, so the base class must not start on them, and
        // first is not used again.
        if (!ItemsAlive())
            return 0;
    }
    return VqItemMoveTracker::BeginTracking(window, point);
}

int32_t foItemMoveTracker::TrackMove(VqWindow& window, const VqPoint& point) {
    const int32_t result = VqItemMoveTracker::TrackMove(window, point);
    StartTimer(kScrollDelay);
    return result;
}

void foItemMoveTracker::AddItemFrame(VqItem* item, VqWindow& window) {
    if (auto* frame = dynamic_cast<VqFrameContainer*>(item)) {
        VqKitText* caption = frame->GetText();
        if (caption && frame->GetCaptionPosition() != kNoCaption) {
            VqRect bounds;
            caption->GetBounds(bounds);
            AddRect(caption->RectToWindow(bounds, window));
        }
    }
    VqItemMoveTracker::AddItemFrame(item, window);
}

void foItemMoveTracker::ShowFrame(int show) {
    VqItemMoveTracker::ShowFrame(show);
    VqDocument* document = FirstDocument();
    const bool readOnly = document && document->IsReadOnly();
    HICON__* cursor =
        GetEngineServices().GetEngineCursor(show && !readOnly ? kCursorMove : kCursorNotAllowed);
    SetCursorUser(cursor ? new VqCursorUser(cursor, 0) : nullptr);
}

void foItemMoveTracker::OnTimer() {
    // Set before the tests, so a tick that returns early still leaves the next one due.
    StartTimer(kScrollRepeat);
    if (IsHidden() || IsBelowThreshold() || !ItemsAlive())
        return;
    auto* document = dynamic_cast<foDocument*>(FirstDocument());
    VqWindow* window = document ? FirstItem()->GetWindow(0) : nullptr;
    VqWindow* start = GetStartWindow();
    if (!window || !start)
        return;
    const VqRect b = window->Bounds();
    const VqPoint p = window->ScreenToClient(GetCurrentPoint());
    int32_t dx = 0;
    int32_t dy = 0;
    // In a window from 0 to 400, x = 385 is past 380 and gives dx = -1. The left test comes later
    // and wins where both zones overlap.
    if (p.x > b.right - kScrollZone)
        dx = -1;
    if (p.x < b.left + kScrollZone)
        dx = 1;
    if (p.y > b.bottom - kScrollZone)
        dy = -1;
    if (p.y < b.top + kScrollZone)
        dy = 1;
    if (dx == 0 && dy == 0)
        return;
    const VqRect inner(b.left + kPixelZone, b.top + kPixelZone, b.right - kPixelZone,
                       b.bottom - kPixelZone);
    // In that window 385 is within 390 and scrolls by pixels, 395 by lines. One unit serves both
    // axes.
    const int32_t unit = Inside(p, inner) ? kScrollByPixels : kScrollByLines;
    const VqPoint before = window->GetOrigin();
    // The outline comes off before the picture under it moves, or its traces would scroll along.
    EraseFrame(*start);
    // Scrolling and the notice call the host, which may take the items away.
    document->ScrollTo(unit, dx, dy);
    if (!ItemsAlive())
        return;
    document->OnItemsDragged();
    if (!ItemsAlive())
        return;
    // The limits shift by the distance the view really moved, not by the step asked for.
    OffsetLimits(before - window->GetOrigin());
    MoveFrame(ClampToLimits(VqPoint()));
    DrawFrame(*start);
}

int32_t foWackyInvalidateMoveTracker::EndTracking(VqWindow& window, const VqPoint& point) {
    if (ItemsAlive()) {
        VqItemListIterator it(&GetItems());
        for (VqItem* item = it.First(); item; item = it.Next())
            item->Invalidate(1, nullptr);
    }
    return foItemMoveTracker::EndTracking(window, point);
}
