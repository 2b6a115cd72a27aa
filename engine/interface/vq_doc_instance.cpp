/*
 * Writes a document as a header followed by length-prefixed object records, and reads it back
 * while passing over damaged records. WriteDocument chooses one of three layouts and
 * ReadFromStream picks the reader by the kind stored in the header. The header routines leave the
 * start position, version and length in members that the later steps rely on, so they must run
 * first. While reading, the archive's object container decides who owns an object, which is why it
 * is restored before an object is dropped. Several steps, such as NewStrataArchive and
 * AttachLoadedDocument, do nothing or answer null here.
 */
#include "vq_doc_instance.h"

#include "vq_archive_forms.h"
#include "vq_archived_document.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_object.h"
#include "vq_object_container.h"
#include "vq_semaphore_lock.h"
#include "vq_stream.h"
#include "vq_stream_encoding.h"
#include "vq_unknown_placeholder.h"

#include <cstring>
#include <exception>
#include <memory>

namespace {
constexpr char kMagic[4] = {'V', 'Q', 'F', 'O'};
constexpr uint8_t kWidth2 = 2;
constexpr uint8_t kWidth4 = 4;
// The highest version that ReadDocumentHeader accepts and the one that is written.
constexpr int32_t kCurrentVersion = 1;

bool IsItemClass(const ClassKey& key) {
    // The low two bits of the class id tell: 5 & 3 is 1, an item class; 6 & 3 is 2, not one.
    return (static_cast<uint32_t>(key.id) & 3) == 1;
}

// Reads a record length and checks it against the bytes left; answers the record's end.
uint32_t ReadRecordEnd(VqArchive& archive, int32_t& length) {
    VqStream& stream = *archive.GetStream();
    length = archive.ReadVarInt(kWidth4);
    uint32_t position = stream.Tell();
    uint32_t size = stream.Length();
    // The length counts only the bytes after the length field. It is compared with size - position
    // because position + length could wrap; position > size is tested first so that the
    // subtraction cannot. With 100 bytes and position 90, a length of 10 passes and 11 throws.
    if (length < 0 || position > size || static_cast<uint32_t>(length) > size - position)
        throw VqCorruptArchive();
    return position + static_cast<uint32_t>(length);
}

// Whether the exception being handled says that the input is damaged, so that the record may be
// passed over. Memory running out, a thread being ended and failures from outside the engine
// are no damage: the read cannot go on without them.
bool IsDamage() {
    try {
        // Rethrows the current exception to sort it by type, so the function may be called only
        // inside a catch handler; elsewhere this ends the process. Handlers are tried in order, so
        // the narrower ones must stay above VqException.
        throw;
    } catch (const VqMemoryException&) {
        return false;
    } catch (const VqTerminateThread&) {
        return false;
    } catch (const VqException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Counts one level of record nesting for the archive's lifetime of the guard.
class NestingGuard {
public:
    explicit NestingGuard(VqArchive& archive) : archive_(archive) {
        // Tested before the increment: when a constructor throws, the destructor does not run, so
        // a raised count would never come down. The count sits in the archive and so covers
        // records nested through any depth of calls.
        if (archive_.readDepth >= VqDocInstance::kMaxNesting)
            throw VqCorruptArchive();
        ++archive_.readDepth;
    }
    // A copy would lower the depth a second time.
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --archive_.readDepth; }

private:
    VqArchive& archive_;
};
} // namespace

void VqArchivedDocument::WriteSelf(VqStream&) {
    throw VqNotImplemented("VqArchivedDocument::WriteSelf");
}

void VqArchivedDocument::ReadFailed(VqArchive&) {}

VqArchivedDocument* AsArchivedDocument(VqObject* object) {
    return dynamic_cast<VqArchivedDocument*>(object);
}

VqDocInstance::VqDocInstance() = default;

VqDocInstance::~VqDocInstance() = default;

VqDocInstance* VqDocInstance::Current() {
    // Null when the current records object is of another class.
    return dynamic_cast<VqDocInstance*>(VqObjectRecords::Current());
}

void VqDocInstance::DropUnheld(VqArchive& archive, VqObject*& object) {
    if (!object)
        return;
    VqObjectContainer* container = archive.GetObjectContainer();
    // Asks the archive's current container, so callers must put the right container back first. A
    // held object is left to its container; in both cases the caller's pointer becomes null.
    if (!container || !container->Holds(object))
        delete object;
    object = nullptr;
}

void VqDocInstance::WriteObjectRecord(VqArchive& archive, VqObject* object) {
    // A null object writes nothing, not even a length, since a zero length is the mark that ends a
    // document's records.
    if (!object)
        return;
    VqStream& stream = *archive.GetStream();
    uint32_t lengthAt = stream.Tell();
    // Holds the place of the length, which is known only after the record is written. The second
    // write must have the same width or it would run into the record.
    archive.WriteVarInt(0, kWidth4);
    VqInstance::WriteObjectRecord(archive, object);
    uint32_t end = stream.Tell();
    stream.Seek(lengthAt);
    // The length field is not counted: with the field at 100 and the end at 150, the stored length
    // is 46.
    archive.WriteVarInt(static_cast<int32_t>(end - lengthAt - kWidth4), kWidth4);
    stream.Seek(end);
    // Written once the length is patched and the stream is back at the end, so referenced objects
    // get records after this one instead of inside it.
    object->WriteReferencedObjects(archive);
}

VqObject* VqDocInstance::CreateUnknown(const ClassKey& key) {
    // Null for classes other than item classes; those get no placeholder.
    return IsItemClass(key) ? CreateUnknownItem(key) : nullptr;
}

VqObject* VqDocInstance::CreateUnknownItem(const ClassKey& key) {
    // The placeholder class is registered by the item model; without it there is none.
    uint16_t version = 0;
    VqObject* object =
        ClassInfo::MakeObject(ClassKey(VqUnknownPlaceholder::kUnknownItemClassId), &version);
    auto* placeholder = dynamic_cast<VqUnknownPlaceholder*>(object);
    if (!placeholder) {
        delete object;
        return nullptr;
    }
    // The placeholder keeps the class key from the stream, so the original class is not lost.
    placeholder->SetStoredClass(key);
    return object;
}

VqObject* VqDocInstance::CreateUnknownDocument(const ClassKey& key) {
    uint16_t version = 0;
    VqObject* object =
        ClassInfo::MakeObject(ClassKey(VqUnknownPlaceholder::kUnknownDocumentClassId), &version);
    auto* placeholder = dynamic_cast<VqUnknownPlaceholder*>(object);
    if (!placeholder) {
        delete object;
        return nullptr;
    }
    placeholder->SetStoredClass(key);
    return object;
}

void VqDocInstance::ReadObjectRecord(VqArchive& archive, VqObject*& object) {
    object = nullptr;
    int32_t length = 0;
    // Read outside the try block: with a bad length there is no known end to skip to, so the
    // exception goes to the caller.
    uint32_t end = ReadRecordEnd(archive, length);
    if (length == 0)
        return;
    // Reading the record may change the archive's container, so the present one is kept to be put
    // back on both paths.
    VqObjectContainer* container = archive.GetObjectContainer();
    try {
        NestingGuard nesting(archive);
        VqInstance::ReadObjectRecord(archive, object);
    } catch (...) {
        archive.SetObjectContainer(container);
        DropUnheld(archive, object);
        // A damaged record is swallowed: the caller gets a null object and reading goes on with
        // the next record. Anything else is passed up.
        if (!IsDamage())
            throw;
    }
    archive.SetObjectContainer(container);
    // Continues at the stated end even if the record read fewer or more bytes than its length.
    archive.GetStream()->Seek(end);
}

void VqDocInstance::ReadUnknownAware(VqArchive& archive, VqObject*& object, VqWindowLink window) {
    object = nullptr;
    ClassKey key;
    ArchiveReadClassKey(archive, key);
    uint16_t version = 0;
    object = ClassInfo::MakeObject(key, &version);
    // Used for a document's first record, so an unknown item class becomes an unknown document
    // here, not an unknown item.
    if (!object && IsItemClass(key))
        object = CreateUnknownDocument(key);
    // The body stays unread; ReadDocument moves the stream past it.
    if (!object)
        return;
    // Version and resolution are set before the body is read, so the body is read under them.
    if (VqArchivedDocument* document = AsArchivedDocument(object)) {
        document->SetStoredVersion(headerVersion_);
        SetResolutionFromWindow(*document, window);
        archive.SetVersion(headerVersion_);
    }
    ReadObjectBody(archive, object, version);
}

void VqDocInstance::ReadDocument(VqArchive& archive, VqObject*& document, VqWindowLink window) {
    document = nullptr;
    archive.SetVersion(headerVersion_);
    VqStream& stream = *archive.GetStream();
    VqObjectContainer* documentContainer = archive.GetObjectContainer();
    bool first = true;
    for (;;) {
        int32_t length = 0;
        // Outside the try block: a bad length fails the whole read. A document found earlier is
        // already in the caller's reference, so ReadBody can clean it up.
        uint32_t end = ReadRecordEnd(archive, length);
        if (length == 0)
            break;
        VqObject* object = nullptr;
        bool failed = false;
        // Held back until the stream and the container are in order and the object has been
        // dropped, then thrown again below.
        std::exception_ptr fatal;
        try {
            if (first)
                ReadUnknownAware(archive, object, window);
            else
                VqInstance::ReadObjectRecord(archive, object);
        } catch (...) {
            // A damaged record ends the document with what came before it; anything else
            // (memory running out above all) fails the whole read once the record is cleaned
            // up, so a document that lacks a record is never taken for the whole one.
            if (!IsDamage())
                fatal = std::current_exception();
            failed = true;
        }
        stream.Seek(end);
        if (first) {
            first = false;
            // A document is kept even if its own record was damaged partway; failed then ends the
            // loop after this round.
            if (object && AsArchivedDocument(object)) {
                document = object;
                // Reading the document's record may have installed another container, and later
                // records are to be held by that one.
                documentContainer = archive.GetObjectContainer();
            } else {
                archive.SetObjectContainer(documentContainer);
                DropUnheld(archive, object);
            }
        } else {
            // Whatever the record did to the archive, later records belong to the document;
            // an object the document's container does not hold has no owner and goes.
            archive.SetObjectContainer(documentContainer);
            DropUnheld(archive, object);
        }
        if (fatal)
            std::rethrow_exception(fatal);
        if (failed)
            break;
    }
    archive.StructureRead();
}

void VqDocInstance::SetResolutionFromWindow(VqArchivedDocument&, VqWindowLink) {}

void VqDocInstance::AttachLoadedDocument(VqObject*, VqWindowLink) {}

VqObject* VqDocInstance::ReadKind3(VqStream&, VqWindowLink) {
    return nullptr;
}

VqArchive* VqDocInstance::NewArchive(VqStream& stream, int loading) {
    return new VqArchive(&stream, loading, VqArchive::kDocument);
}

template <class Finish>
VqObject* VqDocInstance::ReadBody(VqArchive& archive, VqWindowLink window, Finish finish) {
    // Stays null when the stream holds no document; finish is then skipped and null is answered
    // without an exception.
    VqObject* document = nullptr;
    try {
        ReadDocument(archive, document, window);
        if (document)
            finish(*document);
    } catch (...) {
        if (document && IsHandedOver(*document))
            throw; // it belongs to its window now
        // The document hears of the failure while it and the archive still exist, and is deleted
        // only afterwards.
        if (VqArchivedDocument* read = AsArchivedDocument(document))
            read->ReadFailed(archive);
        delete document;
        throw;
    }
    return document;
}

bool VqDocInstance::IsHandedOver(VqObject&) {
    // With this answer ReadBody deletes the document on every failure.
    return false;
}

VqObject* VqDocInstance::ReadKind1(VqStream& stream, VqWindowLink window) {
    std::unique_ptr<VqArchive> archive(NewArchive(stream, 1));
    return ReadBody(*archive, window, [&](VqObject& document) {
        AttachLoadedDocument(&document, window);
        document.EndArchive(*archive);
    });
}

VqObject* VqDocInstance::ReadKind2(VqStream& stream, VqWindowLink window) {
    // The stored length counts from the start of the header, as WriteLength writes it: a header at
    // 100 with length 400 ends the structure at 500. A sum below the start means that the 32-bit
    // addition wrapped, and is refused below.
    const uint32_t structureEnd = readHeaderAt_ + readLength_;
    std::unique_ptr<VqArchive> archive(NewStrataArchive(stream, 1));
    if (!archive) {
        VqUnknownVersion failure(headerVersion_);
        failure.word1 = 1;
        throw failure;
    }
    return ReadBody(*archive, window, [&](VqObject& document) {
        // The choreography data start where the header says the structure ends, whatever a
        // damaged last record left the stream at.
        if (structureEnd < readHeaderAt_ || structureEnd > stream.Length())
            throw VqCorruptArchive();
        stream.Seek(structureEnd);
        FinishRead(document, *archive, window);
    });
}

void VqDocInstance::FinishRead(VqObject& document, VqArchive& archive, VqWindowLink window) {
    // The document is attached before its references are resolved, and the archive is closed last.
    // An exception from any step reaches ReadBody, which decides whether to delete the document.
    AttachLoadedDocument(&document, window);
    document.ResolveAfterLoad(archive);
    // Every byte is here: a load that still waits for more was cut short.
    if (!archive.LoadStep())
        throw VqCorruptArchive();
    document.EndArchive(archive);
}

VqObject* VqDocInstance::ReadFromStream(VqStream& stream, VqWindowLink window) {
    uint16_t version = 0;
    uint16_t kind = 0;
    uint32_t length = 0;
    // A stream with an unfit header gives null, whereas a good header with an unknown kind throws
    // VqUnknownVersion.
    if (!ReadDocumentHeader(stream, version, kind, length))
        return nullptr;
    switch (kind) {
    case kPlain:
        return ReadKind1(stream, window);
    case kChoreographed:
        return ReadKind2(stream, window);
    case kSelfWritten:
        return ReadKind3(stream, window);
    default: {
        VqUnknownVersion failure(version);
        failure.word1 = 1;
        throw failure;
    }
    }
}

void VqDocInstance::WriteDocumentHeader(VqStream& stream) {
    // WriteLength measures from here, so a header must precede each document written.
    headerStart_ = stream.Tell();
    stream.Write(kMagic, sizeof kMagic);
    stream.WriteVarInt(kCurrentVersion, kWidth2, kVqArchiveBias);
}

int VqDocInstance::ReadDocumentHeader(VqStream& stream, uint16_t& version, uint16_t& kind,
                                      uint32_t& length) {
    readHeaderAt_ = stream.Tell();
    char magic[4];
    stream.Read(magic, sizeof magic);
    version = static_cast<uint16_t>(stream.ReadVarInt(kWidth2, kVqArchiveBias));
    kind = static_cast<uint16_t>(stream.ReadVarInt(kWidth2, kVqArchiveBias));
    length = static_cast<uint32_t>(stream.ReadVarInt(kWidth4, kVqArchiveBias));
    // Set even when the header is refused; readers use them only after a successful answer.
    headerVersion_ = version;
    readLength_ = length;
    // The version was cast to 16 unsigned bits, so a stored -1 becomes 65535 and is refused. A
    // length of zero is refused too: it is what the writers put down first, so it marks a document
    // whose writing broke off before the length was filled in.
    return std::memcmp(magic, kMagic, sizeof magic) == 0 && version <= kCurrentVersion &&
           length != 0;
}

void VqDocInstance::WriteDocument(VqArchivedDocument& document, VqStream& stream,
                                  int choreography) {
    // Held until the function returns, so the whole document is written under one lock.
    VqSemaphoreWriteLock hold(document.GetWriteLock(), -1);
    WriteDocumentHeader(stream);
    // A document that writes itself does so whatever choreography says.
    if (document.WritesItself())
        WriteKind3(document, stream);
    else if (choreography)
        WriteKind2(document, stream);
    else
        WriteKind1(document, stream);
}

void VqDocInstance::WriteKind3(VqArchivedDocument& document, VqStream& stream) {
    stream.WriteVarInt(kSelfWritten, kWidth2, kVqArchiveBias);
    uint32_t countAt = stream.Tell();
    stream.WriteVarInt(0, kWidth4, kVqArchiveBias);
    document.WriteSelf(stream);
    uint32_t end = stream.Tell();
    stream.Seek(countAt);
    // Counts from the length field itself, its four bytes included: with the field at 8 and the
    // end at 200 it stores 192. The other two kinds count from the header and would store 200.
    stream.WriteVarInt(static_cast<int32_t>(end - countAt), kWidth4, kVqArchiveBias);
    stream.Seek(end);
}

void VqDocInstance::WriteStructure(VqArchive& archive, VqObject& document) {
    // When this object is the current records object, the archive does the writing and also notes
    // the document as written; otherwise the record is written directly.
    if (VqObjectRecords::Current() == this)
        archive.WriteObject(&document); // marks the document as written, too
    else
        WriteObjectRecord(archive, &document);
    // The zero length that ends the loop in ReadDocument.
    archive.WriteVarInt(0, kWidth4);
}

void VqDocInstance::WriteLength(VqArchive& archive, uint32_t lengthAt) {
    VqStream& stream = *archive.GetStream();
    uint32_t end = stream.Tell();
    stream.Seek(lengthAt);
    archive.WriteVarInt(static_cast<int32_t>(end - headerStart_), kWidth4);
    stream.Seek(end);
}

void VqDocInstance::WriteKind1(VqArchivedDocument& document, VqStream& stream) {
    stream.WriteVarInt(kPlain, kWidth2, kVqArchiveBias);
    std::unique_ptr<VqArchive> archive(NewArchive(stream, 0));
    // Taken after the kind is written, because WriteLength comes back to exactly this position.
    uint32_t lengthAt = stream.Tell();
    archive->WriteVarInt(0, kWidth4);
    VqObject& object = document.AsObject();
    object.BeginArchive(*archive);
    WriteStructure(*archive, object);
    WriteLength(*archive, lengthAt);
    object.EndArchive(*archive);
}

void VqDocInstance::WriteKind2(VqArchivedDocument& document, VqStream& stream) {
    // Null here, so writing this kind throws unless an archive is supplied.
    std::unique_ptr<VqArchive> archive(NewStrataArchive(stream, 0));
    if (!archive)
        throw VqNotImplemented("VqDocInstance::WriteKind2");
    archive->WriteVarInt(kChoreographed, kWidth2);
    uint32_t lengthAt = stream.Tell();
    archive->WriteVarInt(0, kWidth4);
    VqObject& object = document.AsObject();
    object.BeginArchive(*archive);
    RegisterChoreography(*archive, document);
    WriteStructure(*archive, object);
    // Patched before the choreography is written, so the length ends at the structure; ReadKind2
    // uses that point to find where the choreography starts.
    WriteLength(*archive, lengthAt);
    object.ResolveAfterLoad(*archive);
    WriteChoreography(*archive);
    object.EndArchive(*archive);
}

void VqDocInstance::RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) {
    RegisterStreams(archive, document.AsObject());
}

void VqDocInstance::RegisterStreams(VqArchive&, VqObject&) {}

VqArchive* VqDocInstance::NewStrataArchive(VqStream&, int) {
    return nullptr;
}

void VqDocInstance::WriteChoreography(VqArchive& archive) {
    archive.Hook();
}
