#include "vq_geometry_hint.h"

VqGeometryHint* VqGeometryHint::Clone() const {
    return new VqGeometryHint(*this);
}

int32_t VqGeometryHint::GetFixedPart() const {
    return kind == kPercent || kind == kAnchored ? 0 : value;
}
