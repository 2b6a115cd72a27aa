// Archive payloads of the attribute classes. Until the archive exists they refuse plainly
// instead of pretending to store anything.
#include "vq_exception.h"
#include "vq_screen_attributes.h"

void VqScreenResolutionAttribute::Serialize(VqArchive&) {
    throw VqNotImplemented("VqScreenResolutionAttribute::Serialize");
}
