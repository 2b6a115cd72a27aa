/*
 * Converts between four edge hints (distance, percentage, size or anchor) and an item's rectangle
 * inside its parent. ComputeBounds goes from hints to rectangle, using EdgePosition for edges with
 * a position and a size hint for the rest; UpdateFromBounds goes back through HintFromEdge, so
 * these two helpers must stay inverses. SetHints passes new hints through Normalize, which relies
 * on FitHintPair, while Nudge edits the stored values directly. Size hints have to hold their
 * value before percent hints are derived, because a percentage paired with a size refers to the
 * item's centre. Sums are formed in 64 bits and saturated when stored.
 */
#include "vq_geometry.h"

#include "vq_document.h"
#include "vq_item.h"
#include "vq_layout_attributes.h"
#include "vq_numbers.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr float kHundredth = 0.01f; // single precision, as the percent arithmetic has it
constexpr int32_t kWhole = 10000;   // 100 percent in hundredths
constexpr int32_t kOnePercent = 100;

// Adds in 64 bits so that a far edge plus a large size stops at the 32-bit limit instead of
// overflowing.
int32_t Add(int32_t a, int64_t b) {
    return SaturateToInt32(static_cast<int64_t>(a) + b);
}

// The parent's content rectangle (its bounds mapped to its inner coordinates), or an empty one
// without a parent or when the parent's bounds are empty.
VqRect ParentContentRect(const VqItem& item) {
    VqRect r;
    if (VqItem* parent = item.GetParent(0)) {
        VqRect bounds;
        parent->GetBounds(bounds);
        if (!bounds.IsEmpty())
            parent->GetContentRect(bounds, r);
    }
    return r;
}

// Only right and bottom are replaced, so left and top keep their values. Hints measured from the
// right or bottom are then distances from 32000.
void Unlimit(VqRect& r) {
    if (r.IsEmpty()) {
        r.right = VqGeometry::kUnlimited;
        r.bottom = VqGeometry::kUnlimited;
    }
}
} // namespace

VqGeometry::VqGeometry()
    : left_(VqGeometryHint::kAbsolute, 0), top_(VqGeometryHint::kAbsolute, 0),
      right_(VqGeometryHint::kSize, 0), bottom_(VqGeometryHint::kSize, 0) {}

// The right and bottom hints hold extents, not coordinates: the rectangle 10, 20, 110, 70 gives
// left 10, top 20, right 100, bottom 50.
VqGeometry::VqGeometry(const VqRect& bounds)
    : left_(VqGeometryHint::kAbsolute, bounds.left), top_(VqGeometryHint::kAbsolute, bounds.top),
      right_(VqGeometryHint::kSize, bounds.Width()),
      bottom_(VqGeometryHint::kSize, bounds.Height()) {}

VqGeometry::VqGeometry(const VqGeometryHint& left, const VqGeometryHint& top,
                       const VqGeometryHint& right, const VqGeometryHint& bottom)
    : left_(left), top_(top), right_(right), bottom_(bottom) {}

VqGeometry* VqGeometry::Clone() const {
    return new VqGeometry(*this);
}

// The stored hints can differ from the ones passed, since Normalize may change kinds and values
// using the item's current bounds and size limit. Read them back with GetHints when the result
// matters.
void VqGeometry::SetHints(VqItem& item, const VqGeometryHint& left, const VqGeometryHint& top,
                          const VqGeometryHint& right, const VqGeometryHint& bottom) {
    if (&left != &left_)
        left_ = left;
    if (&top != &top_)
        top_ = top;
    if (&right != &right_)
        right_ = right;
    if (&bottom != &bottom_)
        bottom_ = bottom;
    Normalize(item);
}

void VqGeometry::GetHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const {
    left = left_;
    top = top_;
    right = right_;
    bottom = bottom_;
}

