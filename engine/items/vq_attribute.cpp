/*
 * Supplies the default answers of an attribute: comparison by identifier, ignoring the value, and
 * being stored in the archive.
 */
#include "vq_attribute.h"

int VqAttribute::IsSame(const VqAttribute& other) const {
    return static_cast<uint16_t>(GetId()) == static_cast<uint16_t>(other.GetId()) ? 1 : 0;
}

int VqAttribute::IsDifferent(const VqAttribute& other) const {
    return static_cast<uint16_t>(GetId()) != static_cast<uint16_t>(other.GetId()) ? 1 : 0;
}

int VqAttribute::IsPersistent() const {
    return 1;
}
