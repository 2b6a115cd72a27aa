// VqGeometryHint: where one edge of an item lies inside the rectangle its parent gives it.
//
// Kinds: 1 absolute (value pixels from the rectangle's edge), 2 percent (value in hundredths of
// a percent), 3 size (value is the item's width or height), 4 anchored to text (top edge only).
// A value below 0 marks the hint unset in requests. The flag serves the anchored top hint.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqGeometryHint : public VqExceptionAware {
public:
    enum Kind : int32_t { kAbsolute = 1, kPercent = 2, kSize = 3, kAnchored = 4 };

    VqGeometryHint() = default;
    VqGeometryHint(int32_t kind, int32_t value, int32_t flag = 0)
        : kind(kind), value(value), flag(flag) {}
    VqGeometryHint(const VqGeometryHint&) = default;
    VqGeometryHint& operator=(const VqGeometryHint&) = default;

    // Slot 0.
    ~VqGeometryHint() override = default;
    // Slot 1: a new copy owned by the caller.
    virtual VqGeometryHint* Clone() const;

    // The value, or 0 for percent and anchored hints.
    int32_t GetFixedPart() const;
    // A percent value in whole percent becomes hundredths (times 100); other kinds stay.
    void PercentToHundredths();
    // A percent value in hundredths becomes whole percent ((value + 50) / 100); others stay.
    void HundredthsToPercent();
    // How much of a parent's extent this hint takes beside the child's own size, for the edge
    // at edge against the parent's edge at base: percent hints |edge - base| * scale and size
    // hints |edge - base| (both 0 with ignoreRelative), other kinds their value.
    int32_t HintExtent(int32_t edge, int32_t base, double scale, int ignoreRelative) const;

    friend bool operator==(const VqGeometryHint& a, const VqGeometryHint& b) {
        return a.kind == b.kind && a.value == b.value && a.flag == b.flag;
    }

    int32_t kind = kAbsolute;
    int32_t value = 0;
    int32_t flag = 0;
};
