/*
 * Compares by the base test and then the first two values, so (800, 600, 1) can equal (800, 600,
 * 2).
 */
#include "vq_screen_attributes.h"

int VqScreenResolutionAttribute::IsSame(const VqAttribute& other) const {
    if (!VqAttribute::IsSame(other))
        return 0;
    auto* o = dynamic_cast<const VqScreenResolutionAttribute*>(&other);
    return o && o->first_ == first_ && o->second_ == second_ ? 1 : 0;
}

int VqScreenResolutionAttribute::IsDifferent(const VqAttribute& other) const {
    return IsSame(other) ? 0 : 1;
}
