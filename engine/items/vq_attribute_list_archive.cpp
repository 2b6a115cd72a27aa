// The attribute list's archive form. Until the archive exists it refuses plainly instead of
// pretending to store anything.
#include "vq_attribute_list.h"
#include "vq_exception.h"

void VqAttributeList::Serialize(VqArchive&) {
    throw VqNotImplemented("VqAttributeList::Serialize");
}
