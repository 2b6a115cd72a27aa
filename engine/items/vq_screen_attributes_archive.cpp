// Payloads of the screen attributes: three numbers, first, second, third.
#include "vq_archive.h"
#include "vq_screen_attributes.h"

void VqScreenResolutionAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading()) {
        first_ = archive.ReadVarInt(0);
        second_ = archive.ReadVarInt(0);
        third_ = archive.ReadVarInt(0);
    } else {
        archive.WriteVarInt(first_, 0);
        archive.WriteVarInt(second_, 0);
        archive.WriteVarInt(third_, 0);
    }
}
