// VqGeometry: an item's layout rule, four edge hints in the order left, top, right, bottom.
//
// The default rule is left (1, 0), top (1, 0), right (3, 0), bottom (3, 0); the rule made from a
// rectangle is left (1, left), top (1, top), right (3, width), bottom (3, height). An item owns
// its rule. The layout operations on the rule (resolving, nudging, bounds) extend this class.
#pragma once

#include "vq_exception_aware.h"
#include "vq_geometry_hint.h"
#include "vq_rect.h"

class VqGeometry : public VqExceptionAware {
public:
    // The default rule.
    VqGeometry();
    // The rule that places an item at the rectangle.
    explicit VqGeometry(const VqRect& bounds);
    VqGeometry(const VqGeometryHint& left, const VqGeometryHint& top, const VqGeometryHint& right,
               const VqGeometryHint& bottom);
    // Copies kind, value and flag of the four hints.
    VqGeometry(const VqGeometry&) = default;
    VqGeometry& operator=(const VqGeometry&) = default;

    // Slot 0.
    ~VqGeometry() override = default;
    // Slot 1: a new copy owned by the caller.
    virtual VqGeometry* Clone() const;
    // Slot 3: copies the four hints out.
    virtual void GetHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const;

    const VqGeometryHint& Left() const { return left_; }
    const VqGeometryHint& Top() const { return top_; }
    const VqGeometryHint& Right() const { return right_; }
    const VqGeometryHint& Bottom() const { return bottom_; }

private:
    VqGeometryHint left_;
    VqGeometryHint top_;
    VqGeometryHint right_;
    VqGeometryHint bottom_;
};
