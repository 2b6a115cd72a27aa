// The test item's archive body: the item's body, then its tag as one number.
#include "recording_item.h"
#include "vq_archive.h"

void RecordingItem::SerializeBody(VqArchive& archive, uint32_t version) {
    VqItem::SerializeBody(archive, version);
    if (archive.IsLoading())
        tag = archive.ReadVarInt(0);
    else
        archive.WriteVarInt(tag, 0);
}
