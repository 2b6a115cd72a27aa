/*
 * Converts and measures a single edge hint; products, sums and distances are formed in 64 bits and
 * then narrowed by the saturating or truncating helpers, so large coordinates do not wrap.
 */
#include "vq_geometry_hint.h"

#include "vq_numbers.h"

#include <cstdlib>

VqGeometryHint* VqGeometryHint::Clone() const {
    return new VqGeometryHint(*this);
}

int32_t VqGeometryHint::GetFixedPart() const {
    return kind == kPercent || kind == kAnchored ? 0 : value;
}

void VqGeometryHint::PercentToHundredths() {
    if (kind == kPercent)
        value = SaturateToInt32(static_cast<int64_t>(value) * 100);
}

void VqGeometryHint::HundredthsToPercent() {
    // Adding 50 rounds values from 0 up to the nearest percent: 3349 gives 33, 3350 gives 34.
    if (kind == kPercent)
        value = SaturateToInt32((static_cast<int64_t>(value) + 50) / 100);
}

int32_t VqGeometryHint::HintExtent(int32_t edge, int32_t base, double scale,
                                   int ignoreRelative) const {
    const int64_t distance = std::llabs(static_cast<int64_t>(edge) - base);
    switch (kind) {
    case kPercent:
        return ignoreRelative ? 0 : TruncateToInt32(static_cast<double>(distance) * scale);
    case kSize:
        return ignoreRelative ? 0 : SaturateToInt32(distance);
    default:
        return value;
    }
}
