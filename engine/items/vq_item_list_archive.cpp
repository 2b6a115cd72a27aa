// The item list's archive body. Until the archive exists it refuses plainly instead of
// pretending to store anything.
#include "vq_exception.h"
#include "vq_item_list.h"

void VqItemList::SerializeBody(VqArchive&, uint32_t) {
    throw VqNotImplemented("VqItemList::SerializeBody");
}
