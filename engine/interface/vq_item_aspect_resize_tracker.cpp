/*
 * Computes resize bounds that keep a fixed width to height ratio, replacing the free edge movement
 * of the base tracker. The constructor takes the ratio once from the item's natural size, and
 * ComputeBounds then works from the handles' current bounds, the limits and the minimum size. It
 * first confines the pointer, then derives one side from the other according to whether a corner
 * or an edge is dragged. The base tracker calls it on each move and redraws when it reports a
 * change.
 */
#include "vq_item_aspect_resize_tracker.h"

#include "vq_exception.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>

namespace {

// Toward zero, saturated at the 32-bit range (not a number: 0).
int32_t Trunc(double value) {
    // NaN is the one value that differs from itself. It and the out-of-range values are caught
    // before the cast, which is undefined for them.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

VqPoint NaturalSize(VqItem* item) {
    VqPoint size;
    if (item)
        item->GetAspectRatio(&size);
    return size;
}

} // namespace

VqItemAspectResizeTracker::VqItemAspectResizeTracker(VqItem* item)
    : VqItemResizeTracker(item), natural_(NaturalSize(item)) {
    if (natural_.x == 0 && natural_.y == 0)
        throw VqException();
    // With one side zero, ratio_ stays 0 and ComputeBounds hands over to the base class before any
    // division by it.
    if (natural_.x != 0 && natural_.y != 0)
        ratio_ = static_cast<float>(natural_.x) / static_cast<float>(natural_.y);
}

int VqItemAspectResizeTracker::ComputeBounds(const VqPoint& point, VqRect& out) {
    if (natural_.x == 0 || natural_.y == 0)
        return VqItemResizeTracker::ComputeBounds(point, out);
    const VqRect before = GetHandles().GetBounds();
    const VqRect& limits = GetLimitsRect();
    const double k = ratio_;
    int32_t left = before.left;
    int32_t top = before.top;
    int32_t right = before.right;
    int32_t bottom = before.bottom;

    VqPoint q = point;
    q.x = std::min(std::max(q.x, limits.left), limits.right);
    q.y = std::min(std::max(q.y, limits.top), limits.bottom);

    const VqPoint minimum = MinimumSize();
    int32_t w = minimum.x;
    int32_t h = minimum.y;
    // The smaller minimum side is kept and the other follows from the ratio, plus 1 to make up for
    // the truncation. A 10 by 10 minimum becomes 21 by 10 at ratio 2, and 10 by 21 at ratio 0.5.
    if (k > 1.0)
        w = Trunc(h * k) + 1;
    else
        h = Trunc(w / k) + 1;

    const int32_t handle = GetHandle();
    // The pointer is kept where the minimum size holds.
    switch (handle) {
    // Handles 1 to 3 move the top edge and 5 to 7 the bottom one; the second switch does the same
    // for left (1, 7, 8) and right (3 to 5). A corner is therefore held in both directions.
    case 1:
    case 2:
    case 3:
        q.y = std::min(q.y, bottom - h);
        break;
    case 5:
    case 6:
    case 7:
        q.y = std::max(q.y, top + h);
        break;
    default:
        break;
    }
    switch (handle) {
    case 1:
    case 7:
    case 8:
        q.x = std::min(q.x, right - w);
        break;
    case 3:
    case 4:
    case 5:
        q.x = std::max(q.x, left + w);
        break;
    default:
        break;
    }

    switch (handle) {
    case 1:
    case 3:
    case 5:
    case 7: {
        const bool leftSide = handle == 1 || handle == 7;
        const bool topSide = handle == 1 || handle == 3;
        const int32_t W = leftSide ? right - q.x : q.x - left;
        const int32_t H = topSide ? bottom - q.y : q.y - top;
        // The side that asks for the larger rectangle leads. At ratio 2 a request of 100 by 40
        // compares 80 with 100, so the width leads and the height becomes 50.
        const bool widthLeads = std::llabs(Trunc(H * k)) < std::llabs(W);
        // The corner opposite the handle stays.
        if (widthLeads) {
            if (topSide)
                top = std::max(bottom - Trunc(W / k), limits.top);
            else
                bottom = std::min(top + Trunc(W / k), limits.bottom);
            // The width is worked out again from the height that the limits allowed. If only 30 of
            // the wanted 50 fit, the width drops from 100 to 60 and the ratio holds.
            const int32_t width = Trunc((bottom - top) * k);
            if (leftSide)
                left = right - width;
            else
                right = left + width;
        } else {
            if (leftSide)
                left = std::max(right - Trunc(H * k), limits.left);
            else
                right = std::min(left + Trunc(H * k), limits.right);
            const int32_t height = Trunc((right - left) / k);
            if (topSide)
                top = bottom - height;
            else
                bottom = top + height;
        }
        break;
    }
    case 2:
    case 6: {
        int32_t H = handle == 2 ? bottom - q.y : q.y - top;
        int32_t W = Trunc(H * k);
        const int32_t c = (left + right) / 2;
        const int32_t W0 = W;
        // When one side overruns, the width shrinks to twice the distance from the centre to that
        // limit, and the height follows. Centre 50 and left limit 20 give width 60 and, at ratio
        // 2, height 30.
        if (c - W0 / 2 < limits.left) {
            W = 2 * (c - limits.left);
            H = Trunc(W / k);
        }
        if (c + W0 / 2 > limits.right) {
            W = 2 * (limits.right - c);
            H = Trunc(W / k);
        }
        if (handle == 2)
            top = bottom - H;
        else
            bottom = top + H;
        left = c - W / 2;
        right = c + W / 2;
        break;
    }
    case 4:
    case 8: {
        // The same scheme turned by a quarter: the width follows the pointer, and the height
        // spreads around the horizontal centre line.
        int32_t W = handle == 4 ? q.x - left : right - q.x;
        int32_t H = Trunc(W / k);
        const int32_t c = (top + bottom) / 2;
        const int32_t H0 = H;
        if (c - H0 / 2 < limits.top) {
            H = 2 * (c - limits.top);
            W = Trunc(H * k);
        }
        if (c + H0 / 2 > limits.bottom) {
            H = 2 * (limits.bottom - c);
            W = Trunc(H * k);
        }
        if (handle == 4)
            right = left + W;
        else
            left = right - W;
        top = c - H / 2;
        bottom = c + H / 2;
        break;
    }
    default:
        break;
    }
    out = VqRect(left, top, right, bottom);
    return out != before;
}
