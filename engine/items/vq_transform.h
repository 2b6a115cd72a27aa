// VqTransform: an item's scale and translation, mapping its inner coordinates (where its
// children live) to its outer ones (where its parent places it). The translation is the item's
// location. Mapping truncates toward zero and saturates at the 32-bit limits; unmapping through
// a zero scale raises VqException.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"
#include "vq_region.h"

class VqTransform : public VqExceptionAware {
public:
    VqTransform() = default;
    VqTransform(const VqTransform&) = default;
    VqTransform& operator=(const VqTransform&) = default;
    ~VqTransform() override = default;

    // x' = truncate(sx * x) + tx, y' = truncate(sy * y) + ty.
    VqRect MapRect(const VqRect& rect) const;
    VqPoint MapPoint(const VqPoint& point) const;
    // x = truncate((x' - tx) / sx); a zero scale (either sign) raises VqException.
    VqRect UnmapRect(const VqRect& rect) const;
    VqPoint UnmapPoint(const VqPoint& point) const;
    // A new region: under a scale other than 1.0 the MapRect of the region's bounding box (only
    // the box survives a scaled mapping), else the region moved by the translation.
    VqRegion MapRegion(const VqRegion& region) const;
    // The same with UnmapRect and minus the translation.
    VqRegion UnmapRegion(const VqRegion& region) const;

    void GetScale(double& sx, double& sy) const {
        sx = scaleX_;
        sy = scaleY_;
    }
    void SetScale(double sx, double sy) {
        scaleX_ = sx;
        scaleY_ = sy;
    }
    VqPoint GetTranslation() const { return {translateX_, translateY_}; }
    void SetTranslation(const VqPoint& t) {
        translateX_ = t.x;
        translateY_ = t.y;
    }

private:
    int32_t MapX(int32_t x) const;
    int32_t MapY(int32_t y) const;
    int32_t UnmapX(int32_t x) const;
    int32_t UnmapY(int32_t y) const;
    void CheckInvertible() const;

    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    int32_t translateX_ = 0;
    int32_t translateY_ = 0;
};
