#include "vq_geometry.h"

VqGeometry::VqGeometry()
    : left_(VqGeometryHint::kAbsolute, 0), top_(VqGeometryHint::kAbsolute, 0),
      right_(VqGeometryHint::kSize, 0), bottom_(VqGeometryHint::kSize, 0) {}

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

void VqGeometry::GetHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const {
    left = left_;
    top = top_;
    right = right_;
    bottom = bottom_;
}
