// VqObject's operations that write or read its base record through an archive.
#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_exception.h"
#include "vq_object.h"

// A mode the object already carries wins when writing: one set to 3 stays 3 for either archive
// kind. The kind's default is only returned, not stored in persistMode_.
int32_t VqObject::ResolvePersistMode(VqArchive& archive) {
    if (persistMode_ != kPersistUndetermined || archive.IsLoading())
        return persistMode_;
    switch (archive.GetKind()) {
    case VqArchive::kDocument:
        return kPersistBody;
    case VqArchive::kChoreography:
        return kPersistBodyAlt;
    default:
        return kPersistUndetermined;
    }
}

void VqObject::Serialize(VqArchive& archive, uint32_t version) {
    if (!archive.IsLoading()) {
        ArchiveRegisterForWriting(archive, this);
        archive.WriteVarInt(ResolvePersistMode(archive), 0);
        SerializeMembers(archive, version);
        // The reader expects this 0 right after the members, so SerializeMembers must read exactly
        // the values it wrote.
        archive.WriteVarInt(0, 0);
        return;
    }
    ArchiveRegisterForReading(archive, this);
    persistMode_ = archive.ReadVarInt(0);
    SerializeMembers(archive, version);
    if (archive.ReadVarInt(0) != 0)
        throw VqCorruptArchive(); // the terminator of the base record
}