// Measures inward from base: direction +1 adds the offset, -1 subtracts it. When it returns 0, p
// is untouched, and ComputeBounds relies on that because it presets each edge from R.
int VqGeometry::EdgePosition(int32_t base, int32_t extent, int32_t direction,
                             const VqGeometryHint& hint, const VqGeometryHint& other,
                             int32_t& p) const {
    if (hint.kind == VqGeometryHint::kSize || hint.kind == VqGeometryHint::kAnchored)
        return 0;
    int64_t position;
    if (hint.kind == VqGeometryHint::kPercent) {
        // Percent values are hundredths of a percent. A value of 2500 against an extent of 400
        // gives about 100.5 after the added half and truncates to 100, so a right edge with base
        // 400 lands at 300.
        const int32_t offset = TruncateToInt32(static_cast<double>(hint.value) *
                                                   static_cast<double>(kHundredth) * extent * 0.01 +
                                               0.5);
        position = static_cast<int64_t>(base) + static_cast<int64_t>(direction) * offset;
        if (other.kind == VqGeometryHint::kSize) {
            // The percentage places the centre of an item of known size.
            const int64_t s = other.value;
            // Half the size leads from the centre to the edge asked for. With extent 200, value
            // 5000 and size 40 the centre is 100; the left edge (base 0) becomes 80, and the right
            // edge (base 200, direction -1) becomes 120.
            position -= direction * (s / 2);
            if (direction > 0 && position + s > extent)
                position = extent - s;
            else if (direction < 0 && s > position)
                position = s;
        }
    } else {
        position = static_cast<int64_t>(base) + static_cast<int64_t>(direction) * hint.value;
    }
    // An edge cannot lie outside its own base: a negative distance, or a centred item reaching
    // past the start, ends at base.
    if (direction > 0)
        position = std::max<int64_t>(position, base);
    else
        position = std::min<int64_t>(position, base);
    p = SaturateToInt32(position);
    return 1;
}

// Each axis is solved in three steps: edges with a position hint, then the missing edge from the
// size hint, then the limits of R. width and height stay 0 when both edges have positions, which
// turns off the size-restoring step further down.
void VqGeometry::ComputeBounds(VqItem& item, const VqRect& r, VqRect& out) const {
    int32_t l = r.left;
    int32_t t = r.top;
    int32_t rt = r.right;
    int32_t b = r.bottom;
    const bool leftDone = EdgePosition(r.left, r.Width(), +1, left_, right_, l) != 0;
    const bool rightDone = EdgePosition(r.right, r.Width(), -1, right_, left_, rt) != 0;
    int32_t width = 0; // from a size hint, when one gave it
    if (!leftDone) {
        width = left_.value;
        if (!rightDone)
            rt = Add(r.left, width); // two size hints: placed at R's left
        // With R from 0 to 100 and width 50, a right edge at 70 puts the left at 20. A right edge
        // at 20 leaves too little room, so the item starts at R's left and its right edge moves
        // out to 50.
        if (rt < Add(r.left, width)) {
            l = r.left;
            rt = Add(r.left, width);
        } else {
            l = Add(rt, -static_cast<int64_t>(width));
        }
    }
    if (!rightDone && leftDone) {
        width = right_.value;
        rt = Add(l, width);
    }

    const bool topDone = EdgePosition(r.top, r.Height(), +1, top_, bottom_, t) != 0;
    const bool bottomDone = EdgePosition(r.bottom, r.Height(), -1, bottom_, top_, b) != 0;
    int32_t height = 0;
    if (!topDone) {
        // An anchored top takes its y from the item's present location, not from R, so the item
        // has to be located before this is called.
        if (top_.kind == VqGeometryHint::kAnchored) {
            VqPoint location;
            item.GetLocation(location);
            t = location.y;
            if (!bottomDone) {
                height = bottom_.value;
                b = Add(t, height);
            }
        } else {
            height = top_.value;
            if (!bottomDone)
                b = Add(r.top, height);
            if (Add(r.top, height) > b) {
                t = r.top;
                b = Add(r.top, height);
            } else {
                t = Add(b, -static_cast<int64_t>(height));
            }
        }
    } else if (!bottomDone) {
        height = bottom_.value;
        b = Add(t, height);
    }

    // A parent that does not grow cuts the item off at R's right and bottom. An anchored item is
    // exempt at the bottom.
    if (VqItem* parent = item.GetParent(0)) {
        if (rt > r.right && !parent->GrowsHorizontally())
            rt = r.right;
        if (b > r.bottom && top_.kind != VqGeometryHint::kAnchored && !parent->GrowsVertically())
            b = r.bottom;
    }
    // Regains the size lost to the cut by shifting the item back. In R from 0 to 100, left 80 with
    // width 50 reaches 130, is cut to 100, and the left edge moves to 50.
    if (width > 0 && static_cast<int64_t>(rt) - l < width)
        l = Add(rt, -static_cast<int64_t>(width));
    if (height > 0 && static_cast<int64_t>(b) - t < height)
        t = Add(b, -static_cast<int64_t>(height));
    // R's left and top win over the size, so an item of width 150 in a fixed area of 100 ends as 0
    // to 100. The right and bottom edges are compared last, against the final left and top, so
    // hints that cross give a zero extent and not a negative one.
    l = std::max(l, r.left);
    t = std::max(t, r.top);
    b = std::max(b, t);
    rt = std::max(rt, l);
    out = VqRect(l, t, rt, b);
}

