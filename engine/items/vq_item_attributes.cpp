/*
 * Each Serialize handles both directions: IsLoading picks the read or the write. The two branches
 * must keep using the same archive form, because a reader that takes more or less than was written
 * misreads whatever follows in the archive.
 */
#include "vq_item_attributes.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"

void VqSourceFileAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        ArchiveReadFileSpec(archive, file_);
    else
        ArchiveWriteFileSpec(archive, file_);
}

void VqNameAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        ArchiveReadString(archive, name_);
    else
        ArchiveWriteString(archive, name_);
}

void VqCoordinateUnitAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        unit_ = archive.ReadVarInt(0);
    else
        archive.WriteVarInt(unit_, 0);
}

void VqTimeStampAttribute::Serialize(VqArchive& archive) {
    if (archive.IsLoading())
        ArchiveReadDate(archive, date_);
    else
        ArchiveWriteDate(archive, date_);
}

void VqTimeStampAttribute::SetDate(const VqDate& date) {
    date_ = date;
}
