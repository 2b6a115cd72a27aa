/*
 * Carries one event's data and outcome through a dispatch. A point the sender left unset is worked
 * out from lParam on each read and not stored, so a later change to lParam shows in the next
 * answer.
 */
#include "vq_item_event.h"

#include "vq_exception.h"

VqItemEvent::VqItemEvent(uint32_t message, VqWindow* window, uintptr_t wParam, intptr_t lParam)
    : VqItemEvent(message, window, wParam, lParam, kUnsetPoint) {}

VqItemEvent::VqItemEvent(uint32_t message, VqWindow* window, uintptr_t wParam, intptr_t lParam,
                         const VqPoint& point)
    : window(window), message(message), wParam(wParam), lParam(lParam), point(point) {}

intptr_t VqItemEvent::SetResult(intptr_t value) {
    handled = 1;
    result = value;
    return value;
}

void VqItemEvent::SetTarget(VqItem* item) {
    if (target)
        throw VqException();
    target = item;
}

VqPoint VqItemEvent::GetPoint() const {
    if (point == kUnsetPoint) {
        // Signed words, as mouse messages carry them: a point left of the window stays there.
        const auto bits = static_cast<uintptr_t>(lParam);
        // The casts restore the sign: lParam 0x0014FFF6 gives x = -10 and y = 20.
        return {static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>((bits >> 16) & 0xFFFF)};
    }
    return point;
}