// Inverse of EdgePosition. When other is a size hint, its value must already be current, since it
// is used to find the centre.
int VqGeometry::HintFromEdge(int32_t edge, int32_t base, int32_t extent, int32_t direction,
                             VqGeometryHint& hint, const VqGeometryHint& other) const {
    if (hint.kind == VqGeometryHint::kSize || hint.kind == VqGeometryHint::kAnchored)
        return 0;
    int64_t v;
    if (hint.kind == VqGeometryHint::kPercent) {
        // A left edge at 80 with size 40 has its centre at 100; against base 0 and extent 200 that
        // gives 100 * 10000 / 200 = 5000. The division truncates, so 100 of 300 gives 3333.
        int64_t g = edge;
        if (other.kind == VqGeometryHint::kSize)
            g += direction * (static_cast<int64_t>(other.value) / 2);
        // Against no extent there is no percentage to derive: 0, as a nudge takes it.
        v = extent > 0 ? std::llabs(g - base) * kWhole / extent : 0;
    } else {
        v = std::llabs(static_cast<int64_t>(edge) - base);
    }
    v = std::max<int64_t>(v, 0);
    if (hint.kind == VqGeometryHint::kPercent)
        v = std::min<int64_t>(v, kWhole);
    // The distance was taken without its sign, so an absolute edge outside base would otherwise
    // come back as the same distance inside. A left edge at -5 with base 0 gives 0, not 5.
    if (hint.kind == VqGeometryHint::kAbsolute &&
        ((direction < 0 && edge > base) || (direction > 0 && edge < base)))
        v = 0;
    hint.value = SaturateToInt32(v);
    return 1;
}

// The first hint has priority and b gives way. Pairs of different kinds are left alone.
void VqGeometry::LimitHintPair(VqGeometryHint& a, VqGeometryHint& b, int32_t extent) const {
    if (a.kind == VqGeometryHint::kPercent && b.kind == VqGeometryHint::kPercent) {
        // Percentages are compared after rounding to whole percents. For 6000 and 4000 the sum
        // reaches 100, so b becomes 3900 and one percent remains between the edges.
        const int64_t pa = (static_cast<int64_t>(a.value) + 50) / 100;
        const int64_t pb = (static_cast<int64_t>(b.value) + 50) / 100;
        if (pa + pb >= 100)
            b.value = SaturateToInt32((99 - pa) * 100);
    } else if (a.kind == VqGeometryHint::kAbsolute && b.kind == VqGeometryHint::kAbsolute) {
        // Leaves one pixel between the edges: with extent 100, a 60 and b 50, b becomes 39.
        if (static_cast<int64_t>(a.value) + b.value >= extent)
            b.value = SaturateToInt32(static_cast<int64_t>(extent) - a.value - 1);
    }
}

// The item can refuse before anything is derived, in which case nothing further is done here.
int VqGeometry::UpdateFromBounds(VqItem& item, const VqRect& r) {
    if (!item.AcceptGeometryHints(left_, top_, right_, bottom_))
        return 0;
    VqRect b;
    item.GetBounds(b);
    VqPoint size;
    item.GetSize(size);
    // Sizes come first because HintFromEdge below reads the opposite size hint when it derives a
    // percentage.
    if (left_.kind == VqGeometryHint::kSize)
        left_.value = size.x;
    if (right_.kind == VqGeometryHint::kSize)
        right_.value = size.x;
    if (top_.kind == VqGeometryHint::kSize)
        top_.value = size.y;
    if (bottom_.kind == VqGeometryHint::kSize)
        bottom_.value = size.y;
    if (item.GetParent(0)) {
        HintFromEdge(b.left, r.left, r.Width(), +1, left_, right_);
        HintFromEdge(b.right, r.right, r.Width(), -1, right_, left_);
        if (top_.kind != VqGeometryHint::kAnchored) {
            HintFromEdge(b.top, r.top, r.Height(), +1, top_, bottom_);
            HintFromEdge(b.bottom, r.bottom, r.Height(), -1, bottom_, top_);
        }
        LimitHintPair(left_, right_, r.Width());
        LimitHintPair(top_, bottom_, r.Height());
    } else {
        // Without a parent only left and top positions are derived. Percent hints, and right or
        // bottom hints that are not sizes, keep their old values.
        if (left_.kind != VqGeometryHint::kPercent)
            HintFromEdge(b.left, r.left, r.Width(), +1, left_, right_);
        if (top_.kind != VqGeometryHint::kPercent)
            HintFromEdge(b.top, r.top, r.Height(), +1, top_, bottom_);
    }
    return item.OnLayoutChanged();
}

