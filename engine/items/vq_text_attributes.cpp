/*
 * Stores each attribute as two values in a fixed order with no tag between them, so both branches
 * must change together or loading misreads the data.
 */
#include "vq_text_attributes.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"

void VqFontAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading()) {
        ArchiveReadString(archive, face);
        // Undoes the signed cast made when storing.
        size = static_cast<uint32_t>(archive.ReadVarInt(0));
    } else {
        ArchiveWriteString(archive, face);
        archive.WriteVarInt(static_cast<int32_t>(size), 0);
    }
}

void VqTextAlignAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading()) {
        horizontal = archive.ReadVarInt(0);
        vertical = archive.ReadVarInt(0);
    } else {
        archive.WriteVarInt(horizontal, 0);
        archive.WriteVarInt(vertical, 0);
    }
}
