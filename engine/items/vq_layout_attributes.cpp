/*
 * Computes sizes that keep a width to height ratio, stores a vertical position in item units, and
 * overrides an item's size lock for a scope. The ratio is held as two integer sides, where 0:0
 * means that none has been taken yet; Constrain then adopts the first proposal. The hint methods
 * derive one axis from a fixed size on the other, then widen it for percent hints.
 */
#include "vq_layout_attributes.h"

#include "vq_archive.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item.h"

#include <cmath>

VqKeepAspectRatioAttribute::VqKeepAspectRatioAttribute(int32_t enabled, const VqPoint& size)
    : enabled_(enabled), keptWidth_(enabled ? size.x : 0), keptHeight_(enabled ? size.y : 0) {}

float VqKeepAspectRatioAttribute::Ratio() const {
    // Avoids dividing by zero. A 0:0 ratio therefore reads as 1, which is why callers that must
    // tell it from a real square test the sides themselves.
    if (keptHeight_ <= 0)
        return 1.0f;
    return static_cast<float>(keptWidth_) / static_cast<float>(keptHeight_);
}

void VqKeepAspectRatioAttribute::SetRatio(const VqPoint& size) {
    if (!enabled_) {
        keptWidth_ = 0;
        keptHeight_ = 0;
        return;
    }
    keptWidth_ = size.x;
    keptHeight_ = size.y;
}

void VqKeepAspectRatioAttribute::Constrain(VqPoint& size) {
    if (!enabled_ || size.y == 0)
        return;
    float kept = Ratio();
    const float proposed = static_cast<float>(size.x) / static_cast<float>(size.y);
    if (keptWidth_ == 0 && keptHeight_ == 0) {
        keptWidth_ = size.x;
        keptHeight_ = size.y;
        // Makes the next test return, so the proposal that sets the ratio passes unchanged.
        kept = proposed;
    }
    if (kept == proposed || std::isnan(kept) || std::isnan(proposed))
        return;
    if (keptWidth_ == 0 || keptHeight_ == 0)
        return; // a ratio with one zero side cannot scale the other
    // With 4:3 kept, 200 x 200 has ratio 1, below 1.33, so the height becomes 200 * 3 / 4 = 150;
    // 400 x 200 has ratio 2, so the width becomes 266, truncated. The 64-bit product keeps large
    // sides from overflowing.
    if (kept > proposed)
        size.y = static_cast<int32_t>(static_cast<int64_t>(size.x) * keptHeight_ / keptWidth_);
    else
        size.x = static_cast<int32_t>(static_cast<int64_t>(size.y) * keptWidth_ / keptHeight_);
}

void VqKeepAspectRatioAttribute::SizeFromLength(VqPoint& out, int32_t length,
                                                int fromHeight) const {
    if (!enabled_ || length == 0 || (keptWidth_ == 0 && keptHeight_ == 0))
        return;
    const double r = Ratio();
    if (fromHeight)
        out = VqPoint(static_cast<int32_t>(length * r), length);
    else if (r != 0.0)
        out = VqPoint(length, static_cast<int32_t>(length / r));
}

namespace {
constexpr float kHundredth = 0.01f;

// The length from a pair of hints of the other axis: the first of kind 3, else 0.
int32_t SizeHintValue(const VqGeometryHint& a, const VqGeometryHint& b) {
    if (a.kind == VqGeometryHint::kSize)
        return a.value;
    if (b.kind == VqGeometryHint::kSize)
        return b.value;
    return 0;
}

// Widens a length by the share that percent hints leave free.
int32_t WidenByPercentHints(int32_t length, const VqGeometryHint& near, const VqGeometryHint& far) {
    // Hint values are rounded from hundredths to whole percents. With 2500 on both sides, l is 25
    // and s is -25 - 25 + 100 = 50, so a length of 100 becomes 200. When s is not positive the
    // length stays as it is.
    const int32_t l = near.kind == VqGeometryHint::kPercent ? (near.value + 50) / 100 : 0;
    const int32_t s =
        far.kind == VqGeometryHint::kPercent ? (-50 - far.value) / 100 - l + 100 : 100 - l;
    if (static_cast<float>(s) > 0.0f)
        length = static_cast<int32_t>(length / (s * static_cast<double>(kHundredth)));
    return length;
}
} // namespace

int32_t VqKeepAspectRatioAttribute::WidthFromHeightHint(const VqItem& item) const {
    VqGeometryHint left, top, right, bottom;
    item.GetGeometryHints(left, top, right, bottom);
    // A fixed size on the axis being asked for leaves nothing to derive.
    if (left.kind == VqGeometryHint::kSize || right.kind == VqGeometryHint::kSize || !enabled_)
        return 0;
    const int32_t h = SizeHintValue(top, bottom);
    const int32_t w = static_cast<int32_t>(h * static_cast<double>(Ratio()));
    return WidenByPercentHints(w, left, right);
}

int32_t VqKeepAspectRatioAttribute::HeightFromWidthHint(const VqItem& item) const {
    VqGeometryHint left, top, right, bottom;
    item.GetGeometryHints(left, top, right, bottom);
    if (top.kind == VqGeometryHint::kSize || bottom.kind == VqGeometryHint::kSize || !enabled_)
        return 0;
    const int32_t w = SizeHintValue(left, right);
    const double r = Ratio();
    const int32_t h = r != 0.0 ? static_cast<int32_t>(w / r) : 0;
    return WidenByPercentHints(h, top, bottom);
}

void VqVerticalPositionAttribute::SerializeWithItem(VqArchive& archive, const VqItem& item) {
    if (archive.IsLoading()) {
        anchor = archive.ReadVarInt(0);
        // x and y are read in separate statements because the order in which call arguments are
        // evaluated is not fixed, and the stream holds x first.
        const int32_t x = archive.ReadVarInt(0);
        const int32_t y = archive.ReadVarInt(0);
        savedLocation = VqPoint(item.UnitsToPixelsX(x), item.UnitsToPixelsY(y));
    } else {
        archive.WriteVarInt(anchor, 0);
        archive.WriteVarInt(item.PixelsToUnitsX(savedLocation.x), 0);
        archive.WriteVarInt(item.PixelsToUnitsY(savedLocation.y), 0);
    }
}

SizeLockOverride::SizeLockOverride(VqItem& item, int32_t value)
    : item_(item), value_(value), savedFlag_(0) {
    int32_t second = 1;
    // The old flags must be read before DeleteAttribute takes the lock away. The second flag
    // carries over to the new lock, or is 1 when there was none.
    if (auto* old =
            dynamic_cast<VqGeometryLockAttribute*>(item.FindAttribute(VqLockSizeAttribute::kId))) {
        savedFlag_ = old->IsLocked();
        second = old->GetSecondFlag();
    }
    item.DeleteAttribute(VqLockSizeAttribute::kId);
    item.SetAttribute(new VqLockSizeAttribute(value_, second));
}

SizeLockOverride::~SizeLockOverride() {
    try {
        // The lock is looked up again because it may have been replaced or removed during the
        // scope. Only the flag is put back; the attribute set by the constructor is not taken out.
        if (auto* lock = dynamic_cast<VqGeometryLockAttribute*>(
                item_.FindAttribute(VqLockSizeAttribute::kId)))
            lock->SetLocked(savedFlag_);
    } catch (...) {
    }
}
