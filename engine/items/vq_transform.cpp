#include "vq_transform.h"

#include "vq_exception.h"

int32_t VqTransform::MapX(int32_t x) const {
    return static_cast<int32_t>(scaleX_ * x) + translateX_;
}

int32_t VqTransform::MapY(int32_t y) const {
    return static_cast<int32_t>(scaleY_ * y) + translateY_;
}

int32_t VqTransform::UnmapX(int32_t x) const {
    return static_cast<int32_t>(static_cast<double>(x - translateX_) / scaleX_);
}

int32_t VqTransform::UnmapY(int32_t y) const {
    return static_cast<int32_t>(static_cast<double>(y - translateY_) / scaleY_);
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
