// The test item's archive body: its tag as one number.
#include "recording_item.h"
#include "vq_archive.h"

void RecordingItem::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
    if (archive.IsLoading())
        tag = archive.ReadVarInt(0);
    else
        archive.WriteVarInt(tag, 0);
}
