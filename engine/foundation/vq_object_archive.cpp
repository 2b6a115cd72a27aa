// VqObject's operations that read or write its base record through an archive.
//
// Until the archive exists these refuse plainly instead of pretending to store anything.
#include "vq_exception.h"
#include "vq_object.h"

int32_t VqObject::ResolvePersistMode(VqArchive&) {
    throw VqNotImplemented("VqObject::ResolvePersistMode");
}

void VqObject::Serialize(VqArchive&, uint32_t) {
    throw VqNotImplemented("VqObject::Serialize");
}