// The order matters: kinds are settled first, then values are limited, and negatives are removed
// last because the fitting step can produce them.
void VqGeometry::Normalize(VqItem& item) {
    VqRect bounds;
    item.GetBounds(bounds);
    // Two sizes would leave the axis without a position, so the near edge becomes absolute at the
    // item's current place.
    if (left_.kind == VqGeometryHint::kSize && right_.kind == VqGeometryHint::kSize)
        left_ = VqGeometryHint(VqGeometryHint::kAbsolute, bounds.left);
    if (top_.kind == VqGeometryHint::kSize && bottom_.kind == VqGeometryHint::kSize)
        top_ = VqGeometryHint(VqGeometryHint::kAbsolute, bounds.top);
    // An anchored top needs a height to find the bottom edge, so any other bottom hint is replaced
    // by the current height.
    if (top_.kind == VqGeometryHint::kAnchored && bottom_.kind != VqGeometryHint::kSize)
        bottom_ = VqGeometryHint(VqGeometryHint::kSize, bounds.Height());
    for (VqGeometryHint* hint : {&left_, &right_, &bottom_}) {
        if (hint->kind == VqGeometryHint::kAnchored)
            hint->kind = VqGeometryHint::kAbsolute;
    }
    if (item.GetParent(0)) {
        VqPoint limit;
        item.GetSizeLimit(limit);
        for (VqGeometryHint* hint : {&left_, &right_}) {
            if (hint->kind != VqGeometryHint::kPercent)
                hint->value = std::min(hint->value, limit.x);
        }
        for (VqGeometryHint* hint : {&top_, &bottom_}) {
            if (hint->kind != VqGeometryHint::kPercent)
                hint->value = std::min(hint->value, limit.y);
        }
        // FitHintPair only shrinks when its first argument is absolute, hence the second try with
        // the pair swapped. For left size 80, right absolute 50 and limit 100 the first call
        // returns 0 and the second reduces right to 20.
        if (!FitHintPair(left_, right_, limit.x))
            FitHintPair(right_, left_, limit.x);
        if (!FitHintPair(top_, bottom_, limit.y))
            FitHintPair(bottom_, top_, limit.y);
    }
    for (VqGeometryHint* hint : {&left_, &top_, &right_, &bottom_}) {
        if (hint->kind != VqGeometryHint::kPercent)
            hint->value = std::max(hint->value, 0);
    }
}

int VqGeometry::FitHintPair(VqGeometryHint& a, VqGeometryHint& b, int32_t limit) const {
    const int64_t c = static_cast<int64_t>(a.GetFixedPart()) + b.GetFixedPart();
    // The anchor cap applies even when the pair already fits, and it is not reported in the return
    // value.
    if (a.kind == VqGeometryHint::kAnchored)
        a.value = std::min(a.value, kMaxAnchorOffset);
    if (c <= limit || a.kind != VqGeometryHint::kAbsolute)
        return 0;
    if (b.kind == VqGeometryHint::kSize) {
        a.value = SaturateToInt32(static_cast<int64_t>(limit) - b.value);
    } else if (b.kind == VqGeometryHint::kAbsolute) {
        // Both sides share the overrun plus some slack. Fixed parts of 80 and 60 against limit 100
        // give d = (140 - 100 + 10) / 2 = 25, leaving 55 and 35. A result may be negative;
        // Normalize raises it to 0 afterwards.
        const int64_t d = (c - limit + 10) / 2;
        a.value = SaturateToInt32(a.value - d);
        b.value = SaturateToInt32(b.value - d);
    } else {
        a.value = SaturateToInt32(a.value + (static_cast<int64_t>(limit) - c));
    }
    return 1;
}

