#include "vq_archive_forms.h"

#include "vq_archive.h"
#include "vq_class_key.h"
#include "vq_date.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_object_container.h"
#include "vq_stream.h"
#include "vq_string.h"

namespace {
// The bytes left between the archive stream's position and its end.
uint32_t BytesLeft(VqArchive& archive) {
    VqStream* stream = archive.GetStream();
    uint32_t position = stream->Tell();
    uint32_t length = stream->Length();
    return position < length ? length - position : 0;
}
} // namespace

void ArchiveWriteClassKey(VqArchive& archive, const ClassKey& key) {
    archive.WriteVarInt(key.id, 0);
    if (key.HasKeyBytes())
        archive.Write(key.keyBytes, sizeof key.keyBytes);
}

void ArchiveReadClassKey(VqArchive& archive, ClassKey& key) {
    key = ClassKey(archive.ReadVarInt(0));
    if (key.HasKeyBytes())
        archive.Read(key.keyBytes, sizeof key.keyBytes);
}

void ArchiveWriteDate(VqArchive& archive, const VqDate& date) {
    archive.WriteFloat(date.Seconds());
    archive.WriteVarInt(date.Offset(), 0);
}

void ArchiveReadDate(VqArchive& archive, VqDate& date) {
    double seconds = archive.ReadFloat();
    int32_t offset = archive.ReadVarInt(0);
    // Both fields are taken as they were written (SetOffset alone would move the seconds).
    date.Reset();
    date.SetOffset(offset);
    date.SetSeconds(seconds);
}

void ArchiveWriteString(VqArchive& archive, const VqString& string) {
    uint32_t length = static_cast<uint32_t>(string.Length());
    archive.WriteVarInt(static_cast<int32_t>(length), 0);
    archive.WriteString(string.Text(), length);
}

void ArchiveReadString(VqArchive& archive, VqString& string) {
    uint32_t n = static_cast<uint32_t>(archive.ReadVarInt(0));
    // The characters follow, so a length beyond the bytes left is corrupt (this also keeps
    // n + 1 from wrapping and the buffer within what the input can justify).
    if (n > BytesLeft(archive))
        throw VqCorruptArchive();
    if (n == 0) {
        char empty[1];
        archive.ReadString(empty, 1);
        string.Clear();
        return;
    }
    char* buffer = string.ReserveBuffer(n);
    buffer[0] = '\0';
    archive.ReadString(buffer, n + 1);
    string.SyncLength(-1);
}

void ArchiveWriteFileSpec(VqArchive& archive, const VqFileSpec& spec) {
    char buffer[VqFileSpec::kMaxPath] = {};
    spec.GetPath(buffer, sizeof buffer);
    archive.WriteString(buffer, VqFileSpec::kMaxPath - 1);
}

void ArchiveReadFileSpec(VqArchive& archive, VqFileSpec& spec) {
    char buffer[VqFileSpec::kMaxPath] = {};
    archive.ReadString(buffer, sizeof buffer);
    spec.SetPath(buffer);
}

void ArchiveWriteId(VqArchive& archive, ArchiveId id) {
    archive.WriteVarInt(id, 0);
}

ArchiveId ArchiveReadId(VqArchive& archive) {
    ArchiveId id = archive.ReadVarInt(0);
    if (id == kNoArchiveId || id == kEndOfReferences)
        return id;
    // Ids number objects met in this stream, each of which takes at least a byte of it.
    if (id < 0 || static_cast<uint32_t>(id) >= archive.GetStream()->Length())
        throw VqCorruptArchive();
    return id;
}

void ArchiveWriteReference(VqArchive& archive, const VqReference& reference) {
    ArchiveId id = kNoArchiveId;
    VqObjectContainer* container = archive.GetObjectContainer();
    if (reference.GetObject() && container)
        id = container->FindOrAddObject(reference.GetObject()->GetKey());
    ArchiveWriteId(archive, id);
}

void ArchiveReadReference(VqArchive& archive, VqReference& reference) {
    ArchiveId id = ArchiveReadId(archive);
    reference.LeaveResolver();
    reference.SetId(id);
    // The container becomes the resolver only once the reference waits in it (AddWaiting sets
    // it); -1, -2 and a wait that failed leave none, as the container would never clear it.
    if (VqObjectContainer* container = archive.GetObjectContainer())
        container->AddWaiting(id, &reference);
}

void ArchiveRegisterForWriting(VqArchive& archive, VqObject* object) {
    ArchiveId id = kNoArchiveId;
    if (VqObjectContainer* container = archive.GetObjectContainer())
        id = container->FindOrAddObject(object->GetKey());
    ArchiveWriteId(archive, id);
}

void ArchiveRegisterForReading(VqArchive& archive, VqObject* object) {
    ArchiveId id = ArchiveReadId(archive);
    VqObjectContainer* container = archive.GetObjectContainer();
    if (container && id >= 0)
        container->EnterObject(id, object);
}
