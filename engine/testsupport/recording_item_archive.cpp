// The test item's archive body. Until the archive exists it refuses plainly.
#include "recording_item.h"
#include "vq_exception.h"

void RecordingItem::SerializeBody(VqArchive&, uint32_t) {
    throw VqNotImplemented("RecordingItem::SerializeBody");
}