// A negative value is the caller's request to fill in that hint; other values are kept. The hints
// changed are the caller's, not this rule's own. Sizes are filled before positions, as in
// UpdateFromBounds.
void VqGeometry::ResolveHints(VqItem& item, VqGeometryHint& left, VqGeometryHint& top,
                              VqGeometryHint& right, VqGeometryHint& bottom) const {
    VqRect r = ParentContentRect(item);
    Unlimit(r);
    VqPoint size;
    item.GetSize(size);
    for (VqGeometryHint* hint : {&left, &right}) {
        if (hint->value < 0 && hint->kind == VqGeometryHint::kSize)
            hint->value = size.x;
    }
    for (VqGeometryHint* hint : {&top, &bottom}) {
        if (hint->value < 0 && hint->kind == VqGeometryHint::kSize)
            hint->value = size.y;
    }
    if (top.value < 0 && top.kind == VqGeometryHint::kAnchored)
        top.value = item.GetAnchorPosition();
    VqRect b;
    item.GetBounds(b);
    // Without a parent there is no far edge to measure from, so negative right and bottom values
    // that are not sizes stay negative for the caller to handle.
    if (!item.GetParent(0)) {
        if (left.value < 0 && left.kind != VqGeometryHint::kPercent)
            HintFromEdge(b.left, r.left, r.Width(), +1, left, right);
        if (top.value < 0 && top.kind != VqGeometryHint::kPercent)
            HintFromEdge(b.top, r.top, r.Height(), +1, top, bottom);
        return;
    }
    if (left.value < 0)
        HintFromEdge(b.left, r.left, r.Width(), +1, left, right);
    if (top.value < 0)
        HintFromEdge(b.top, r.top, r.Height(), +1, top, bottom);
    if (right.value < 0)
        HintFromEdge(b.right, r.right, r.Width(), -1, right, left);
    if (bottom.value < 0)
        HintFromEdge(b.bottom, r.bottom, r.Height(), -1, bottom, top);
}

// Moving an item changes opposite hints in opposite senses, so Nudge calls this with direction
// +sign for the near edge and -sign for the far one. Any negative result, not only -1, makes Nudge
// refuse the step.
int32_t VqGeometry::NudgeValue(const VqGeometryHint& hint, int32_t delta, int32_t edge,
                               int32_t limit, int32_t extent, int32_t direction, int grows) const {
    const int64_t magnitude = std::llabs(static_cast<int64_t>(delta));
    if (hint.kind == VqGeometryHint::kPercent) {
        // Percent hints move in whole percents, at least one. A step of 10 in an extent of 400
        // gives 2 after integer division, so 200; a step of 1 gives 0 and is raised to 100. This
        // branch returns before the limit test.
        int64_t m = extent == 0 ? 0 : (magnitude * 100 / extent) * 100;
        m = std::max<int64_t>(m, kOnePercent);
        return SaturateToInt32(std::min<int64_t>(hint.value + direction * m, kWhole));
    }
    int64_t value = hint.value;
    // A size does not change when the item moves, but its edge is still tested below, so an item
    // placed by left and width stops at the right limit too.
    if (hint.kind != VqGeometryHint::kSize)
        value += direction * magnitude;
    if (!grows) {
        const int64_t moved = static_cast<int64_t>(edge) + delta;
        if ((delta > 0 && moved > limit) || (delta < 0 && moved < limit))
            return -1;
    }
    return SaturateToInt32(value);
}

int VqGeometry::Nudge(VqItem& item, int32_t direction, int32_t step) {
    VqItem* parent = item.GetParent(0);
    VqRect r = ParentContentRect(item);
    if (parent)
        parent->AdjustChildLayoutRect(r, &item, 0);
    Unlimit(r);
    int growsX = 1;
    int growsY = 1;
    if (parent && static_cast<VqItem*>(item.GetDocument(0)) == parent) {
        growsX = parent->GrowsHorizontally();
        growsY = parent->GrowsVertically();
    }
    // Growth of the parent helps only when the item hangs from its near edge with a fixed size.
    // With other hints the step stays subject to the limit test.
    growsY = growsY &&
             (top_.kind == VqGeometryHint::kAbsolute || top_.kind == VqGeometryHint::kAnchored) &&
             bottom_.kind == VqGeometryHint::kSize;
    growsX =
        growsX && left_.kind == VqGeometryHint::kAbsolute && right_.kind == VqGeometryHint::kSize;
    const bool vertical = direction == kUp || direction == kDown;
    // An anchored top follows the item's location, so there is no distance here to move
    // vertically.
    if (vertical && top_.kind == VqGeometryHint::kAnchored)
        return 0;
    const int32_t sign = direction == kLeft || direction == kUp ? -1 : 1;
    const int32_t delta = SaturateToInt32(static_cast<int64_t>(step) * sign);
    VqRect b;
    item.GetBounds(b);
    int32_t first;
    int32_t second;
    if (!vertical) {
        const int32_t limit = direction == kLeft ? r.left : r.right;
        first = NudgeValue(left_, delta, b.left, limit, r.Width(), sign, growsX);
        second = NudgeValue(right_, delta, b.right, limit, r.Width(), -sign, growsX);
    } else {
        const int32_t limit = direction == kUp ? r.top : r.bottom;
        first = NudgeValue(top_, delta, b.top, limit, r.Height(), sign, growsY);
        second = NudgeValue(bottom_, delta, b.bottom, limit, r.Height(), -sign, growsY);
    }
    // Both values are computed before either is stored, so a refused step leaves the rule as it
    // was.
    if (first < 0 || second < 0)
        return 0;
    if (!vertical) {
        left_.value = first;
        right_.value = second;
    } else {
        top_.value = first;
        bottom_.value = second;
    }
    return 1;
}

