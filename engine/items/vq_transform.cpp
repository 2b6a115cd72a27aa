/*
 * Scales first and then translates on the way out, and reverses both on the way in; truncation can
 * make the round trip lossy.
 */
#include "vq_transform.h"

#include "vq_exception.h"
#include "vq_numbers.h"

int32_t VqTransform::MapX(int32_t x) const {
    // Scale 1.5 and translation 10 take 3 to 4.5, then 4, then 14; the 64-bit sum cannot wrap
    // before it is saturated.
    return SaturateToInt32(static_cast<int64_t>(TruncateToInt32(scaleX_ * x)) + translateX_);
}

int32_t VqTransform::MapY(int32_t y) const {
    return SaturateToInt32(static_cast<int64_t>(TruncateToInt32(scaleY_ * y)) + translateY_);
}

int32_t VqTransform::UnmapX(int32_t x) const {
    // With scale 1.5 and translation 10, 14 gives 4 / 1.5, so 2. The division relies on callers
    // running CheckInvertible first.
    return TruncateToInt32(static_cast<double>(static_cast<int64_t>(x) - translateX_) / scaleX_);
}

int32_t VqTransform::UnmapY(int32_t y) const {
    return TruncateToInt32(static_cast<double>(static_cast<int64_t>(y) - translateY_) / scaleY_);
}

void VqTransform::CheckInvertible() const {
    if (scaleX_ == 0.0 || scaleY_ == 0.0)
        throw VqException();
}

VqRect VqTransform::MapRect(const VqRect& r) const {
    return {MapX(r.left), MapY(r.top), MapX(r.right), MapY(r.bottom)};
}

VqPoint VqTransform::MapPoint(const VqPoint& p) const {
    return {MapX(p.x), MapY(p.y)};
}

VqRect VqTransform::UnmapRect(const VqRect& r) const {
    CheckInvertible();
    return {UnmapX(r.left), UnmapY(r.top), UnmapX(r.right), UnmapY(r.bottom)};
}

VqPoint VqTransform::UnmapPoint(const VqPoint& p) const {
    CheckInvertible();
    return {UnmapX(p.x), UnmapY(p.y)};
}

VqRegion VqTransform::MapRegion(const VqRegion& region) const {
    if (scaleX_ != 1.0 || scaleY_ != 1.0)
        return VqRegion(MapRect(region.GetBox()));
    return region + GetTranslation();
}

VqRegion VqTransform::UnmapRegion(const VqRegion& region) const {
    // A zero scale takes this branch too, so UnmapRect raises for it.
    if (scaleX_ != 1.0 || scaleY_ != 1.0)
        return VqRegion(UnmapRect(region.GetBox()));
    return region - GetTranslation();
}
