// Attributes that take part in layout: keep aspect ratio (49) and vertical position (56), and
// SizeLockOverride, the scoped change of an item's size lock. Neither attribute is persistent
// and neither has a payload of its own (containers store 56 with SerializeWithItem).
#pragma once

#include "vq_attribute.h"
#include "vq_point.h"

class VqItem;

class VqKeepAspectRatioAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 49;
    VqKeepAspectRatioAttribute() = default;
    // With enabled set the kept ratio is size; without it 0:0.
    VqKeepAspectRatioAttribute(int32_t enabled, const VqPoint& size);

    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqKeepAspectRatioAttribute(*this); }
    int IsPersistent() const override { return 0; }
    void Serialize(VqArchive&) override {}

    int32_t IsEnabled() const { return enabled_; }
    VqPoint GetRatio() const { return {keptWidth_, keptHeight_}; }
    // The operations below do nothing when the attribute is not enabled.
    // Kept ratio = size.
    void SetRatio(const VqPoint& size);
    // Brings a proposed size to the kept ratio (a 0:0 ratio first takes the proposal).
    void Constrain(VqPoint& size);
    // The size for a length along one axis: from-height gives (length * r, length), else
    // (length, length / r); out stays when the length or the ratio is 0.
    void SizeFromLength(VqPoint& out, int32_t length, int fromHeight) const;
    // The width (height) the item's size hints give at the kept ratio, widened by the share
    // of percent hints; 0 when it cannot be derived.
    int32_t WidthFromHeightHint(const VqItem& item) const;
    int32_t HeightFromWidthHint(const VqItem& item) const;

private:
    // kept width / kept height in single precision, 1 when the height is not positive.
    float Ratio() const;

    int32_t enabled_ = 0;
    int32_t keptWidth_ = 0;
    int32_t keptHeight_ = 0;
};

class VqVerticalPositionAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 56;
    VqVerticalPositionAttribute() = default;
    explicit VqVerticalPositionAttribute(int32_t anchor) : anchor(anchor) {}

    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqVerticalPositionAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // Nothing: containers store the attribute with SerializeWithItem.
    void Serialize(VqArchive&) override {}
    // The anchor, then the saved location converted to stored units with the item's
    // resolution; the three flags are not stored.
    void SerializeWithItem(VqArchive& archive, const VqItem& item);

    int32_t anchor = -1;   // character offset; -1 none
    VqPoint savedLocation; // pixels
    int32_t reanchorPending = 0;
    int32_t anchorOnLoad = 0;
    int32_t skipOnce = 0;
};

// Sets an item's size lock to a value for its lifetime and puts the old lock flag back when it
// ends. An item without a size lock before ends with one whose lock flag is 0. When the lock
// was removed meanwhile, the end has no effect. Never throws from its destructor.
class SizeLockOverride {
public:
    SizeLockOverride(VqItem& item, int32_t value);
    SizeLockOverride(const SizeLockOverride&) = delete;
    SizeLockOverride& operator=(const SizeLockOverride&) = delete;
    ~SizeLockOverride();

private:
    VqItem& item_;
    int32_t value_;
    int32_t savedFlag_;
};