// The direction selects only the axis, so kLeft and kRight with step 5 both widen by 5. The result
// goes to the caller; neither the item nor the rule is resized here.
int VqGeometry::ResizeStep(VqItem& item, int32_t direction, int32_t step, VqPoint& size) const {
    item.GetSize(size);
    const bool vertical = direction == kUp || direction == kDown;
    if (vertical)
        size.y = Add(size.y, step);
    else
        size.x = Add(size.x, step);
    if (auto* keep = dynamic_cast<VqKeepAspectRatioAttribute*>(
            item.FindAttribute(VqKeepAspectRatioAttribute::kId)))
        keep->SizeFromLength(size, vertical ? size.y : size.x, vertical ? 1 : 0);
    return 1;
}

// Works outward from the child: the requested size plus what its hints take up on both sides gives
// the parent's inner extent. The result starts at the content rectangle's top left even when rect
// is given; rect only supplies the edges to measure from.
void VqGeometry::ParentRectForChild(VqItem& parent, VqItem& child, int32_t width, int32_t height,
                                    int ignoreRelative, const VqRect* rect, VqRect& out) const {
    VqRect parentBounds;
    parent.GetBounds(parentBounds);
    VqRect content;
    parent.GetContentRect(parentBounds, content);
    const VqRect r = rect ? *rect : content;
    VqRect c = content;
    VqRect cb;
    child.GetBounds(cb);
    VqGeometryHint left, top, right, bottom;
    child.GetGeometryHints(left, top, right, bottom);
    // Ratio of requested to current width, for example 2 when a child of 50 should become 100. A
    // current width of 0 gives 1 and avoids the division.
    const double sx =
        cb.Width() != 0
            ? static_cast<double>(static_cast<float>(width) / static_cast<float>(cb.Width()))
            : 1.0;
    const double sy =
        cb.Height() != 0
            ? static_cast<double>(static_cast<float>(height) / static_cast<float>(cb.Height()))
            : 1.0;
    int64_t w = static_cast<int64_t>(width) + left.HintExtent(cb.left, r.left, sx, ignoreRelative) +
                right.HintExtent(cb.right, r.right, sx, ignoreRelative);
    // A total of 0 means nothing determines the extent, so that of the reference rectangle is
    // used.
    if (w == 0)
        w = r.Width();
    int64_t h = static_cast<int64_t>(height) + top.HintExtent(cb.top, r.top, sy, ignoreRelative) +
                bottom.HintExtent(cb.bottom, r.bottom, sy, ignoreRelative);
    if (h == 0)
        h = r.Height();
    c.right = Add(c.left, w);
    c.bottom = Add(c.top, h);
    out = c;
}

// The item's own size serves as the area until a parent with non-empty bounds supplies one; if the
// area is still empty it becomes unlimited.
void VqGeometry::ComputeLocationAfterLoad(VqItem& item, VqPoint& location, VqPoint& size) const {
    VqRect r(0, 0, size.x, size.y);
    if (VqItem* parent = item.GetParent(0)) {
        VqRect parentBounds;
        parent->GetBounds(parentBounds);
        if (!parentBounds.IsEmpty())
            parent->GetContentRect(parentBounds, r);
    }
    Unlimit(r);
    VqRect b;
    ComputeBounds(item, r, b);
    // Serialize leaves the size at (0, 0) when the record has none, and it is then taken from the
    // computed bounds. This happens before ConstrainRect, which here affects only the location.
    if (size == VqPoint())
        size = VqPoint(b.Width(), b.Height());
    VqRect constrained;
    item.ConstrainRect(b, constrained);
    location = constrained.TopLeft();
}
